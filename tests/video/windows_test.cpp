// The video windows at both screen scales: sizes and skins, the buttons' places fresh and after
// a round trip, placement, dragging.
#include <gtest/gtest.h>

#include "video/video_fixture.h"

namespace pelmark::video {
namespace {

using testing::VideoClient;

double Tw(double twips, double scale) { return twips / 15.0 * scale; }

TEST(Windows, SizesAndButtonsAtBothScales) {
  for (bool reduced : {false, true}) {
    VideoClient v(reduced);
    const double s = static_cast<double>(v.c.table.ScaleX);
    VideoWindow& w = *v.c.frm_Local;
    ToolButton(v.c, 1);  // opened by its zoom button: normal
    EXPECT_EQ(w.SkinOffset, reduced ? 3 : 0);
    EXPECT_DOUBLE_EQ(w.Width(), Tw(4140, s));
    EXPECT_DOUBLE_EQ(w.Height(), Tw(3225, s));
    EXPECT_TRUE(w.tamlin1.ViewSwitch0 && w.tamlin1.ViewSwitch1);
    // Fresh: 3765, 3427.5 and 3090 twips.
    const double fresh[3] = {3765, 3427.5, 3090};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(w.ImgCmd[i].Left(), Tw(fresh[i], s), 1e-9) << i;
    struct Step {
      int button;
      VideoWindow::SizeStep size;
      double width, viewWidth, buttonWidth;
    };
    const Step steps[] = {{2, VideoWindow::kSmall, 2625, 2400, 150},
                          {2, VideoWindow::kSmall, 2625, 2400, 150},  // smaller at small: nothing
                          {1, VideoWindow::kNormal, 4140, 3840, 225},
                          {1, VideoWindow::kLarge, 6510, 6000, 337.5},
                          {1, VideoWindow::kLarge, 6510, 6000, 337.5},
                          {2, VideoWindow::kNormal, 4140, 3840, 225}};
    for (const Step& st : steps) {
      WindowButton(v.c, w, st.button);
      EXPECT_EQ(w.Size(), st.size);
      EXPECT_DOUBLE_EQ(w.Width(), Tw(st.width, s));
      EXPECT_DOUBLE_EQ(w.tamlin1.Width(), Tw(st.viewWidth, s));
      EXPECT_NEAR(w.ImgCmd[0].Width(), Tw(st.buttonWidth, s), 1e-9);
    }
    // After a round trip: 3750, 3380 and 3000 twips.
    const double back[3] = {3750, 3380, 3000};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(w.ImgCmd[i].Left(), Tw(back[i], s), 1e-9) << i;
    EXPECT_NEAR(w.ImgCmd[2].Height(), Tw(240, v.c.table.ScaleY), 1e-9);
    // Closed and opened again: normal, fresh buttons.
    WindowButton(v.c, w, 2);
    WindowButton(v.c, w, 0);
    EXPECT_FALSE(w.Loaded());
    ToolButton(v.c, 1);
    EXPECT_EQ(w.Size(), VideoWindow::kNormal);
    EXPECT_NEAR(w.ImgCmd[0].Left(), Tw(3765, s), 1e-9);
  }
}

TEST(Windows, AStepAtTheEndChangesNothing) {
  VideoClient v;
  VideoWindow& w = *v.c.frm_Remote1;
  ToolButton(v.c, 5);
  WindowButton(v.c, w, 1);  // large
  v.Run(150);
  v.c.vchat.ZoomView = 0;
  const double left = w.Left();
  WindowButton(v.c, w, 1);
  EXPECT_EQ(v.c.vchat.ZoomView, 0);
  EXPECT_FALSE(v.f().Timer_Zoom.Enabled());
  EXPECT_DOUBLE_EQ(w.Left(), left);
}

TEST(Windows, PlacedAgainstATableWindowOffTheOrigin) {
  VideoClient v;
  v.f().Move(100, 50, 1024, 768);
  const double MW = 1024, MH = 768, ML = 100, MT = 50;
  VideoWindow& local = *v.c.frm_Local;
  VideoWindow& right = *v.c.frm_Remote2;
  ToolButton(v.c, 1);
  ToolButton(v.c, 9);
  EXPECT_DOUBLE_EQ(local.Left(), ML + (MW - local.Width()) / 2 - 0.2 * MW);
  EXPECT_DOUBLE_EQ(local.Top(), MT + (MH - local.Height()) / 2 + 0.2 * MH);
  EXPECT_DOUBLE_EQ(right.Left(), ML + (MW - right.Width()) / 2 + 0.2 * MW);
  WindowButton(v.c, local, 1);
  WindowButton(v.c, right, 1);
  // Large: 7 % of the height below the own window, 5 % of the width right of the right one.
  EXPECT_NEAR(MT + MH - (local.Top() + local.Height()), 0.07 * MH, 1e-9);
  EXPECT_NEAR(ML + MW - (right.Left() + right.Width()), 0.05 * MW, 1e-9);
  EXPECT_EQ(v.c.vchat.ZoomView, 2);  // the last resized wins
  // Hidden while large and shown again: large, placed by the centred rule.
  SwitchVideo(v.c, false);
  EXPECT_FALSE(right.Visible());
  ToolButton(v.c, 9);
  EXPECT_EQ(right.Size(), VideoWindow::kLarge);
  EXPECT_DOUBLE_EQ(right.Left(), ML + (MW - right.Width()) / 2 + 0.2 * MW);
}

TEST(Windows, OnlyTheLeftButtonOnTheFrameDrags) {
  VideoClient v;
  VideoWindow& w = *v.c.frm_Local;
  ToolButton(v.c, 1);
  const double left = w.Left();
  w.MouseDownAt(2, 0, 2, 2);  // right button on the frame
  w.MouseUpAt(2, 0, 2, 2);
  w.MouseDownAt(1, 0, w.tamlin1.Left() + 5, w.tamlin1.Top() + 5);  // left button on the view
  w.MouseUpAt(1, 0, w.tamlin1.Left() + 5, w.tamlin1.Top() + 5);
  EXPECT_DOUBLE_EQ(w.Left(), left);
  EXPECT_EQ(w.Caption(), "Local");
  EXPECT_EQ(w.ImgCmd[0].ToolTipText(), "关闭");
  EXPECT_EQ(v.c.frm_Remote1->ImgCmd[0].ToolTipText(), "");
}

}  // namespace
}  // namespace pelmark::video
