// The animated-picture control ucAniGIF_pmk on the virtual clock: property writes, the play
// states, the end of the runs, showing and hiding, and the form's events around its ticks.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "gif_fixture.h"
#include "pictures/animated_picture.h"
#include "pictures/loader.h"
#include "toolkit/control_array.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"
#include "toolkit/wait.h"

namespace pelmark::pictures {
namespace {

using testing::Bytes;
using testing::GifBytes;
using toolkit::PollLoop;

// Three 2 x 1 frames of `hundredths` of a second each (100 ms unless said): colours 1 1, 2 2, 3 3
// of the table (entry i is i, 2i, 3i).
Bytes ThreeFrames(int hundredths = 10) {
  return GifBytes(2, 1, 2)
      .Control(hundredths)
      .Image(0, 0, 2, 1, {1, 1})
      .Control(hundredths)
      .Image(0, 0, 2, 1, {2, 2})
      .Control(hundredths)
      .Image(0, 0, 2, 1, {3, 3})
      .Trailer()
      .Done();
}

Bytes OneFrame() { return GifBytes(2, 1, 2).Image(0, 0, 2, 1, {1, 2}).Trailer().Done(); }

constexpr std::uint32_t Colour(int i) {
  return 0xFF000000u | static_cast<std::uint32_t>(i) << 16 | static_cast<std::uint32_t>(2 * i) << 8 |
         static_cast<std::uint32_t>(3 * i);
}

class AniForm : public toolkit::Form {
 public:
  using Form::Form;
  toolkit::Image below{*this};
  ucAniGIF_pmk pic{*this};
  toolkit::ControlArray<ucAniGIF_pmk> Waring{*this, "Waring"};
};

class AnimatedPictureTest : public ::testing::Test {
 protected:
  AnimatedPictureTest() {
    form.LoadForm();
    form.pic.Move(0, 0, 20, 10);
    form.pic.SetStretch(4);
    form.pic.reportOver = [this](int frame) { reports.push_back(frame); };
    form.pic.LoopsEnded = [this] { ++ended; };
  }
  bool Load(const Bytes& gif) { return form.pic.LoadAnimatedGIF_Array(gif); }
  // The colour of the frame the control shows, from its composed picture.
  std::uint32_t Shown() const {
    const auto d = form.pic.Drawing();
    return d && !d->Empty() ? d->At(0, 0) : 0;
  }

