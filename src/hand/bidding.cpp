// The bidding, the landlord and the doubling as the server reports them: bubbles at the side
// seats, the clock at the seat that decides, the answer buttons on the local player's turn.
#include <algorithm>
#include <limits>

#include "base/gbk.h"
#include "common/card.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "hand/internal.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "protocol/message_layout.h"
#include "sound/settings.h"
#include "sound/sound.h"
#include "table/table.h"

namespace pelmark::hand {

namespace {

using table::MainForm;

constexpr int kBidSecs = 20;
constexpr int kDoubleSecs = 10;
constexpr int kBossSecs = 1;
constexpr int kLastBidBubble = 23;
constexpr int kBlueOffset = 8;
constexpr int kRightSeatOffset = 4;
constexpr int kPassBubble = 3;
constexpr int kButtonCount = 7;
constexpr int kDoubleButton = 4;
constexpr int kCounterDoubleButton = 5;
constexpr int kNoDoubleButton = 6;
constexpr int kPassButton = 3;

// The table colour the bubbles are drawn for, as the settings' colour switch left it.
bool BlueTable(const Client& c) { return c.audio.BlueTable; }

const toolkit::Colour kBlack = toolkit::Rgb(0, 0, 0);

void ShowClockFace(Client& c, int secs) {
  MainForm& f = *c.MainForm;
  c.hand.ClockSecs = static_cast<std::int16_t>(c.session.BossMode ? kBossSecs : secs);
  f.Number.SetCaption(std::to_string(c.hand.ClockSecs));
  f.Number.SetForeColor(kBlack);
  f.Number.SetVisible(true);
  f.Time_Img.SetVisible(true);
}

void ClockToFront(Client& c) {
  c.MainForm->Time_Img.BringToFront();
  c.MainForm->Number.BringToFront();
}

// Another seat's turn: the play clock counts it, and its expiry sends nothing.
void StartSideClock(Client& c, int p) {
  PlaceClock(c, p);
  c.hand.OwnClockRuns = false;
  c.conn.SoftTimers[connection::kPlayClockSlot].Start();
}

void StartOwnDecisionClock(Client& c) {
  PlaceClock(c, 0);
  c.conn.SoftTimers[connection::kBidClockSlot].Start();
  c.session.BidClockIsBid = true;
}

void ShowButton(Client& c, int i) {
  c.MainForm->btnJiaofen[i].SetVisible(true);
  c.MainForm->btnJiaofen[i].SetEnabled(true);
}

// The bid buttons from `first` on, each 1.2 widths right of the one before.
void RowFrom(Client& c, int first, double left) {
  auto& b = c.MainForm->btnJiaofen;
  b[first].SetLeft(left);
  for (int i = first + 1; i <= kPassButton; ++i) b[i].SetLeft(b[i - 1].Left() + 1.2 * b[0].Width());
}

void OpenBidTurn(Client& c) {
  const int base = c.hand.BaseScore;
  if (base <= 2) RowFrom(c, std::max(base, 0), (360 + 36 * std::max(base, 0)) * c.table.ScaleX);
  for (int i = 0; i <= 2; ++i) {
    if (i + 1 > base) ShowButton(c, i);
  }
  ShowButton(c, kPassButton);
  StartOwnDecisionClock(c);
}

void HideBubbleAt(Client& c, int p) {
  if (p >= 1 && p <= 2) c.MainForm->Speak[p].SetVisible(false);
}

// A bubble shown elsewhere goes at once; p becomes the bubble's seat.
void MoveBubbleSeat(Client& c, int p) {
  if (c.table.BubbleSeat > 0 && c.table.BubbleSeat != p) HideBubbleAt(c, c.table.BubbleSeat);
  c.table.BubbleSeat = static_cast<std::int16_t>(p);
}

// Shows bid-table bubble `shownIndex` at p through the one bubble function the colour switch
// reads. The bubble's seat stays where it was: the bidding moves it itself afterwards, hiding
// the previous seat's bubble on the way.
void ShowAt(Client& c, int p, int shownIndex) {
  const std::int16_t seat = c.table.BubbleSeat;
  sound::SetSpeakPic(c, p, sound::BubbleTable::kBid, static_cast<std::int16_t>(shownIndex));
  c.table.BubbleSeat = seat;
  toolkit::Image& bubble = c.MainForm->Speak[p];
  bubble.BringToFront();
  bubble.SetVisible(true);
}

// A side seat's pass or landlord voice. The take comes from the program's one generator as it
// runs: reseeding it from the clock here would give every voice within one second the same take.
void PlaySideVoice(Client& c, int p, sound::VoiceCategory category) {
  if (!c.audio.VoiceOn) return;
  sound::PlayVoice(c, p, category);
}

void OnBid(Client& c, const protocol::BidStateMsg& b) {
  const int p = detail::Position(c, b.seatBit & 7);
  const int side = (p == 2 ? kRightSeatOffset : 0) + (BlueTable(c) ? kBlueOffset : 0);
  if (p != 0 && b.bid != 0) {
    ShowBidBubble(c, p, b.bid / 10 + side);
  } else if (p != 0) {
    ShowBidBubble(c, p, kPassBubble + side);
    PlaySideVoice(c, p, sound::VoiceCategory::kNoBid);
  }
  c.conn.SoftTimers[connection::kBubbleSlot].Start();
  MoveBubbleSeat(c, p);

  const int next = (p + 2) % 3;
  if (next != 0) {
    StartSideClock(c, next);
  } else if (!c.hand.LandlordKnown && detail::OwnSeatKnown(c)) {
    OpenBidTurn(c);
  }
  ShowClockFace(c, kBidSecs);
}

void OnFirstBidder(Client& c, const protocol::BidStateMsg& b) {
  const int p = detail::Position(c, b.seatBit & 15);
  if (p != 0) {
    StartSideClock(c, p);
  } else if (detail::OwnSeatKnown(c)) {
    RowFrom(c, 0, 360 * c.table.ScaleX);
    for (int i = 0; i <= kPassButton; ++i) ShowButton(c, i);
    StartOwnDecisionClock(c);
  }
  ShowClockFace(c, kBidSecs);
  ClockToFront(c);
}

std::string RankText(int rank) {
  static constexpr const char* kFaces[] = {"J", "Q", "K", "A", "2"};
  if (rank >= 3 && rank <= 10) return std::to_string(rank);
  if (rank >= 11 && rank <= 15) return kFaces[rank - 11];
  return "";
}

struct HoleTask {
  int factor;
  const char* text;
};

// The hole-card task by kind 1..5, with wild cards and without.
constexpr HoleTask kWildHoleTasks[] = {{4, "底牌任务:顺子   翻4倍"}, {4, "底牌任务:同花   翻4倍"},
                                       {6, "底牌任务:同花顺   翻6倍"}, {8, "底牌任务:三张   翻8倍"},
                                       {2, "底牌任务:对子   翻2倍"}};
constexpr HoleTask kClassicHoleTasks[] = {{2, "底牌任务:对子   翻2倍"}, {4, "底牌任务:顺子   翻4倍"},
                                          {4, "底牌任务:同花   翻4倍"}, {8, "底牌任务:同花顺   翻8倍"},
                                          {8, "底牌任务:三张   翻8倍"}};
constexpr int kHoleTaskOnOnly = 9;

std::string LastPlayTaskText(const Client& c, int task, int rank) {
  const bool wild = c.hand.WildCount != 0;
  std::string text = wild ? c.pictures.TaskTexts1(task) : c.pictures.TaskTexts2(task);
  const std::string lines = "\n\r";
  if (wild && task == 4) {
    text += lines + "最后出三带对" + RankText(rank) + "获胜  ×4" + lines + "        （不含Quenby）";
  } else if (!wild && task == 5) {
    text += lines + "最后出三带单" + RankText(rank) + "获胜  ×4";
  } else if (!wild && task == 6) {
    text += lines + "最后出三带对" + RankText(rank) + "获胜  ×4";
  }
  return text;
}

// The typed scroll of the last-play task; false when a reset or unload cut a wait short.
bool ShowLastPlayTask(Client& c) {
  MainForm& f = *c.MainForm;
  f.WebBrowser2.SetVisible(false);
  f.imgAd2.SetVisible(false);
  detail::LoadPicture(f.ImgFont, pictures::kTaskBannerOpenPic);
  f.ImgFont.SetVisible(true);
  f.ImgFont.BringToFront();
  f.GifPlayer.SetLoops(0);
  f.GifPlayer.LoadAnimatedResource(pictures::kTaskScrollPic, "GIF");
  f.GifPlayer.SetVisible(true);
  f.GifPlayer.BringToFront();
  f.GifPlayer.getTimerInv(142);
  f.GifPlayer.getCaptionString(c.hand.FeiGeTaskText, c.table.ScaleX);
  const std::int64_t t0 = c.loop.NowMs();
  const auto until = [&c, t0](std::int64_t ms) { return [&c, t0, ms] { return c.loop.NowMs() - t0 >= ms; }; };
  if (!table::WaitInHand(c, -1, until(600))) return false;
  f.GifPlayer.setTimerEnable(true);
  if (!table::WaitInHand(c, -1, until(2000))) return false;
  f.GifPlayer.SetAction(2);
  detail::LoadPicture(f.ImgFont, pictures::kTaskScrollStillPic);
  f.GifPlayer.LoadAnimatedResource(pictures::kTaskScrollStillPic, "GIF");
  // The typing takes 142 ms a character after 600 ms; a caption that never completes (a lost
  // frame timer) must not hold the table, so the wait ends 2 s after the typing should have.
  const std::int64_t n = static_cast<std::int64_t>(base::CodePoints(c.hand.FeiGeTaskText));
  const std::int64_t cap = 600 + n * 142 + 2000 - (c.loop.NowMs() - t0);
  const std::string& text = c.hand.FeiGeTaskText;
  if (!table::WaitInHand(c, std::max<std::int64_t>(cap, 0), [&f, &text] { return f.GifPlayer.outCaption() == text; })) {
    return false;
  }
  f.GifPlayer.setTimerEnable(false);
  return true;
}

void OnLandlord(Client& c, const protocol::BidStateMsg& b) {
  // A second landlord message in one hand changes nothing more.
  if (c.hand.LandlordKnown) return;
  MainForm& f = *c.MainForm;
  HandState& h = c.hand;
  const int p = detail::Position(c, b.seatBit & 7);
  h.LandlordKnown = true;
  h.Multiple = 1;
  f.lblDifen_o.SetCaption(" " + std::to_string(h.BaseScore));
  f.lblDifen_o.SetVisible(true);
  f.lblBeishu.SetCaption("1");
  f.lblBeishu.SetVisible(true);
  f.imgDifen.SetVisible(true);
  f.imgBeishu_o.SetVisible(true);
  f.lblDifen_o.BringToFront();
  f.lblBeishu.BringToFront();

  for (int k = 0; k < 3; ++k) {
    const auto code = static_cast<CardCode>(b.holeCards[static_cast<std::size_t>(k)]);
    toolkit::Image& hole = f.imgDipai[k];
    hole.SetVisible(false);
    hole.SetWidth(c.table.ScaleX * 82);
    hole.SetHeight(c.table.ScaleY * 108);
    hole.SetStretch(true);
    detail::LoadPicture(hole, CardPicture(code));
    hole.SetVisible(true);
  }

  // Hole-card task: an unknown kind counts as none.
  const int kind = b.holeTask;
  const bool knownKind = (kind >= 1 && kind <= 5) || kind == kHoleTaskOnOnly;
  if (!knownKind) {
    f.imgDipaiTask.SetVisible(false);
    h.DiPaiTask_flag = false;
  } else {
    h.DiPaiTask_flag = true;
    const bool wild = h.WildCount != 0;
    if (kind == kHoleTaskOnOnly) {
      h.DiPaiTaskTimes = 1;
      f.imgDipaiTask.SetVisible(false);
    } else {
      const HoleTask& t = (wild ? kWildHoleTasks : kClassicHoleTasks)[kind - 1];
      h.DiPaiTaskTimes = static_cast<std::int16_t>(t.factor);
      h.DiPaiTaskText = t.text;
      detail::LoadPicture(f.imgDipaiTask, wild ? c.pictures.DiPaiTaskPics(kind) : c.pictures.DiPaiTaskPics2(kind));
    }
    h.Multiple = CappedProduct(h.Multiple, h.DiPaiTaskTimes);
    f.lblBeishu.SetCaption(std::to_string(h.Multiple));
    if (kind != kHoleTaskOnOnly) {
      f.imgDipaiTask.SetVisible(true);
      f.imgDipaiTask.BringToFront();
    }
  }

  // Last-play task: an unknown one shows no scroll.
  const int task = b.lastPlayTask;
  if (task < 1 || task > 8) {
    h.FeiGeTask_flag = false;
  } else {
    h.FeiGeTask_flag = true;
    h.FeiGeTaskText = LastPlayTaskText(c, task, b.taskRank);
    if (!ShowLastPlayTask(c)) return;
  }

  c.custom[p].Landlord = true;
  toolkit::Control& head = f.UcDiZhu;
  const double sx = c.table.ScaleX;
  const double sy = c.table.ScaleY;
  static constexpr double kHeadLeft[] = {130, 150, 810};
  head.SetTop(p == 0 ? (c.table.ScaleX == 1.0f ? 527 : 490) * sy : 180 * sy);
  head.SetLeft(kHeadLeft[p] * sx);
  head.SetVisible(false);
  head.SetVisible(true);
  head.BringToFront();
  f.UcDiZhu.SetLoops(0);
  f.UcDiZhu.LoadAnimatedResource(
      c.PlayerInfo[static_cast<std::size_t>(p)].Sex != 0 ? pictures::kLandlordManPic : pictures::kLandlordWomanPic,
      "GIF");

  SeatRec& seat = c.custom[p];
  if (p == 0) {
    // The hole cards join only a hand of 17: a repeated message must not pass slot 19.
    if (seat.CardCount == 17) {
      seat.CardCount = 20;
      for (int k = 17; k <= 19; ++k) {
        CardSlot& slot = seat.Cards[static_cast<std::size_t>(k)];
        slot.Code = static_cast<CardCode>(b.holeCards[static_cast<std::size_t>(k - 17)]);
        slot.ImageIndex = static_cast<std::int16_t>(k);
        table::ShowCardImage(c, 0, k, CardPicture(slot.Code));
        toolkit::Image& img = f.cardImage0[k];
        img.SetLeft(f.cardImage0[0].Left() + k * 0.22 * f.cardImage0[0].Width());
        img.SetVisible(true);
        img.BringToFront();
      }
    }
  } else {
    if (seat.CardCount == 17) seat.CardCount = 20;
    toolkit::Image& fan = f.shanImage[p - 1];
    fan.SetVisible(false);
    const bool full = c.table.ScaleX == 1.0f;
    detail::LoadPicture(fan, p == 1 ? (full ? pictures::kLeftFanPic : pictures::kLeftFanReducedPic)
                                    : (full ? pictures::kRightFanPic : pictures::kRightFanReducedPic));
    fan.BringToFront();
    fan.SetVisible(true);

    ShowBidBubble(c, p, kRightSeatOffset * (p - 1) + (BlueTable(c) ? kBlueOffset : 0));
    PlaySideVoice(c, p, sound::VoiceCategory::kLandlord);
    c.conn.SoftTimers[connection::kBubbleSlot].Start();
    MoveBubbleSeat(c, p);
  }

  table::SortHandByValue(c, 0, c.custom[0].CardCount, true, 0);
  if (c.custom[0].CardCount == 20) c.table.HandCenterX = table::Whole(f.cardImage0[9].Left());

  if (h.WildCount >= 1 && h.WildCount <= 4) {
    f.QuenBy.SetVisible(true);
    for (int k = 0; k < h.WildCount; ++k) {
      const int pic = CardPicture(h.WildCards[static_cast<std::size_t>(k)]);
      if (pic < 0 || pic > 63) continue;  // no marker for a card without a picture
      toolkit::Image& marker = f.imgQuenby[k];
      detail::LoadPicture(marker, c.pictures.CardPics(pic));
      marker.BringToFront();
      marker.SetVisible(true);
    }
  } else {
    f.QuenBy.SetVisible(false);
  }
}

}  // namespace

std::int32_t CappedProduct(std::int64_t a, std::int64_t b) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  // Both factors are 32-bit values in practice; larger ones are clamped before multiplying.
  a = std::clamp(a, kMin, kMax);
  b = std::clamp(b, kMin, kMax);
  return static_cast<std::int32_t>(std::clamp(a * b, kMin, kMax));
}

