// Pauses built on the loop. WaitMs and WaitSeconds keep processing events (timers, descriptors,
// posted calls; in the program also the window's input) and sleep in the loop between them;
// SleepSeconds blocks without processing anything. Every wait that processes events can be
// given what it waits for: it ends early, returning false, as soon as that is gone.
#pragma once

#include <functional>

#include "toolkit/event_loop.h"
#include "base/lifetime.h"

namespace pelmark::toolkit {

// Returns at once, without processing events, for ms <= 0. Otherwise processes events until ms
// milliseconds have passed on the loop's clock (measured modulo 2^32, so a wait across the
// wrap of a 32-bit millisecond counter lasts its ms too). True when the time ran out; false when
// stillValid turned false first (checked before each pass of the loop).
bool WaitMs(EventLoop& loop, int ms, const std::function<bool()>& stillValid = {});
bool WaitMs(EventLoop& loop, int ms, const base::AliveToken& token);

// Processes events until more than `seconds` have passed (on the monotonic clock, so midnight
// does not matter). False when stillValid turned false first.
bool WaitSeconds(EventLoop& loop, double seconds, const std::function<bool()>& stillValid = {});
bool WaitSeconds(EventLoop& loop, double seconds, const base::AliveToken& token);

// Blocks the thread for `seconds` without processing events (EventLoop::Block).
void SleepSeconds(EventLoop& loop, double seconds);

}  // namespace pelmark::toolkit
