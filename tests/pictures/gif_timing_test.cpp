// Frame timing on the virtual clock: intervals, runs, the delayed build and stopping.
#include <gtest/gtest.h>

#include "gif_fixture.h"
#include "pictures/gif_engine.h"
#include "toolkit/poll_loop.h"

namespace pelmark::pictures {
namespace {

using testing::Bytes;
using testing::GifBytes;
using toolkit::PollLoop;

// Three 1 x 1 frames with the given delays in hundredths of a second.
Bytes ThreeFrames(int d1 = 10, int d2 = 0, int d3 = 3) {
  // Each image follows its own control block, so d1, d2 and d3 are the delays of frames 1, 2 and 3
  // in that order; the defaults mix a long delay with two below the minimum.
  return GifBytes(1, 1)
      .Control(d1)
      .Image(0, 0, 1, 1, {1})
      .Control(d2)
      .Image(0, 0, 1, 1, {0})
      .Control(d3)
      .Image(0, 0, 1, 1, {1})
      .Trailer()
      .Done();
}

// One call of Repaint, with the virtual clock's time and the frame current at that call.
struct Shown {
  std::int64_t at;
  int frame;
};

class GifTiming : public ::testing::Test {
 protected:
  // The loop is declared before the engine, so it is built first and the engine is handed a live
  // loop; the virtual clock makes RunFor advance time exactly and without waiting.
  GifTiming() : loop(PollLoop::Clock::kVirtual), e(&loop) {
    // Every repaint is logged with its time, which is how the tests see what was shown and when.
    e.Repaint = [this] { shown.push_back({loop.NowMs(), e.CurrentFrame}); };
    e.LoopsEnded = [this] { ++ended; };
  }
  int Load(const Bytes& gif, int delayAnimation = 0) {
    e.DelayAnimation = delayAnimation;
    e.GifData = gif;
    // The start time is taken just before the load, so each logged time is measured from the load.
    start = loop.NowMs();
    return e.LoadGifData();
  }
  std::vector<int> Frames() const {
    std::vector<int> out;
    for (const auto& s : shown) out.push_back(s.frame);
    return out;
  }