  PollLoop loop{PollLoop::Clock::kVirtual};
  AniForm form{loop};
  std::vector<int> reports;
  int ended = 0;
};

TEST_F(AnimatedPictureTest, PropertyWritesOutOfRangeAreClampedOrIgnored) {
  ucAniGIF_pmk& p = form.pic;
  const std::uint64_t changes = form.ChangeCount();
  p.SetMinFrameDelay(50);
  EXPECT_EQ(form.ChangeCount(), changes);  // the default again: nothing to tell
  p.SetMinFrameDelay(5);
  EXPECT_EQ(p.MinFrameDelay(), 10);
  p.SetMinFrameDelay(40000);
  EXPECT_EQ(p.MinFrameDelay(), 32700);

  p.SetLoops(-3);
  EXPECT_EQ(p.loops(), 3);
  p.SetLoops(INT_MIN);
  EXPECT_EQ(p.loops(), INT_MAX);

  for (int bad : {5, -1}) p.SetStretch(bad);
  EXPECT_EQ(p.Stretch(), 4);
  for (int bad : {4, -1}) p.SetMirrored(bad);
  EXPECT_EQ(p.Mirrored(), 0);
  for (int bad : {4, -1}) p.SetDelayAnimation(bad);
  EXPECT_EQ(p.DelayAnimation(), 1);

  // Commands on an empty control do nothing.
  for (int a : {1, 3, 4}) p.SetAction(a);
  EXPECT_EQ(p.Action(), 0);
  EXPECT_EQ(p.FrameCount(), 0);
  EXPECT_EQ(loop.TimerCount(), 0);

  ASSERT_TRUE(Load(ThreeFrames()));
  for (int bad : {5, -1, 100}) p.SetAction(bad);
  EXPECT_EQ(p.Action(), 1);
  EXPECT_EQ(p.Engine().CurrentFrame, 1);
}

TEST_F(AnimatedPictureTest, TheActionCommandsWalkTheStates) {
  ucAniGIF_pmk& p = form.pic;
  ASSERT_TRUE(Load(ThreeFrames()));
  EXPECT_EQ(p.Action(), 1);
  EXPECT_EQ(p.FrameCount(), 3);
  EXPECT_EQ(p.Width(), 2);  // Stretch 4: the picture's size
  EXPECT_EQ(Shown(), Colour(1));
  loop.RunFor(100);
  EXPECT_EQ(Shown(), Colour(2));

  p.SetAction(2);  // pause
  EXPECT_EQ(p.Action(), 2);
  EXPECT_EQ(loop.TimerCount(), 0);
  loop.RunFor(1000);
  EXPECT_EQ(Shown(), Colour(2));

  p.SetAction(1);  // play on
  loop.RunFor(100);
  EXPECT_EQ(Shown(), Colour(3));

  p.SetAction(3);  // step from the last frame: frame 1, paused
  EXPECT_EQ(p.Engine().CurrentFrame, 1);
  EXPECT_EQ(p.Action(), 2);
  EXPECT_EQ(Shown(), Colour(1));
  p.SetAction(3);
  EXPECT_EQ(Shown(), Colour(2));

  p.SetAction(4);  // restart
  EXPECT_EQ(p.Action(), 1);
  EXPECT_EQ(Shown(), Colour(1));
  loop.RunFor(100);
  EXPECT_EQ(Shown(), Colour(2));

  p.SetAction(0);  // stop: blank, behaves as empty
  EXPECT_EQ(p.Action(), 0);
  EXPECT_FALSE(p.Drawing());
  EXPECT_EQ(p.FrameCount(), 0);
  EXPECT_EQ(p.LoopsRemaining(), -1);
  EXPECT_EQ(loop.TimerCount(), 0);
  p.SetAction(1);
  EXPECT_EQ(p.Action(), 0);
  EXPECT_FALSE(p.Drawing());

  ASSERT_TRUE(Load(ThreeFrames()));  // a new load shows again
  EXPECT_EQ(p.Action(), 1);
  EXPECT_EQ(Shown(), Colour(1));
}

TEST_F(AnimatedPictureTest, TheEndOfTheRunsBlanksAndRaisesLoopsEndedOnce) {
  ucAniGIF_pmk& p = form.pic;
  ASSERT_TRUE(Load(ThreeFrames()));
  EXPECT_EQ(p.LoopsRemaining(), 0);  // the file has no count: for ever
  p.SetLoops(2);
  EXPECT_EQ(p.LoopsRemaining(), 2);
  std::vector<std::uint32_t> seen{Shown()};
  for (int i = 0; i < 5; ++i) {
    loop.RunFor(100);
    seen.push_back(Shown());
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{Colour(1), Colour(2), Colour(3), Colour(1),
                                              Colour(2), Colour(3)}));
  EXPECT_EQ(p.LoopsRemaining(), 1);
  EXPECT_EQ(reports, (std::vector<int>{3, 3}));  // each time the last frame was painted
  loop.RunFor(100);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(reports, (std::vector<int>{3, 3}));
  EXPECT_FALSE(p.Drawing());
  EXPECT_EQ(p.FrameCount(), 0);
  EXPECT_EQ(p.Action(), 0);
  EXPECT_EQ(loop.TimerCount(), 0);
  loop.RunFor(1000);
  EXPECT_EQ(ended, 1);
}

TEST_F(AnimatedPictureTest, HidingPausesShowingResumesAndAHiddenLoadPlaysUnseen) {
  ucAniGIF_pmk& p = form.pic;
  ASSERT_TRUE(Load(ThreeFrames()));
  p.SetVisible(false);
  EXPECT_EQ(p.Action(), 2);
  EXPECT_EQ(loop.TimerCount(), 0);
  loop.RunFor(1000);
  EXPECT_EQ(Shown(), Colour(1));
  p.SetVisible(true);
  EXPECT_EQ(p.Action(), 1);
  loop.RunFor(100);
  EXPECT_EQ(Shown(), Colour(2));

  // Loaded while hidden: it plays, its frames advance unpainted, and the Show paints the frame
  // it has reached.
  p.SetVisible(false);
  ASSERT_TRUE(Load(ThreeFrames()));
  EXPECT_EQ(p.Action(), 1);
  EXPECT_EQ(Shown(), Colour(1));
  const std::uint64_t changes = form.ChangeCount();
  loop.RunFor(100);
  EXPECT_EQ(Shown(), Colour(1));
  EXPECT_EQ(form.ChangeCount(), changes);
  p.SetVisible(true);
  EXPECT_EQ(p.Action(), 1);
  EXPECT_EQ(Shown(), Colour(2));
  loop.RunFor(100);
  EXPECT_EQ(Shown(), Colour(3));

  // DelayAnimation with bit 1: the load shows frame 1 and waits for a command.
  p.SetDelayAnimation(2);
  ASSERT_TRUE(Load(ThreeFrames()));
  EXPECT_EQ(p.Action(), 0);
  EXPECT_EQ(p.FrameCount(), 3);
  EXPECT_EQ(Shown(), Colour(1));
  EXPECT_EQ(loop.TimerCount(), 0);
  p.SetAction(1);
  EXPECT_EQ(p.Action(), 1);
}

TEST_F(AnimatedPictureTest, EachFrameIsANewPictureOnTheLastOnesPixelsUnlessThatOneIsHeld) {
  ucAniGIF_pmk& p = form.pic;
  ASSERT_TRUE(Load(ThreeFrames()));
  const std::uint32_t* pixels = p.Drawing()->Pixels.data();
  loop.RunFor(100);
  // Nothing held the first picture: the second took over its memory, without a new bitmap.
  EXPECT_EQ(p.Drawing()->Pixels.data(), pixels);
  EXPECT_EQ(Shown(), Colour(2));

  // A picture someone holds (the view, an image taken from the control) never changes.
  const toolkit::Picture held = p.Drawing();
  loop.RunFor(100);
  EXPECT_NE(p.Drawing(), held);
  EXPECT_EQ(held->At(0, 0), Colour(2));
  EXPECT_EQ(held->At(1, 0), Colour(2));
  EXPECT_EQ(Shown(), Colour(3));

  // A new picture of the same size on the kept memory shows whole, nothing of the last one.
  ASSERT_TRUE(Load(OneFrame()));
  EXPECT_EQ(p.Drawing()->At(0, 0), Colour(1));
  EXPECT_EQ(p.Drawing()->At(1, 0), Colour(2));

  // Cleared, the control shows nothing; the next load's drawing is made on the memory let go,
  // and where its first frame draws nothing, nothing of the old picture shows through.
  pixels = p.Drawing()->Pixels.data();
  p.SetAnimatedGIF(nullptr);
  EXPECT_FALSE(p.Drawing());
  ASSERT_TRUE(Load(GifBytes(2, 1, 2).Control(10, 2).Image(0, 0, 1, 1, {1}).Control(10, 2).Image(1, 0, 1, 1, {2}).Trailer().Done()));
  EXPECT_EQ(p.Drawing()->Pixels.data(), pixels);
  EXPECT_EQ(p.Drawing()->At(0, 0), Colour(1));
  EXPECT_EQ(p.Drawing()->At(1, 0), 0u);
}

// A counted animation loaded into a hidden control ends its runs on time and says so, without a
// Show and without a paint of any frame after the load's.
TEST_F(AnimatedPictureTest, AHiddenLoadEndsItsRunsAndRaisesLoopsEnded) {
  ucAniGIF_pmk& p = form.pic;
  p.SetVisible(false);
  p.SetLoops(1);
  ASSERT_TRUE(Load(ThreeFrames()));
  p.SetLoops(1);  // the load takes the file's count; the table sets its own after it
  loop.RunFor(250);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(reports, std::vector<int>{});
  loop.RunFor(100);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(p.Action(), 0);
  EXPECT_EQ(p.FrameCount(), 0);
  EXPECT_FALSE(p.Drawing());
  EXPECT_EQ(loop.TimerCount(), 0);
  p.SetVisible(true);
  EXPECT_FALSE(p.Drawing());
  EXPECT_EQ(ended, 1);
}

TEST_F(AnimatedPictureTest, AOneFramePictureStaysStillAndReportsEveryPaint) {
  ucAniGIF_pmk& p = form.pic;
  ASSERT_TRUE(Load(OneFrame()));
  EXPECT_EQ(p.Action(), 0);
  EXPECT_EQ(p.FrameCount(), 1);
  EXPECT_EQ(loop.TimerCount(), 0);
  EXPECT_EQ(reports, (std::vector<int>{1}));
  p.SetAction(1);
  EXPECT_EQ(p.Action(), 0);
  p.Refresh();
  EXPECT_EQ(reports, (std::vector<int>{1, 1}));

  // Stretch written while the still frame shows keeps it shown; a new size scales it.
  p.SetStretch(2);
  EXPECT_EQ(p.FrameCount(), 1);
  EXPECT_TRUE(p.Drawing());
  EXPECT_EQ(p.Action(), 0);
  p.Move(0, 0, 8, 8);
  ASSERT_TRUE(p.Drawing());
  EXPECT_EQ(p.Drawing()->Width, 8);
  EXPECT_EQ(p.Drawing()->At(7, 7), Colour(2));
  EXPECT_EQ(p.Action(), 0);
}

TEST_F(AnimatedPictureTest, AFailedLoadOrAClearLeavesItEmpty) {
  ucAniGIF_pmk& p = form.pic;
  ASSERT_TRUE(Load(ThreeFrames()));
  const std::uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 1};
  EXPECT_FALSE(Load(Bytes(std::begin(junk), std::end(junk))));
  EXPECT_EQ(p.FrameCount(), 0);
  EXPECT_FALSE(p.Drawing());
  EXPECT_EQ(loop.TimerCount(), 0);
  // Empty bytes load nothing: the earlier data is gone once the frames are built.
  ASSERT_TRUE(Load(ThreeFrames()));
  EXPECT_FALSE(Load(Bytes{}));
  EXPECT_EQ(p.FrameCount(), 0);

