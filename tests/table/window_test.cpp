// The window fitted to the screen, the painted frame and the title bar's pictures and actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "chat/forms.h"
#include "pictures/loader.h"
#include "resources/resource_table.h"
#include "sound/settings.h"
#include "table/fixture.h"

namespace pelmark::table {
namespace {

using testing::Screen;
using testing::TableClient;

struct Fit {
  int width, height, depth;
  double formWidth, formHeight;
  double picLeft, picTop, picWidth, picHeight;
  bool frame;
  float scale;
  std::string_view background;
  double left = 0, top = 0;
};

TEST(WindowFit, ScreensGiveTheirWindowTableAreaScaleAndBackground) {
  namespace L = resources::layout;
  const Fit fits[] = {
      {1024, 768, 32, 1024, 768, 0, 0, 1024, 768, false, 1.0f, L::TableGreen},
      {1280, 1024, 24, 1040, 796, 8, 20, 1024, 768, true, 1.0f, L::TableGreen},
      {800, 600, 24, 800, 600, 0, 0, 800, 600, false, 0.78125f, L::TableGreenSmall},
      {800, 600, 16, 800, 600, 0, 0, 800, 600, false, 0.78125f, L::Table16BitSmall},
      {1024, 768, 16, 1024, 768, 0, 0, 1024, 768, false, 1.0f, L::Table16Bit},
      // Height and width each on its own. Wide enough for the frame only: 1040 wide with the
      // side edges, the screen's height.
      {1366, 768, 24, 1040, 768, 8, 0, 1024, 768, true, 1.0f, L::TableGreen},
      {1040, 768, 24, 1040, 768, 8, 0, 1024, 768, true, 1.0f, L::TableGreen},
      // Short of the full table in either dimension: the reduced table, in a window of its own
      // size, centred on the screen.
      {1280, 720, 24, 800, 600, 0, 0, 800, 600, false, 0.78125f, L::TableGreenSmall, 240, 60},
      {1366, 700, 16, 800, 600, 0, 0, 800, 600, false, 0.78125f, L::Table16BitSmall, 283, 50},
      {800, 1280, 24, 800, 600, 0, 0, 800, 600, false, 0.78125f, L::TableGreenSmall, 0, 340},
      // Tall enough for the frame only: 796 high with the title and bottom bands, the screen's
      // width.
      {1024, 800, 24, 1024, 796, 0, 20, 1024, 768, true, 1.0f, L::TableGreen},
      {1024, 796, 24, 1024, 796, 0, 20, 1024, 768, true, 1.0f, L::TableGreen},
      {1280, 796, 24, 1040, 796, 8, 20, 1024, 768, true, 1.0f, L::TableGreen},
      // Larger than the table but short of the frame: the table's own size in that dimension,
      // so that no edge, and no row of buttons, lies off the screen.
      {1280, 780, 24, 1040, 768, 8, 0, 1024, 768, true, 1.0f, L::TableGreen},
      {1280, 795, 24, 1040, 768, 8, 0, 1024, 768, true, 1.0f, L::TableGreen},
      {1024, 769, 24, 1024, 768, 0, 0, 1024, 768, false, 1.0f, L::TableGreen},
      {1025, 768, 24, 1024, 768, 0, 0, 1024, 768, false, 1.0f, L::TableGreen},
      {1030, 768, 24, 1024, 768, 0, 0, 1024, 768, false, 1.0f, L::TableGreen},
      {1039, 800, 24, 1024, 796, 0, 20, 1024, 768, true, 1.0f, L::TableGreen},
      {1030, 780, 24, 1024, 768, 0, 0, 1024, 768, false, 1.0f, L::TableGreen},
  };
  for (const Fit& fit : fits) {
    SCOPED_TRACE(std::to_string(fit.width) + "x" + std::to_string(fit.height) + "x" +
                 std::to_string(fit.depth));
    TableClient t(Screen(fit.width, fit.height, fit.depth), false);
    MainForm& f = t.f();
    EXPECT_EQ(f.Left(), fit.left);
    EXPECT_EQ(f.Top(), fit.top);
    EXPECT_EQ(f.Width(), fit.formWidth);
    EXPECT_EQ(f.Height(), fit.formHeight);
    EXPECT_EQ(f.Pic1.Left(), fit.picLeft);
    EXPECT_EQ(f.Pic1.Top(), fit.picTop);
    EXPECT_EQ(f.Pic1.Width(), fit.picWidth);
    EXPECT_EQ(f.Pic1.Height(), fit.picHeight);
    EXPECT_LE(f.Width(), fit.width);
    EXPECT_LE(f.Height(), fit.height);
    EXPECT_EQ(!f.Canvas().Empty(), fit.frame);
    EXPECT_EQ(f.ImgClose[0].Visible(), fit.picTop > 0);
    EXPECT_EQ(t.c.table.ScaleX, fit.scale);
    EXPECT_EQ(t.c.table.ScaleY, fit.scale);
    EXPECT_EQ(t.c.table.ColorBits, fit.depth);
    const toolkit::Picture want = pictures::DecodeStillGif(*resources::FindLayout(fit.background));
    ASSERT_TRUE(f.Pic1.GetPicture());
    EXPECT_EQ(f.Pic1.GetPicture()->Pixels, want->Pixels);
    EXPECT_EQ(f.Sysmsg[0].GetFont().Size, fit.scale < 1 ? 8 : 9);
    // Of the six backgrounds only the one the window is made with and the one shown are decoded.
    int decoded = 0;
    for (const toolkit::PictureBox* holder : {&f.Pic2, &f.Pic3, &f.Pic4, &f.Pic5, &f.Pic6, &f.Pic7}) {
      if (holder->GetPicture()) ++decoded;
    }
    EXPECT_EQ(decoded, fit.background == L::TableGreen ? 1 : 2);
  }
}

// A desktop's panel takes its strip of the screen, and no window manager lets a normal window
// cover it: the table is fitted to what is left (the work area) by the same rules as a screen of
// that size, the full table at the area's top left, the reduced one centred in it. A 30-pixel bar
// at 1024 x 768 leaves 1024 x 738, which holds only the reduced table: its window is that 800 x
// 600 table, not the area with blank green right of and below it.
TEST(WindowFit, APanelsStripIsLeftToThePanel) {
  struct Case {
    const char* what;
    int width, height;
    platform::Area work;
    double left, top, formWidth, formHeight;
    double picLeft, picTop, picWidth, picHeight;
    float scale;
    int screenLeft = 0, screenTop = 0;  // where the screen lies on the desktop
  };
  const Case cases[] = {
      {"1366x768, top 32", 1366, 768, {0, 32, 1366, 736}, 283, 100, 800, 600, 0, 0, 800, 600, 0.78125f},
      {"1366x768, bottom 30", 1366, 768, {0, 0, 1366, 738}, 283, 69, 800, 600, 0, 0, 800, 600, 0.78125f},
      {"1366x768, bottom 44", 1366, 768, {0, 0, 1366, 724}, 283, 62, 800, 600, 0, 0, 800, 600, 0.78125f},
      {"1366x768, left 48", 1366, 768, {48, 0, 1318, 768}, 48, 0, 1040, 768, 8, 0, 1024, 768, 1.0f},
      {"1366x768, none", 1366, 768, {0, 0, 1366, 768}, 0, 0, 1040, 768, 8, 0, 1024, 768, 1.0f},
      // 768 left of 800: the table's own height, no title band, full scale.
      {"1280x800, top 32", 1280, 800, {0, 32, 1280, 768}, 0, 32, 1040, 768, 8, 0, 1024, 768, 1.0f},
      // Taller than the table but too low for the title band: the table's own height, at full
      // scale, as on a whole screen of that height.
      {"1280x800, top 28", 1280, 800, {0, 28, 1280, 772}, 0, 28, 1040, 768, 8, 0, 1024, 768, 1.0f},
      {"1280x800, bottom 30", 1280, 800, {0, 0, 1280, 770}, 0, 0, 1040, 768, 8, 0, 1024, 768, 1.0f},
      {"1060x800, left 30", 1060, 800, {30, 0, 1030, 800}, 30, 0, 1024, 796, 0, 20, 1024, 768, 1.0f},
      {"1280x800, bottom 44", 1280, 800, {0, 0, 1280, 756}, 240, 78, 800, 600, 0, 0, 800, 600, 0.78125f},
      {"1280x800, left 48", 1280, 800, {48, 0, 1232, 800}, 48, 0, 1040, 796, 8, 20, 1024, 768, 1.0f},
      {"1280x800, none", 1280, 800, {0, 0, 1280, 800}, 0, 0, 1040, 796, 8, 20, 1024, 768, 1.0f},
      {"1024x768, top 28", 1024, 768, {0, 28, 1024, 740}, 112, 98, 800, 600, 0, 0, 800, 600, 0.78125f},
      {"1024x768, top 30", 1024, 768, {0, 30, 1024, 738}, 112, 99, 800, 600, 0, 0, 800, 600, 0.78125f},
      {"1024x768, bottom 30", 1024, 768, {0, 0, 1024, 738}, 112, 69, 800, 600, 0, 0, 800, 600, 0.78125f},
      {"1024x768, bottom 44", 1024, 768, {0, 0, 1024, 724}, 112, 62, 800, 600, 0, 0, 800, 600, 0.78125f},
      {"1024x768, left 48", 1024, 768, {48, 0, 976, 768}, 136, 84, 800, 600, 0, 0, 800, 600, 0.78125f},
      {"1024x768, none", 1024, 768, {0, 0, 1024, 768}, 0, 0, 1024, 768, 0, 0, 1024, 768, 1.0f},
      {"800x600, top 32", 800, 600, {0, 32, 800, 568}, 0, 32, 800, 568, 0, 0, 800, 568, 0.78125f},
      {"800x600, bottom 30", 800, 600, {0, 0, 800, 570}, 0, 0, 800, 570, 0, 0, 800, 570, 0.78125f},
      {"800x600, left 48", 800, 600, {48, 0, 752, 600}, 48, 0, 752, 600, 0, 0, 752, 600, 0.78125f},
      {"800x600, top 32 and left 48", 800, 600, {48, 32, 752, 568}, 48, 32, 752, 568, 0, 0, 752, 568, 0.78125f},
      {"800x600, none", 800, 600, {0, 0, 800, 600}, 0, 0, 800, 600, 0, 0, 800, 600, 0.78125f},
      // Room enough either way: the framed window, moved off the panel.
      {"1920x1080, top 32", 1920, 1080, {0, 32, 1920, 1048}, 0, 32, 1040, 796, 8, 20, 1024, 768, 1.0f},
      {"1920x1080, bottom 44", 1920, 1080, {0, 0, 1920, 1036}, 0, 0, 1040, 796, 8, 20, 1024, 768, 1.0f},
      {"1920x1080, left 64", 1920, 1080, {64, 0, 1856, 1080}, 64, 0, 1040, 796, 8, 20, 1024, 768, 1.0f},
      {"1920x1080, none", 1920, 1080, {0, 0, 1920, 1080}, 0, 0, 1040, 796, 8, 20, 1024, 768, 1.0f},
      // The primary screen right of another one, below it, or left of and above the screen the
      // desktop counts from: fitted as it would be on its own, counted from where its work area
      // lies on the desktop.
      {"1030x780 right of 1366, none", 1030, 780, {1366, 0, 1030, 780}, 1366, 0, 1024, 768, 0, 0, 1024, 768, 1.0f,
       1366, 0},
      {"1366x768 right of 1366, top 32", 1366, 768, {1366, 32, 1366, 736}, 1649, 100, 800, 600, 0, 0, 800, 600,
       0.78125f, 1366, 0},
      {"1280x800 below 1080, bottom 30", 1280, 800, {0, 1080, 1280, 770}, 0, 1080, 1040, 768, 8, 0, 1024, 768, 1.0f, 0,
       1080},
      {"1280x800 left of and above, none", 1280, 800, {-1280, -800, 1280, 800}, -1280, -800, 1040, 796, 8, 20, 1024,
       768, 1.0f, -1280, -800},
      {"1030x780 left of, top 28", 1030, 780, {-1030, 28, 1030, 752}, -915, 104, 800, 600, 0, 0, 800, 600, 0.78125f,
       -1030, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    support::TestClientOptions options = Screen(k.width, k.height, 24);
    options.screenLeft = k.screenLeft;
    options.screenTop = k.screenTop;
    options.workArea = k.work;
    TableClient t(options, false);
    MainForm& f = t.f();
    EXPECT_EQ(f.Left(), k.left);
    EXPECT_EQ(f.Top(), k.top);
    EXPECT_EQ(f.Width(), k.formWidth);
    EXPECT_EQ(f.Height(), k.formHeight);
    EXPECT_EQ(f.Pic1.Left(), k.picLeft);
    EXPECT_EQ(f.Pic1.Top(), k.picTop);
    EXPECT_EQ(f.Pic1.Width(), k.picWidth);
    EXPECT_EQ(f.Pic1.Height(), k.picHeight);
    EXPECT_EQ(t.c.table.ScaleX, k.scale);
    EXPECT_EQ(t.c.table.ScaleY, k.scale);
    // Wholly inside the area, beside a panel or on a screen no panel takes any of.
    EXPECT_GE(f.Left(), k.work.left);
    EXPECT_GE(f.Top(), k.work.top);
    EXPECT_LE(f.Left() + f.Width(), k.work.left + k.work.width);
    EXPECT_LE(f.Top() + f.Height(), k.work.top + k.work.height);
    // The background of the scale; the frame painted where the window has one, with the title
    // bar's buttons where the title band shows.
    namespace L = resources::layout;
    const toolkit::Picture want =
        pictures::DecodeStillGif(*resources::FindLayout(k.scale < 1 ? L::TableGreenSmall : L::TableGreen));
    ASSERT_TRUE(f.Pic1.GetPicture());
    EXPECT_TRUE(f.Pic1.GetPicture()->Pixels == want->Pixels);
    const bool framed = k.picLeft > 0 || k.picTop > 0;
    EXPECT_EQ(!f.Canvas().Empty(), framed);
    if (framed) {
      EXPECT_EQ(f.ImgClose[0].Visible(), k.picTop > 0);
    }
  }
}

TEST(WindowFit, AnotherBackgroundIsDecodedWhenFirstAskedForAndKept) {
  namespace L = resources::layout;
  TableClient t(Screen(1024, 768, 32), false);
  MainForm& f = t.f();
  ASSERT_FALSE(f.Pic3.GetPicture());
  const toolkit::Picture blue = f.Backdrop(f.Pic3);
  ASSERT_TRUE(blue);
  EXPECT_EQ(blue->Pixels, pictures::DecodeStillGif(*resources::FindLayout(L::TableBlue))->Pixels);
  EXPECT_EQ(f.Backdrop(f.Pic3), blue);
  EXPECT_EQ(f.Pic3.GetPicture(), blue);
  // The full green one the window starts with is the table area's own, not decoded twice.
  const toolkit::Picture own = f.Backdrop(f.Pic5);
  EXPECT_EQ(f.Pic1.GetPicture(), own);
}

TEST(Skin, EightSlicesPaintTheFrameAroundTheTable) {
  TableClient t(Screen(1280, 1024), false);
  MainForm& f = t.f();
  const toolkit::Bitmap& skin = *f.Skin.GetPicture();
  ASSERT_EQ(skin.Width, 46);
  ASSERT_EQ(skin.Height, 220);
  const toolkit::Bitmap& canvas = f.Canvas();
  ASSERT_EQ(canvas.Width, 1040);
  ASSERT_EQ(canvas.Height, 796);
  // (window x, y) -> (skin x, y): corners copied, edges stretched along their length.
  struct Probe {
    int wx, wy, sx, sy;
  };
  const Probe probes[] = {
      {0, 0, 0, 0},        {7, 19, 7, 19},      {520, 5, 8, 5},     {1032, 0, 38, 0},
      {1039, 19, 45, 19},  {3, 400, 3, 115},    {1036, 400, 42, 115}, {0, 788, 0, 212},
      {600, 795, 8, 219},  {1039, 795, 45, 219},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.wx) + "," + std::to_string(p.wy));
    EXPECT_EQ(canvas.At(p.wx, p.wy), skin.At(p.sx, p.sy));
  }
}

TEST(Skin, TheDrawingMadeReadyIsTheFramedWindowsAndIsFreedWithoutAFrame) {
  TableClient framed(Screen(1280, 1024), false);
  MainForm& f = framed.f();
  const toolkit::Bitmap painted = f.Canvas();
  PrepareWindowDrawing();
  f.Cls();
  DrawSkinFrame(framed.c);
  EXPECT_FALSE(toolkit::PreparedDrawingWaiting());
  EXPECT_EQ(f.Canvas().Pixels, painted.Pixels);
  // A screen too small for the frame paints none: the drawing is not kept for nothing.
  PrepareWindowDrawing();
  TableClient bare(Screen(1024, 768), false);
  EXPECT_TRUE(bare.f().Canvas().Empty());
  EXPECT_FALSE(toolkit::PreparedDrawingWaiting());
}

TEST(TitleBar, ButtonsAndDragAreaOnTheFramedWindow) {
  TableClient t(Screen(1280, 1024), false);
  MainForm& f = t.f();
  EXPECT_NEAR(f.ImgClose[0].Left(), 15290 / 15.0, 1e-9);
  EXPECT_NEAR(f.ImgMin[0].Left(), 15020 / 15.0, 1e-9);
  EXPECT_NEAR(f.ImgClose[0].Top(), 25 / 15.0, 1e-9);
  EXPECT_NEAR(f.LbMove.Left(), 290 / 15.0, 1e-9);
  EXPECT_NEAR(f.LbMove.Width(), 14730 / 15.0, 1e-9);
  EXPECT_NEAR(f.LbMove.Height(), 290 / 15.0, 1e-9);
  EXPECT_EQ(f.lcaption.ForeColor(), toolkit::kWhite);
  EXPECT_EQ(f.ImgClose[0].GetPicture(), f.ImgClose[1].GetPicture());
  EXPECT_FALSE(f.ImgIcon.GetPicture());  // no window icon: the icon keeps its design state
}

// The title band shows where the screen is taller than the table: the title bar's buttons at
// the window's right end, over the band. A window framed at the sides only has its table over
// the band the frame paints at its top, and no title buttons: none sticks out of the table's
// corner into the side edge, and the table's corner takes the click.
TEST(TitleBar, ButtonsOnlyWhereTheTitleBandShows) {
  struct Case {
    int width, height;
    bool band;
  };
  for (const Case k : {Case{1024, 800, true}, Case{1280, 1024, true}, Case{1366, 768, false}}) {
    SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height));
    TableClient t(Screen(k.width, k.height), false);
    MainForm& f = t.f();
    const toolkit::Image& close = f.ImgClose[0];
    EXPECT_NEAR(close.Left(), f.Width() - close.Width() - 70 / 15.0, 1e-9);
    const double x = close.Left() + close.Width() / 2;
    const double y = close.Top() + close.Height() / 2;
    const toolkit::Control* hit = f.HitTest(x, y);
    if (k.band) {
      EXPECT_EQ(hit, &close);
      EXPECT_EQ(f.HitTest(f.ImgMin[0].Left() + 2, y), &f.ImgMin[0]);
      EXPECT_LT(y, f.Pic1.Top());
    } else {
      EXPECT_FALSE(close.Visible());
      EXPECT_FALSE(f.ImgMin[0].Visible());
      EXPECT_NE(hit, &close);
      // The side edge beside the table's corner shows the painted frame alone.
      EXPECT_EQ(f.HitTest(f.Width() - 4, y), nullptr);
    }
  }
}

