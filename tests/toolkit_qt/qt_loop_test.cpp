#include "toolkit/qt/qt_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qt_app.h"
#include "toolkit/wait.h"

namespace pelmark::toolkit::qt {
namespace {

// Runs the loop until `done` or a generous bound passes; the bound only stops a broken test
// from hanging, it measures nothing.
template <typename Pred>
bool RunUntil(QtLoop& loop, Pred done, std::int64_t boundMs = 5000) {
  const std::int64_t end = loop.NowMs() + boundMs;
  while (!done()) {
    if (loop.NowMs() >= end) return false;
    loop.RunOnce(end);
  }
  return true;
}

class QtLoopTest : public ::testing::Test {
 protected:
  QApplication& app = testing::App();  // before the loop, which needs it
  QtLoop loop;
};

TEST_F(QtLoopTest, PostedCallsRunLaterInOrderAndNestedPostsWaitAPass) {
  std::string order;
  loop.Post([&] {
    order += 'a';
    loop.Post([&] { order += 'c'; });
  });
  loop.Post([&] { order += 'b'; });
  EXPECT_EQ(order, "");  // never inside Post
  loop.ProcessEvents();
  EXPECT_EQ(order.substr(0, 2), "ab");
  ASSERT_TRUE(RunUntil(loop, [&] { return order.size() == 3; }));
  EXPECT_EQ(order, "abc");
}

TEST_F(QtLoopTest, TimerRepeatsUntilItRemovesItselfInItsHandler) {
  int fired = 0;
  TimerId id = 0;
  id = loop.AddTimer(1, [&] {
    if (++fired == 3) loop.RemoveTimer(id);
  });
  ASSERT_TRUE(RunUntil(loop, [&] { return fired >= 3; }));
  // Another timer proves the loop kept running while the removed one stayed quiet.
  int other = 0;
  const TimerId second = loop.AddTimer(1, [&] { ++other; });
  ASSERT_TRUE(RunUntil(loop, [&] { return other >= 5; }));
  loop.RemoveTimer(second);
  EXPECT_EQ(fired, 3);
}

TEST_F(QtLoopTest, RemovingAStaleTimerIdLeavesNewerTimersAlone) {
  const TimerId old = loop.AddTimer(1, [] {});
  loop.RemoveTimer(old);
  int fired = 0;
  const TimerId fresh = loop.AddTimer(1, [&] { ++fired; });
  EXPECT_NE(fresh, old);
  loop.RemoveTimer(old);  // again: must not touch the new timer
  ASSERT_TRUE(RunUntil(loop, [&] { return fired >= 2; }));
  loop.RemoveTimer(fresh);
}

TEST_F(QtLoopTest, WatchReportsReadableThenHangupAndStopsWhenSetToNothing) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<int> seen;
  std::string got;
  WatchId w = 0;
  w = loop.WatchFd(fds[0], kReadable, [&](int ev) {
    seen.push_back(ev);
    if (ev & kReadable) {
      char buf[16];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    if (ev & kHangup) loop.RemoveWatch(w);  // removing the watch from its own callback
  });
  ASSERT_EQ(::write(fds[1], "hi", 2), 2);
  ASSERT_TRUE(RunUntil(loop, [&] { return got == "hi"; }));
  EXPECT_EQ(seen.at(0) & kReadable, kReadable);

  ::close(fds[1]);
  ASSERT_TRUE(RunUntil(loop, [&] { return !seen.empty() && (seen.back() & kHangup); }));
  const std::size_t calls = seen.size();
  loop.ProcessEvents();
  loop.ProcessEvents();
  EXPECT_EQ(seen.size(), calls);
  ::close(fds[0]);
}

TEST_F(QtLoopTest, WatchSetToNoEventsIsSilent) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int calls = 0;
  const WatchId w = loop.WatchFd(fds[0], kReadable, [&](int) { ++calls; });
  loop.SetWatchEvents(w, 0);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  int ticks = 0;
  const TimerId t = loop.AddTimer(1, [&] { ++ticks; });
  ASSERT_TRUE(RunUntil(loop, [&] { return ticks >= 3; }));
  EXPECT_EQ(calls, 0);
  loop.SetWatchEvents(w, kReadable);
  ASSERT_TRUE(RunUntil(loop, [&] { return calls > 0; }));
  loop.RemoveTimer(t);
  loop.RemoveWatch(w);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(QtLoopTest, RunReturnsOnQuitAndAQuitBeforeRunIsKept) {
  loop.Quit();
  loop.Run();  // returns at once instead of hanging

  int ticks = 0;
  const TimerId t = loop.AddTimer(1, [&] {
    if (++ticks == 2) loop.Quit();
  });
  loop.Run();
  loop.RemoveTimer(t);
  EXPECT_EQ(ticks, 2);
}

TEST_F(QtLoopTest, WaitMsRunsTimersAndPostedCallsUntilItsTimeIsUp) {
  int ticks = 0;
  bool posted = false;
  const TimerId t = loop.AddTimer(1, [&] { ++ticks; });
  loop.Post([&] { posted = true; });
  // The wait is long beside the timer's millisecond: a busy machine that stops this thread for
  // a while inside it must not use up the whole of it before the loop has turned.
  const std::int64_t start = loop.NowMs();
  EXPECT_TRUE(WaitMs(loop, 200));
  loop.RemoveTimer(t);
  EXPECT_GE(loop.NowMs() - start, 200);
  EXPECT_TRUE(posted);
  EXPECT_GE(ticks, 1);
  // A wait whose owner is gone ends before its time.
  EXPECT_FALSE(WaitMs(loop, 60000, [] { return false; }));
}

TEST_F(QtLoopTest, ClockIsMonotonicAndTimeOfDayInRange) {
  const auto a = loop.NowMs();
  const auto b = loop.NowMs();
  EXPECT_LE(a, b);
  const double s = loop.SecondsSinceMidnight();
  EXPECT_GE(s, 0.0);
  EXPECT_LT(s, 86400.0);
}

TEST_F(QtLoopTest, ATimerLeftOnFiresAgainInsideAWaitInItsOwnHandler) {
  // As on the PollLoop: only a handler that switches its timer off keeps it out of its waits.
  struct Case {
    bool switchOff;
    int depth;
  };
  for (Case c : {Case{false, 2}, Case{true, 1}}) {
    int entered = 0, depth = 0, deepest = 0;
    TimerId id = 0;
    id = loop.AddTimer(5, [&] {
      ++entered;
      deepest = std::max(deepest, ++depth);
      if (c.switchOff) loop.RemoveTimer(id);
      if (entered == 1) WaitMs(loop, 60);
      --depth;
    });
    ASSERT_TRUE(RunUntil(loop, [&] { return depth == 0 && entered >= (c.switchOff ? 1 : 3); }));
    loop.RemoveTimer(id);
    EXPECT_EQ(deepest, c.depth) << c.switchOff;
  }
}

}  // namespace
}  // namespace pelmark::toolkit::qt
