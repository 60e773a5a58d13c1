// The clock picture's one-shot loader and the seat-shuffle captions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/loader.h"

#include "table/fixture.h"

namespace pelmark::table {
namespace {

using testing::TableClient;

TEST(Timer1, EnabledTwiceLoadsTheClockOnce) {
  TableClient t;
  MainForm& f = t.f();
  f.Timer1.SetEnabled(true);
  f.Timer1.SetEnabled(true);
  EXPECT_EQ(f.Time_Img.FrameCount(), 0);
  t.t->loop.RunFor(5);
  EXPECT_FALSE(f.Timer1.Enabled());
  EXPECT_GT(f.Time_Img.FrameCount(), 0);
  EXPECT_EQ(f.Time_Img.loops(), 0);
  const auto& kids = f.Pic1.Children();
  EXPECT_EQ(kids[kids.size() - 1], &f.Number);
  EXPECT_EQ(kids[kids.size() - 2], &f.Time_Img);
  // No second load: a cleared clock stays clear.
  f.Time_Img.SetAnimatedGIF(nullptr);
  t.t->loop.RunFor(100);
  EXPECT_EQ(f.Time_Img.FrameCount(), 0);
}

// The clock's face is drawn at its own size in the box the layout gives it, at either scale:
// the seconds over it are placed for the face as it is, so at the reduced scale the face is
// cut by its smaller box, not shrunk into it.
TEST(Timer1, TheClockDrawsItsFaceAtItsOwnSizeAtEitherScale) {
  const toolkit::Picture face = pictures::DecodeStillGif(pictures::LoadResData(pictures::kClockPic, "GIF"));
  ASSERT_TRUE(face);
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "800 x 600" : "1024 x 768");
    TableClient t(reduced ? testing::Screen(800, 600) : testing::Screen(1024, 768));
    MainForm& f = t.f();
    const double width = f.Time_Img.Width();
    const double height = f.Time_Img.Height();
    f.Timer1.SetEnabled(true);
    t.t->loop.RunFor(5);
    ASSERT_GT(f.Time_Img.FrameCount(), 0);
    EXPECT_DOUBLE_EQ(f.Time_Img.Width(), width);
    EXPECT_DOUBLE_EQ(f.Time_Img.Height(), height);
    const toolkit::Picture drawing = f.Time_Img.Drawing();
    ASSERT_TRUE(drawing);
    int differ = 0;
    for (int y = 0; y < std::min(drawing->Height, face->Height); ++y) {
      for (int x = 0; x < std::min(drawing->Width, face->Width); ++x) {
        const std::uint32_t want = face->At(x, y);
        const std::uint32_t got = drawing->At(x, y);
        differ += (want >> 24) == 0 ? (got >> 24) != 0 : got != want;
      }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(drawing->Width, reduced ? 55 : face->Width);
    EXPECT_EQ(drawing->Height, reduced ? 52 : face->Height);
  }
}

TEST(TimerShuffle, CaptionsRepeatEvery300MsAfterTheFirstStaysTwoTicks) {
  TableClient t;
  MainForm& f = t.f();
  // As a starter does it: caption 0 shown, step 0, 300 ms.
  f.LblShuffle.SetCaption(t.c.table.ShuffleTexts[0]);
  t.c.table.ShuffleStep = 0;
  f.TimerShuffle.SetInterval(300);
  f.TimerShuffle.SetEnabled(true);
  std::vector<std::string> seen = {f.LblShuffle.Caption()};
  for (int tick = 0; tick < 7; ++tick) {
    t.t->loop.RunFor(300);
    seen.push_back(f.LblShuffle.Caption());
  }
  const auto& x = t.c.table.ShuffleTexts;
  EXPECT_EQ(seen, (std::vector<std::string>{x[0], x[0], x[1], x[2], x[3], x[0], x[1], x[2]}));
  EXPECT_EQ(x[0], "正在随机换座中..");
  EXPECT_EQ(x[3], "正在随机换座中.....");
}

}  // namespace
}  // namespace pelmark::table
