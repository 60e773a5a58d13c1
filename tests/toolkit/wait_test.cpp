/*
 * Tests that waits on a PollLoop with a virtual clock advance its time by the amount asked and run
 * the posted callbacks and timers that fall due. A wait returns false and stops early once the
 * token it watches ends or its predicate turns false. WaitSeconds ends one millisecond past its
 * time. SleepSeconds advances the clock without running any events.
 */
#include "toolkit/wait.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "toolkit/poll_loop.h"

namespace pelmark::toolkit {
namespace {

using Clock = PollLoop::Clock;

TEST(WaitMs, ZeroOrLessReturnsWithoutProcessingEvents) {
  // Zero and negative values pass no time and leave the posted callback unrun, yet still return
  // true.
  for (int ms : {0, -5, -32768}) {
    PollLoop loop(Clock::kVirtual);
    bool ran = false;
    loop.Post([&] { ran = true; });
    EXPECT_TRUE(WaitMs(loop, ms));
    EXPECT_FALSE(ran) << ms;
    EXPECT_EQ(loop.NowMs(), 0) << ms;
  }
}

TEST(WaitMs, LastsItsTimeAndRunsTheTimersThatFallDue) {
  // The clock starts at 500, so the wait ends at 600.
  PollLoop loop(Clock::kVirtual, 500);
  std::vector<std::int64_t> ticks;
  loop.AddTimer(37, [&] { ticks.push_back(loop.NowMs()); });
  bool posted = false;
  loop.Post([&] { posted = true; });
  EXPECT_TRUE(WaitMs(loop, 100));
  EXPECT_EQ(loop.NowMs(), 600);
  EXPECT_TRUE(posted);
  // A 37 ms timer set at 500 fires at 537 and 574; its next turn, 611, lies past 600.
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{537, 574}));
}

TEST(WaitMs, OneMillisecondStillLetsATimerOfOneMillisecondRun) {
  PollLoop loop(Clock::kVirtual);
  int n = 0;
  loop.AddTimer(1, [&] { ++n; });
  WaitMs(loop, 1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(loop.NowMs(), 1);
}

TEST(WaitMs, AWaitAcrossTheThirtyTwoBitWrapLastsItsTime) {
  // 2^32 - 10, so a 25 ms wait crosses 2^32 and must still end at exactly nearWrap + 25.
  const std::int64_t nearWrap = (std::int64_t{1} << 32) - 10;
  PollLoop loop(Clock::kVirtual, nearWrap);
  EXPECT_TRUE(WaitMs(loop, 25));
  EXPECT_EQ(loop.NowMs(), nearWrap + 25);
}

TEST(WaitMs, EndsEarlyWhenWhatItWaitsForIsGone) {
  PollLoop loop(Clock::kVirtual);
  base::Liveness session;
  base::AliveToken token = session.Token();
  loop.AddTimer(30, [&] { session.Renew(); });  // a reset in the middle of the wait
  // The token ends at 30 ms, so the wait returns false there instead of running to 2000.
  EXPECT_FALSE(WaitMs(loop, 2000, token));
  EXPECT_EQ(loop.NowMs(), 30);

  bool ended = false;
  loop.AddTimer(50, [&] { ended = true; });
  EXPECT_FALSE(WaitMs(loop, 2000, [&] { return !ended; }));
  // The timer added at 30 fires at 80, which ends the predicate's wait long before 2030.
  EXPECT_LT(loop.NowMs(), 2030);
  EXPECT_FALSE(WaitMs(loop, 10, base::AliveToken()));  // a token of nothing ends at once
}

TEST(WaitMs, RealClockSleepsInsteadOfReturningEarly) {
  PollLoop loop(Clock::kReal);
  const std::int64_t start = loop.NowMs();
  EXPECT_TRUE(WaitMs(loop, 5));
  EXPECT_GE(loop.NowMs() - start, 5);
}

TEST(WaitSeconds, EndsOnceMoreThanTheTimeHasPassed) {
  struct Case {
    double seconds;
    std::int64_t endsAfterMs;
  };
  // Each wait ends one millisecond past its time: 0.8 s ends at 801 with 8 ticks, while -1 ends at
  // 0 with none.
  for (Case c : {Case{0.8, 801}, Case{0.25, 251}, Case{0, 1}, Case{-1, 0}}) {
    PollLoop loop(Clock::kVirtual);
    int ticks = 0;
    loop.AddTimer(100, [&] { ++ticks; });
    EXPECT_TRUE(WaitSeconds(loop, c.seconds));
    EXPECT_EQ(loop.NowMs(), c.endsAfterMs) << c.seconds;
    EXPECT_EQ(ticks, c.endsAfterMs / 100) << c.seconds;
  }
}

TEST(WaitSeconds, AcrossMidnightStillLastsItsTime) {
  PollLoop loop(Clock::kVirtual);
  // Half a second before the day rolls over, the 0.8 s wait still lasts 801 ms.
  loop.SetSecondsSinceMidnight(86400 - 0.5);
  EXPECT_TRUE(WaitSeconds(loop, 0.8));
  EXPECT_EQ(loop.NowMs(), 801);
}

TEST(WaitSeconds, EndsEarlyWhenTheOwnerIsGone) {
  PollLoop loop(Clock::kVirtual);
  auto owner = std::make_unique<base::Liveness>();
  base::AliveToken token = owner->Token();
  loop.AddTimer(100, [&] { owner.reset(); });
  EXPECT_FALSE(WaitSeconds(loop, 2, token));
  EXPECT_EQ(loop.NowMs(), 100);
}

TEST(SleepSeconds, BlocksWithoutProcessingEvents) {
  PollLoop loop(Clock::kVirtual);
  int ticks = 0;
  bool posted = false;
  loop.AddTimer(50, [&] { ++ticks; });
  loop.Post([&] { posted = true; });
  SleepSeconds(loop, 2);
  EXPECT_EQ(loop.NowMs(), 2000);
  EXPECT_EQ(ticks, 0);
  EXPECT_FALSE(posted);
  loop.ProcessEvents();  // afterwards the late timer fires once, not forty times
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(posted);
}

}  // namespace
}  // namespace pelmark::toolkit
