// A small poll(2) loop on the real clock for the socket tests, until the toolkit's PollLoop is
// in the tree.
#pragma once

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "toolkit/event_loop.h"

namespace pelmark::platform::testing {

class RealLoop final : public toolkit::EventLoop {
 public:
  std::int64_t NowMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  double SecondsSinceMidnight() const override { return 0; }
  toolkit::TimerId AddTimer(int intervalMs, std::function<void()> fn) override {
    timers_[++next_] = Timer{std::max(intervalMs, 1), NowMs() + std::max(intervalMs, 1),
                             std::move(fn)};
    return next_;
  }
  void RemoveTimer(toolkit::TimerId id) override { timers_.erase(id); }
  toolkit::WatchId WatchFd(int fd, int events, std::function<void(int)> fn) override {
    watches_[++next_] = Watch{fd, events, std::move(fn)};
    return next_;
  }
  void SetWatchEvents(toolkit::WatchId id, int events) override {
    auto it = watches_.find(id);
    if (it != watches_.end()) it->second.events = events;
  }
  void RemoveWatch(toolkit::WatchId id) override { watches_.erase(id); }
  void Post(std::function<void()> fn) override { posted_.push_back(std::move(fn)); }
  void ProcessEvents() override { Pass(0); }
  void RunOnce(std::int64_t deadlineMs) override {
    std::int64_t wait = deadlineMs - NowMs();
    for (auto& [id, t] : timers_) wait = std::min(wait, t.due - NowMs());
    if (!posted_.empty()) wait = 0;
    Pass(static_cast<int>(std::max<std::int64_t>(wait, 0)));
  }
  void Run() override {
    quit_ = false;
    while (!quit_) RunOnce(NowMs() + 1000);
  }
  void Quit() override { quit_ = true; }

 private:
  struct Timer {
    int interval;
    std::int64_t due;
    std::function<void()> fn;
  };
  struct Watch {
    int fd;
    int events;
    std::function<void(int)> fn;
  };

  void Pass(int timeoutMs) {
    std::vector<pollfd> fds;
    std::vector<toolkit::WatchId> ids;
    for (auto& [id, w] : watches_) {
      short ev = 0;
      if (w.events & toolkit::kReadable) ev |= POLLIN;
      if (w.events & toolkit::kWritable) ev |= POLLOUT;
      fds.push_back(pollfd{w.fd, ev, 0});
      ids.push_back(id);
    }
    ::poll(fds.data(), fds.size(), timeoutMs);
    for (std::size_t i = 0; i < fds.size(); ++i) {
      int ev = 0;
      if (fds[i].revents & POLLIN) ev |= toolkit::kReadable;
      if (fds[i].revents & POLLOUT) ev |= toolkit::kWritable;
      if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) ev |= toolkit::kHangup;
      auto it = watches_.find(ids[i]);
      if (ev != 0 && it != watches_.end()) {
        auto fn = it->second.fn;
        fn(ev);
      }
    }
    std::vector<toolkit::TimerId> due;
    for (auto& [id, t] : timers_) {
      if (t.due <= NowMs()) due.push_back(id);
    }
    for (auto id : due) {
      auto it = timers_.find(id);
      if (it == timers_.end()) continue;
      it->second.due = NowMs() + it->second.interval;
      auto fn = it->second.fn;
      fn();
    }
    auto posted = std::move(posted_);
    posted_.clear();
    for (auto& fn : posted) fn();
  }

  std::map<std::uint64_t, Timer> timers_;
  std::map<std::uint64_t, Watch> watches_;
  std::vector<std::function<void()>> posted_;
  std::uint64_t next_ = 0;
  bool quit_ = false;
};

// Runs loop passes until done() holds or timeoutMs of the loop's clock have passed.
inline bool RunUntil(toolkit::EventLoop& loop, const std::function<bool()>& done, int timeoutMs) {
  const std::int64_t deadline = loop.NowMs() + timeoutMs;
  while (!done()) {
    if (loop.NowMs() >= deadline) return false;
    loop.RunOnce(std::min(deadline, loop.NowMs() + 50));
  }
  return true;
}

}  // namespace pelmark::platform::testing
