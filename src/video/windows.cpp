/*
 * Builds and lays out the three enlarged video windows: each is one VideoWindow, numbered by its
 * source (0 own camera, 1 and 2 remote), with a view and three buttons. The constructor names the
 * window and makes its buttons, Design gives it the normal size, and ChangeWindowSize steps it
 * between small, normal and large, changing its skin, size, place, view and buttons together
 * before asking the zoom timer to redraw it. Every size comes from design twips in kSizes and is
 * scaled by the table's ScaleX and ScaleY, so the windows follow the table's screen scale.
 */
#include "video/windows.h"

#include "pictures/loader.h"
#include "resources/resource_table.h"
#include "table/main_form.h"
#include "video/video.h"

namespace pelmark::video {

namespace {

using toolkit::TwipsToPixels;

// Button pictures come from the layout pictures by name.
toolkit::Picture Layout(std::string_view name) { return pictures::LayoutPicture(name); }

// One size of the windows, in design twips.
struct SizeRow {
  double width, height;              // the window
  double viewWidth, viewHeight;      // the view
  double viewLeft, viewTop;
  // Zero in the normal row, whose buttons are placed by Design and kNormalLefts instead.
  double fromRight;                  // ImgCmd(0)'s gap to the right edge
  double buttonTop;
};
constexpr SizeRow kSizes[3] = {
    {2625, 2070, 2400, 1800, 110, 230, 80, 30},
    {4140, 3225, 3840, 2880, 150, 240, 0, 0},
    {6510, 5115, 6000, 4500, 240, 480, 150, 80},
};
constexpr double kButtonGap = 60;                    // between two buttons at small and large
// The left edges of buttons 0..2 at the normal size, in design twips.
constexpr double kNormalLefts[3] = {3750, 3380, 3000};  // buttons back at normal
constexpr double kButtonWidth = 225;
constexpr double kButtonHeight = 240;

// Design twips to pixels, times the table's scale, so the windows shrink with a reduced table.
double X(const Client& c, double twips) { return TwipsToPixels(twips) * static_cast<double>(c.table.ScaleX); }
double Y(const Client& c, double twips) { return TwipsToPixels(twips) * static_cast<double>(c.table.ScaleY); }

void LoadSkin(Client& c, VideoWindow& w, int step) {
  // A skin that cannot be loaded leaves the one the window has.
  const int number = std::atoi(c.pictures.VideoWinPics(step).c_str()) + w.SkinOffset;
  pictures::LoadGifResource(number, "GIF", w);
}

}  // namespace

VideoWindow::VideoWindow(Client& c, int number)
    : toolkit::Form(c.loop), tamlin1(*this), ImgCmd(*this, "ImgCmd"), c_(c), number_(number) {
  static constexpr const char* kNames[3] = {"frm_Local", "frm_Remote1", "frm_Remote2"};
  static constexpr const char* kCaptions[3] = {"Local", "Remote", "Form1"};
  Name = kNames[number];
  SetCaption(kCaptions[number]);
  tamlin1.Name = "tamlin1";
  static constexpr std::string_view kButtons[3] = {resources::layout::VideoWinClose,
                                                   resources::layout::VideoWinBigger,
                                                   resources::layout::VideoWinSmaller};
  static constexpr const char* kTips[3] = {"关闭", "放大", "缩小"};
  for (int i = 0; i < 3; ++i) {
    toolkit::Image& b = ImgCmd.Add(i);
    b.SetStretch(true);
    b.SetPicture(Layout(kButtons[i]));
    // Only the own window's buttons get tool tips.
    if (number == 0) b.SetToolTipText(kTips[i]);
  }
}

void VideoWindow::Design() {
  SetBorderStyle(0);
  SetShowInTaskbar(false);
  SetBackColor(0);
  size_ = kNormal;
  // The Load event's layout: the normal size, buttons from the right edge of the view.
  SkinOffset = c_.table.ScaleX < 1.0f ? 3 : 0;
  LoadSkin(c_, *this, kNormal);
  tamlin1.ViewSwitch0 = true;
  tamlin1.ViewSwitch1 = true;
  const SizeRow& n = kSizes[kNormal];
  SetWidth(X(c_, n.width));
  SetHeight(Y(c_, n.height));
  tamlin1.SetWidth(X(c_, n.viewWidth));
  tamlin1.SetHeight(Y(c_, n.viewHeight));
  tamlin1.SetTop(Y(c_, n.viewTop));
  tamlin1.SetLeft(X(c_, n.viewLeft));
  for (int i = 0; i < 3; ++i) {
    toolkit::Image& b = ImgCmd[i];
    b.SetWidth(X(c_, kButtonWidth));
    b.SetHeight(Y(c_, kButtonHeight));
    // Buttons go right to left from the view's right margin, half a button apart: with button
    // width b and view left L, button 0 ends at Width - L, button 1 starts at Width - L - 2.5b,
    // button 2 at Width - L - 4b.
    b.SetLeft(Width() - tamlin1.Left() - (i + 1) * b.Width() - 0.5 * i * b.Width());
    b.SetTop(0);
  }
}

void PlaceVideoWindow(Client& c, VideoWindow& w, bool cornerForLarge) {
  const table::MainForm& m = *c.MainForm;
  const double ML = m.Left(), MT = m.Top(), MW = m.Width(), MH = m.Height();
  const double ww = w.Width(), wh = w.Height();
  double left = 0, top = 0;
  // A large window zoomed by a size button goes to a corner: own at bottom left, 1 at top left, 2
  // at top right, with margins of 5% of the table's width and 7% of its height.
  if (cornerForLarge && w.Size() == VideoWindow::kLarge) {
    switch (w.Number()) {
      case 0: left = ML + 0.05 * MW; top = MT + MH - wh - 0.07 * MH; break;
      case 1: left = ML + 0.05 * MW; top = MT + 0.07 * MH; break;
      default: left = ML + MW - ww - 0.05 * MW; top = MT + 0.07 * MH; break;
    }
  } else {
    // Otherwise it is centred on the table and shifted by a fifth of the table's size: own left
    // and down, 1 left and up, 2 right and up.
    const double dx = w.Number() == 2 ? 0.2 * MW : -0.2 * MW;
    const double dy = w.Number() == 0 ? 0.2 * MH : -0.2 * MH;
    left = ML + (MW - ww) / 2 + dx;
    top = MT + (MH - wh) / 2 + dy;
  }
  w.Move(left, top);
}

void ChangeWindowSize(Client& c, VideoWindow& w, int step) {
  // Out-of-range steps and the current step do nothing.
  if (step < VideoWindow::kSmall || step > VideoWindow::kLarge || step == w.size_) return;
  const auto from = w.size_;
  LoadSkin(c, w, step);
  const SizeRow& s = kSizes[step];
  w.SetWidth(X(c, s.width));
  w.SetHeight(Y(c, s.height));
  // Set before placing, since PlaceVideoWindow reads Size() to choose the corner.
  w.size_ = static_cast<VideoWindow::SizeStep>(step);
  PlaceVideoWindow(c, w, true);
  w.tamlin1.SetWidth(X(c, s.viewWidth));
  w.tamlin1.SetHeight(Y(c, s.viewHeight));
  w.tamlin1.SetTop(Y(c, s.viewTop));
  w.tamlin1.SetLeft(X(c, s.viewLeft));
  c.vchat.ZoomView = static_cast<std::int16_t>(w.Number());
  c.MainForm->Timer_Zoom.SetEnabled(true);
  if (step == VideoWindow::kNormal) {
    // Small and large buttons are 2/3 and 3/2 of the normal ones, so returning to normal scales
    // them back by the inverse factor.
    const double factor = from == VideoWindow::kSmall ? 3.0 / 2.0 : 2.0 / 3.0;
    for (int i = 0; i < 3; ++i) {
      toolkit::Image& b = w.ImgCmd[i];
      b.SetLeft(X(c, kNormalLefts[i]));
      b.SetWidth(b.Width() * factor);
      b.SetHeight(b.Height() * factor);
      b.SetTop(0);
    }
    return;
  }
  const double factor = step == VideoWindow::kLarge ? 3.0 / 2.0 : 2.0 / 3.0;
  for (int i = 0; i < 3; ++i) {
    toolkit::Image& b = w.ImgCmd[i];
    b.SetWidth(b.Width() * factor);
    b.SetHeight(b.Height() * factor);
    // Button 0 is placed fromRight from the window's right edge, each following button kButtonGap
    // to the left of the one before.
    const double right = i == 0 ? w.Width() - X(c, s.fromRight) : w.ImgCmd[i - 1].Left() - X(c, kButtonGap);
    b.SetLeft(right - b.Width());
    b.SetTop(Y(c, s.buttonTop));
  }
}

void WindowButton(Client& c, VideoWindow& w, int index) {
  switch (index) {
    case 0: w.UnloadForm(); break;
    // Bigger and smaller step by one and stop at large and small.
    case 1: if (w.Size() != VideoWindow::kLarge) ChangeWindowSize(c, w, w.Size() + 1); break;
    case 2: if (w.Size() != VideoWindow::kSmall) ChangeWindowSize(c, w, w.Size() - 1); break;
    default: break;
  }
}

}  // namespace pelmark::video