bool ShowBidBubble(Client& c, int p, int index) {
  if (p < 1 || p > 2 || index < 0 || index > kLastBidBubble) return false;
  ShowAt(c, p, index);
  c.table.BubblePic = static_cast<std::int16_t>(index);
  return true;
}

void PlaceClock(Client& c, int p) {
  MainForm& f = *c.MainForm;
  const double sx = c.table.ScaleX;
  const double sy = c.table.ScaleY;
  double left = 800 * sx;
  double top = 550 * sy;
  if (p == 1) {
    left = 5 * sx;
    top = 200 * sy;
  } else if (p == 2) {
    left = f.QuenBy.Left() + 5 * sx;
    // At 200 the clock would cover the wild-rank picture and its markers (92 to 237): it goes
    // below them, where the seat layout first puts it.
    top = std::max(200 * sy, f.QuenBy.Top() + f.QuenBy.Height() + 20 * sy);
  }
  f.Time_Img.SetLeft(left);
  f.Time_Img.SetTop(top);
  const bool reduced = sx < 1;
  f.Number.SetLeft(left + (reduced ? 33 : 26) * sx);
  f.Number.SetTop(top + (reduced ? 31 : 26) * sy);
}

void CloseDecisionTurn(Client& c) {
  c.conn.SoftTimers[connection::kBidClockSlot].Stop();
  c.session.BidClockIsBid = false;
  if (!detail::TableLaidOut(c)) return;
  for (int i = 0; i < kButtonCount; ++i) {
    c.MainForm->btnJiaofen[i].SetVisible(false);
    c.MainForm->btnJiaofen[i].SetEnabled(false);
  }
}