  PollLoop loop;
  GifEngine e;
  std::vector<Shown> shown;
  int ended = 0;
  std::int64_t start = 0;
};

TEST_F(GifTiming, EachFrameStaysItsDelayAtLeastTheMinimum) {
  ASSERT_EQ(Load(ThreeFrames()), 3);
  // A delay of 10 hundredths gives 100 ms; delays 0 and 3 are both raised to 50 ms, the smallest
  // interval seen here.
  EXPECT_EQ(e.FrameInterval(1), 100);
  EXPECT_EQ(e.FrameInterval(2), 50);
  EXPECT_EQ(e.FrameInterval(3), 50);
  EXPECT_EQ(e.PlayState, 1);
  loop.RunFor(400);
  ASSERT_GE(shown.size(), 4u);
  // Traced from the load: frame 2 at 100, frame 3 at 100 + 50 = 150, frame 1 at 150 + 50 = 200,
  // then frame 2 at 200 + 100 = 300.
  EXPECT_EQ(shown[0].at - start, 100);
  EXPECT_EQ(shown[0].frame, 2);
  EXPECT_EQ(shown[1].at - start, 150);
  EXPECT_EQ(shown[1].frame, 3);
  EXPECT_EQ(shown[2].at - start, 200);
  EXPECT_EQ(shown[2].frame, 1);
  EXPECT_EQ(shown[3].at - start, 300);
  EXPECT_EQ(e.LoopsDone, 0);  // loops 0 plays for ever without counting
  // The rearming after each frame leaves a single timer armed, not one more per frame.
  EXPECT_EQ(loop.TimerCount(), 1);
}

TEST_F(GifTiming, RunsEndBlankAndRaiseLoopsEndedOnce) {
  ASSERT_EQ(Load(ThreeFrames(5, 5, 5)), 3);
  e.loops = 2;
  // Each delay of 5 gives 50 ms, so 2,000 ms is far more than the two runs need.
  loop.RunFor(2000);
  // Frame 1 was shown by the load; then 2, 3, 1, 2, 3 and the blank stop.
  EXPECT_EQ(Frames(), (std::vector<int>{2, 3, 1, 2, 3, 0}));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(e.CurrentFrame, 0);
  EXPECT_EQ(e.PlayState, 0);
  // After the runs end, the count is back at 0 and no timer is left.
  EXPECT_EQ(e.LoopsDone, 0);
  EXPECT_EQ(loop.TimerCount(), 0);
}

TEST_F(GifTiming, CarriedOverCountStillEndsTheRuns) {
  ASSERT_EQ(Load(ThreeFrames(5, 5, 5)), 3);
  e.loops = 2;
  // The count only ends the runs when a wrap finds it reached, so the wrap after frame 3 ends at
  // once.
  e.LoopsDone = 7;  // past the count already: the next wrap ends it instead of playing on
  loop.RunFor(2000);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(Frames(), (std::vector<int>{2, 3, 0}));
}

TEST_F(GifTiming, LoadingStartsTheRunsAfresh) {
  ASSERT_EQ(Load(ThreeFrames(5, 5, 5)), 3);
  e.loops = 3;
  // Frames change at 50 (2), 100 (3) and 150 (1, the wrap), so 170 ms gives one wrap and none at
  // 200.
  loop.RunFor(170);  // one wrap
  EXPECT_EQ(e.LoopsDone, 1);
  ASSERT_EQ(Load(ThreeFrames(5, 5, 5)), 3);
  EXPECT_EQ(e.LoopsDone, 0);
  EXPECT_EQ(loop.TimerCount(), 1);  // the old timer is gone
}

TEST_F(GifTiming, StartingWhilePlayingChangesNothing) {
  ASSERT_EQ(Load(ThreeFrames()), 3);
  e.MinFrameDelay = 500;
  // The call returns false and leaves the armed 100 ms interval alone, so the new minimum does not
  // take effect yet.
  EXPECT_FALSE(e.StartAnimationTimer(1));
  loop.RunFor(100);
  ASSERT_EQ(shown.size(), 1u);  // still the interval armed before
  EXPECT_EQ(shown[0].at - start, 100);
}

TEST_F(GifTiming, OneFramePaintsOnceAndNeverStartsATimer) {
  // With one frame and a delayed build, the load paints frame 1 once and arms nothing.
  ASSERT_EQ(Load(GifBytes().Control(10).Image(0, 0, 1, 1, {1}).Trailer().Done(), 1), 1);
  EXPECT_EQ(Frames(), (std::vector<int>{1}));
  EXPECT_FALSE(e.StartAnimationTimer(1));
  EXPECT_EQ(e.PlayState, 0);
  EXPECT_EQ(loop.TimerCount(), 0);
}

TEST(GifTimingWithoutLoop, ANoWindowControlDoesNotAnimate) {
  // Without a loop there is nothing to arm a timer on, so the picture stays on frame 1.
  GifEngine e(nullptr);
  e.DelayAnimation = 0;
  e.GifData = ThreeFrames();
  ASSERT_EQ(e.LoadGifData(), 3);
  EXPECT_EQ(e.PlayState, 0);
  EXPECT_EQ(e.CurrentFrame, 1);
}

TEST_F(GifTiming, DelayedBuild) {
  struct Case {
    int delayAnimation;
    int stateAfter;
  } cases[] = {{1, 1}, {2, 0}, {3, 0}};
  for (const auto& c : cases) {
    shown.clear();
    ASSERT_EQ(Load(ThreeFrames(), c.delayAnimation), 3);
    EXPECT_EQ(e.PlayState, 1) << c.delayAnimation;  // the pending build reads as playing
    EXPECT_FALSE(e.GifData.empty());
    // Before the build runs, frame 3 has not been decoded yet and the stored bytes are still held.
    EXPECT_EQ(e.FrameCells(3)[0], 0);  // frame 3 not decoded yet
    loop.RunFor(20);
    EXPECT_TRUE(e.GifData.empty()) << c.delayAnimation;
    // Only the build with 1 goes on playing; with 2 or 3 it ends stopped, and the timer count
    // follows the state.
    EXPECT_EQ(e.PlayState, c.stateAfter) << c.delayAnimation;
    EXPECT_EQ(e.FrameCells(3)[0], 1);  // frame 3 decoded
    EXPECT_EQ(loop.TimerCount(), c.stateAfter);
  }
}

TEST_F(GifTiming, AControlThatReleasesItsPictureAfterTheLastFrameStopsTheTimer) {
  // The repaint of the last frame releases the picture, so the timer must notice there is nothing
  // left, stop and not report the runs as ended.
  e.Repaint = [this] {
    shown.push_back({loop.NowMs(), e.CurrentFrame});
    if (e.CurrentFrame == e.ParsedFrames) e.ClearGif();
  };
  ASSERT_EQ(Load(ThreeFrames(5, 5, 5)), 3);
  loop.RunFor(1000);
  EXPECT_EQ(Frames(), (std::vector<int>{2, 3}));
  EXPECT_EQ(e.FrameTotal(), 0);
  EXPECT_EQ(loop.TimerCount(), 0);
  EXPECT_EQ(ended, 0);
}

TEST_F(GifTiming, StopAndBlank) {
  ASSERT_EQ(Load(ThreeFrames()), 3);
  e.StopAndBlank();
  EXPECT_EQ(e.CurrentFrame, 0);
  EXPECT_EQ(e.PlayState, 0);
  EXPECT_FALSE(e.StartAnimationTimer(1));
  EXPECT_EQ(loop.TimerCount(), 0);
}

}  // namespace
}  // namespace pelmark::pictures
