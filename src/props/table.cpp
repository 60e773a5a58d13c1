// The plug-in's presence on the table: its notices in LbProp and their timing on TimerProp, the
// overlay over the video views, the store button.
#include "props/internal.h"
#include "props/props.h"
#include "table/exit_form.h"
#include "table/main_form.h"
#include "toolkit/colour.h"

namespace pelmark::props {

namespace {

// TimerProp: the notice half; the award half belongs to the chest phase.
void TimerPropTick(Client& c) {
  PropsState& s = c.props;
  table::MainForm& f = *c.MainForm;
  f.TimerProp.SetEnabled(false);
  if (s.AwardRunning) {
    AwardTick(c);
    return;
  }
  if (!s.TipTimed) {
    f.TimerProp.SetEnabled(true);
    return;
  }
  ++s.TipTick;
  if (s.TipTick >= s.TipTicks) {
    f.LbProp.SetCaption("");
    f.LbProp.SetVisible(false);
    s.TipTick = 0;
    s.TipTimed = false;
    return;
  }
  f.TimerProp.SetEnabled(true);
}

void AskOverlay(Client& c, int view) {
  PropsState& s = c.props;
  if (!Running(c) || s.PropVideoShown) return;
  s.PropVideoShown = true;
  if (c.PropPlugin->ShowQyVideo(view, true, 0)) s.PropVideoView = static_cast<std::int16_t>(view + 1);
}

}  // namespace

void Wire(Client& c) {
  table::MainForm& f = *c.MainForm;
  f.TimerProp.OnTimer = [&c] { TimerPropTick(c); };
  f.ImgProp.Click = [&c](int index) { ChestClick(c, index); };
  f.Bank.Click = [&c] { SetBankState(c, 0); };
  f.Proponeself.MouseMove = [&c](int, int, double x, double y) {
    const table::MainForm& form = *c.MainForm;
    if (x > 0 && y > 0 && x < form.Proponeself.Width() && y < form.Proponeself.Height()) {
      OnViewMouseMove(c, 0, x, y);
    }
  };
  f.ImgReplace.MouseMove = [&c](int, int, int, double, double) {
    if (c.Information && c.Information->Visible()) c.Information->Hide();
    OnLeaveViews(c);
  };
  // The bare table: the pointer left the views. The table's own handler runs first.
  auto bare = f.Pic1.MouseMove;
  f.Pic1.MouseMove = [&c, bare](int button, int shift, double x, double y) {
    if (bare) bare(button, shift, x, y);
    OnLeaveViews(c);
  };
}

void ShowPropTip(Client& c, const std::string& text, const std::vector<std::int32_t>& rect,
                 const std::vector<std::int32_t>& style) {
  PropsState& s = c.props;
  if (!c.MainForm) return;
  table::MainForm& f = *c.MainForm;
  f.LbProp.SetVisible(false);
  f.LbProp.SetWidth(rect[0]);
  f.LbProp.SetHeight(rect[1]);
  f.LbProp.SetLeft(rect[2]);
  f.LbProp.SetTop(rect[3]);
  f.LbProp.SetFontSize(style[2]);
  f.LbProp.SetForeColor(static_cast<toolkit::Colour>(style[3]));
  f.LbProp.SetAlignment(style[4]);
  f.LbProp.SetCaption(text);
  f.LbProp.SetVisible(true);
  if (style[0] > 0 && style[1] > 0) {
    f.TimerProp.SetInterval(style[0]);
    s.TipTicks = static_cast<std::int16_t>(style[1]);
    s.TipTick = 0;
    s.TipTimed = true;
    f.TimerProp.SetEnabled(true);
  }
}

void OnViewMouseMove(Client& c, int view, double x, double y) {
  if (view < 0 || view > 2 || x <= 0 || y <= 0) return;
  if (view != 0) {
    // Nothing over a remote view while the player pop-up shows; an empty seat's view asks for
    // nothing; nor does a point outside the view.
    if (c.Information && c.Information->Visible()) return;
    if (c.PlayerInfo[static_cast<std::size_t>(view)].Nick.empty()) return;
    if (c.MainForm && c.MainForm->tamlin1.Exists(view)) {
      const auto& v = c.MainForm->tamlin1[view];
      if (x >= v.Width() || y >= v.Height()) return;
    }
  }
  AskOverlay(c, view);
}

void OnLeaveViews(Client& c) {
  PropsState& s = c.props;
  s.PropVideoShown = false;
  if (s.PropVideoView >= 1 && s.PropVideoView <= 3) {
    c.PropPlugin->ShowQyVideo(s.PropVideoView - 1, false, 0);
    s.PropVideoView = 0;
  }
}

}  // namespace pelmark::props