void StartReadyClock(Client& c, int secs) {
  CloseDecisionTurn(c);
  c.hand.ClockSecs = static_cast<std::int16_t>(c.session.BossMode ? kBossSecs : secs);
  c.conn.SoftTimers[connection::kBidClockSlot].Start();
  if (!detail::TableLaidOut(c)) return;
  ShowClockFace(c, secs);
  ClockToFront(c);
  c.MainForm->lblBeishu.SetVisible(false);
  c.MainForm->lblDifen_o.SetVisible(false);
}

void OnBidState(Client& c, const protocol::BidStateMsg& b) {
  if (!AtLeast(c, Phase::LoggedIn) || !detail::TableLaidOut(c)) return;
  AdvanceTo(c, Phase::Bidding);
  c.hooks.requestVideo();
  CloseDecisionTurn(c);
  c.conn.SoftTimers[connection::kPlayClockSlot].Stop();
  c.table.BidPhase = true;
  if (b.kind == protocol::bidstate::kKindFirstBidder) {
    c.MainForm->Timer1.SetEnabled(true);
  } else if (c.hand.BaseScore < b.bid) {
    c.hand.BaseScore = b.bid;
  }
  switch (b.kind) {
    case protocol::bidstate::kKindBid: OnBid(c, b); break;
    case protocol::bidstate::kKindLandlord: OnLandlord(c, b); break;
    case protocol::bidstate::kKindFirstBidder: OnFirstBidder(c, b); break;
    default: break;
  }
  if (c.Ended()) return;
  for (PlayerInfoRec& info : c.PlayerInfo) info.VoiceSex = info.Sex != 0 ? 3 : 2;
}

