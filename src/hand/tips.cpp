// What resting the mouse on the table shows: the task box, the wealth tooltip, the store
// button's hover and the player pop-up.
#include <charconv>
#include <cmath>

#include "hand/hand.h"
#include "hand/internal.h"
#include "pictures/tables.h"
#include "table/exit_form.h"
#include "table/main_form.h"
#include "toolkit/colour.h"

namespace pelmark::hand {

namespace {

bool FullScale(const Client& c) { return c.table.ScaleX >= 1.0f; }

constexpr toolkit::Colour kTaskBoxColour = 0x00C0E0FF;

// The task box: a centred plain-text box in 宋体 over everything else on the table.
void ShowTaskBox(Client& c, double left, double top, double width, const std::string& text) {
  toolkit::Label& box = c.MainForm->lblShow;
  box.SetAutoSize(false);
  box.SetWordWrap(false);
  box.SetBackStyle(1);
  box.SetBackColor(kTaskBoxColour);
  box.SetAlignment(2);
  toolkit::Font font = box.GetFont();
  font.Name = "宋体";
  font.Size = FullScale(c) ? 15 : 11;
  box.SetFont(font);
  box.Move(left, top, width, 18 * c.table.ScaleY);
  box.SetCaption(text);
  box.SetVisible(true);
  box.BringToFront();
}

}  // namespace

void TaskAnimationMouseMove(Client& c, double x, double y) {
  if (!c.MainForm) return;
  const table::MainForm& f = *c.MainForm;
  const double width = 140 * c.table.ScaleX;
  // Past the animation's middle the box opens to the left of the pointer, to stay on the table.
  const double left = x <= f.GifPlayer.Width() / 2 ? f.GifPlayer.Left() + x : f.GifPlayer.Left() + x - width;
  ShowTaskBox(c, left, f.GifPlayer.Top() + y, width, "飞鸽传书任务");
}

void HoleCardMouseMove(Client& c, const toolkit::Control& picture, bool cardShown, double x, double y) {
  if (!c.MainForm || !cardShown || !c.MainForm->imgDipaiTask.Visible()) return;
  ShowTaskBox(c, picture.Left() + x, picture.Top() + y, 240 * c.table.ScaleX, c.hand.DiPaiTaskText);
}

void WealthMouseMove(Client& c) {
  if (!c.MainForm || c.table.isWealthMutiple == 0) return;
  table::MainForm& f = *c.MainForm;
  const std::string tip = "财富加倍 ×" + f.lbwealth.Caption();
  f.Imgwealth.SetToolTipText(tip);
  f.lbwealth.SetToolTipText(tip);
}

void BankMouseMove(Client& c) {
  if (!c.MainForm || c.table.BankHover) return;
  detail::LoadPicture(c.MainForm->Bank, pictures::kBankHoverPic);
  c.table.BankHover = true;
}

void HideTableTips(Client& c) {
  if (c.MainForm && c.MainForm->lblShow.Visible()) c.MainForm->lblShow.SetVisible(false);
  if (c.Information && c.Information->Visible()) c.Information->Hide();
}

std::string PopupNumber(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[400];
  // Fixed notation, shortest digits that read back the same: 1500 stays "1500", 0.5 is "0.5".
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc{}) return "0";
  return std::string(buf, r.ptr);
}

void ShowPlayerPopup(Client& c, int p) {
  if (!c.MainForm || p < 0 || p > 2) return;
  table::InformationForm& w = InformationWindow(c);
  const PlayerInfoRec& info = c.PlayerInfo[static_cast<std::size_t>(p)];
  // The pop-up keeps the first player's values until it is hidden.
  if (w.Visible() || info.Nick.empty()) return;

  // The placement is worked out in twips, as the pop-up's offsets are given.
  const table::MainForm& f = *c.MainForm;
  using toolkit::PixelsToTwips;
  using toolkit::TwipsToPixels;
  const double formLeft = PixelsToTwips(f.Left()) + PixelsToTwips(f.Pic1.Left());
  const double formTop = PixelsToTwips(f.Top()) + PixelsToTwips(f.Pic1.Top());
  const double formWidth = PixelsToTwips(f.Width());
  const double formHeight = PixelsToTwips(f.Height());
  const bool full = FullScale(c);
  double left = formLeft;
  double top = formTop + 0.11 * formHeight;
  if (p == 0) {
    top = formTop + (full ? 0.42 : 0.3) * formHeight;
  } else if (p == 2) {
    const auto third = static_cast<std::int64_t>(std::nearbyint(2 * formWidth)) / 3;
    left = formLeft + static_cast<double>(third) + (full ? 1800.0 : 900.0) * c.table.ScaleX;
  }
  w.LoadForm();
  w.Move(TwipsToPixels(left), TwipsToPixels(top));

  w.Inf[0].SetCaption(info.Nick);
  w.Inf[1].SetCaption(info.Sex != 0 ? "男" : "女");
  w.Inf[2].SetCaption(info.LocationText);
  w.Inf[3].SetCaption(PopupNumber(info.Points));
  w.Inf[4].SetCaption(PopupNumber(info.Credit));
  w.Inf[5].SetCaption(std::to_string(info.Logins));
  w.Inf[6].SetCaption(std::to_string(info.Drops));
  w.Inf[7].SetCaption(std::to_string(info.Wins));
  w.Inf[8].SetCaption(std::to_string(info.Losses));
  w.Show();
}

}  // namespace pelmark::hand
