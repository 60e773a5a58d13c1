// The treasure-chest phase between the plug-in's results and the settlement display: a row of
// five chests for each position that won one, the local player's pick (or one made for him),
// the flights to the centre, the count-up of the gold in LbProp, the awards' flights to their
// owners, the result lines in the history and the ticker, then the settlement.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "base/fatal_error.h"
#include "chat/chat.h"
#include "hand/hand.h"
#include "props/internal.h"
#include "props/props.h"
#include "table/hand_wait.h"
#include "table/main_form.h"

namespace pelmark::props {

namespace {

constexpr int kChestsPerRow = 5;
// A flight lasts 5 steps of 37 ms, 185 ms in all.
constexpr int kFlightSteps = 5;
constexpr int kFlightStepMs = 37;
constexpr int kChooseSecs = 5;
// ChestCountdown counts 20 of its calls as one second of the choosing countdown.
constexpr int kTicksPerSecond = 20;
// The count-up may take at most this long, whatever timing the plug-in asks for.
constexpr int kMaxCountUpMs = 10000;
constexpr toolkit::Colour kRed = 0x0000FF;
constexpr toolkit::Colour kYellow = 0x00FFFF;
// kChoose is shown while the local player may pick, kWaitOthers while only other positions have
// chests, and kWaitPlayer when the countdown runs without a pick of the local player's.
constexpr const char* kChoose = "请选择一个宝箱打开";
constexpr const char* kWaitOthers = "请等待其他玩家打开宝箱";
constexpr const char* kWaitPlayer = "请等待玩家打开宝箱";

// Alive while the hand goes on and the chest images stay: no table reset, shutdown, return to
// idle or removal of the chests since it was taken.
table::HandWatch ChestWatch(const Client& c) {
  // ChestClick renews ChestLife when it unloads the chest images, which ends every watch taken
  // before.
  return table::HandWatch(c).And(c.props.ChestLife.Token());
}

// A chest for position 0..4 of a row: uniform in [0, 4), rounded half to even, so the end chests
// are picked with 1/8 and the middle ones with 1/4.
int RandomChest(Client& c) { return static_cast<int>(std::nearbyint(c.random->Next() * 4.0)); }

std::string ShortestDecimal(double v) {
  char buf[32];
  // to_chars without a format gives the shortest text that reads back to the same double: 1500.0
  // gives "1500", 2.5 gives "2.5".
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Splits on '|' and keeps empty pieces: "a||b" gives {"a", "", "b"}, and an empty string gives one
// empty line.
std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto bar = s.find('|', start);
    out.push_back(s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

bool HasEntry(const PropsState& s, std::size_t p) {
  // A position has a result when it has a name entry (BaoInfo[0]) or award lines (BaoInfo[1]).
  return !s.BaoInfo[0][p].empty() || !s.BaoInfo[1][p].empty();
}

void PlaceChest(Client& c, int k, bool enabled) {
  const PropsState& s = c.props;
  toolkit::Image& img = c.MainForm->ImgProp[k];
  // at() throws for a slot the layout lacks; PlayBaoXiang catches it and settles at once.
  const auto& slot = s.Layout.chestSlots.at(static_cast<std::size_t>(k));
  img.SetStretch(true);
  img.Move(slot[0], slot[1], s.Layout.chestSize[0], s.Layout.chestSize[1]);
  img.SetPicture(s.ChestPic);
  img.SetVisible(true);
  img.SetEnabled(enabled);
  img.BringToFront();
}

void HideChest(Client& c, int k) {
  // Tolerates an index already unloaded by ChestClick.
  if (!c.MainForm->ImgProp.Exists(k)) return;
  c.MainForm->ImgProp[k].SetVisible(false);
  c.MainForm->ImgProp[k].SetEnabled(false);
}

void HideHoleCards(Client& c) {
  table::MainForm& f = *c.MainForm;
  for (int k = 0; k < 3; ++k) {
    if (f.imgDipai.Exists(k)) f.imgDipai[k].SetVisible(false);
  }
  f.imgDipaiTask.SetVisible(false);
}

// Moves chest image `slot` in five steps of 37 ms; the image is looked up again after every
// wait. False when the phase died meanwhile.
bool MoveImage(Client& c, double x0, double y0, double x1, double y1, int slot) {
  const table::HandWatch phase = ChestWatch(c);
  // Each step places the image from the start point, x0 + i * dx, so the fifth step lands on the
  // end: from x 100 to 200 the image goes to 120, 140, 160, 180, 200.
  const float dx = static_cast<float>(x1 - x0) / kFlightSteps;
  const float dy = static_cast<float>(y1 - y0) / kFlightSteps;
  for (int i = 1; i <= kFlightSteps; ++i) {
    // Checked before each move, since a wait can unload the images or end the hand.
    if (!phase || !c.MainForm->ImgProp.Exists(slot)) return false;
    toolkit::Image& img = c.MainForm->ImgProp[slot];
    img.Move(x0 + i * dx, y0 + i * dy, img.Width(), img.Height());
    if (!table::WaitInHand(c, phase, kFlightStepMs)) return false;
  }
  return true;
}

// A picked chest to the centre (opening) or its award from the centre to position p.
bool MoveBao(Client& c, int slot, bool opening, int p) {
  const PropsState& s = c.props;
  table::MainForm& f = *c.MainForm;
  if (!f.ImgProp.Exists(slot)) return false;
  toolkit::Image& img = f.ImgProp[slot];
  const auto& l = s.Layout;
  if (opening) {
    img.SetEnabled(false);
    // The row of the picked chest: slot 7 gives chests 5 to 9, the rest of which are hidden.
    const int first = slot / kChestsPerRow * kChestsPerRow;
    for (int k = first; k < first + kChestsPerRow; ++k) {
      if (k != slot && f.ImgProp.Exists(k) && f.ImgProp[k].Visible()) HideChest(c, k);
    }
    const double x1 = std::nearbyint(l.centre[0] - l.chestSize[0] / 2.0);
    const double y1 = std::nearbyint(l.centre[1] - l.chestSize[1] / 2.0);
    const bool arrived =
        MoveImage(c, std::nearbyint(img.Left()), std::nearbyint(img.Top()), x1, y1, slot);
    // Hidden whether or not it arrived, so no chest is left in flight.
    if (f.ImgProp.Exists(slot)) f.ImgProp[slot].SetVisible(false);
    return arrived;
  }
  // The award reuses the chest's image: resized to the award size, centred on the centre, then
  // flown to the seat of position p.
  img.SetStretch(true);
  img.Move(l.centre[0] - l.awardSize[0] / 2.0, l.centre[1] - l.awardSize[1] / 2.0, l.awardSize[0],
           l.awardSize[1]);
  img.SetPicture(s.AwardPic);
  img.SetVisible(true);
  const auto& seat = l.seats[static_cast<std::size_t>(p)];
  return MoveImage(c, std::nearbyint(img.Left()), std::nearbyint(img.Top()), seat[0], seat[1], slot);
}

// The award display: k = -1 sets it up, k below AwardSteps counts up, else the final lines.
void ShowBaoResult(Client& c, int k) {
  PropsState& s = c.props;
  table::MainForm& f = *c.MainForm;
  // Setup reads AwardSteps, so OpenBaoXiang sets it before this call.
  if (k == -1) {
    s.AwardNameWidth = 0;
    for (std::size_t p = 0; p < 3; ++p) {
      s.AwardNames[p] = s.BaoInfo[0][p];
      s.AwardNameWidth = static_cast<std::int16_t>(
          std::max<int>(s.AwardNameWidth, GetTextWidth(s.AwardNames[p])));
    }
    s.AwardStep = {};
    s.AwardShown = {};
    int lines = 0;
    double most = 0;
    int widest = 0;
    for (std::size_t p = 0; p < 3; ++p) {
      if (s.PropGold[p] > 0) {
        // Each position with gold takes two lines of the label, and each of its award lines one
        // more.
        lines += 2;
        most = std::max(most, s.PropGold[p]);
        // The per-tick increment of the count-up: 1000 gold over 20 steps rises by 50 a tick.
        s.AwardStep[p] = static_cast<float>(s.PropGold[p] / s.AwardSteps);
      }
      if (!s.BaoInfo[1][p].empty()) {
        s.AwardLines = SplitLines(s.BaoInfo[1][p]);
        for (const auto& line : s.AwardLines) {
          ++lines;
          widest = std::max(widest, GetTextWidth(line));
        }
      }
    }
    s.AwardLines.clear();
    // One gold winner with two award lines gives 4 lines, a label 120 high; up to 2 lines keep 50.
    const int height = lines <= 2 ? 50 : 30 * lines;
    // The digits of the largest gold, so every count is padded to the same width.
    s.AwardNumberWidth = static_cast<std::int16_t>(ShortestDecimal(most).size());
    const int both = s.AwardNumberWidth + s.AwardNameWidth;
    // The label fits the wider of name plus number and the widest award line, at 14 per unit plus
    // a margin of 4 units.
    const int width = both > widest ? (both + 4) * 14 : (widest + 4) * 14;
    f.LbProp.SetCaption("");
    f.LbProp.Move(s.Layout.labelAnchor[0] - width / 2.0, s.Layout.labelAnchor[1], width, height);
    f.LbProp.SetAlignment(2);
    f.LbProp.SetForeColor(kYellow);
    f.LbProp.SetVisible(true);
    f.LbProp.BringToFront();
    HideHoleCards(c);
    return;
  }
  std::string text;
  auto add = [&text](const std::string& line) {
    if (!text.empty()) text += "\r\n";
    text += line;
  };
  if (k < s.AwardSteps) {
    for (std::size_t p = 0; p < 3; ++p) {
      if (s.PropGold[p] == 0) continue;
      // The count shows the value before the increment: with 20 steps, ticks 1 to 19 show 0, 50,
      // ..., 900, and the final call shows the exact gold.
      const double shown = std::nearbyint(s.AwardShown[p]);
      add(s.AwardNames[p] + hand::PadLeft(ShortestDecimal(shown), s.AwardNumberWidth) + "金币");
      s.AwardShown[p] += s.AwardStep[p];
    }
    f.LbProp.SetCaption(text);
    f.LbProp.BringToFront();
    return;
  }
  chat::TalkForm& talk = chat::Talk(c);
  auto toHistory = [&talk](const std::string& line, int width) {
    chat::AddWrappedText(talk.Text1, line, width);
    if (talk.Text1.ListCount() > 0) talk.Text1.SetTopIndex(talk.Text1.ListCount() - 1);
  };
  for (std::size_t p = 0; p < 3; ++p) {
    if (s.PropGold[p] != 0) {
      const std::string line =
          s.AwardNames[p] + hand::PadLeft(ShortestDecimal(s.PropGold[p]), s.AwardNumberWidth) + "金币";
      const bool first = text.empty();
      add(line);
      // The first gold line is wrapped at 41 in the history, later gold lines at 44, award lines
      // at 41.
      toHistory(line, first ? 41 : 44);
    }
    if (!s.BaoInfo[1][p].empty()) {
      s.AwardLines = SplitLines(s.BaoInfo[1][p]);
      for (const auto& line : s.AwardLines) {
        add(line);
        toHistory(line, 41);
      }
    }
  }
  s.AwardLines.clear();
  // The final text goes to the ticker as well as to the label.
  chat::PushTicker(c, text);
  f.LbProp.SetCaption(text);
  f.LbProp.BringToFront();
}

void OpenBaoXiang(Client& c, int pick) {
  PropsState& s = c.props;
  const table::HandWatch phase = ChestWatch(c);
  // pick -1: the local player has no chest, so each other position's chest, chosen in
  // PlayBaoXiang, flies in turn.
  if (pick != -1) {
    s.Prop_BaoChs[0] = static_cast<std::int16_t>(pick);
    MoveBao(c, pick, true, 0);
  } else {
    for (std::size_t p = 1; p < 3; ++p) {
      if (s.Prop_BaoChs[p] != -1) MoveBao(c, s.Prop_BaoChs[p], true, 0);
      if (!phase.Alive()) break;
    }
  }
  if (!phase.Alive()) return;  // the table or the plug-in went: no count-up, no settlement
  // Hides and disables every picked chest, including one whose flight was cut short.
  for (std::int16_t slot : s.Prop_BaoChs) {
    if (slot != -1) HideChest(c, slot);
  }
  if (s.Prop_GameDllState == kPropsWithChests) c.PropPlugin->ShowGif(1, true);
  // The plug-in's timing, bounded: at least one step of at least 1 ms, at most 10 s in all.
  const int interval = std::clamp<int>(s.Layout.timing[0], 1, 65535);
  const int steps = std::clamp<int>(s.Layout.timing[1], 1, std::max(1, kMaxCountUpMs / interval));
  table::MainForm& f = *c.MainForm;
  // Disabled while set up, enabled again only once the label is ready, so no tick comes before the
  // setup.
  f.TimerProp.SetEnabled(false);
  f.TimerProp.SetInterval(interval);
  s.AwardTick = 0;
  s.AwardRunning = true;
  s.TipTimed = false;
  s.AwardSteps = static_cast<std::int16_t>(steps);
  ShowBaoResult(c, -1);
  f.TimerProp.SetEnabled(true);
}

}  // namespace

void PlayBaoXiang(Client& c) {
  PropsState& s = c.props;
  try {
    if (!c.MainForm) throw FatalError("no table window for the chests");
    table::MainForm& f = *c.MainForm;
    f.LbProp.SetCaption("");
    s.Prop_BaoChs = {-1, -1, -1};
    // The first position with a result; 3 means none, and the settlement follows at once.
    std::size_t first = 3;
    for (std::size_t p = 0; p < 3; ++p) {
      if (HasEntry(s, p)) {
        first = p;
        break;
      }
    }
    if (first == 3) {
      Settle(c, s.SettleMsg);
      if (Running(c)) c.PropPlugin->InitShowNext(false);
      return;
    }
    std::string caption;
    // When the local position has a result, the others get no row, and Prop_BaoChs[1] and [2] stay
    // -1.
    if (first == 0) {
      if (s.Prop_GameDllState == kPropsWithChests) {
        // Without kPropsWithChests no chests are placed: only the caption is shown.
        for (int k = 0; k < kChestsPerRow; ++k) PlaceChest(c, k, true);
      }
      caption = kChoose;
    } else {
      int row = 0;
      for (std::size_t p = 1; p < 3; ++p) {
        if (!HasEntry(s, p)) continue;
        // One disabled row per other position with a result, rows in slots 0-4 and 5-9, its chest
        // drawn now.
        for (int k = 0; k < kChestsPerRow; ++k) PlaceChest(c, kChestsPerRow * row + k, false);
        s.Prop_BaoChs[p] = static_cast<std::int16_t>(kChestsPerRow * row + RandomChest(c));
        ++row;
      }
      caption = kWaitOthers;
    }
    const int w = GetTextWidth(caption) * 14;
    f.LbProp.SetAlignment(2);
    f.LbProp.Move(s.Layout.labelAnchor[0] - w / 2.0, s.Layout.labelAnchor[1], w, 50);
    f.LbProp.SetCaption(caption + "\r\n" + std::to_string(kChooseSecs));
    f.LbProp.SetForeColor(kRed);
    f.LbProp.SetVisible(true);
    s.TipTimed = false;
    // From here ChestCountdown runs the countdown and ChestClick takes the pick.
    s.ChestChoosing = true;
    s.ChestTicks = 0;
    s.ChestSecs = kChooseSecs;
  } catch (const std::exception& e) {
    // The settlement is never lost to a broken chest phase.
    std::cerr << "pelmark: chest phase failed (" << e.what() << "); settling at once\n";
    s.ChestChoosing = false;
    Settle(c, s.SettleMsg);
    if (Running(c)) c.PropPlugin->InitShowNext(false);
  }
}

void ChestCountdown(Client& c) {
  PropsState& s = c.props;
  if (!c.MainForm) return;
  table::MainForm& f = *c.MainForm;
  // The hole cards are hidden again on every tick, in case something shows them during the
  // countdown.
  if (f.imgDipai.Exists(0) && f.imgDipai[0].Visible()) HideHoleCards(c);
  f.imgDipaiTask.SetVisible(false);
  if (++s.ChestTicks < kTicksPerSecond) return;
  s.ChestTicks = 0;
  --s.ChestSecs;
  // A click has already opened the chest, so the countdown only stops.
  if (s.ChestPicked) {
    s.ChestChoosing = false;
    return;
  }
  // The local player has a result: at 0 seconds a random chest is opened for him.
  if (s.PropGold[0] > 0 || !s.BaoInfo[1][0].empty()) {
    f.LbProp.SetCaption(std::string(kChoose) + "\r\n" + std::to_string(s.ChestSecs));
    if (s.ChestSecs <= 0) {
      s.ChestChoosing = false;
      OpenBaoXiang(c, RandomChest(c));
    }
  } else {
    f.LbProp.SetCaption(std::string(kWaitPlayer) + "\r\n" + std::to_string(s.ChestSecs));
    // Without a local result the others' chests open at 2 seconds left, 3 seconds after the start.
    if (s.ChestSecs <= 2) {
      s.ChestChoosing = false;
      OpenBaoXiang(c, -1);
    }
  }
}

void ChestClick(Client& c, int index) {
  PropsState& s = c.props;
  if (s.Prop_GameDllState == kPropsWithChests) {
    // Only the first click counts; later ones are ignored.
    if (s.ChestPicked) return;
    s.ChestPicked = true;
    OpenBaoXiang(c, index);
    return;
  }
  // Without chests the click clears them away: every image but 0 is unloaded, and 0 is only
  // hidden.
  s.ChestLife.Renew();
  table::MainForm& f = *c.MainForm;
  for (int k : f.ImgProp.Indexes()) {
    if (k != 0) f.ImgProp.Unload(k);
  }
  HideChest(c, 0);
}

void AwardTick(Client& c) {
  PropsState& s = c.props;
  table::MainForm& f = *c.MainForm;
  // Ticks 1 to AwardSteps - 1 count up, re-enabling the timer each time; the last shows the final
  // lines.
  if (++s.AwardTick < s.AwardSteps) {
    ShowBaoResult(c, s.AwardTick);
    f.TimerProp.SetEnabled(true);
    return;
  }
  s.AwardRunning = false;
  s.AwardTick = 0;
  ShowBaoResult(c, s.AwardSteps);
  if (Running(c)) c.PropPlugin->ShowGif(1, false);
  const table::HandWatch phase = ChestWatch(c);
  // When the local player picked, only his award flies, to seat 0; otherwise each other position's
  // award flies to its own seat.
  if (s.Prop_BaoChs[0] != -1) {
    MoveBao(c, s.Prop_BaoChs[0], false, 0);
  } else {
    for (std::size_t p = 1; p < 3 && phase.Alive(); ++p) {
      if (s.Prop_BaoChs[p] != -1) MoveBao(c, s.Prop_BaoChs[p], false, static_cast<int>(p));
    }
  }
  // A hand that ended during the flights gets no settlement from here.
  if (!phase.Alive()) return;
  Settle(c, s.SettleMsg);
  if (Running(c)) c.PropPlugin->InitShowNext(false);
}

}  // namespace pelmark::props
