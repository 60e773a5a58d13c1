// The program's one event loop: a millisecond clock, timers, descriptor watches and posted
// calls, all run on the one thread. PollLoop (poll(2), real or virtual clock) and QtLoop (Qt's
// loop, for the window) implement it; nothing else in the program blocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace pelmark::toolkit {

using TimerId = std::uint64_t;
using WatchId = std::uint64_t;

enum IoEvent : int {
  kReadable = 1,
  kWritable = 2,
  kHangup = 4,  // error or peer closed; delivered whatever was asked for
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;

  // Monotonic milliseconds since an arbitrary start (GetTickCount, timeGetTime).
  virtual std::int64_t NowMs() const = 0;
  // Seconds since local midnight, with a fraction (the toolkit's Timer() function).
  virtual double SecondsSinceMidnight() const = 0;

  // A repeating timer: fn runs every intervalMs (at least 1) until removed. Removing a timer
  // from inside any callback, its own included, is safe; it never runs again. A handler that
  // waits (runs the loop) sees its own timer fire again inside the wait unless it removed it.
  virtual TimerId AddTimer(int intervalMs, std::function<void()> fn) = 0;
  virtual void RemoveTimer(TimerId id) = 0;

  // Calls fn(events) when fd becomes ready for any of `events` (IoEvent bits).
  virtual WatchId WatchFd(int fd, int events, std::function<void(int events)> fn) = 0;
  virtual void SetWatchEvents(WatchId id, int events) = 0;
  virtual void RemoveWatch(WatchId id) = 0;

  // Runs fn on a later pass of the loop, in posting order.
  virtual void Post(std::function<void()> fn) = 0;

  // DoEvents: runs everything that is ready now (due timers, ready descriptors, posted calls)
  // without blocking.
  virtual void ProcessEvents() = 0;
  // Runs one pass: sleeps until the next timer, a descriptor or a posted call, at most until
  // the clock reads deadlineMs, then handles what is ready. A virtual clock jumps instead.
  virtual void RunOnce(std::int64_t deadlineMs) = 0;

  // Runs the loop until Quit() is called.
  virtual void Run() = 0;
  virtual void Quit() = 0;

  // Blocks the thread for ms milliseconds without handling anything (the platform's Sleep). A
  // virtual clock only moves on.
  virtual void Block(std::int64_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

}  // namespace pelmark::toolkit