  ASSERT_TRUE(Load(ThreeFrames()));
  p.SetAnimatedGIF(nullptr);
  EXPECT_EQ(p.FrameCount(), 0);
  EXPECT_EQ(p.Action(), 0);
  EXPECT_FALSE(p.Drawing());
  EXPECT_EQ(loop.TimerCount(), 0);
}

TEST_F(AnimatedPictureTest, StretchAndMirrorChangesKeepAPlayingControlPlaying) {
  ucAniGIF_pmk& p = form.pic;
  const Bytes gif = GifBytes(2, 1, 2)
                        .Control(10)
                        .Image(0, 0, 2, 1, {1, 2})
                        .Control(10)
                        .Image(0, 0, 2, 1, {2, 1})
                        .Trailer()
                        .Done();
  ASSERT_TRUE(Load(gif));
  p.SetMirrored(1);
  EXPECT_EQ(p.Action(), 1);
  EXPECT_EQ(Shown(), Colour(1));  // not repainted while it plays: the next tick shows the flip
  loop.RunFor(100);
  EXPECT_EQ(Shown(), Colour(1));  // frame 2 (2 1) flipped
  p.SetAction(2);
  p.SetMirrored(0);
  EXPECT_EQ(p.Action(), 2);
  EXPECT_EQ(Shown(), Colour(2));  // a paused control repaints at once

  p.SetAction(1);
  p.SetStretch(1);
  EXPECT_EQ(p.Action(), 1);
  p.Move(0, 0, 10, 10);  // fit: 2 x 1 scaled by 5
  EXPECT_EQ(p.Action(), 1);
  EXPECT_EQ(p.Width(), 10);
  EXPECT_EQ(p.Height(), 5);
  ASSERT_TRUE(p.Drawing());
  EXPECT_EQ(p.Drawing()->Width, 10);
  EXPECT_EQ(p.Drawing()->Height, 5);

  // A size beyond any screen is taken as the largest side the control composes at.
  p.SetStretch(2);
  p.Move(0, 0, 1e9, 3);
  ASSERT_TRUE(p.Drawing());
  EXPECT_EQ(p.Drawing()->Width, 4096);
  EXPECT_EQ(p.Drawing()->Height, 3);
  EXPECT_EQ(p.Width(), 4096);
}

