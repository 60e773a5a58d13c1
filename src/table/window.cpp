// The table window on the screen: its size and scale, the painted frame and the title bar.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/screen.h"
#include "resources/resource_table.h"
#include "table/internal.h"
#include "table/table.h"

namespace pelmark::table {

using toolkit::TwipsToPixels;

namespace {

// The table, and the framed window: the 1024 x 768 table with 8-pixel edges, a 20-pixel title
// band and an 8-pixel bottom band.
constexpr int kTableWidth = 1024;
constexpr int kTableHeight = 768;
constexpr double kFramedWidth = TwipsToPixels(15600);   // 1040
constexpr double kFramedHeight = TwipsToPixels(11940);  // 796
constexpr double kEdge = TwipsToPixels(120);            // 8
constexpr double kTitleBand = TwipsToPixels(300);       // 20
constexpr double kBottomBand = TwipsToPixels(120);      // 8
// The reduced table, 0.78125 of the full one each way.
constexpr int kSmallTableWidth = 800;
constexpr int kSmallTableHeight = 600;

}  // namespace

std::int16_t Whole(double v) { return static_cast<std::int16_t>(std::nearbyint(v)); }

void PrepareWindowDrawing() {
  toolkit::PrepareBlankDrawing(static_cast<int>(kFramedWidth), static_cast<int>(kFramedHeight));
}

void FitWindowToScreen(Client& c) {
  MainForm& f = *c.MainForm;
  // The table is fitted to the part of the screen the desktop leaves to windows: no window
  // manager lets a normal window cover a panel, which would otherwise take the table's bottom row
  // (or push it off the screen). Where no panel takes space that is the whole screen.
  const platform::Area work = c.screen->WorkArea();
  const bool small = work.height < kTableHeight || work.width < kTableWidth;
  bool tall = false;
  bool wide = false;
  c.table.TitleNormalShown = true;
  if (small) {
    // The reduced table is drawn 800 x 600 however much room is left around it, so the window is
    // that table and no larger, without a frame, centred in the work area: whatever opens centred
    // on the window then opens centred on the table, over its middle and not over the hand, and no
    // blank strip lies beside it. A work area smaller than the table cuts it, the window's edges
    // staying inside the area.
    const int width = std::min(work.width, kSmallTableWidth);
    const int height = std::min(work.height, kSmallTableHeight);
    f.SetWidth(width);
    f.SetHeight(height);
    f.SetLeft(work.left + (work.width - width) / 2);
    f.SetTop(work.top + (work.height - height) / 2);
    f.Pic1.Move(0, 0, width, height);
  } else {
    // The full table at the area's top left. Height and width are framed each on its own: an
    // area with room for the frame's height (796) gets the window 796 high with the title band
    // above the table and the bottom band below it, one with room for its width (1040) the window
    // 1040 wide with the side edges; in a dimension without that room the window takes the
    // table's own size. An area a little larger than the table (769 to 795 high, 1025 to 1039
    // wide) thus gets no frame in that dimension: framed, the window's edge would lie past the
    // screen's, or under a panel, and with the bottom edge half the bottom row of buttons. The
    // frame is painted once, for the window's final size.
    tall = work.height >= kFramedHeight;
    wide = work.width >= kFramedWidth;
    f.SetHeight(tall ? kFramedHeight : kTableHeight);
    f.SetWidth(wide ? kFramedWidth : kTableWidth);
    f.SetTop(work.top);
    f.SetLeft(work.left);
    if (tall || wide) DrawSkinFrame(c);
    f.Pic1.Move(wide ? kEdge : 0, tall ? kTitleBand : 0, kTableWidth, kTableHeight);
  }
  // Without the title band the table covers the window's top edge, and the title bar has no
  // place: its caption, icon, drag strip and buttons go with the band, so that nothing that
  // changes the table's order on the window (the colour switch sends it to the back) brings
  // them out over the table's corner, and no click finds them there. Framed at the sides only,
  // the buttons would otherwise also stick out of the table's corner into the side edge.
  const std::initializer_list<toolkit::Control*> band = {&f.ImgIcon, &f.lcaption, &f.LbMove, &f.ImgClose[0],
                                                         &f.ImgMin[0]};
  for (toolkit::Control* title : band) title->SetVisible(tall);
  if (!tall && !wide) f.Cls();
  // Made ready for a frame that was not painted, or for one of another size.
  toolkit::DropPreparedDrawing();

  c.table.ColorBits = static_cast<std::int16_t>(c.screen->ColourDepth());
  c.table.ScaleX = small ? kReducedScale : 1.0f;
  c.table.ScaleY = small ? kReducedScale : 1.0f;
  // A 16-bit screen has backgrounds of its own; the reduced green one is not even decoded there.
  if (c.table.ColorBits == 16) {
    f.Pic1.SetPicture(f.Backdrop(small ? f.Pic7 : f.Pic6));
  } else if (small) {
    f.Pic1.SetPicture(f.Backdrop(f.Pic2));
  }
  if (small) {
    for (int k = 0; k <= 1; ++k) {
      toolkit::Font font = f.Sysmsg[k].GetFont();
      font.Size = 8;
      f.Sysmsg[k].SetFont(font);
    }
  }
}

void DrawSkinFrame(Client& c) {
  MainForm& f = *c.MainForm;
  const toolkit::Picture& skin = f.Skin.GetPicture();
  const double w = f.Width();
  const double h = f.Height();
  // Slices of the skin (twips): corners and edges of 120, a 300 top band, a 120 bottom band.
  struct Slice {
    double sx, sy, sw, sh, dx, dy, dw, dh;
  };
  const double e = kEdge, t = kTitleBand, b = kBottomBand;
  const double right = TwipsToPixels(570), bottom = TwipsToPixels(3180);
  const double side = TwipsToPixels(2880);
  const Slice slices[] = {
      {0, 0, e, t, 0, 0, e, t},
      {e, 0, e, t, e, 0, w - 2 * e, t},
      {right, 0, e, t, w - e, 0, e, t},
      {0, t, e, side, 0, t, e, h - t - b},
      {right, t, e, side, w - e, t, e, h - t - b},
      {0, bottom, e, b, 0, h - b, e, b},
      {e, bottom, e, b, e, h - b, w - 2 * e, b},
      {right, bottom, e, b, w - e, h - b, e, b},
  };
  if (skin) {
    for (const Slice& s : slices) f.PaintPicture(skin, s.dx, s.dy, s.dw, s.dh, s.sx, s.sy, s.sw, s.sh);
  }

  // The window has no icon of its own, so ImgIcon keeps its design state.
  if (f.Icon()) {
    f.ImgIcon.SetPicture(f.Icon());
    f.ImgIcon.SetStretch(true);
    f.ImgIcon.Move(TwipsToPixels(50), TwipsToPixels(50), TwipsToPixels(240), TwipsToPixels(240));
  }
  toolkit::Image& close = f.ImgClose[0];
  close.Move(w - close.Width() - TwipsToPixels(70), TwipsToPixels(25));
  close.SetPicture(f.ImgClose[1].GetPicture());
  close.BringToFront();
  toolkit::Image& min = f.ImgMin[0];
  min.Move(close.Left() - min.Width() - TwipsToPixels(30), TwipsToPixels(25));
  min.SetPicture(f.ImgMin[1].GetPicture());
  min.BringToFront();
  f.LbMove.Move(TwipsToPixels(290), 0, min.Left() - TwipsToPixels(290),
                close.Height() + TwipsToPixels(50));
  f.lcaption.Move(TwipsToPixels(300), TwipsToPixels(25));
  f.lcaption.SetForeColor(toolkit::kWhite);
}

namespace {

constexpr int kNormalPicture = 1, kHoverPicture = 2, kPressedPicture = 3;

toolkit::ControlArray<toolkit::Image>& TitleButton(Client& c, bool close) {
  return close ? c.MainForm->ImgClose : c.MainForm->ImgMin;
}

void ShowTitlePicture(Client& c, bool close, int which) {
  auto& b = TitleButton(c, close);
  b[0].SetPicture(b[which].GetPicture());
}

void RestoreTitleButtons(Client& c) {
  if (c.table.TitleNormalShown) return;
  ShowTitlePicture(c, true, kNormalPicture);
  ShowTitlePicture(c, false, kNormalPicture);
  c.table.TitleNormalShown = true;
}

}  // namespace

void TitleButtonMouseMove(Client& c, bool close) {
  if (!c.table.TitleNormalShown) return;
  ShowTitlePicture(c, close, kHoverPicture);
  c.table.TitleNormalShown = false;
}

void TitleButtonMouseDown(Client& c, bool close) { ShowTitlePicture(c, close, kPressedPicture); }

void TitleButtonMouseUp(Client& c, bool close) { ShowTitlePicture(c, close, kHoverPicture); }

void TitleCloseClick(Client& c) {
  // The close button is the table's exit button.
  auto& buttons = c.MainForm->AnNiu;
  if (buttons.Click) buttons.Click(8);
}

void TitleMinimizeClick(Client& c) {
  c.MainForm->SetWindowState(toolkit::kMinimized);
  c.hooks.talkVisible(false);
  c.hooks.huifuVisible(false);
  c.hooks.vosSetVisible(false);
}

void TitleDragMouseMove(Client& c) {
  c.MainForm->LbMove.SetMousePointer(1);  // the arrow
  RestoreTitleButtons(c);
}

void TitleDragMouseDown(Client& c, int button) {
  if (button != toolkit::kLeftButton) return;
  c.hooks.talkVisible(false);
  c.hooks.huifuVisible(false);
  c.MainForm->LbMove.SetMousePointer(15);  // the four-headed size-all arrow
  c.MainForm->BeginDrag();
}

void WindowSurfaceMouseMove(Client& c) { RestoreTitleButtons(c); }

void FocusTable(Client& c) {
  if (!c.MainForm) return;
  MainForm& f = *c.MainForm;
  f.SetFocus();
  if (f.ActiveControl() == nullptr) f.Pic1.SetFocus();
}

}  // namespace pelmark::table
