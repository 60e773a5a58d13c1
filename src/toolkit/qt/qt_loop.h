// EventLoop on Qt's own loop, for the program with a window: timers, descriptor watches and
// posted calls run between Qt's window events, on the real clock. A QApplication (or
// QCoreApplication) must exist before a QtLoop is made and outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "toolkit/event_loop.h"

namespace pelmark::toolkit::qt {

class QtLoop : public EventLoop {
 public:
  QtLoop();
  ~QtLoop() override;
  QtLoop(const QtLoop&) = delete;
  QtLoop& operator=(const QtLoop&) = delete;

  std::int64_t NowMs() const override;
  double SecondsSinceMidnight() const override;

  TimerId AddTimer(int intervalMs, std::function<void()> fn) override;
  void RemoveTimer(TimerId id) override;

  WatchId WatchFd(int fd, int events, std::function<void(int events)> fn) override;
  void SetWatchEvents(WatchId id, int events) override;
  void RemoveWatch(WatchId id) override;

  void Post(std::function<void()> fn) override;

  void ProcessEvents() override;
  void RunOnce(std::int64_t deadlineMs) override;

  // Quit() before Run() is remembered: the next Run() returns at once, so a program that ends
  // during start-up never enters the loop.
  void Run() override;
  void Quit() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelmark::toolkit::qt
