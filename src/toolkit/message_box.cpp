#include "toolkit/message_box.h"

namespace pelmark::toolkit {

int FirstButtonResult(int style) {
  switch (style & kMsgBoxButtonsMask) {
    case kOkCancel:
      return kResultOk;
    case kAbortRetryIgnore:
      return kResultAbort;
    case kYesNoCancel:
    case kYesNo:
      return kResultYes;
    case kRetryCancel:
      return kResultRetry;
    default:
      return kResultOk;
  }
}

int RecordingMessageBox::Show(const std::string& text, int style, const std::string& title) {
  shown.push_back(Shown{text, style, title});
  if (whileShown) whileShown();
  if (answers.empty()) return FirstButtonResult(style);
  int answer = answers.front();
  answers.pop_front();
  return answer;
}

}  // namespace pelmark::toolkit
