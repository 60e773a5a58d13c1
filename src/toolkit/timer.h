// The toolkit's millisecond timer: while Enabled and Interval > 0 it fires OnTimer every
// Interval ms on its loop. Changing Interval or switching Enabled on starts the count afresh;
// switching it off (also inside its own handler) stops it at once. A timer built on a form
// stops when the form unloads, and its handler counts as one of the form's events (controls
// unloaded meanwhile are freed after it returns). Do not destroy a timer inside its own
// handler: disable it.
#pragma once

#include <functional>

#include "toolkit/event_loop.h"

namespace pelmark::toolkit {

class Form;

class Timer {
 public:
  explicit Timer(EventLoop& loop);
  // A timer on a form: runs on the form's loop and stops (Enabled off) when the form unloads.
  explicit Timer(Form& form);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Milliseconds, 0 .. 65535 as the platform allows (values outside are clamped); 0 never fires.
  int Interval() const { return interval_; }
  void SetInterval(int ms);
  // On by default, as the platform's timer is; nothing fires until Interval is set.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Whether the loop holds a running timer for it (Enabled and Interval > 0).
  bool Running() const { return id_ != 0; }

  std::function<void()> OnTimer;

 private:
  void Restart();
  void Stop();

  EventLoop& loop_;
  Form* form_ = nullptr;
  int interval_ = 0;
  bool enabled_ = true;
  TimerId id_ = 0;
};

}  // namespace pelmark::toolkit