void OnDoubleState(Client& c, const protocol::DoubleStateMsg& d) {
  if (!AtLeast(c, Phase::LoggedIn) || !detail::TableLaidOut(c)) return;
  MainForm& f = *c.MainForm;
  AdvanceTo(c, Phase::Doubling);
  c.hooks.requestVideo();
  c.hand.Doubled = true;
  c.conn.SoftTimers[connection::kPlayClockSlot].Stop();
  if (d.decision != 0) {
    const int p = detail::Position(c, d.seatBit & 7);
    MoveBubbleSeat(c, p);
    c.hand.Multiple = CappedProduct(c.hand.Multiple, 2);
    f.lblBeishu.SetCaption(std::to_string(c.hand.Multiple));
    if (p != 0) {
      // Shown: 16 + seat and role, 4 further on the blue table; BubblePic is 4 off the other way.
      const bool blue = BlueTable(c);
      const int shown = 16 + 2 * (p - 1) + (c.custom[p].Landlord ? 1 : 0) + (blue ? 4 : 0);
      ShowAt(c, p, shown);
      c.table.BubblePic = static_cast<std::int16_t>(blue ? shown + 4 : shown - 4);
    }
  }
  const int next = d.nextSeat == 0 ? -1 : detail::Position(c, d.nextSeat & 15);
  // A turn that was open goes once another seat, or nobody, decides next.
  if (next != 0 && c.session.BidClockIsBid) CloseDecisionTurn(c);
  if (next < 0) return;
  c.hand.ClockSecs = static_cast<std::int16_t>(c.session.BossMode ? kBossSecs : kDoubleSecs);
  if (next != 0) {
    StartSideClock(c, next);
  } else if (detail::OwnSeatKnown(c)) {
    const bool landlord = c.custom[0].Landlord;
    const int first = landlord ? kCounterDoubleButton : kDoubleButton;
    detail::LoadPicture(f.btnJiaofen[first], c.pictures.DoublePics(landlord ? 3 : 1));
    const double base = 400 * c.table.ScaleX;
    const double w = f.Operation[2].Width();
    f.btnJiaofen[first].SetLeft(base + 0.5 * w);
    f.btnJiaofen[kNoDoubleButton].SetLeft(base + 2.1 * w);
    ShowButton(c, first);
    ShowButton(c, kNoDoubleButton);
    StartOwnDecisionClock(c);
  }
  ShowClockFace(c, c.hand.ClockSecs);
  ClockToFront(c);
}

}  // namespace pelmark::hand