// The title bar stands only on the band the window fit made: the colour switch, confirmed or
// cancelled, sends the table to the back of the window, and on a window without the band that
// must bring no caption, icon, drag strip or button out over the table's corner, shown or hit.
TEST(TitleBar, TheColourSwitchBringsNoTitleOutWhereTheWindowHasNoBand) {
  struct Case {
    int width, height;
    bool band;
  };
  for (const Case k : {Case{1024, 768, false}, Case{800, 600, false}, Case{1366, 768, false}, Case{1280, 1024, true}}) {
    for (const int button : {0, 1}) {  // OK, Cancel
      SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height) + (button == 0 ? " OK" : " Cancel"));
      TableClient t(Screen(k.width, k.height));
      MainForm& f = t.f();
      sound::SettingsRowClick(t.c, sound::kRowColour);
      sound::SettingsOkCancel(t.c, button);
      EXPECT_EQ(t.c.audio.BlueTable, button == 0);
      const std::pair<const char*, const toolkit::Control*> title[] = {
          {"icon", &f.ImgIcon}, {"caption", &f.lcaption}, {"drag strip", &f.LbMove},
          {"close", &f.ImgClose[0]}, {"minimise", &f.ImgMin[0]}};
      for (const auto& [what, control] : title) {
        SCOPED_TRACE(what);
        EXPECT_EQ(control->Visible(), k.band);
        const double x = control->Left() + std::min(control->Width(), 16.0) / 2;
        const double y = control->Top() + control->Height() / 2;
        const toolkit::Control* hit = f.HitTest(x, y);
        if (k.band) {
          EXPECT_LT(y, f.Pic1.Top());  // on the band, clear of the table
        } else {
          EXPECT_NE(hit, control);
          // What lies there is the table or something on it.
          for (const toolkit::Control* up = hit; up != &f.Pic1; up = up->Parent().AsControl()) {
            ASSERT_NE(up, nullptr) << "a point of the table's corner belongs to the window";
          }
        }
      }
    }
  }
}

