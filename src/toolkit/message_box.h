// The message box as a service: the program asks, the service shows the box modally (running
// the loop meanwhile) and returns the button pressed. The Qt view provides the real one; the
// tests' fake is in tests/support.
#pragma once

#include <string>

#include "base/lifetime.h"

namespace pelmark::toolkit {

class Form;

// Style = one button set + one icon, added, as the platform's codes.
enum MsgBoxStyle : int {
  kOkOnly = 0,
  kOkCancel = 1,
  kAbortRetryIgnore = 2,
  kYesNoCancel = 3,
  kYesNo = 4,
  kRetryCancel = 5,
  kCritical = 16,
  kQuestion = 32,
  kExclamation = 48,
  kInformation = 64,
};
constexpr int kMsgBoxButtonsMask = 0x0F;
constexpr int kMsgBoxIconMask = 0xF0;

enum MsgBoxResult : int {
  kResultOk = 1,
  kResultCancel = 2,
  kResultAbort = 3,
  kResultRetry = 4,
  kResultIgnore = 5,
  kResultYes = 6,
  kResultNo = 7,
};

// The result of the first button of a style's button set (what Enter presses).
int FirstButtonResult(int style);

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows `text` with `title` (empty: the program's own title) and waits for a button; returns
  // its MsgBoxResult. Closing the box without a button gives Cancel where there is one, else
  // the first button.
  virtual int Show(const std::string& text, int style = kOkOnly, const std::string& title = {}) = 0;

  // The window the boxes belong to, as a form's owner (Form::Owner): a window manager keeps
  // them above it. nullptr for none, or once that form is gone.
  Form* Owner() const { return owner_.Get(); }
  void SetOwner(Form* owner);

 private:
  base::Guarded<Form> owner_;
};

}  // namespace pelmark::toolkit
