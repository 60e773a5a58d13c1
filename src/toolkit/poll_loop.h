// EventLoop on poll(2), for tests, tools and a program without a window. With the real clock it
// sleeps in poll until the next timer or descriptor; with the virtual clock it never sleeps:
// when nothing is ready it jumps the clock to the next timer, so RunFor(5000) runs five seconds
// of the program in microseconds. Descriptors are still polled (without waiting) on the virtual
// clock.
//
// Order within one pass: ready descriptors, then due timers (earliest first; each at most once),
// then the calls posted before the pass. Timers added and calls posted during a pass wait for a
// later pass. Anything removed during a callback never runs again and is freed once the
// outermost pass ends, so callbacks may remove themselves and one another. Passes may nest (a
// handler that waits runs the loop inside it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "toolkit/event_loop.h"

namespace pelmark::toolkit {

class PollLoop : public EventLoop {
 public:
  enum class Clock { kReal, kVirtual };

  // startMs: the virtual clock's first reading (ignored on the real clock).
  explicit PollLoop(Clock clock = Clock::kReal, std::int64_t startMs = 0);
  ~PollLoop() override;
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  bool IsVirtual() const;

  std::int64_t NowMs() const override;
  // Real clock: local time of day. Virtual clock: SetSecondsSinceMidnight's value plus the
  // virtual time since, modulo one day.
  double SecondsSinceMidnight() const override;
  void SetSecondsSinceMidnight(double seconds);

  TimerId AddTimer(int intervalMs, std::function<void()> fn) override;
  void RemoveTimer(TimerId id) override;
  WatchId WatchFd(int fd, int events, std::function<void(int events)> fn) override;
  void SetWatchEvents(WatchId id, int events) override;
  void RemoveWatch(WatchId id) override;
  void Post(std::function<void()> fn) override;

  void ProcessEvents() override;
  void RunOnce(std::int64_t deadlineMs) override;
  // Runs until Quit(), or until nothing is left that could ever run (no timer, descriptor or
  // posted call). A Quit() before Run() is remembered.
  void Run() override;
  void Quit() override;
  // Virtual clock: moves the time on without running anything.
  void Block(std::int64_t ms) override;

  // Runs passes until the clock has advanced ms, or until Quit() (which this then consumes).
  void RunFor(std::int64_t ms);
  // Runs passes until the clock reads ms (or Quit() is called).
  void AdvanceTo(std::int64_t ms);

  // For tests: how many timers and watches are live.
  int TimerCount() const;
  int WatchCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelmark::toolkit