TEST_F(AnimatedPictureTest, UnloadingTheFormClearsItAndLeavesNoTimer) {
  ASSERT_TRUE(Load(ThreeFrames()));
  EXPECT_EQ(loop.TimerCount(), 1);
  form.UnloadForm();
  EXPECT_EQ(loop.TimerCount(), 0);
  EXPECT_EQ(form.pic.FrameCount(), 0);
  EXPECT_FALSE(form.pic.Drawing());
  form.LoadForm();
  ASSERT_TRUE(Load(ThreeFrames()));
  EXPECT_EQ(form.pic.Action(), 1);
}

TEST_F(AnimatedPictureTest, ANewElementTakesTheAnimationSettingsNotThePicture) {
  ucAniGIF_pmk& w0 = form.Waring.Add(0);
  w0.Move(4, 5, 30, 40);
  w0.SetStretch(2);
  w0.SetMinFrameDelay(70);
  w0.SetMirrored(3);
  w0.SetDelayAnimation(3);
  w0.SetLoops(5);
  w0.SetEnabled(false);
  w0.SetMousePointer(99);
  ASSERT_TRUE(w0.LoadAnimatedGIF_Array(ThreeFrames()));
  ucAniGIF_pmk& w1 = form.Waring.Load(1);
  EXPECT_FALSE(w1.Visible());
  EXPECT_EQ(w1.Left(), 4);
  EXPECT_EQ(w1.Height(), 40);
  EXPECT_EQ(w1.Stretch(), 2);
  EXPECT_EQ(w1.MinFrameDelay(), 70);
  EXPECT_EQ(w1.Mirrored(), 3);
  EXPECT_EQ(w1.DelayAnimation(), 3);
  EXPECT_EQ(w1.loops(), 0);  // w0's load took the file's count
  EXPECT_FALSE(w1.Enabled());
  EXPECT_EQ(w1.MousePointer(), 99);
  EXPECT_EQ(w1.FrameCount(), 0);
  EXPECT_FALSE(w1.Drawing());
}

// A LoopsEnded handler that unloads its own element and then waits still runs inside a live
// control; the element is freed once the tick has returned.
TEST_F(AnimatedPictureTest, ALoopsEndedHandlerMayUnloadItsOwnElement) {
  form.Waring.Add(0);
  ucAniGIF_pmk& w1 = form.Waring.Load(1);
  w1.SetVisible(true);
  ASSERT_TRUE(w1.LoadAnimatedGIF_Array(ThreeFrames()));
  w1.SetLoops(1);
  int framesAfterUnload = -1;
  bool ran = false;
  w1.LoopsEnded = [&] {
    form.Waring.Unload(1);
    toolkit::WaitMs(loop, 10);            // a wait runs posted calls, not the element's free
    framesAfterUnload = w1.FrameCount();  // still in memory
    w1.SetAction(1);                      // and still safe to command
    ran = true;
  };
  loop.RunFor(300);
  EXPECT_TRUE(ran);
  EXPECT_EQ(framesAfterUnload, 0);
  EXPECT_FALSE(form.Waring.Exists(1));
  EXPECT_EQ(loop.TimerCount(), 0);
  loop.RunFor(1000);
}

