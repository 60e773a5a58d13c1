// Loop helpers for the platform tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "toolkit/poll_loop.h"

namespace pelmark::platform::testing {

// The tests that do real I/O run on the real clock and sleep in poll, never in a sleep call.
class RealLoop final : public toolkit::PollLoop {
 public:
  RealLoop() : toolkit::PollLoop(toolkit::PollLoop::Clock::kReal) {}
};

// Runs loop passes until done() holds or timeoutMs of the loop's clock have passed. done() is
// checked at least every kCheckMs, since it may wait for another thread that cannot wake us.
inline bool RunUntil(toolkit::EventLoop& loop, const std::function<bool()>& done, int timeoutMs) {
  constexpr std::int64_t kCheckMs = 10;
  const std::int64_t deadline = loop.NowMs() + timeoutMs;
  while (!done()) {
    if (loop.NowMs() >= deadline) return false;
    loop.RunOnce(std::min(deadline, loop.NowMs() + kCheckMs));
  }
  return true;
}

}  // namespace pelmark::platform::testing
