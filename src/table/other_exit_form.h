// frmOtherExit, the leave-table notice: shown when the table was closed under the player (too
// few coins, the server closed it) or a reconnection failed. Its text is set by whoever shows
// it; its two buttons (leave, stay) are wired by the session.
#pragma once

#include "toolkit/controls.h"
#include "toolkit/form.h"

namespace pelmark::table {

class OtherExitForm : public toolkit::Form {
 public:
  // 4425 x 2445 twips.
  static constexpr double kWidth = 295;
  static constexpr double kHeight = 163;
  // Translucent where the window system allows it.
  static constexpr int kAlpha = 200;

  explicit OtherExitForm(toolkit::EventLoop& loop);

  toolkit::Label Label1;    // the notice's text, shown as plain text
  toolkit::Image imgOK;     // leave
  toolkit::Image imgCancel; // stay

 protected:
  void Design() override;
};

}  // namespace pelmark::table