TEST(TitleBar, HoverPressAndTheGapBetweenTheButtons) {
  TableClient t(Screen(1280, 1024), false);
  MainForm& f = t.f();
  auto shows = [&](bool close) {
    const auto& b = close ? f.ImgClose : f.ImgMin;
    for (int k = 1; k <= 3; ++k) {
      if (b[0].GetPicture() == b[k].GetPicture()) return k;
    }
    return 0;
  };
  auto at = [&](const toolkit::Control& c) {
    return std::pair{c.Left() + c.Width() / 2, c.Top() + c.Height() / 2};
  };
  const auto [cx, cy] = at(f.ImgClose[0]);
  const auto [mx, my] = at(f.ImgMin[0]);

  f.MouseMoveAt(0, 0, cx, cy);
  EXPECT_EQ(shows(true), 2);
  EXPECT_FALSE(t.c.table.TitleNormalShown);
  // Straight to the minimise button: it keeps its normal picture while the close button hovers.
  f.MouseMoveAt(0, 0, mx, my);
  EXPECT_EQ(shows(false), 1);
  EXPECT_EQ(shows(true), 2);
  // Through the 30-twip gap of bare window surface: both normal, then the minimise button hovers.
  f.MouseMoveAt(0, 0, f.ImgMin[0].Left() + f.ImgMin[0].Width() + 1, my);
  EXPECT_EQ(shows(true), 1);
  EXPECT_TRUE(t.c.table.TitleNormalShown);
  f.MouseMoveAt(0, 0, mx, my);
  EXPECT_EQ(shows(false), 2);

  // Any button presses and releases the picture.
  f.MouseDownAt(toolkit::kRightButton, 0, mx, my);
  EXPECT_EQ(shows(false), 3);
  f.MouseUpAt(toolkit::kRightButton, 0, mx, my);
  EXPECT_EQ(shows(false), 2);
  // Over the drag area: the arrow, both normal again.
  f.MouseMoveAt(0, 0, 300, 10);
  EXPECT_EQ(f.LbMove.MousePointer(), 1);
  EXPECT_EQ(shows(false), 1);
  EXPECT_TRUE(t.c.table.TitleNormalShown);
}