TEST_F(AnimatedPictureTest, MousePositionsAreWholePixelsAndADisabledControlLetsClicksThrough) {
  form.Show();
  ucAniGIF_pmk& p = form.pic;
  p.Move(10.5, 0.25, 20, 10);
  form.below.Move(0, 0, 50, 50);
  std::vector<double> got;
  p.MouseDown = [&](int, int, double x, double y) {
    got.push_back(x);
    got.push_back(y);
  };
  int belowPresses = 0;
  form.below.MouseDown = [&](int, int, double, double) { ++belowPresses; };
  form.MouseDownAt(1, 0, 13.9, 2.95);
  form.MouseUpAt(1, 0, 13.9, 2.95);
  EXPECT_EQ(got, (std::vector<double>{3, 2}));

  p.SetEnabled(false);
  form.MouseDownAt(1, 0, 13.9, 2.95);
  form.MouseUpAt(1, 0, 13.9, 2.95);
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(belowPresses, 1);

  // Through a control array the index comes along and the position is whole too.
  ucAniGIF_pmk& w0 = form.Waring.Add(0);
  w0.Move(30.75, 30, 10, 10);
  std::vector<double> arrayGot;
  form.Waring.MouseMove = [&](int index, int, int, double x, double y) {
    arrayGot = {static_cast<double>(index), x, y};
  };
  form.MouseMoveAt(0, 0, 35.5, 31.5);
  EXPECT_EQ(arrayGot, (std::vector<double>{0, 4, 1}));
}

TEST_F(AnimatedPictureTest, StoredClockAndLandlordPicturesPlay) {
  for (int number : {198, 196, 840}) {
    SCOPED_TRACE(number);
    const auto bytes = LoadResData(number, "GIF");
    ASSERT_TRUE(Load(bytes));
    EXPECT_GT(form.pic.FrameCount(), 1);
    EXPECT_EQ(form.pic.Action(), 1);
    ASSERT_TRUE(form.pic.Drawing());
    EXPECT_EQ(form.pic.Drawing()->Width, form.pic.ActualWidth());
    const auto first = form.pic.Drawing();
    loop.RunFor(form.pic.Engine().FrameInterval(1));
    EXPECT_NE(form.pic.Drawing(), first);  // a new picture for every frame
  }
}

// The pictures of one loop wake it through one timer between them, each at its own frame rate;
// a frame due a moment after another is shown in the same wake-up and the two then stay in step.
TEST_F(AnimatedPictureTest, PicturesOnOneLoopShareOneTimerAtTheirOwnRates) {
  const Bytes slower = ThreeFrames(15);
  ucAniGIF_pmk& w0 = form.Waring.Add(0);
  w0.SetVisible(true);
  ASSERT_TRUE(Load(ThreeFrames()));            // 100 ms a frame, from 0
  ASSERT_TRUE(w0.LoadAnimatedGIF_Array(slower));  // 150 ms a frame, from 0
  EXPECT_EQ(loop.TimerCount(), 1);
  loop.RunFor(299);
  EXPECT_EQ(form.pic.Engine().CurrentFrame, 3);
  EXPECT_EQ(w0.Engine().CurrentFrame, 2);
  loop.RunFor(1);  // 300: both are due
  EXPECT_EQ(form.pic.Engine().CurrentFrame, 1);
  EXPECT_EQ(w0.Engine().CurrentFrame, 3);
  loop.RunFor(150);  // 450: the faster one two more, the slower one more
  EXPECT_EQ(form.pic.Engine().CurrentFrame, 2);
  EXPECT_EQ(w0.Engine().CurrentFrame, 1);

  // One paused: the other goes on alone on the same timer; both paused: no timer at all.
  form.pic.SetAction(2);
  EXPECT_EQ(loop.TimerCount(), 1);
  loop.RunFor(150);
  EXPECT_EQ(form.pic.Engine().CurrentFrame, 2);
  EXPECT_EQ(w0.Engine().CurrentFrame, 2);
  w0.SetAction(2);
  EXPECT_EQ(loop.TimerCount(), 0);

  // Started 2 ms apart at the same rate: the later one's frames come with the earlier one's.
  form.pic.SetAction(4);  // frame 1, playing from 600
  loop.RunFor(2);
  const Bytes same = ThreeFrames();
  ASSERT_TRUE(w0.LoadAnimatedGIF_Array(same));  // frame 1, playing from 602
  loop.RunFor(97);
  EXPECT_EQ(form.pic.Engine().CurrentFrame, 1);
  EXPECT_EQ(w0.Engine().CurrentFrame, 1);
  loop.RunFor(1);  // 700
  EXPECT_EQ(form.pic.Engine().CurrentFrame, 2);
  EXPECT_EQ(w0.Engine().CurrentFrame, 2);
  loop.RunFor(100);  // 800: in step since
  EXPECT_EQ(form.pic.Engine().CurrentFrame, 3);
  EXPECT_EQ(w0.Engine().CurrentFrame, 3);
}


// ---- Frames composed when the drawing is asked for ----

