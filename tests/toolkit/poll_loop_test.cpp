#include "toolkit/poll_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace pelmark::toolkit {
namespace {

using Clock = PollLoop::Clock;

TEST(PollLoopVirtual, TimersFireOnTheirIntervalsInDueOrder) {
  PollLoop loop(Clock::kVirtual, 1000);
  std::vector<std::pair<std::int64_t, char>> fired;
  loop.AddTimer(50, [&] { fired.emplace_back(loop.NowMs(), 'a'); });
  loop.AddTimer(20, [&] { fired.emplace_back(loop.NowMs(), 'b'); });
  loop.RunFor(100);
  EXPECT_EQ(loop.NowMs(), 1100);
  std::vector<std::pair<std::int64_t, char>> want = {
      {1020, 'b'}, {1040, 'b'}, {1050, 'a'}, {1060, 'b'}, {1080, 'b'}, {1100, 'a'}, {1100, 'b'}};
  EXPECT_EQ(fired, want);
}

TEST(PollLoopVirtual, ZeroOrNegativeIntervalIsOneMillisecond) {
  PollLoop loop(Clock::kVirtual);
  int n = 0;
  loop.AddTimer(0, [&] { ++n; });
  loop.AddTimer(-7, [&] { ++n; });
  loop.RunFor(10);
  EXPECT_EQ(n, 20);
}

TEST(PollLoopVirtual, RemovalInsideCallbacksIsSafeAndFinal) {
  PollLoop loop(Clock::kVirtual);
  int self = 0, victim = 0, killer = 0;
  TimerId selfId = 0, victimId = 0;
  selfId = loop.AddTimer(10, [&] {
    ++self;
    loop.RemoveTimer(selfId);
    loop.RemoveTimer(selfId);  // twice is harmless
  });
  // Both due at 20: the earlier id runs first and removes the other in the same pass.
  loop.AddTimer(20, [&] {
    ++killer;
    loop.RemoveTimer(victimId);
  });
  victimId = loop.AddTimer(20, [&] { ++victim; });
  loop.RunFor(100);
  EXPECT_EQ(self, 1);
  EXPECT_EQ(victim, 0);
  EXPECT_EQ(killer, 5);
  EXPECT_EQ(loop.TimerCount(), 1);
  loop.RemoveTimer(12345);  // unknown id: nothing happens
}

// Timers switched off and on again take the places of earlier ones: an earlier timer's id never
// names its successor, and a timer removed by its own handler keeps its function until the
// handler has returned, even when the handler starts another timer at once.
TEST(PollLoopVirtual, IdsOfRemovedTimersNeverNameTheirSuccessors) {
  PollLoop loop(Clock::kVirtual);
  int a = 0, b = 0, c = 0;
  const TimerId first = loop.AddTimer(10, [&] { ++a; });
  loop.RemoveTimer(first);
  const TimerId second = loop.AddTimer(10, [&] { ++b; });
  EXPECT_NE(second, first);
  EXPECT_GT(second, first);  // ids still grow in the order timers were added
  loop.RemoveTimer(first);   // gone: its successor keeps running
  TimerId relay = 0;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> held = token;
  relay = loop.AddTimer(25, [&, token] {
    loop.RemoveTimer(relay);
    relay = loop.AddTimer(25, [&] { ++c; });
    EXPECT_FALSE(held.expired());  // the running handler is still whole
  });
  token.reset();
  loop.RunFor(100);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 10);
  EXPECT_EQ(c, 3);  // at 50, 75 and 100
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(loop.TimerCount(), 2);
}

TEST(PollLoopVirtual, PostedCallsRunInOrderAndLaterPostsWaitForTheNextPass) {
  PollLoop loop(Clock::kVirtual);
  std::string log;
  loop.Post([&] {
    log += "a";
    loop.Post([&] { log += "c"; });
  });
  loop.Post([&] { log += "b"; });
  loop.ProcessEvents();
  EXPECT_EQ(log, "ab");
  loop.ProcessEvents();
  EXPECT_EQ(log, "abc");
  EXPECT_EQ(loop.NowMs(), 0);  // posted calls never move the clock
}

TEST(PollLoopVirtual, ProcessEventsRunsDueTimersWithoutMovingTheClock) {
  PollLoop loop(Clock::kVirtual);
  int n = 0;
  loop.AddTimer(5, [&] { ++n; });
  loop.ProcessEvents();
  EXPECT_EQ(n, 0);
  loop.Block(5);  // time passes with nothing run
  EXPECT_EQ(n, 0);
  loop.ProcessEvents();
  EXPECT_EQ(n, 1);
  EXPECT_EQ(loop.NowMs(), 5);
}

TEST(PollLoopVirtual, RunOnceJumpsToTheNextTimerButNotPastTheDeadline) {
  PollLoop loop(Clock::kVirtual);
  int n = 0;
  loop.AddTimer(30, [&] { ++n; });
  loop.RunOnce(10);
  EXPECT_EQ(loop.NowMs(), 10);
  EXPECT_EQ(n, 0);
  loop.RunOnce(1000);
  EXPECT_EQ(loop.NowMs(), 30);
  EXPECT_EQ(n, 1);
}

