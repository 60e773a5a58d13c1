// The deal: the intake that brings the table into a hand, the own cards laid out between the
// steps of the deal animation, and the flying card's mover.
#include <algorithm>
#include <cmath>

#include "client/phase.h"
#include "base/gbk.h"
#include "common/card.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "hand/internal.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "sound/sound.h"
#include "table/exit_form.h"
#include "table/table.h"

namespace pelmark::hand {

namespace detail {

// Turns the picture-table entry into a picture number and loads that GIF resource into target.
void LoadPicture(toolkit::Image& target, const std::string& entry) {
  pictures::LoadGifResource(pictures::PictureNumber(entry), "GIF", target);
}

void LoadPicture(toolkit::Image& target, int number) {
  pictures::LoadGifResource(number, "GIF", target);
}

// True only when the highest index of each control array the hand uses exists, so indexing up to
// these bounds finds a control. It is false without a table window.
bool TableLaidOut(const Client& c) {
  if (!c.MainForm) return false;
  const table::MainForm& f = *c.MainForm;
  return f.cardImage0.Exists(kMaxHandCards - 1) && f.btnJiaofen.Exists(6) && f.AnNiu.Exists(8) &&
         f.Operation.Exists(5) && f.imgDipai.Exists(2) && f.shanImage.Exists(1);
}

// A seat bit of 0 means no seat has been assigned yet.
bool OwnSeatKnown(const Client& c) { return c.custom[0].SeatBit != 0; }

// Maps a server seat bit to the position relative to the own seat, the index into custom.
int Position(const Client& c, std::uint8_t seatBit) {
  return protocol::RelativePosition(seatBit, c.custom[0].SeatBit);
}


}  // namespace detail

namespace {

using table::MainForm;

// The stage numbers follow DealAnimation's convention (first 0, last 1, middle 2), not the order
// of the deal.
constexpr int kStageFirst = 0;
constexpr int kStageLast = 1;
constexpr int kStageMiddle = 2;
// The flight down from top 285 to 450 at scale 1 takes three ticks: 360, 435, 510.
constexpr double kMoveStep = 75;  // pixels of the table per tick, at either scale
constexpr int kMoveTimerMs = 20;
// A move whose timer someone switched off ends after this long instead of waiting for ever.
constexpr std::int64_t kStoppedMoveMs = 1000;

double ScaleX(const Client& c) { return c.table.ScaleX; }
double ScaleY(const Client& c) { return c.table.ScaleY; }

// One flight of the card back from the deck; false when the wait was cut short.
bool Fly(Client& c, bool& flag, const std::function<bool(const toolkit::Image&)>& arrived) {
  MainForm& f = *c.MainForm;
  f.imgCardMove.SetLeft(472 * ScaleX(c));
  f.imgCardMove.SetTop(285 * ScaleY(c));
  flag = true;
  f.imgCardMove.SetVisible(true);
  f.trmMovePai.SetInterval(kMoveTimerMs);
  f.trmMovePai.SetEnabled(true);
  std::int64_t stoppedSince = -1;
  const bool ok = table::WaitInHand(
      c, -1,
      [&] {
        if (arrived(f.imgCardMove)) return true;
        if (f.trmMovePai.Enabled()) {
          stoppedSince = -1;
          return false;
        }
        if (stoppedSince < 0) stoppedSince = c.loop.NowMs();
        return c.loop.NowMs() - stoppedSince >= kStoppedMoveMs;
      });
  if (!c.MainForm || c.Ended()) return false;
  f.trmMovePai.SetEnabled(false);
  f.imgCardMove.SetVisible(false);
  flag = false;
  return ok;
}

// Picks the stage's picture. A table not at full scale uses the reduced set, which is the same
// number plus kReducedStackOffset.
int StackPicture(const Client& c, int first, int middle, int last, int stage) {
  const int n = stage == kStageFirst ? first : stage == kStageLast ? last : middle;
  return c.table.ScaleX == 1.0f ? n : n + pictures::kReducedStackOffset;
}

// Links slot k to picture k and lays it at its final place in the fan: ShowLeft - (n x 0.11 +
// 0.39) x 90 x ScaleX, plus k x 0.22 card widths. Here n is CardCount, already the full hand
// during the deal. With n = 17, scale 1 and cards 90 wide, card 0 sits at ShowLeft - 203.4 and
// card 16 at ShowLeft + 113.4, so no card moves as later batches arrive.
void PlaceOwnCard(Client& c, int k) {
  MainForm& f = *c.MainForm;
  SeatRec& own = c.custom[0];
  CardSlot& slot = own.Cards[static_cast<std::size_t>(k)];
  slot.ImageIndex = static_cast<std::int16_t>(k);
  table::ShowCardImage(c, 0, k, CardPicture(slot.Code));
  toolkit::Image& img = f.cardImage0[k];
  const double n = own.CardCount;
  img.SetLeft(own.ShowLeft - (n * 0.11 + 0.39) * 90 * ScaleX(c) + k * 0.22 * f.cardImage0[0].Width());
  img.SetTop(c.table.HandTop);
  img.SetVisible(true);
  img.BringToFront();
}

void HideStacks(Client& c) {
  c.MainForm->shanImage[0].SetVisible(false);
  c.MainForm->shanImage[1].SetVisible(false);
}

}  // namespace

// Moves the card one step for each direction flag that is set; Fly sets the flag of the flight it
// runs.
void MoveDealtCard(Client& c) {
  if (!c.MainForm) return;
  toolkit::Image& card = c.MainForm->imgCardMove;
  if (c.table.DealMoveDown) card.SetTop(card.Top() + kMoveStep);
  if (c.table.DealMoveLeft) card.SetLeft(card.Left() - kMoveStep);
  if (c.table.DealMoveRight) card.SetLeft(card.Left() + kMoveStep);
}

// Each step has three flights, scaled: down to the own seat (top 450), right to 780, then left to
// 160. The right stack's picture changes after the right flight. Both stacks are then hidden while
// the left one's picture loads, and afterwards both are shown in front. The deck appears on the
// first step and goes on the last.
bool DealAnimation(Client& c, int stage) {
  MainForm& f = *c.MainForm;
  if (stage == kStageFirst) {
    f.imgFaPai.SetVisible(true);
    f.imgFaPai.BringToFront();
  }
  sound::PlayDeal(c);
  const double sx = ScaleX(c);
  const double sy = ScaleY(c);
  if (!Fly(c, c.table.DealMoveDown, [sy](const toolkit::Image& i) { return i.Top() >= 450 * sy; })) {
    return false;
  }
  if (!Fly(c, c.table.DealMoveRight, [sx](const toolkit::Image& i) { return i.Left() >= 780 * sx; })) {
    return false;
  }
  detail::LoadPicture(f.shanImage[1],
                      StackPicture(c, pictures::kRightStackFirstPic, pictures::kRightStackMiddlePic,
                                   pictures::kRightStackLastPic, stage));
  if (!Fly(c, c.table.DealMoveLeft, [sx](const toolkit::Image& i) { return i.Left() <= 160 * sx; })) {
    return false;
  }
  HideStacks(c);
  detail::LoadPicture(f.shanImage[0],
                      StackPicture(c, pictures::kLeftStackFirstPic, pictures::kLeftStackMiddlePic,
                                   pictures::kLeftStackLastPic, stage));
  if (stage == kStageLast) f.imgFaPai.SetVisible(false);
  f.shanImage[0].BringToFront();
  f.shanImage[1].BringToFront();
  f.shanImage[0].SetVisible(true);
  f.shanImage[1].SetVisible(true);
  return true;
}

bool DealCards(Client& c, const protocol::DealMsg& d) {
  MainForm& f = *c.MainForm;
  connection::PostToHall(c, connection::kHallGameStartMsg);
  sound::PlayDeal(c);
  // WildCount keeps the message's count, while only the first kMaxWildCards codes are stored.
  c.hand.WildCard = static_cast<CardCode>(d.wildCard);
  c.hand.WildCount = d.wildCount;
  for (int l = 0; l < d.wildCount && l < kMaxWildCards; ++l) {
    c.hand.WildCards[static_cast<std::size_t>(l)] = static_cast<CardCode>(d.wildCards[static_cast<std::size_t>(l)]);
  }

  // The own hand starts empty: a redeal after three passes must not append behind a full hand.
  SeatRec& own = c.custom[0];
  for (int k = 0; k < kMaxHandCards; ++k) f.cardImage0[k].SetVisible(false);
  own.CardCount = 0;

  // The first step runs before any card is stored. A leave returns true with no card stored, and a
  // cut wait returns false. Either way the side stacks are hidden when the table is still there.
  const bool stillDealing = DealAnimation(c, kStageFirst);
  if (!stillDealing || c.session.Leaving) {
    if (c.MainForm && !c.Ended()) HideStacks(c);
    return stillDealing;
  }
  // All codes are stored before any is laid out, so PlaceOwnCard spaces every batch for the full
  // hand.
  for (std::uint32_t code : d.cards) {
    own.Cards[static_cast<std::size_t>(own.CardCount)].Code = static_cast<CardCode>(code);
    ++own.CardCount;
  }
  for (int k = 0; k <= 2; ++k) PlaceOwnCard(c, k);
  // The other two positions hold 17 cards each, with picture m for slot m.
  for (int p = 1; p <= 2; ++p) {
    c.custom[p].CardCount = 17;
    for (int m = 0; m < kMaxHandCards; ++m) c.custom[p].Cards[static_cast<std::size_t>(m)].ImageIndex = static_cast<std::int16_t>(m);
  }
  // Four middle batches of three, then the last two cards.
  for (int batch = 3; batch < 17; batch += 3) {
    const int stage = batch < 15 ? kStageMiddle : kStageLast;
    const bool dealt = DealAnimation(c, stage);
    if (!dealt || c.session.Leaving) {
      if (c.MainForm && !c.Ended()) HideStacks(c);
      return dealt;
    }
    for (int k = batch; k < batch + 3 && k < 17; ++k) PlaceOwnCard(c, k);
  }

  // After sorting, every top goes back to the row, and the picture of card 8, the middle of 17,
  // gives HandCenterX.
  table::SortHandByValue(c, 0, own.CardCount, false, 0);
  for (int k = 0; k < own.CardCount; ++k) f.cardImage0[k].SetTop(c.table.HandTop);
  c.table.HandCenterX = table::Whole(f.cardImage0[8].Left());

  for (int k = 0; k <= 2; ++k) {
    toolkit::Image& back = f.imgDipai[k];
    // Full scale shows the hole-card backs at their own size and a reduced table stretches them to
    // 60 x 80. A larger scale changes neither.
    if (c.table.ScaleX == 1.0f) {
      back.SetStretch(false);
    } else if (c.table.ScaleX < 1.0f) {
      back.SetWidth(60);
      back.SetHeight(80);
      back.SetStretch(true);
    }
    detail::LoadPicture(back, pictures::kCardBackPic);
    back.SetVisible(true);
  }
  f.imgword1.BringToFront();
  f.imgword2.BringToFront();
  return true;
}

// Acts only after login with the table laid out. In order: the phase becomes Dealing, held smoke
// messages are sent unless still held back (type 0 marks none held), and the window is restored.
// The pause's dialogs and buttons are then closed and the deal runs. After it come the play
// buttons 3..5 and the snapshots of the multiple and cash texts.
void OnDeal(Client& c, const protocol::DealMsg& d) {
  if (!AtLeast(c, Phase::LoggedIn) || !detail::TableLaidOut(c)) return;
  MainForm& f = *c.MainForm;
  session::SessionState& s = c.session;

  // Kept first: the video login below proves the seat with this deal's id.
  c.conn.ReconnectId = d.reconnectId;
  c.hooks.loginVideoServer();
  c.hooks.showLocalVideo(c.vchat.CaptureOn);
  client::SetPhase(c, Phase::Dealing);
  if (c.props.HeldSmokeMsg.Type() != 0 && !c.props.HoldSmoke) {
    connection::SendMsg(c, c.props.HeldSmokeMsg);
    c.props.HeldSmokeMsg.SetType(0);
  }
  if (c.props.HeldRenderSmokeMsg.Type() != 0 && !c.props.HoldRenderSmoke) {
    connection::SendMsg(c, c.props.HeldRenderSmokeMsg);
    c.props.HeldRenderSmokeMsg.SetType(0);
  }
  s.DealtSinceLogin = 1;
  c.table.ShuffleOn = false;
  c.props.HoldRenderSmoke = false;
  if (c.props.Prop_GameDllState != 0) c.hooks.resetProps();
  if (f.GetWindowState() != toolkit::kNormal && !s.BossMode) {
    f.SetWindowState(toolkit::kNormal);
    // A failure to minimise the hall ends the deal before anything is dealt.
    if (!connection::MinimizeHall(c)) return;
    table::FocusTable(c);
  }
  // The others' names are kept as they stand at the deal.
  s.OtherNames[1] = c.custom[1].name;
  s.OtherNames[2] = c.custom[2].name;
  s.g_bTimeLimit = true;
  f.TimerKeepAlive.SetEnabled(false);
  if (c.frmExit) c.frmExit->UnloadForm();
  detail::LoadPicture(f.AnNiu[2], c.pictures.AnNiuPics(6));
  detail::LoadPicture(f.ImgFont, pictures::kTaskBannerPic);
  if (c.table.Web2Failed) f.imgAd2.SetVisible(true);
  f.GifPlayer.SetVisible(false);
  CloseDecisionTurn(c);
  c.conn.SoftTimers[connection::kPlayClockSlot].Stop();
  c.hand.LandlordKnown = false;
  c.table.ButtonDone[2] = true;
  c.table.SortMode = true;
  for (int p = 0; p < kSeats; ++p) {
    f.OK[p].SetVisible(false);
    f.lbfont[p].SetVisible(false);
  }
  // Any fee flag other than 1 counts as 0.
  c.hand.FeePlain = d.feePlain == 1 ? 1 : 0;
  c.hand.FeeText = d.feeText;

  // A reset or an unload during the animation ends this hand's deal: nothing of it is laid
  // out after that.
  const bool dealt = DealCards(c, d);
  // DealCards can end the client or unload the table, and then nothing else runs, not even
  // EndHand.
  if (c.Ended() || !c.MainForm) return;
  if (!dealt) {
    client::EndHand(c);
    return;
  }

  // A leave during the deal makes DealCards return true, but the hand still ends here.
  if (s.Leaving) {
    client::EndHand(c);
    return;
  }
  c.hand.LastTrickAvail = true;
  s.FirstGame = false;
  for (int k = 3; k <= 5; ++k) {
    f.Operation[k].SetVisible(true);
    f.Operation[k].SetEnabled(true);
  }
  // With wealth multiples off, the hand's multiple text is "1".
  c.hand.strWealthMutiple = c.table.isWealthMutiple != 0 ? f.lbwealth.Caption() : "1";
  // Each position's cash caption as it stood at the deal.
  for (int p = 0; p < kSeats; ++p) c.hand.InitialText[static_cast<std::size_t>(p)] = f.Cash[p].Caption();
}

}  // namespace pelmark::hand