// Frames that build on each other on the canvas, 4 x 3 in eight colours: a full background; a
// frame with a hole (index 0) restored afterwards (disposal 3); one cleared afterwards (2); one
// with a hole left in place (1); one with no disposal.
Bytes CanvasFrames() {
  return GifBytes(4, 3, 3)
      .Control(10, 1)
      .Image(0, 0, 4, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})
      .Control(10, 3, 0)
      .Image(1, 0, 2, 2, {2, 0, 2, 2})
      .Control(10, 2)
      .Image(2, 1, 2, 2, {3, 3, 3, 3})
      .Control(10, 1, 0)
      .Image(0, 1, 3, 1, {4, 0, 4})
      .Control(10, 0)
      .Image(3, 2, 1, 1, {5})
      .Trailer()
      .Done();
}

// A canvas with a mask: the first frame covers part of the picture and has a hole, so what no
// frame has drawn stays transparent.
Bytes MaskedFrames() {
  return GifBytes(4, 3, 3)
      .Control(10, 1, 0)
      .Image(1, 1, 2, 2, {6, 0, 6, 6})
      .Control(10, 3)
      .Image(0, 0, 2, 1, {7, 7})
      .Control(10, 2, 0)
      .Image(2, 0, 2, 3, {2, 0, 2, 0, 2, 0})
      .Control(10, 1)
      .Image(3, 2, 1, 1, {4})
      .Trailer()
      .Done();
}

// A control whose drawing is asked for only now and then must show, each time, exactly what a
// control composing every frame as it comes shows: the frames passed over still build the canvas
// (restored, cleared, left), across a resize, a flip, single steps and a reload.
TEST(ComposedWhenLookedAt, ShowsWhatComposingEveryFrameShows) {
  struct Case {
    const char* name;
    Bytes gif;
    int stretch;
    double width, height;
  };
  const Case cases[] = {
      {"canvas", CanvasFrames(), 4, 4, 3},
      {"canvas stretched", CanvasFrames(), 2, 11, 7},
      {"masked canvas fitted", MaskedFrames(), 1, 9, 9},
      {"clock", LoadResData(198, "GIF"), 0, 62, 58},
      {"landlord mark", LoadResData(196, "GIF"), 2, 49, 73},
      {"landlord's face", LoadResData(527, "GIF"), 1, 190, 190},
      {"small bomb", LoadResData(896, "GIF"), 1, 225, 225},
  };
  for (const Case& c : cases) {
    for (int every : {2, 3, 7}) {
      SCOPED_TRACE(std::string(c.name) + ", looked at every " + std::to_string(every));
      PollLoop loop{PollLoop::Clock::kVirtual};
      AniForm eager(loop), lazy(loop);
      auto both = [&](auto&& step) {
        step(eager.pic);
        step(lazy.pic);
      };
      both([&](ucAniGIF_pmk& p) {
        p.Move(0, 0, c.width, c.height);
        p.SetStretch(c.stretch);
      });
      int steps = 0;
      int compared = 0;
      // The eager control is looked at after every step, the lazy one after every `every`.
      auto look = [&](const std::string& what) {
        const toolkit::Picture e = eager.pic.Drawing();
        if (++steps % every != 0) return;
        const toolkit::Picture l = lazy.pic.Drawing();
        ASSERT_EQ(e == nullptr, l == nullptr) << what;
        if (e) {
          EXPECT_EQ(e->Pixels, l->Pixels) << what << " at step " << steps;
          ++compared;
        }
      };
      auto play = [&](int frames, const std::string& what) {
        for (int k = 0; k < frames; ++k) {
          loop.RunFor(eager.pic.Engine().FrameInterval(eager.pic.Engine().CurrentFrame));
          look(what);
        }
      };
      both([&](ucAniGIF_pmk& p) { ASSERT_TRUE(p.LoadAnimatedGIF_Array(c.gif)); });
      look("loaded");
      play(12, "played");
      both([&](ucAniGIF_pmk& p) { p.Move(0, 0, c.width * 2 / 3, c.height * 2 / 3); });
      look("resized");
      play(6, "played resized");
      both([](ucAniGIF_pmk& p) { p.SetMirrored(1); });
      look("flipped");
      play(6, "played flipped");
      for (int k = 0; k < 4; ++k) {
        both([](ucAniGIF_pmk& p) { p.SetAction(3); });
        look("stepped");
      }
      both([](ucAniGIF_pmk& p) { p.SetAction(1); });
      play(3, "played on");
      both([&](ucAniGIF_pmk& p) { ASSERT_TRUE(p.LoadAnimatedGIF_Array(c.gif)); });
      look("loaded again");
      play(5, "played again");
      EXPECT_GE(compared, 4);  // the pictures were compared, not only both empty
    }
  }
}


// ---- Stored animations: frames decoded once and shared ----

