// The two count-down clocks of the main loop and what their time-outs do for the player, and
// the Ready button.
#include "common/card.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "hand/internal.h"
#include "platform/memory.h"
#include "protocol/messages.h"
#include "sound/sound.h"
#include "table/other_exit_form.h"
#include "table/table.h"

namespace pelmark::hand {

namespace {

using table::MainForm;

// Seconds left below which the count shows red and, with the voice on, the warning sounds: 5 down
// to 0.
constexpr int kWarnBelow = 6;

// A clock counts a second when a second has passed since its last one, or when the wall clock
// went back past midnight.
bool SecondDue(Client& c, std::optional<double>& last) {
  const double now = c.loop.SecondsSinceMidnight();
  if (last && now - *last < 1.0 && now >= *last) return false;
  last = now;
  return true;
}

// Both clocks show the one count, ClockSecs, on the Number label: red from 5 down, black
// otherwise.
void ShowSeconds(Client& c) {
  MainForm& f = *c.MainForm;
  f.Number.SetCaption(std::to_string(c.hand.ClockSecs));
  f.Number.SetForeColor(c.hand.ClockSecs < kWarnBelow ? toolkit::Rgb(255, 0, 0) : toolkit::Rgb(0, 0, 0));
}

void HideClock(Client& c) {
  c.MainForm->Time_Img.SetVisible(false);
  c.MainForm->Number.SetVisible(false);
}

// The time-out of the local lead: the last own card goes out alone, standing for the wild rank
// when it is a wild card. An empty hand sends nothing.
bool AutoLead(Client& c, protocol::PlayMsg& play) {
  // Takes the card in the last slot (CardCount - 1) as a single play of type 1. A wild card also
  // gets one wild entry with the rank of the hand's wild card. The picture is the slot's
  // ImageIndex when one is set, else the slot number. It is enlarged to 90 x 120 and centred on
  // ShowLeft by its half-width of 45. Playing the last card makes the own position, 0, the first
  // out.
  SeatRec& own = c.custom[0];
  if (own.CardCount <= 0) return false;
  MainForm& f = *c.MainForm;
  const int slot = own.CardCount - 1;
  const CardCode code = own.Cards[static_cast<std::size_t>(slot)].Code;
  play.kind = protocol::play::kKindPlay;
  play.count = 1;
  play.comboType = 1;
  play.cardIds[0] = static_cast<std::uint8_t>(CardId(code));
  if (IsWild(code)) {
    play.wildCount = 1;
    const int wildRank = CardRank(c.hand.WildCard);
    play.wildEntries[0] = protocol::PlayMsg::WildEntry(CardBits(code), static_cast<std::uint8_t>(wildRank));
  }
  const std::int16_t image = own.Cards[static_cast<std::size_t>(slot)].ImageIndex;
  const int index = image >= 0 ? image : slot;
  toolkit::Image& card = f.cardImage0[index];
  ShowAutoLead(c, static_cast<std::int16_t>(index));
  card.SetWidth(90 * c.table.ScaleX);
  card.SetHeight(120 * c.table.ScaleY);
  card.SetTop(own.ShowTop);
  card.SetLeft(own.ShowLeft - 45 * c.table.ScaleX);
  table::ShowCardImage(c, 0, index, CardPicture(code));
  card.SetVisible(true);
  card.BringToFront();
  --own.CardCount;
  if (own.CardCount == 0) c.hand.FirstOut = 0;
  const double w = f.Operation[2].Width();
  f.Operation[0].SetLeft(f.Operation[0].Left() - 0.5 * w);
  f.Operation[1].SetLeft(f.Operation[1].Left() - 0.8 * w);
  return true;
}

// Runs when the play clock reaches 0. With the socket down it returns before ClockSecs is reset,
// so the next second finds 0 again and retries. Only the own turn (OwnClockRuns) sends anything: a
// pass when there is a play to follow (LastType != 0), else the automatic lead. An empty hand
// sends nothing.
void PlayTimeout(Client& c) {
  MainForm& f = *c.MainForm;
  session::SessionState& s = c.session;
  if (!f.Enabled()) f.SetEnabled(true);
  CloseChooser(c);
  if (c.Winsock1->State() != platform::kSocketConnected) return;  // again next second
  s.PlayAllowed = false;
  HideChuPai(c);
  for (int k = 0; k <= 2; ++k) f.Operation[k].SetVisible(false);
  if (c.hand.OwnClockRuns) {
    if (!c.table.BossHidden) {
      // Time-outs count toward the automatic boss key only while the boss key has not hidden the
      // table. At AutoBossLimit the F1 handler runs as if the key were pressed.
      ++s.TimeoutCount;
      if (s.AutoBossLimit > 0 && s.TimeoutCount >= s.AutoBossLimit) {
        TableKeyDown(c, kKeyF1, 0);
        if (c.Ended()) return;  // the boss key found the hall gone
      }
    }
    protocol::PlayMsg play = protocol::PlayMsg::Pass(c.custom[0].SeatBit);
    bool send = true;
    if (c.rules.LastType != 0) {
      LowerRaisedCards(c);
    } else {
      send = AutoLead(c, play);
      LowerRaisedCards(c);
    }
    if (send) {
      protocol::MessageBlock msg = play.Build();
      connection::SendMsg(c, msg);
    }
  }
  HideClock(c);
  // The count goes back to a full turn for the next start of the clock.
  c.hand.ClockSecs = s.TurnSecs;
  c.conn.SoftTimers[connection::kPlayClockSlot].Stop();
}

void SendReady(Client& c) {
  protocol::SeatMsg ready;
  ready.seatBit = c.custom[0].SeatBit;
  ready.ready = true;
  protocol::MessageBlock msg = ready.Build();
  connection::SendMsg(c, msg);
}

// TableReady set here lets ReadyClick and BidTimeout skip the view reset and the clearing next
// time.
void PrepareTable(Client& c) {
  c.hooks.resetTableView();
  InitGameData(c);
  c.session.TableReady = true;
}

// The bid clock serves two turns. A bid or doubling turn (BidClockIsBid) times out by sending
// decision 0. The count-down to getting ready times out by readying the player as the Ready button
// would, marking button 2 done so that a later click returns early.
void BidTimeout(Client& c) {
  HideClock(c);
  if (c.session.BidClockIsBid) {
    CloseDecisionTurn(c);
    protocol::BidMsg bid;
    bid.seatBit = c.custom[0].SeatBit;
    bid.decision = 0;
    protocol::MessageBlock msg = bid.Build();
    connection::SendMsg(c, msg);
    return;
  }
  if (!c.session.TableReady) {
    detail::LoadPicture(c.MainForm->AnNiu[2], c.pictures.AnNiuPics(6));
    c.table.ButtonDone[2] = true;
    PrepareTable(c);
  }
  SendReady(c);
  table::StartShuffleShow(c);
  CloseDecisionTurn(c);
}

}  // namespace

void ClockStep(Client& c) {
  auto& slots = c.conn.SoftTimers;
  // Most ticks no clock runs; the table's layout is looked at only when one does.
  if (!slots[connection::kPlayClockSlot].Flag && !slots[connection::kBidClockSlot].Flag) return;
  if (!detail::TableLaidOut(c) || !c.session.LoggedIn) return;
  if (slots[connection::kPlayClockSlot].Flag && SecondDue(c, c.hand.PlayClockLast)) {
    // A clock started at 15 shows 14 down to 0, one per second, and times out on the second after
    // 0 shows.
    if (c.hand.ClockSecs > 0) {
      --c.hand.ClockSecs;
      ShowSeconds(c);
      if (c.hand.ClockSecs < kWarnBelow && c.audio.VoiceOn) sound::PlayClockWarning(c);
    } else {
      PlayTimeout(c);
    }
    slots[connection::kPlayClockSlot].Count = 0;
  }
  // The play time-out can end the client or unload the table through the boss key, so the bid
  // clock is looked at only while both are still there.
  if (c.Ended() || !c.MainForm) return;
  if (slots[connection::kBidClockSlot].Flag && SecondDue(c, c.hand.BidClockLast)) {
    // A pending return of freed memory runs once, on the next counted second of the bid clock.
    if (c.hand.ReturnMemoryDue) {
      c.hand.ReturnMemoryDue = false;
      platform::ReturnFreedMemory();
    }
    if (c.hand.ClockSecs > 0) {
      --c.hand.ClockSecs;
      ShowSeconds(c);
    } else {
      BidTimeout(c);
    }
    slots[connection::kBidClockSlot].Count = 0;
  }
}

// FirstGame clears even when the click then does nothing: already done (ButtonDone[2]), not logged
// in, or the table not laid out.
void ReadyClick(Client& c, const std::function<void()>& resetSession) {
  session::SessionState& s = c.session;
  s.FirstGame = false;
  if (c.table.ButtonDone[2] || !s.LoggedIn || !detail::TableLaidOut(c)) return;
  MainForm& f = *c.MainForm;
  detail::LoadPicture(f.AnNiu[2], c.pictures.AnNiuPics(6));
  f.OK[0].SetVisible(true);
  f.OK[0].BringToFront();
  s.ReadySent = true;
  CloseDecisionTurn(c);
  HideClock(c);
  c.table.ButtonDone[2] = true;
  // A table closed under the player is cleared first: the other-exit notice goes and resetSession
  // runs. That can end the client or drop the table, so both are checked before the game data and
  // the view are reset.
  if (s.TableClosed) {
    s.TableClosed = false;
    f.TimerBong.SetEnabled(false);
    if (c.frmOtherExit && c.frmOtherExit->Visible()) c.frmOtherExit->UnloadForm();
    s.TableReady = false;
    if (resetSession) resetSession();
    if (c.Ended() || !c.MainForm) return;
    ClearGameData(c);
    c.hooks.resetTableView();
  }
  if (!s.TableReady) PrepareTable(c);
  SendReady(c);
  table::StartShuffleShow(c);
}

void WireEvents(Client& c) {
  if (!c.MainForm) return;
  c.MainForm->trmMovePai.OnTimer = [&c] { MoveDealtCard(c); };
  WirePlayEvents(c);
}

}  // namespace pelmark::hand
