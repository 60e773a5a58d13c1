// ucAniGIF, the animated picture with a typed caption: the caption's place and size, the typing,
// the blanking before a hand, and a picture played once and released.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gif_fixture.h"
#include "pictures/animated_picture.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"

namespace pelmark::pictures {
namespace {

using testing::Bytes;
using testing::GifBytes;
using toolkit::PollLoop;

class BannerForm : public toolkit::Form {
 public:
  using Form::Form;
  ucAniGIF GifPlayer{*this};
};

class AniGifTest : public ::testing::Test {
 protected:
  AniGifTest() {
    form.LoadForm();
    form.GifPlayer.Move(616, 232, 89, 89);
    form.GifPlayer.reportOver = [this](int frame) { reports.push_back(frame); };
  }
  // n characters: Chinese ones, three bytes each, so that bytes and characters differ.
  static std::string Chars(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "任";
    return s;
  }

  PollLoop loop{PollLoop::Clock::kVirtual};
  BannerForm form{loop};
  std::vector<int> reports;
};

TEST_F(AniGifTest, TheCaptionIsPlacedAndSizedByLengthAndScale) {
  struct Case {
    int length;
    float scale;
    double top;
    double size;
  };
  const Case cases[] = {
      {20, 1.0f, 29, 15},          {21, 1.0f, 19, 15},          {30, 1.0f, 19, 15},
      {31, 1.0f, 17, 12},          {20, 0.78125f, 29 * 0.78125, 11},
      {21, 0.78125f, 19 * 0.78125, 11}, {31, 0.78125f, 17 * 0.78125, 8},
  };
  ucAniGIF& g = form.GifPlayer;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " at " + std::to_string(c.scale));
    g.setName("kept");
    g.getCaptionString(Chars(c.length), c.scale);
    EXPECT_DOUBLE_EQ(g.lblFont.Top(), c.top);
    EXPECT_EQ(g.lblFont.GetFont().Size, c.size);
    EXPECT_EQ(g.lblFont.Left(), 40);
    EXPECT_EQ(g.outCaption(), "kept");  // the caption is not touched
  }
  EXPECT_EQ(g.lblFont.GetFont().Name, "隶书");
  EXPECT_EQ(g.lblFont.BackStyle(), toolkit::kTransparent);
  EXPECT_TRUE(g.lblFont.AutoSize());
  EXPECT_TRUE(g.lblFont.WordWrap());
}

TEST_F(AniGifTest, EachTickTypesTheNextCharacter) {
  ucAniGIF& g = form.GifPlayer;
  g.getTimerInv(142);
  g.getCaptionString("a任c", 1.0f);
  loop.RunFor(1000);
  EXPECT_EQ(g.outCaption(), "");  // disabled at creation
  g.setTimerEnable(true);
  std::vector<std::string> typed;
  for (int i = 0; i < 4; ++i) {
    loop.RunFor(142);
    typed.push_back(g.outCaption());
  }
  EXPECT_EQ(typed, (std::vector<std::string>{"a", "a任", "a任c", "a任c"}));
  g.setTimerEnable(false);

  // Line feed and carriage return are characters like any other and come back as typed.
  g.setLblFontBlank(1.0f);
  g.getCaptionString("x\n\ry", 1.0f);
  g.setTimerEnable(true);
  loop.RunFor(142 * 4);
  EXPECT_EQ(g.outCaption(), "x\n\ry");

  // Typing appends only: a caption set to something else never becomes the text.
  g.setName("q");
  loop.RunFor(142 * 10);
  EXPECT_EQ(g.outCaption(), "q\n\ry");
}

TEST_F(AniGifTest, BlankingEmptiesTheCaptionAndPutsTheLabelBackWithoutDrift) {
  ucAniGIF& g = form.GifPlayer;
  for (float s : {1.0f, 0.78125f}) {
    g.getCaptionString(Chars(15), s);
    g.setName("typed");
    g.setLblFontBlank(s);
    EXPECT_EQ(g.outCaption(), "");
    EXPECT_DOUBLE_EQ(g.lblFont.Top(), 29 * static_cast<double>(s));

    g.getCaptionString(Chars(16), s);
    g.setLblFontBlank(s);
    g.setLblFontBlank(s);  // every table reset calls it: the label must not creep down
    EXPECT_DOUBLE_EQ(g.lblFont.Top(), 39 * static_cast<double>(s));

    g.getCaptionString(Chars(31), s);
    g.setLblFontBlank(s);
    EXPECT_DOUBLE_EQ(g.lblFont.Top(), 27 * static_cast<double>(s));
  }
}