// Two controls with the same settings, one loading the stored picture's shared frames and one
// its bytes decoded on their own: at every step they must show the same pixels. The steps play
// on, resize the control and load the same picture again (a kept stretch must not outlive its
// size), and flip it.
TEST(SharedAnimation, PlaysExactlyAsTheStoredBytesDecodedAlone) {
  struct Case {
    int number;
    int stretch;
    double width, height;
    int mirrored;
  };
  const Case cases[] = {
      {198, 4, 20, 10, 0},    // the clock at its own size
      {896, 1, 225, 225, 0},  // the small bomb stretched
      {852, 1, 65, 65, 0},    // a lamp, shrunk
      {196, 2, 49, 73, 1},    // the landlord mark, filled and flipped at load
      {801, 1, 150, 40, 0},   // one frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    PollLoop loop{PollLoop::Clock::kVirtual};
    AniForm shared(loop), alone(loop);
    for (AniForm* f : {&shared, &alone}) {
      f->LoadForm();
      f->pic.Move(0, 0, c.width, c.height);
      f->pic.SetStretch(c.stretch);
      f->pic.SetMirrored(c.mirrored);
    }
    auto load = [&] {
      ASSERT_TRUE(shared.pic.LoadAnimatedResource(c.number, "GIF"));
      ASSERT_TRUE(alone.pic.LoadAnimatedGIF_Array(LoadResData(c.number, "GIF")));
    };
    auto same = [&](const char* step) {
      SCOPED_TRACE(step);
      ASSERT_EQ(shared.pic.FrameCount(), alone.pic.FrameCount());
      EXPECT_EQ(shared.pic.Engine().CurrentFrame, alone.pic.Engine().CurrentFrame);
      EXPECT_EQ(shared.pic.loops(), alone.pic.loops());
      EXPECT_EQ(shared.pic.Width(), alone.pic.Width());
      EXPECT_EQ(shared.pic.Height(), alone.pic.Height());
      const auto a = shared.pic.Drawing(), b = alone.pic.Drawing();
      ASSERT_EQ(a == nullptr, b == nullptr);
      if (a) {
        EXPECT_EQ(a->Pixels, b->Pixels);
      }
    };
    load();
    same("loaded");
    for (int k = 0; k < 6; ++k) {
      loop.RunFor(alone.pic.Engine().FrameInterval(alone.pic.Engine().CurrentFrame));
      same("played");
    }
    for (AniForm* f : {&shared, &alone}) f->pic.Move(0, 0, c.width / 2, c.height / 2);
    load();
    same("loaded again smaller");
    loop.RunFor(alone.pic.Engine().FrameInterval(1));
    same("played again");
    for (AniForm* f : {&shared, &alone}) f->pic.SetMirrored(c.mirrored ^ 3);
    same("flipped");
    loop.RunFor(alone.pic.Engine().FrameInterval(alone.pic.Engine().CurrentFrame));
    same("played flipped");
  }
}

// Which loads share one decode, and what one control does to its picture never reaches another.
TEST(SharedAnimation, SharedOnlyByTheSamePictureAndNeverChangedByAControl) {
  PollLoop loop{PollLoop::Clock::kVirtual};
  AniForm one(loop), two(loop);
  for (AniForm* f : {&one, &two}) {
    f->LoadForm();
    f->pic.Move(0, 0, 60, 60);
    f->pic.SetStretch(1);
  }
  // The same picture in any letter case of its type is one decode; another picture is another.
  ASSERT_TRUE(one.pic.LoadAnimatedResource(852, "GIF"));
  ASSERT_TRUE(two.pic.LoadAnimatedResource(852, "gif"));
  const DecodedGif* lamp = one.pic.Engine().Shared();
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(two.pic.Engine().Shared(), lamp);
  EXPECT_EQ(SharedAnimation(852, "Gif").get(), lamp);
  EXPECT_NE(SharedAnimation(853, "GIF").get(), lamp);
  EXPECT_EQ(SharedAnimation(852, "BMP"), nullptr);

  // A flip works on a copy of its own: the other control and the shared cells stay as stored.
  const auto stored = GifEngine::Decode(LoadResData(852, "GIF"));
  ASSERT_NE(stored, nullptr);
  const auto before = two.pic.Drawing();
  one.pic.SetMirrored(2);  // upside down
  EXPECT_EQ(one.pic.Engine().Shared(), nullptr);
  EXPECT_EQ(two.pic.Engine().Shared(), lamp);
  EXPECT_EQ(lamp->Strip.Bits, stored->Strip.Bits);
  one.pic.Refresh();
  EXPECT_NE(one.pic.Drawing()->Pixels, before->Pixels);
  two.pic.Refresh();
  EXPECT_EQ(two.pic.Drawing()->Pixels, before->Pixels);

  // A missing picture, a negative number or another type fails and leaves the control empty.
  for (const auto& [number, type] : std::vector<std::pair<int, const char*>>{{-1, "GIF"}, {99999, "GIF"}, {852, "BMP"}}) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(two.pic.LoadAnimatedResource(852, "GIF"));
    EXPECT_FALSE(two.pic.LoadAnimatedResource(number, type));
    EXPECT_EQ(two.pic.FrameCount(), 0);
    EXPECT_EQ(two.pic.Drawing(), nullptr);
    EXPECT_EQ(two.pic.Engine().Shared(), nullptr);
  }
}

