/*
 * Maps a message-box style to the result of its first button, and stores the owner form through a
 * guard so that Owner() reads null once that form is gone.
 */
#include "toolkit/message_box.h"

#include "toolkit/form.h"

namespace pelmark::toolkit {

int FirstButtonResult(int style) {
  // The icon bits are masked off first: kYesNo plus kQuestion is 36, which masks to 4 and so gives
  // kResultYes.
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

void MessageBoxService::SetOwner(Form* owner) {
  owner_ = Guard(owner);
}

}  // namespace pelmark::toolkit
