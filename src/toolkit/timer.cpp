#include "toolkit/timer.h"

#include <algorithm>

#include "toolkit/form.h"

namespace pelmark::toolkit {

namespace {
constexpr int kMaxInterval = 65535;  // the platform's timer takes an unsigned 16-bit interval
}

Timer::Timer(EventLoop& loop) : loop_(loop) {}

Timer::Timer(Form& form) : loop_(form.Loop()), form_(&form) {
  form.AddRuntimeUnloader(this, [this] { SetEnabled(false); });
}

Timer::~Timer() {
  Stop();
  if (form_ != nullptr) form_->RemoveRuntimeUnloader(this);
}

void Timer::SetInterval(int ms) {
  ms = std::clamp(ms, 0, kMaxInterval);
  if (ms == interval_) return;
  interval_ = ms;
  Restart();
}

void Timer::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  Restart();
}

void Timer::Restart() {
  Stop();
  if (!enabled_ || interval_ <= 0) return;
  id_ = loop_.AddTimer(interval_, [this] {
    // A copy runs, so a handler that replaces OnTimer (or, against the rule, destroys the
    // timer) does not pull the function out from under itself.
    if (!OnTimer) return;
    auto handler = OnTimer;
    if (form_ != nullptr) {
      // A form's timer is one of the form's events: a control unloaded while its handler runs,
      // or waits, stays in memory until the handler has returned.
      form_->RunAsEvent(handler);
    } else {
      handler();
    }
  });
}

void Timer::Stop() {
  if (id_ == 0) return;
  loop_.RemoveTimer(id_);
  id_ = 0;
}

}  // namespace pelmark::toolkit