struct DragView : toolkit::FormView {
  void Changed(toolkit::Control*) override {}
  void StartMove() override { ++moves; }
  int moves = 0;
};

TEST(TitleBar, DragOnlyWithTheLeftButtonAndTheButtonsActions) {
  TableClient t(Screen(1280, 1024), false);
  MainForm& f = t.f();
  DragView view;
  f.SetView(&view);
  f.MouseDownAt(toolkit::kRightButton, 0, 300, 10);
  // The chat history, the quick phrases and the settings dialog are open over the table.
  t.c.hooks.talkVisible(true);
  t.c.hooks.huifuVisible(true);
  t.c.hooks.vosSetVisible(true);
  f.MouseUpAt(toolkit::kRightButton, 0, 300, 10);
  EXPECT_EQ(view.moves, 0);
  EXPECT_TRUE(t.c.Talk->Visible());
  EXPECT_TRUE(t.c.huifu->Visible());
  f.MouseDownAt(toolkit::kLeftButton, 0, 300, 10);
  f.MouseUpAt(toolkit::kLeftButton, 0, 300, 10);
  EXPECT_EQ(view.moves, 1);
  EXPECT_EQ(f.LbMove.MousePointer(), 15);
  // A drag hides the chat windows; the settings dialog stays.
  EXPECT_FALSE(t.c.Talk->Visible());
  EXPECT_FALSE(t.c.huifu->Visible());
  EXPECT_TRUE(t.c.VosSet->Visible());
  f.SetView(nullptr);

  // Close is the table's exit button.
  std::vector<int> clicked;
  f.AnNiu.Click = [&](int k) { clicked.push_back(k); };
  f.ImgClose[0].Click();
  EXPECT_EQ(clicked, std::vector<int>{8});

  // The minimise hides all three for real.
  t.c.hooks.talkVisible(true);
  t.c.hooks.huifuVisible(true);
  f.ImgMin[0].Click();
  EXPECT_EQ(f.GetWindowState(), toolkit::kMinimized);
  EXPECT_FALSE(t.c.Talk->Visible());
  EXPECT_FALSE(t.c.huifu->Visible());
  EXPECT_FALSE(t.c.VosSet->Visible());
}

// The desktop's close (Alt+F4, a task bar, the window manager) is the title bar's close, the
// table's exit button, on the framed window and the bare one alike: it never ends the program
// under a hand.
TEST(WindowFit, TheDesktopsCloseIsTheExitButton) {
  for (const auto& screen : {Screen(1024, 768), Screen(1280, 1024)}) {
    TableClient t(screen, false);
    std::vector<int> clicked;
    t.f().AnNiu.Click = [&](int k) { clicked.push_back(k); };
    t.f().CloseFromView();
    EXPECT_EQ(clicked, std::vector<int>{8});
    EXPECT_FALSE(t.c.Ended());
    EXPECT_TRUE(t.f().Loaded());
  }
}

}  // namespace
}  // namespace pelmark::table