TEST_F(AniGifTest, AScrollPlaysOnceAndItsLastImageStays) {
  ucAniGIF& g = form.GifPlayer;
  g.SetLoops(0);
  ASSERT_TRUE(g.LoadAnimatedGIF_Array(LoadResData(kTaskScrollPic, "GIF")));
  const int frames = g.FrameCount();
  ASSERT_GT(frames, 1);
  int shown = 1;
  int lastCurrent = 1;
  while (g.FrameCount() != 0 && shown < 1000) {
    loop.RunFor(g.Engine().FrameInterval(g.Engine().CurrentFrame));
    if (g.Engine().CurrentFrame != 0) lastCurrent = g.Engine().CurrentFrame;
    ++shown;
  }
  EXPECT_EQ(shown, frames);
  EXPECT_EQ(lastCurrent, frames - 1);  // the last frame was current only while it was painted
  EXPECT_EQ(reports, (std::vector<int>{0}));
  EXPECT_EQ(g.Action(), 0);
  EXPECT_EQ(loop.TimerCount(), 0);
  ASSERT_TRUE(g.Drawing());  // the last frame stays under the caption
  const auto last = g.Drawing();
  g.Refresh();
  EXPECT_EQ(g.Drawing(), last);
  loop.RunFor(5000);
  EXPECT_EQ(reports.size(), 1u);  // later paints draw no frame and report nothing
  EXPECT_EQ(g.Drawing(), last);

  // The still scroll: one frame, released at its first paint, still shown.
  ASSERT_TRUE(g.LoadAnimatedGIF_Array(LoadResData(kTaskScrollStillPic, "GIF")));
  EXPECT_EQ(g.FrameCount(), 0);
  EXPECT_TRUE(g.Drawing());
  EXPECT_NE(g.Drawing(), last);
  g.SetAnimatedGIF(nullptr);
  EXPECT_FALSE(g.Drawing());
}

// The image kept under the caption is the last frame as it was composed, whether or not anyone
// looked at the frames before it was released.
TEST_F(AniGifTest, TheKeptImageIsTheLastFrameUnlookedAtOrNot) {
  BannerForm watched{loop};
  watched.LoadForm();
  watched.GifPlayer.Move(616, 232, 89, 89);
  ucAniGIF& g = form.GifPlayer;
  ASSERT_TRUE(g.LoadAnimatedGIF_Array(LoadResData(kTaskScrollPic, "GIF")));
  ASSERT_TRUE(watched.GifPlayer.LoadAnimatedGIF_Array(LoadResData(kTaskScrollPic, "GIF")));
  toolkit::Picture last;
  for (int k = 0; k < 1000 && g.FrameCount() != 0; ++k) {
    loop.RunFor(g.Engine().FrameInterval(g.Engine().CurrentFrame));
    last = watched.GifPlayer.Drawing();
  }
  ASSERT_EQ(g.FrameCount(), 0);
  ASSERT_TRUE(g.Drawing());
  ASSERT_TRUE(last);
  EXPECT_EQ(watched.GifPlayer.Drawing(), last);
  EXPECT_EQ(g.Drawing()->Pixels, last->Pixels);
  // Not an empty image that merely has the size.
  EXPECT_TRUE(std::any_of(last->Pixels.begin(), last->Pixels.end(), [](std::uint32_t p) { return p != 0; }));
}

TEST_F(AniGifTest, TypingGoesOnWhileThePictureIsPausedOrReleased) {
  ucAniGIF& g = form.GifPlayer;
  ASSERT_TRUE(g.LoadAnimatedGIF_Array(LoadResData(kTaskScrollPic, "GIF")));
  g.getTimerInv(100);
  g.getCaptionString("abcdef", 1.0f);
  g.setTimerEnable(true);
  g.SetAction(2);
  loop.RunFor(300);
  EXPECT_EQ(g.outCaption(), "abc");
  EXPECT_EQ(g.Action(), 2);
  g.SetAnimatedGIF(nullptr);
  loop.RunFor(300);
  EXPECT_EQ(g.outCaption(), "abcdef");
  // Unloading the form stops the typing with the rest of the form's timers.
  form.UnloadForm();
  EXPECT_EQ(loop.TimerCount(), 0);
}

}  // namespace
}  // namespace pelmark::pictures
