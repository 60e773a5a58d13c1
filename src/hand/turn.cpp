// The play message (type 6): every seat's play or pass as the server broadcasts it, with its
// sounds, bomb effects and cards-left warnings, and the turn handed on to the next seat.
#include <algorithm>

#include "common/card.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "hand/internal.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "sound/settings.h"
#include "sound/sound.h"
#include "table/table.h"

namespace pelmark::hand {

namespace {

using table::MainForm;
using BubbleTable = sound::BubbleTable;

constexpr int kBombListBombs = 20;
constexpr std::int32_t kLargeMultiple = 1000;
constexpr int kOtherBombWaitMs = 80;
constexpr int kOtherRocketWaitMs = 100;
constexpr int kOtherRocketAfterMs = 50;
constexpr int kLeadAfterRocketMs = 2000;
constexpr int kDefaultTurnSecs = 20;
// Pass bubbles of the pass-bubble table: left 3, right 7, 8 more on the blue table.
constexpr int kLeftPassBubble = 3;
constexpr int kRightPassBubble = 7;
constexpr int kBlueBubbles = 8;
constexpr int kRightBubbles = 4;

bool IsBomb(int type) { return type >= kSoftBomb && type <= kRocket; }

// Sets the clock's seconds: boss mode always shows 1, and a server value of 0 or 1 falls back to
// kDefaultTurnSecs. For example, 15 shows 15 and 1 shows 20. It then starts the play clock's soft
// timer.
void StartClock(Client& c, std::uint8_t secs) {
  MainForm& f = *c.MainForm;
  c.hand.ClockSecs = c.session.BossMode ? 1 : (secs < 2 ? kDefaultTurnSecs : secs);
  f.Number.SetCaption(std::to_string(c.hand.ClockSecs));
  f.Number.SetForeColor(toolkit::Rgb(0, 0, 0));
  f.Number.SetVisible(true);
  f.Time_Img.SetVisible(true);
  f.Time_Img.BringToFront();
  f.Number.BringToFront();
  c.conn.SoftTimers[connection::kPlayClockSlot].Start();
}

// A pass shows the seat's pass bubble unless SkipPassBubble was set, which suppresses exactly one
// bubble. The own seat (p 0) never gets a bubble. The bubble timer restarts either way, and the
// previous bubble seat's picture is hidden unless that seat is this one or position 0.
void ShowPassOf(Client& c, int p) {
  MainForm& f = *c.MainForm;
  table::TableState& t = c.table;
  const int before = t.BubbleSeat;
  if (t.SkipPassBubble) {
    t.SkipPassBubble = false;
  } else if (p > 0) {
    // Left seat uses 3, right seat uses 7, and the blue table adds 8. For example, the right seat
    // on the blue table uses entry 15.
    const int index = (p == 1 ? kLeftPassBubble : kRightPassBubble) + (c.audio.BlueTable ? kBlueBubbles : 0);
    sound::SetSpeakPic(c, p, BubbleTable::kPass, static_cast<std::int16_t>(index));
    f.Speak[p].BringToFront();
    f.Speak[p].SetVisible(true);
    sound::PlayPass(c);
  }
  c.conn.SoftTimers[connection::kBubbleSlot].Start();
  if (before > 0 && before != p && f.Speak.Exists(before)) f.Speak[before].SetVisible(false);
  t.BubbleSeat = static_cast<std::int16_t>(p);
  // An empty span moves the current row into PriorShown and leaves the table row with zero
  // entries, so nothing shows for the pass.
  ReplaceShown(c, p, {});
}

// The turn comes to the local player; false when a reset ended the wait after a rocket.
bool OpenOwnTurn(Client& c, const protocol::PlayStateMsg& m) {
  MainForm& f = *c.MainForm;
  c.table.HoverOn = true;
  HideOwnRowsForTurn(c);
  const table::HandWatch hand(c);
  // The HandWatch is taken before any wait; a table reset in between makes WaitInHand return
  // false, and the turn is not opened.
  if (!table::WaitInHand(c, hand, 0)) return false;
  const bool lead = m.trickOver == 1;
  // trickOver 1 means the local player leads a new trick: the last type becomes kFreeLead, and
  // after a rocket (WaitBeforeLead) the lead waits kLeadAfterRocketMs first.
  if (lead) {
    c.rules.LastType = kFreeLead;
    if (c.table.WaitBeforeLead && !table::WaitInHand(c, hand, kLeadAfterRocketMs)) return false;
  }
  auto& op = f.Operation;
  const double x = 400 * c.table.ScaleX;
  const double w0 = op[0].Width();
  const double w2 = op[2].Width();
  // A lead shows only buttons 0 and 1. Otherwise three buttons sit 1.3 widths of op[0] apart: with
  // ScaleX 1 and w0 60 they are at 400, 478 and 556.
  if (lead) {
    op[0].SetLeft(x + 0.5 * w2);
    op[1].SetLeft(x + 2.1 * w2);
  } else {
    op[0].SetLeft(x);
    op[1].SetLeft(op[0].Left() + 1.3 * w0);
    op[2].SetLeft(op[1].Left() + 1.3 * w0);
  }
  for (int k = 0; k <= (lead ? 1 : 2); ++k) {
    op[k].SetEnabled(true);
    op[k].SetVisible(true);
    op[k].BringToFront();
  }
  // Clearing the hint state makes the next hint request start over for this turn.
  c.rules.HintIndex = 0;
  c.rules.HintsReady = false;
  PlaceClock(c, 0);
  c.hand.OwnClockRuns = true;
  StartClock(c, m.turnSecs);
  c.hand.MyTurn = true;
  c.session.PlayAllowed = true;
  return true;
}

void OpenOtherTurn(Client& c, const protocol::PlayStateMsg& m) {
  c.table.HoverOn = false;
  c.hand.OwnClockRuns = false;
  // The low three bits of nextSeat name the seat. The clock moves only to positions 1 or 2, but it
  // is started for any position.
  const int p = detail::Position(c, static_cast<std::uint8_t>(m.nextSeat & 7));
  if (p == 1 || p == 2) PlaceClock(c, p);
  StartClock(c, m.turnSecs);
}

// Entry 0 holds the entries used, clamped to 0..40. A bomb is stored only while used + 2 < 41, so
// at used 38 the twentieth bomb fills entries 39 and 40 and later bombs are not listed.
void AddBomb(Client& c, int type, int rank) {
  HandState& h = c.hand;
  // The list has room for 20 bombs; later ones still multiply.
  const int used = std::clamp<int>(h.BombList[0], 0, 2 * kBombListBombs);
  if (used + 2 < kBombListSize) {
    h.BombList[static_cast<std::size_t>(used + 1)] = static_cast<std::int16_t>(type);
    h.BombList[static_cast<std::size_t>(used + 2)] = static_cast<std::int16_t>(rank);
    h.BombList[0] = static_cast<std::int16_t>(used + 2);
  }
  // A soft bomb, or any bomb in a hand without wild cards, doubles the multiple; other bombs
  // multiply it by 4, through CappedProduct.
  const int factor = (type == kSoftBomb || h.WildCount == 0) ? 2 : 4;
  h.Multiple = CappedProduct(h.Multiple, factor);
  MainForm& f = *c.MainForm;
  // Past kLargeMultiple the label's font size becomes 13 at full scale or 9 on the reduced scale,
  // before the new caption is set.
  if (h.Multiple > kLargeMultiple) f.lblBeishu.SetFontSize(c.table.ScaleX >= 1 ? 13 : 9);
  f.lblBeishu.SetCaption(std::to_string(h.Multiple));
}

void LayCard(Client& c, int p, int k, int n, toolkit::Image& img) {
  const double sx = c.table.ScaleX;
  const double sy = c.table.ScaleY;
  const SeatRec& seat = c.custom[static_cast<std::size_t>(p)];
  const double w = table::CardImages(c, p)[0].Width();
  // Cards fan out from the seat's ShowLeft. With sx 1, n 3 and k 0, left is ShowLeft − 57.6, then
  // +16 for the left seat (ShowLeft − 41.6) or −66 for the right seat.
  double left = seat.ShowLeft - (0.11 * n + 0.39) * 80 * sx + 0.22 * k * w;
  left += p == 1 ? 40 * sx - 24 * sx : -90 * sx + 24 * sx;
  img.Move(left, seat.ShowTop + 24 * sy, 80 * sx, 108 * sy);
  img.BringToFront();
}

}  // namespace

void PlayComboSound(Client& c, int p, int type, int n) {
  // Only positions 1 and 2 get combination sounds here; bombs get theirs, with count 4, from
  // ShowBombEffect.
  if (p < 1 || p > 2 || IsBomb(type)) return;
  sound::PlayComboEffect(c, p, type, n);
}

bool ShowBombEffect(Client& c, int p, int type) {
  MainForm& f = *c.MainForm;
  // The own seat gets no animation, only its hole cards raised.
  if (p == 0) {
    for (int k = 0; k <= 2; ++k) f.imgDipai[k].BringToFront();
    f.imgDipaiTask.BringToFront();
    return true;
  }
  if (c.audio.VoiceOn) {
    const double sx = c.table.ScaleX;
    double left = 400 * sx;
    // A hard bomb's left is a fixed 130 on the reduced scale and 260·sx at full scale; a rocket
    // uses 420·sx, and every other bomb 400·sx.
    if (type == kHardBomb) left = sx < 1 ? 130 : 260 * sx;
    if (type == kRocket) left = 420 * sx;
    const int first = type == kRocket ? kOtherRocketWaitMs : kOtherBombWaitMs;
    // A false result from RunBombAnimation returns false, and the play message's handling stops
    // there.
    if (!detail::RunBombAnimation(c, type, left, first, kOtherRocketAfterMs)) return false;
    sound::PlayComboEffect(c, p, type, 4);
    sound::PlayVoice(c, p, sound::VoiceCategory::kBomb);
  }
  // The hole cards, the hand and the controls over it stay above the animation.
  for (int k = 0; k <= 2; ++k) f.imgDipai[k].BringToFront();
  f.imgDipaiTask.BringToFront();
  table::BringHandToFront(c);
  return true;
}

void ShowBombBubble(Client& c, int p, int type) {
  if (p < 1 || p > 2) return;
  // A rocket always uses bubble 2; other bombs take a draw from c.random with bound 2. The right
  // seat adds 4 and the blue table adds 8.
  int index = type == kRocket ? 2 : static_cast<int>(c.random->Draw(2));
  if (p == 2) index += kRightBubbles;
  if (c.audio.BlueTable) index += kBlueBubbles;
  sound::SetSpeakPic(c, p, BubbleTable::kPass, static_cast<std::int16_t>(index));
  toolkit::Image& bubble = c.MainForm->Speak[p];
  bubble.BringToFront();
  bubble.SetVisible(true);
}

void ShowCardsLeft(Client& c, int p, int type) {
  if (p < 1 || p > 2) return;
  MainForm& f = *c.MainForm;
  const int left = c.custom[static_cast<std::size_t>(p)].CardCount;
  toolkit::Image& stack = f.shanImage[p - 1];
  stack.SetVisible(false);
  // This tests scale exactly 1.0, unlike the ScaleX >= 1 tests elsewhere in the file.
  const bool full = c.table.ScaleX == 1.0f;
  const int scaleOffset = full ? 0 : 20;
  const int side = p == 1 ? 1 : 0;  // the left seat's pictures are one above the right seat's
  // Three to six cards use the per-side picture tables. Other counts use a base picture, plus 1
  // for the left seat and plus 20 on the reduced scale. For example, the right seat with 10 cards
  // on the reduced scale loads 382.
  if (left >= 3 && left <= 6) {
    detail::LoadPicture(stack, p == 1 ? c.pictures.CardsLeftPics(left - 3) : c.pictures.CardsLeftPics2(left - 3));
  } else {
    int base = 356;  // one card
    if (left >= 12) {
      base = 359;
    } else if (left >= 8) {
      base = 362;
    } else if (left == 7) {
      base = 365;
    } else if (left == 2) {
      base = 368;
    }
    if (left == 1) stack.SetTop(320 * c.table.ScaleY);
    detail::LoadPicture(stack, base + side + scaleOffset);
  }
  table::Animated& lamp = f.Waring[p - 1];
  // The warning lamp starts at two cards, and at one card only if it is not already showing. On
  // the non-blue table at 16-bit colour it uses 880 or 881 instead.
  if (left == 2 || (left == 1 && !lamp.Visible())) {
    if (c.audio.VoiceOn) sound::PlayVoice(c, p, sound::VoiceCategory::kCardsLeft);
    int picture = sound::WarnLampPicture(p - 1, c.audio.BlueTable, full);
    if (!c.audio.BlueTable && c.table.ColorBits == 16) picture = full ? 881 : 880;
    lamp.SetVisible(false);
    lamp.SetVisible(true);
    lamp.BringToFront();
    lamp.LoadAnimatedResource(picture, "GIF");
    lamp.SetLoops(0);
  }
  stack.BringToFront();
  stack.SetVisible(true);
  f.UcDiZhu.BringToFront();
  if (IsBomb(type)) {
    f.Speak[p].BringToFront();
    f.Speak[p].SetVisible(true);
  }
  // Called only while the seat still holds cards, so this sounds at one or two.
  if (left <= 2) sound::PlayCardsLeftWarning(c);
}

bool ShowPlayedCards(Client& c, const protocol::PlayStateMsg& m) {
  // The low four bits of seatBit name the seat; the count is capped at kMaxHandCards.
  const int p = detail::Position(c, static_cast<std::uint8_t>(m.seatBit & 15));
  const int n = std::min<int>(m.count, kMaxHandCards);
  const int type = m.comboType;
  if (p != 0) PlayComboSound(c, p, type, n);
  if (IsBomb(type)) {
    AddBomb(c, type, CardRank(static_cast<CardCode>(m.cards[0])));
    if (!ShowBombEffect(c, p, type)) return false;
  }
  // For the own seat only the bomb multiple and the effect apply; nothing below runs for it.
  if (p == 0) return true;

  SeatRec& seat = c.custom[static_cast<std::size_t>(p)];
  table::TableState& t = c.table;
  auto& images = table::CardImages(c, p);
  const int first = t.NextShownSlot[static_cast<std::size_t>(p)];
  std::array<std::int16_t, kMaxHandCards> shown{};
  int drawn = 0;
  // Picture indexes come from the seat's cards from NextShownSlot on. The loop stops at the first
  // slot or index out of range, so drawn can be less than n.
  for (int k = 0; k < n; ++k) {
    const int slot = first + k;
    if (slot < 0 || slot >= kMaxHandCards) break;
    const std::int16_t index = seat.Cards[static_cast<std::size_t>(slot)].ImageIndex;
    if (index < 0 || index >= kMaxHandCards) break;
    shown[static_cast<std::size_t>(drawn++)] = index;
  }
  ReplaceShown(c, p, std::span<const std::int16_t>(shown.data(), static_cast<std::size_t>(drawn)));
  c.rules.LastType = static_cast<std::int16_t>(type);
  c.rules.LastCount = static_cast<std::int16_t>(n);
  c.conn.SoftTimers[connection::kBubbleSlot].Start();
  // LastRanks records all n cards, each wild card as the rank it stands for, while only the first
  // drawn get pictures.
  for (int k = 0; k < n; ++k) {
    const CardCode code = static_cast<CardCode>(m.cards[static_cast<std::size_t>(k)]);
    c.rules.LastRanks[static_cast<std::size_t>(k)] =
        static_cast<std::int16_t>(IsWild(code) ? StoodForRank(code) : CardRank(code));
    if (k >= drawn) continue;
    const int index = shown[static_cast<std::size_t>(k)];
    table::ShowCardImage(c, p, index, CardPicture(code));
    LayCard(c, p, k, n, images[index]);
  }
  auto frameOver = [&](int k) {
    const CardCode code = static_cast<CardCode>(m.cards[static_cast<std::size_t>(k)]);
    if (IsWild(code)) LayWildFrame(c, p, images[shown[static_cast<std::size_t>(k)]]);
  };
  // Bomb cards skip the slide: each moves back 24 scaled units on both axes from where LayCard put
  // it.
  if (IsBomb(type)) {
    // Bombs land at once, without the slide.
    for (int k = 0; k < drawn; ++k) {
      toolkit::Image& img = images[shown[static_cast<std::size_t>(k)]];
      img.Move(img.Left() - 24 * c.table.ScaleX, img.Top() - 24 * c.table.ScaleY);
      img.SetVisible(true);
      img.BringToFront();
      frameOver(k);
    }
  } else {
    if (!table::MovePlayedCards(c, drawn, p)) return false;
    for (int k = 0; k < drawn; ++k) {
      images[shown[static_cast<std::size_t>(k)]].BringToFront();
      frameOver(k);
    }
  }
  const int bubbleBefore = t.BubbleSeat;
  if (IsBomb(type)) ShowBombBubble(c, p, type);
  MainForm& f = *c.MainForm;
  // The previous bubble is hidden only when it belonged to another seat than position 0 or this
  // one.
  if (bubbleBefore > 0 && bubbleBefore != p && f.Speak.Exists(bubbleBefore)) f.Speak[bubbleBefore].SetVisible(false);
  t.BubbleSeat = static_cast<std::int16_t>(p);
  // The seat's count never drops below 0, and NextShownSlot stops at kMaxHandCards.
  seat.CardCount = static_cast<std::int16_t>(std::max(0, seat.CardCount - n));
  t.NextShownSlot[static_cast<std::size_t>(p)] = static_cast<std::int16_t>(std::min(first + n, kMaxHandCards));
  // The seat that empties its hand becomes FirstOut, and its card stack is hidden instead of
  // updated.
  if (seat.CardCount == 0) {
    c.hand.FirstOut = static_cast<std::int16_t>(p);
    f.shanImage[p - 1].SetVisible(false);
  } else {
    ShowCardsLeft(c, p, type);
  }
  return true;
}

void OnPlayState(Client& c, const protocol::PlayStateMsg& m) {
  if (!AtLeast(c, Phase::LoggedIn) || !detail::TableLaidOut(c)) return;
  // The bubbles shown from now on are the play's, and the lamps belong to it: the colour switch
  // recolours them.
  c.table.BidPhase = false;
  // The first play ends the bidding and the doubling: a turn still open there closes, so its
  // buttons go, its clock stops and its expiry can send no bid into the play.
  CloseDecisionTurn(c);
  AdvanceTo(c, Phase::Playing);
  // Whatever the message says, the turn the chooser was opened in is over.
  CloseChooser(c);
  // A finished trick clears every position's row and wild frames before the new play is shown.
  if (m.trickOver == 1) HideTrick(c);
  if (m.count > 0) {
    // A false result means a reset ended a wait mid-play; the turn is then not handed on.
    if (!ShowPlayedCards(c, m)) return;
  } else {
    ShowPassOf(c, detail::Position(c, static_cast<std::uint8_t>(m.seatBit & 15)));
  }
  // The local player's turn opens only once its own seat is known and matches nextSeat; any other
  // case counts as another seat's turn.
  if (detail::OwnSeatKnown(c) && m.nextSeat == c.custom[0].SeatBit) {
    OpenOwnTurn(c, m);
  } else {
    OpenOtherTurn(c, m);
  }
}

}  // namespace pelmark::hand