TEST(PollLoopVirtual, NestedPassesLetOtherTimersRunInsideAHandler) {
  PollLoop loop(Clock::kVirtual);
  std::vector<std::int64_t> inner;
  TimerId outer = 0;
  int outerRuns = 0;
  outer = loop.AddTimer(100, [&] {
    ++outerRuns;
    loop.RemoveTimer(outer);  // a handler that waits switches itself off first
    loop.AdvanceTo(loop.NowMs() + 50);
  });
  loop.AddTimer(20, [&] { inner.push_back(loop.NowMs()); });
  loop.RunFor(160);
  EXPECT_EQ(outerRuns, 1);
  EXPECT_EQ(inner, (std::vector<std::int64_t>{20, 40, 60, 80, 100, 120, 140, 160}));
}

// Waits nested two deep inside the handlers of one pass: every timer still fires once per due
// time and in due order, the outer pass skips what the inner ones already ran, and a timer
// removed in its own handler lets go of what it holds once the passes end.
TEST(PollLoopVirtual, WaitsNestedInHandlersKeepTheOrderAndFreeRemovedTimers) {
  PollLoop loop(Clock::kVirtual);
  std::vector<std::pair<std::int64_t, char>> fired;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> held = token;
  TimerId waiter = 0, deeper = 0;
  waiter = loop.AddTimer(10, [&, token] {
    fired.emplace_back(loop.NowMs(), 'w');
    loop.RemoveTimer(waiter);
    loop.AdvanceTo(40);
  });
  loop.AddTimer(5, [&] { fired.emplace_back(loop.NowMs(), 't'); });
  deeper = loop.AddTimer(15, [&] {
    fired.emplace_back(loop.NowMs(), 'd');
    loop.RemoveTimer(deeper);
    loop.AdvanceTo(25);
  });
  token.reset();
  loop.RunFor(40);
  std::vector<std::pair<std::int64_t, char>> want = {
      {5, 't'},  {10, 'w'}, {10, 't'}, {15, 't'}, {15, 'd'},
      {20, 't'}, {25, 't'}, {30, 't'}, {35, 't'}, {40, 't'}};
  EXPECT_EQ(fired, want);
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(loop.TimerCount(), 1);
  // The loop goes on as before after the nesting.
  loop.RunFor(10);
  EXPECT_EQ(fired.back(), (std::pair<std::int64_t, char>{50, 't'}));
}

TEST(PollLoop, QuitEndsRunAndIsRememberedBeforeRun) {
  PollLoop loop(Clock::kVirtual);
  int ticks = 0;
  loop.AddTimer(10, [&] {
    if (++ticks == 3) loop.Quit();
  });
  loop.Run();
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(loop.NowMs(), 30);
  loop.Quit();
  loop.Run();  // returns at once
  EXPECT_EQ(ticks, 3);
  loop.RunFor(10);  // the flag was used up
  EXPECT_EQ(ticks, 4);
}

TEST(PollLoop, RunReturnsWhenNothingIsLeft) {
  PollLoop loop(Clock::kVirtual);
  int n = 0;
  TimerId id = 0;
  id = loop.AddTimer(10, [&] {
    if (++n == 2) loop.RemoveTimer(id);
  });
  loop.Run();
  EXPECT_EQ(n, 2);
}

TEST(PollLoopVirtual, SecondsSinceMidnightFollowsTheClockAndWraps) {
  PollLoop loop(Clock::kVirtual);
  loop.SetSecondsSinceMidnight(86399.5);
  loop.Block(700);
  EXPECT_NEAR(loop.SecondsSinceMidnight(), 0.2, 1e-9);
}

class Pipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(fds_), 0);
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  int fds_[2] = {-1, -1};
};

TEST_F(Pipe, ReadableWatchFiresAndHangupIsDeliveredUnasked) {
  PollLoop loop(Clock::kVirtual);
  std::vector<int> seen;
  WatchId id = loop.WatchFd(fds_[0], kReadable, [&](int ev) {
    seen.push_back(ev);
    char buf[16];
    while (::read(fds_[0], buf, sizeof buf) > 0) {
    }
  });
  loop.ProcessEvents();
  EXPECT_TRUE(seen.empty());
  ASSERT_EQ(::write(fds_[1], "x", 1), 1);
  loop.ProcessEvents();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], kReadable);

  loop.SetWatchEvents(id, 0);
  ::close(fds_[1]);
  fds_[1] = -1;
  loop.ProcessEvents();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1] & kHangup);
  EXPECT_FALSE(seen[1] & kReadable);
}

TEST_F(Pipe, WatchRemovedInItsOwnCallbackNeverRunsAgain) {
  PollLoop loop(Clock::kVirtual);
  int n = 0;
  WatchId id = 0;
  id = loop.WatchFd(fds_[1], kWritable, [&](int) {
    ++n;
    loop.RemoveWatch(id);
  });
  loop.ProcessEvents();
  loop.ProcessEvents();
  EXPECT_EQ(n, 1);
  EXPECT_EQ(loop.WatchCount(), 0);
}

TEST_F(Pipe, VirtualClockJumpsPastIdleDescriptors) {
  PollLoop loop(Clock::kVirtual);
  int reads = 0;
  loop.WatchFd(fds_[0], kReadable, [&](int) { ++reads; });
  int ticks = 0;
  loop.AddTimer(1000, [&] { ++ticks; });
  loop.RunFor(5000);
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(reads, 0);
}

TEST_F(Pipe, RealClockWakesForADescriptorBeforeTheDeadline) {
  PollLoop loop(Clock::kReal);
  bool read = false;
  loop.WatchFd(fds_[0], kReadable, [&](int) { read = true; });
  ASSERT_EQ(::write(fds_[1], "x", 1), 1);
  loop.RunOnce(loop.NowMs() + 60000);  // returns as soon as the pipe is readable
  EXPECT_TRUE(read);
}

}  // namespace
}  // namespace pelmark::toolkit
