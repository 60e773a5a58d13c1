// frmReconnect, the reconnection window: loaded hidden when the connection to the game server
// is lost after a login, its two timers pace the automatic attempts. The window itself stays
// hidden; its buttons (reconnect now, give up) are wired by the session.
#pragma once

#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/timer.h"

namespace pelmark::table {

class ReconnectForm : public toolkit::Form {
 public:
  // 4170 x 3000 twips.
  static constexpr double kWidth = 278;
  static constexpr double kHeight = 200;
  // Translucent where the window system allows it.
  static constexpr int kAlpha = 200;
  static constexpr int kCountdownMs = 1;
  static constexpr int kAttemptMs = 3000;

  explicit ReconnectForm(toolkit::EventLoop& loop);

  toolkit::Label lbReconnect;
  toolkit::Label lbTime;        // the countdown, "<n> 秒后自动重连"
  toolkit::Image pbReconnect;   // reconnect now
  toolkit::Image pbCancel;      // give up
  toolkit::Timer TimerReconnect;  // the countdown tick
  toolkit::Timer TimerCount;      // the attempt tick

 protected:
  void Design() override;
};

}  // namespace pelmark::table
