/*
 * Tests Timer on a virtual-clock PollLoop: each test sets OnTimer, advances time with RunFor or
 * RunOnce, and checks when or how often the handler fired. The timer fires only with a nonzero
 * Interval while Enabled. Changing the interval or re-enabling restarts the count from the current
 * time, and a timer built on a form stops when that form unloads.
 */
#include "toolkit/timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/form.h"
#include "toolkit/poll_loop.h"
#include "toolkit/wait.h"

namespace pelmark::toolkit {
namespace {

using Clock = PollLoop::Clock;

TEST(Timer, FiresEveryIntervalWhileEnabled) {
  PollLoop loop(Clock::kVirtual);
  Timer t(loop);
  std::vector<std::int64_t> at;
  t.OnTimer = [&] { at.push_back(loop.NowMs()); };
  loop.RunFor(100);
  EXPECT_TRUE(at.empty());  // Interval 0 never fires, although Enabled is on
  t.SetInterval(50);
  loop.RunFor(160);
  // The interval is set at 100, after the first RunFor, so within 100..260 it fires at 150, 200
  // and 250.
  EXPECT_EQ(at, (std::vector<std::int64_t>{150, 200, 250}));
}

TEST(Timer, DisablingInsideItsOwnHandlerStopsIt) {
  PollLoop loop(Clock::kVirtual);
  Timer t(loop);
  int n = 0;
  t.OnTimer = [&] {
    ++n;
    t.SetEnabled(false);
  };
  t.SetInterval(50);
  loop.RunFor(1000);
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(t.Running());
}

TEST(Timer, OneMillisecondFiresOnTheNextPass) {
  PollLoop loop(Clock::kVirtual);
  Timer t(loop);
  int n = 0;
  t.OnTimer = [&] { ++n; };
  t.SetInterval(1);
  loop.RunOnce(loop.NowMs() + 1000);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(loop.NowMs(), 1);
}

TEST(Timer, ChangingIntervalOrReEnablingStartsTheCountAfresh) {
  PollLoop loop(Clock::kVirtual);
  Timer t(loop);
  std::vector<std::int64_t> at;
  t.OnTimer = [&] { at.push_back(loop.NowMs()); };
  t.SetInterval(100);
  loop.RunFor(70);
  t.SetInterval(50);  // counts from 70
  loop.RunFor(60);
  t.SetEnabled(false);
  loop.RunFor(100);
  t.SetEnabled(true);  // counts from 230
  t.SetEnabled(true);  // already on: no restart
  loop.RunFor(50);
  t.SetInterval(50);  // unchanged: no restart
  loop.RunFor(50);
  // First due at 100, it restarts at 70 and fires at 120. It is off from 130 to 230, then fires at
  // 280. The unchanged SetInterval at 280 keeps the count, so the next tick is 330.
  EXPECT_EQ(at, (std::vector<std::int64_t>{120, 280, 330}));
}

TEST(Timer, HandlerThatWaitsLetsOtherTimersRunButNotItselfWhenSwitchedOff) {
  PollLoop loop(Clock::kVirtual);
  Timer main(loop), other(loop);
  int mainTicks = 0, otherTicks = 0;
  main.OnTimer = [&] {
    main.SetEnabled(false);  // the tick switches itself off while it works
    ++mainTicks;
    WaitMs(loop, 200);
    main.SetEnabled(true);
  };
  other.OnTimer = [&] { ++otherTicks; };
  main.SetInterval(50);
  other.SetInterval(20);
  loop.RunFor(299);  // main at 50, waiting until 250; next due at 300
  EXPECT_EQ(mainTicks, 1);
  // `other` fires every 20 ms from 20 to 280, 14 times, including during main's wait from 50 to
  // 250.
  EXPECT_EQ(otherTicks, 14);
}

TEST(Timer, AFormTimerStopsWhenTheFormUnloads) {
  PollLoop loop(Clock::kVirtual);
  Form f(loop);
  Timer t(f);
  int n = 0;
  t.OnTimer = [&] { ++n; };
  f.LoadForm();
  t.SetInterval(10);
  loop.RunFor(25);
  f.UnloadForm();
  loop.RunFor(100);
  // Ticks at 10 and 20 come before the unload at 25, and none come after it.
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(t.Enabled());
}

TEST(Timer, IntervalIsClampedToTheSixteenBitRange) {
  PollLoop loop(Clock::kVirtual);
  Timer t(loop);
  t.SetInterval(-3);
  EXPECT_EQ(t.Interval(), 0);
  t.SetInterval(100000);
  EXPECT_EQ(t.Interval(), 65535);
}

}  // namespace
}  // namespace pelmark::toolkit
