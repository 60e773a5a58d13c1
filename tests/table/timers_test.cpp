// The clock picture's one-shot loader and the seat-shuffle captions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