// What the shared animations keep beyond the controls stays within its bound whatever is
// played, a small one played last is kept after its control lets it go, and a large picture is
// shared while a control holds it, however many others were played meanwhile.
TEST(SharedAnimation, KeptWithinTheBoundAndFoundWhileAControlHoldsIt) {
  PollLoop loop{PollLoop::Clock::kVirtual};
  AniForm holder(loop), player(loop);
  for (AniForm* f : {&holder, &player}) {
    f->LoadForm();
    f->pic.SetStretch(4);
  }
  ASSERT_TRUE(holder.pic.LoadAnimatedResource(840, "GIF"));  // the largest, about 3 MiB, never kept
  const DecodedGif* bomb = holder.pic.Engine().Shared();
  ASSERT_NE(bomb, nullptr);
  for (int number : {196, 197, 198, 800, 801, 841, 896, 527, 528, 529, 530, 852, 853, 854, 855, 856, 857, 858, 859}) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(player.pic.LoadAnimatedResource(number, "GIF"));
    EXPECT_LE(SharedAnimationsKept().keptBytes, kMaxKeptAnimationBytes);
    EXPECT_EQ(SharedAnimation(number, "GIF").get(), player.pic.Engine().Shared());
  }
  const DecodedGif* lamp = player.pic.Engine().Shared();  // 859, a small one
  player.pic.SetAnimatedGIF(nullptr);
  EXPECT_GT(SharedAnimationsKept().kept, 0u);
  EXPECT_EQ(SharedAnimation(859, "GIF").get(), lamp);
  EXPECT_EQ(SharedAnimation(840, "GIF").get(), bomb);
  ASSERT_TRUE(player.pic.LoadAnimatedResource(840, "GIF"));
  EXPECT_EQ(player.pic.Engine().Shared(), bomb);
}

// Within the program's own bounds, the animations every hand plays stay decoded once their
// controls let them go, all of them together; a settlement picture, shown once a hand, goes with
// its control, however few were played.
TEST(SharedAnimation, EveryHandsAnimationsKeptAndASettlementPictureGoesWithItsControl) {
  PollLoop loop{PollLoop::Clock::kVirtual};
  AniForm player(loop);
  player.LoadForm();
  player.pic.SetStretch(4);
  const auto play = [&](int number) {
    EXPECT_TRUE(player.pic.LoadAnimatedResource(number, "GIF")) << number;
    std::weak_ptr<const DecodedGif> decoded = SharedAnimation(number, "GIF");
    player.pic.SetAnimatedGIF(nullptr);
    return decoded;
  };
  // Clock, landlord marks, task banner and its still, rocket, small bomb, lamps.
  std::vector<std::pair<int, std::weak_ptr<const DecodedGif>>> everyHand;
  for (int number : {196, 197, 198, 800, 801, 841, 896, 852, 853, 854, 855, 856, 857, 858, 859}) {
    everyHand.emplace_back(number, play(number));
  }
  for (int settlement : {527, 528, 529, 530}) {
    SCOPED_TRACE(settlement);
    EXPECT_TRUE(play(settlement).expired());
  }
  for (const auto& [number, decoded] : everyHand) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(decoded.expired());
  }
  EXPECT_LE(SharedAnimationsKept().keptBytes, kMaxKeptAnimationBytes);
}

// With room enough set, every animation the table plays stays decoded once played, each control
// having let it go: the hard bomb (the largest, about 3 MiB) as much as the small ones, whatever
// was played after it; set back, what passes the program's own bounds is let go at once.
TEST(SharedAnimation, EveryTableAnimationKeptAfterItsControlLetsItGoWithRoomSet) {
  KeepAnimationsWithin(std::size_t{8} << 20, std::size_t{4} << 20);
  PollLoop loop{PollLoop::Clock::kVirtual};
  AniForm player(loop);
  player.LoadForm();
  player.pic.SetStretch(4);
  std::vector<std::pair<int, std::weak_ptr<const DecodedGif>>> played;
  for (int number : {840, 841, 896, 196, 197, 198, 800, 801, 527, 528, 529, 530, 852, 853, 854, 855, 856, 857, 858,
                     859}) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(player.pic.LoadAnimatedResource(number, "GIF"));
    player.pic.SetAnimatedGIF(nullptr);
    played.emplace_back(number, SharedAnimation(number, "GIF"));
    EXPECT_LE(SharedAnimationsKept().keptBytes, std::size_t{8} << 20);
  }
  for (const auto& [number, decoded] : played) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(decoded.expired());
    EXPECT_EQ(SharedAnimation(number, "GIF"), decoded.lock());
  }
  KeepAnimationsWithin(kMaxKeptAnimationBytes, kMaxKeptAnimationSize);
  EXPECT_LE(SharedAnimationsKept().keptBytes, kMaxKeptAnimationBytes);
  EXPECT_TRUE(played.front().second.expired());  // the hard bomb, beyond one animation's bound
}

}  // namespace
}  // namespace pelmark::pictures
