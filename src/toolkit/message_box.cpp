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

}  // namespace pelmark::toolkit
