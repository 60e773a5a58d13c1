#include "table/hand_wait.h"

#include <algorithm>
#include <utility>

#include "table/main_form.h"

namespace pelmark::table {

namespace {

// A condition that follows the clock alone is looked at this often; one that follows an event
// (a timer that moves something) is looked at after every event anyway, so the loop sleeps in
// between instead of waking every few milliseconds.
constexpr std::int64_t kCheckMs = 20;

}  // namespace

HandWatch::HandWatch(const Client& c)
    : c_(&c),
      // A window that is not loaded has no events to wait for: the watch is dead from the start.
      form_(c.MainForm && c.MainForm->Loaded() ? c.MainForm->Token() : base::AliveToken{}),
      hand_(c.hand.Life.Token()) {}

HandWatch HandWatch::And(base::AliveToken phase) const {
  HandWatch w = *this;
  w.phase_ = std::move(phase);
  return w;
}

bool HandWatch::Alive() const {
  return !c_->Ended() && form_.Alive() && hand_.Alive() && (!phase_ || phase_->Alive());
}

bool WaitInHand(Client& c, const HandWatch& watch, std::int64_t ms,
                const std::function<bool()>& done) {
  if (!watch) return false;
  if (ms == 0 && !done) {
    c.loop.ProcessEvents();
    return watch.Alive();
  }
  const std::int64_t start = c.loop.NowMs();
  while (!done || !done()) {
    if (!watch) return false;
    const std::int64_t now = c.loop.NowMs();
    if (ms >= 0 && now - start >= ms) return true;
    std::int64_t until = now + kCheckMs;
    if (ms >= 0) until = std::min(until, start + ms);
    c.loop.RunOnce(until);
  }
  return watch.Alive();
}

bool WaitInHand(Client& c, std::int64_t ms, const std::function<bool()>& done) {
  return WaitInHand(c, HandWatch(c), ms, done);
}

}  // namespace pelmark::table
