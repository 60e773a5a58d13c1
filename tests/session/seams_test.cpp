// The seams between handlers: what one message leaves open when the next comes, as the server
// really sends them, run through the whole client (dispatcher, main loop, clocks).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "client/phase.h"
#include "common/card.h"
#include "hand/hand.h"
#include "hand/play_forms.h"
#include "pictures/loader.h"
#include "session/table_view.h"
#include "session_fixture.h"
#include "sound/settings.h"
#include "table/table.h"

namespace pelmark::session {
namespace {

using protocol::MessageBlock;
namespace msgtype = protocol::msgtype;

// Own seat 1; robot1 at seat 2 (position 1), robot2 at seat 4 (position 2).
constexpr std::uint8_t kOwn = 1;
constexpr std::uint8_t kSeat2 = 2;
constexpr std::uint8_t kSeat4 = 4;

MessageBlock Deal() { return PlainDeal(kOwn); }

MessageBlock FirstBidder(std::uint8_t seat) {
  protocol::BidStateMsg b;
  b.seatBit = seat;
  b.kind = protocol::bidstate::kKindFirstBidder;
  return b.Build();
}

MessageBlock Double(std::uint8_t seat, std::uint8_t next) {
  protocol::DoubleStateMsg d;
  d.seatBit = seat;
  d.nextSeat = next;
  return d.Build();
}

MessageBlock Play(std::uint8_t seat, std::uint8_t next, std::uint8_t count = 1) {
  protocol::PlayStateMsg p;
  p.seatBit = seat;
  p.nextSeat = next;
  p.count = count;
  p.comboType = count == 0 ? 0 : 1;
  for (int k = 0; k < count; ++k) p.cards[static_cast<std::size_t>(k)] = 0x0E01;
  p.turnSecs = 30;
  return p.Build();
}

MessageBlock Settlement() {
  protocol::HandOverMsg h;
  return h.Build();
}

MessageBlock Left(const std::string& name) {
  protocol::PlayerLeftMsg m;
  m.name = name;
  return m.Build();
}

class SeamsTest : public SessionTest {
 protected:
  // Seated, the deal animation run to its end.
  void Dealt() {
    Seated();
    Serve(Deal());
    t.loop.RunFor(6000);
    ASSERT_EQ(t.c.custom[0].CardCount, 17);
  }
  bool AnyDecisionButtonShown() {
    for (int i = 0; i < 7; ++i) {
      if (t.c.MainForm->btnJiaofen[i].Visible() || t.c.MainForm->btnJiaofen[i].Enabled()) return true;
    }
    return false;
  }
  const connection::SoftTimer& Clock(connection::SoftSlot s) const { return t.c.conn.SoftTimers[s]; }
};

// A play message while the own bid or doubling turn is open closes that turn: its buttons go, its
// clock stops, and nothing is ever sent for it.
class OpenTurnThenPlay : public SeamsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OpenTurnThenPlay, ClosesTheTurn) {
  const bool doubling = GetParam();
  Dealt();
  Serve(doubling ? Double(kSeat4, kOwn) : FirstBidder(kOwn));
  ASSERT_TRUE(AnyDecisionButtonShown());
  ASSERT_TRUE(t.c.session.BidClockIsBid);
  const std::size_t bidsBefore = SentOfType(msgtype::kBidMsg).size();

  Serve(Play(kSeat4, kSeat2));
  EXPECT_FALSE(AnyDecisionButtonShown());
  EXPECT_FALSE(Clock(connection::kBidClockSlot).Flag);
  EXPECT_FALSE(t.c.session.BidClockIsBid);
  EXPECT_TRUE(client::In(t.c, client::Phase::Playing));
  // The other seat's 30-second clock counts alone.
  t.loop.RunFor(5000);
  EXPECT_NEAR(t.c.hand.ClockSecs, 25, 1);
  t.loop.RunFor(40000);
  EXPECT_EQ(SentOfType(msgtype::kBidMsg).size(), bidsBefore);
}

INSTANTIATE_TEST_SUITE_P(BidAndDoubling, OpenTurnThenPlay, ::testing::Bool());

// The bids are over once the play begins: a colour switch during the play redraws the warning
// lamp a play lit in the new colour, and a second switch brings the first colour back.
TEST_F(SeamsTest, AColourSwitchDuringThePlayRedrawsTheLamps) {
  Dealt();
  Serve(FirstBidder(kSeat2));
  protocol::BidStateMsg bid;
  bid.seatBit = kSeat2;
  bid.bid = 1;
  bid.kind = protocol::bidstate::kKindBid;
  Serve(bid.Build());
  // The left seat lays a plane with three pairs: fifteen of its seventeen cards.
  protocol::PlayStateMsg plane;
  plane.seatBit = kSeat2;
  plane.nextSeat = kSeat4;
  plane.count = 15;
  plane.comboType = static_cast<std::uint8_t>(kTriosWithPairs);
  const int ranks[15] = {3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 7, 7, 8, 8};
  for (int k = 0; k < 15; ++k) plane.cards[static_cast<std::size_t>(k)] = MakeCard(ranks[k], 1 << (k % 3), false, k);
  plane.turnSecs = 30;
  Serve(plane.Build());
  t.loop.RunFor(2000);
  table::MainForm& f = *t.c.MainForm;
  ASSERT_EQ(t.c.custom[1].CardCount, 2);
  ASSERT_TRUE(f.Waring[0].Visible());
  const toolkit::Picture before = f.Waring[0].Drawing();
  ASSERT_TRUE(before);

  // Each switch starts the lamp again from its first picture, in the colour of the table.
  sound::SettingsRowClick(t.c, sound::kRowColour);
  ASSERT_TRUE(t.c.audio.BlueTable);
  const toolkit::Picture blue = f.Waring[0].Drawing();
  ASSERT_TRUE(blue && f.Waring[0].Visible());
  EXPECT_NE(blue->Pixels, before->Pixels);
  EXPECT_EQ(t.c.audio.WarnGifData, pictures::LoadResData(sound::WarnLampPicture(0, true, true), "GIF"));

  sound::SettingsRowClick(t.c, sound::kRowColour);
  ASSERT_FALSE(t.c.audio.BlueTable);
  const toolkit::Picture green = f.Waring[0].Drawing();
  ASSERT_TRUE(green);
  EXPECT_NE(green->Pixels, blue->Pixels);
  EXPECT_EQ(t.c.audio.WarnGifData, pictures::LoadResData(sound::WarnLampPicture(0, false, true), "GIF"));
}

// A player leaving under the time limit while the own reading chooser is open: the chooser
// closes (the table usable again, a click on a reading sends nothing) and only the ready clock
// counts, so the ready message goes out after its full 15 s.
TEST_F(SeamsTest, ALeaveClosesTheChooserAndStopsTheTurnClock) {
  Dealt();
  Serve(Play(kSeat4, kOwn));  // the own turn
  ASSERT_TRUE(t.c.hand.MyTurn);
  // The chooser open over the disabled table, as the play button leaves it for two readings.
  ASSERT_TRUE(t.c.frmSelect);
  t.c.frmSelect->LoadForm();
  t.c.frmSelect->Show();
  t.c.MainForm->SetEnabled(false);
  const std::size_t playsBefore = SentOfType(msgtype::kPlayMsg).size();

  Serve(Left("robot1"));
  EXPECT_TRUE(t.c.MainForm->Enabled());
  EXPECT_FALSE(t.c.frmSelect->Loaded());
  EXPECT_FALSE(Clock(connection::kPlayClockSlot).Flag);
  EXPECT_FALSE(t.c.hand.InGame);
  hand::ChooserLabelClick(t.c, 0);
  t.loop.RunFor(200);
  EXPECT_EQ(SentOfType(msgtype::kPlayMsg).size(), playsBefore);
  // The ready clock alone counts its 15 s to the ready message.
  const std::size_t readyBefore = SentOfType(msgtype::kSeatMsg).size();
  t.loop.RunFor(13500);
  EXPECT_EQ(SentOfType(msgtype::kSeatMsg).size(), readyBefore);
  t.loop.RunFor(3000);
  EXPECT_EQ(SentOfType(msgtype::kSeatMsg).size(), readyBefore + 1);
}

// Whatever ends the hand (another seat leaving, a seat short of coins, the own seat short of
// coins, a kick, a reset) during an own turn (play, bid, doubling) ends that turn with it: its
// buttons go, its clock stops and its flags clear. The player then clicks everything the table
// shows and raises a card and right-clicks; nothing is played, passed or bid for the hand that
// is over, neither now nor when the clocks run out.
MessageBlock CoinsShort(std::uint8_t seats) {
  protocol::TableStateMsg m;
  m.kind = 3;
  m.shortSeats = seats;
  return m.Build();
}

class SeamsEnd;
struct HandEnd {
  const char* what;
  void (*end)(SeamsEnd&);
};
struct OwnTurn {
  const char* what;
  MessageBlock (*open)();
};

class SeamsEnd : public SeamsTest, public ::testing::WithParamInterface<std::tuple<HandEnd, OwnTurn>> {
 public:
  // The server's message, and the time the client takes over it.
  void ServeFor(const MessageBlock& m, int ms) {
    Arrive(m);
    t.loop.RunFor(ms);
  }
  Client& C() { return t.c; }

 protected:
  // What the player can click on the table: every shown and enabled button, a card raised and
  // the play button again, right clicks on a card and on the table.
  void ClickEverythingShown() {
    table::MainForm& f = *t.c.MainForm;
    const auto shown = [](const toolkit::Control& k) { return k.Visible() && k.Enabled(); };
    for (int k = 0; k <= 5; ++k) {
      if (shown(f.Operation[k])) f.Operation[k].Click();
    }
    for (int i = 0; i < 7; ++i) {
      if (shown(f.btnJiaofen[i])) f.btnJiaofen[i].Click();
    }
    const int card = t.c.custom[0].CardCount > 0 ? t.c.custom[0].Cards[0].ImageIndex : -1;
    if (card >= 0 && f.cardImage0.Exists(card)) {
      hand::CardMouseDown(t.c, card, toolkit::kLeftButton);
      if (shown(f.Operation[0])) f.Operation[0].Click();
      hand::CardMouseDown(t.c, card, toolkit::kRightButton);
    }
    hand::TableMouseDown(t.c, toolkit::kRightButton);
  }
};

const HandEnd kHandEnds[] = {
    {"another_seat_leaves", [](SeamsEnd& s) { s.ServeFor(Left("robot1"), 120); }},
    {"another_seat_short_of_coins", [](SeamsEnd& s) { s.ServeFor(CoinsShort(kSeat2), 120); }},
    // The table closes under the player: two blocking seconds and the leave's wait.
    {"own_seat_short_of_coins", [](SeamsEnd& s) { s.ServeFor(CoinsShort(kOwn), 5000); }},
    {"kick",
     [](SeamsEnd& s) {
       protocol::KickMsg k;
       k.text = "你已被请出房间。";
       s.ServeFor(k.Build(), 5000);
     }},
    // The receive watchdog's return to idle.
    {"reset",
     [](SeamsEnd& s) {
       Client& c = s.C();
       ResetSession(c);
       hand::ClearGameData(c);
       view::ResetTableView(c);
     }},
};

// The cases by name in gtest's messages.
void PrintTo(const HandEnd& e, std::ostream* os) { *os << e.what; }
void PrintTo(const OwnTurn& t, std::ostream* os) { *os << t.what; }

const OwnTurn kOwnTurns[] = {
    {"play", [] { return Play(kSeat4, kOwn); }},
    {"bid", [] { return FirstBidder(kOwn); }},
    {"doubling", [] { return Double(kSeat4, kOwn); }},
};

TEST_P(SeamsEnd, EndsTheOwnTurnAndNothingIsSentForIt) {
  const auto& [end, turn] = GetParam();
  Dealt();
  Serve(turn.open());
  Client& c = t.c;
  table::MainForm& f = *c.MainForm;
  ASSERT_TRUE(c.hand.MyTurn || c.session.BidClockIsBid);
  const std::size_t plays = SentOfType(msgtype::kPlayMsg).size();
  const std::size_t bids = SentOfType(msgtype::kBidMsg).size();

  end.end(*this);
  ASSERT_FALSE(c.Ended());
  for (int k = 0; k <= 2; ++k) EXPECT_FALSE(f.Operation[k].Visible()) << "play button " << k;
  EXPECT_FALSE(AnyDecisionButtonShown());
  EXPECT_FALSE(c.hand.MyTurn);
  EXPECT_FALSE(c.session.PlayAllowed);
  EXPECT_FALSE(c.session.BidClockIsBid);
  EXPECT_FALSE(Clock(connection::kPlayClockSlot).Flag);

  ClickEverythingShown();
  t.loop.RunFor(200);
  ClickEverythingShown();
  // Long enough for any turn clock to run out.
  t.loop.RunFor(40000);
  EXPECT_EQ(SentOfType(msgtype::kPlayMsg).size(), plays);
  EXPECT_EQ(SentOfType(msgtype::kBidMsg).size(), bids);
  // Nor does anything wait to be sent on a later connection.
  const connection::ConnState& conn = c.conn;
  for (std::int32_t at = conn.SendRead; at != conn.SendWrite;
       at = (at + connection::kMessageBytes) % connection::kRingSize) {
    const std::uint8_t type = conn.SendRing[static_cast<std::size_t>((at + 3) % connection::kRingSize)];
    EXPECT_NE(type, msgtype::kPlayMsg);
    EXPECT_NE(type, msgtype::kBidMsg);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEndEveryTurn, SeamsEnd,
                         ::testing::Combine(::testing::ValuesIn(kHandEnds), ::testing::ValuesIn(kOwnTurns)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).what) + "_in_the_" +
                                  std::get<1>(info.param).what + "_turn";
                         });

// A player leaving while the own rocket's animation runs (its waits let the main loop dispatch
// the leave): the hand is over under the play, so the rocket is laid out but never sent.
TEST_F(SeamsTest, ALeaveDuringTheOwnPlaysWaitsSendsNoPlay) {
  Seated();
  protocol::DealMsg d = protocol::DealMsg::Read(Deal());
  d.cards[15] = static_cast<std::uint32_t>(MakeCard(kSmallJoker, 1, false, 52));
  d.cards[16] = static_cast<std::uint32_t>(MakeCard(kBigJoker, 1, false, 53));
  Serve(d.Build());
  t.loop.RunFor(6000);
  Serve(Play(kSeat4, kOwn));
  Client& c = t.c;
  ASSERT_TRUE(c.hand.MyTurn);
  ASSERT_TRUE(c.audio.VoiceOn);  // the rocket's animation and its waits
  for (int k = 0; k < c.custom[0].CardCount; ++k) {
    if (CardRank(c.custom[0].Cards[static_cast<std::size_t>(k)].Code) >= kSmallJoker) {
      hand::CardMouseDown(c, c.custom[0].Cards[static_cast<std::size_t>(k)].ImageIndex, toolkit::kLeftButton);
    }
  }
  const std::size_t plays = SentOfType(msgtype::kPlayMsg).size();
  Arrive(Left("robot1"));  // waits in the ring for the main loop's next receive
  c.MainForm->Operation[0].Click();
  ASSERT_FALSE(c.hand.InGame);  // the leave came during the play
  EXPECT_FALSE(c.session.PlayAllowed);
  t.loop.RunFor(1000);
  EXPECT_EQ(SentOfType(msgtype::kPlayMsg).size(), plays);
}

// In the own turn the clock stands at the own seat, and a right click on it is a right click on
// the table: the raised card goes out as the play. (The clock takes no mouse of its own.)
TEST_F(SeamsTest, ARightClickOnTheOwnClockPlaysTheRaisedCards) {
  Dealt();
  Serve(Play(kSeat4, kOwn));  // an ace to beat
  Client& c = t.c;
  table::MainForm& f = *c.MainForm;
  ASSERT_TRUE(c.hand.MyTurn);
  ASSERT_TRUE(f.Time_Img.Visible());
  const SeatRec& own = c.custom[0];
  int two = -1;
  for (int k = 0; k < own.CardCount && two < 0; ++k) {
    if (CardRank(own.Cards[static_cast<std::size_t>(k)].Code) == kRankTwo) two = k;
  }
  ASSERT_GE(two, 0);
  const toolkit::Image& card = f.cardImage0[own.Cards[static_cast<std::size_t>(two)].ImageIndex];
  f.MouseDownAt(toolkit::kLeftButton, 0, card.FormLeft() + 5, card.FormTop() + 10);
  f.MouseUpAt(toolkit::kLeftButton, 0, card.FormLeft() + 5, card.FormTop() + 10);
  ASSERT_LT(card.Top(), c.table.HandTop - 5);
  const CardCode played = own.Cards[static_cast<std::size_t>(two)].Code;

  // Beside the seconds, on the clock's face.
  const double x = f.Time_Img.FormLeft() + 6;
  const double y = f.Time_Img.FormTop() + 6;
  f.MouseDownAt(toolkit::kRightButton, 0, x, y);
  f.MouseUpAt(toolkit::kRightButton, 0, x, y);
  t.loop.RunFor(200);
  const std::vector<MessageBlock> plays = SentOfType(msgtype::kPlayMsg);
  ASSERT_EQ(plays.size(), 1u);
  const protocol::PlayMsg play = protocol::PlayMsg::Read(plays[0]);
  EXPECT_EQ(play.kind, protocol::play::kKindPlay);
  ASSERT_EQ(play.count, 1);
  EXPECT_EQ(play.cardIds[0], CardId(played));
  EXPECT_FALSE(c.hand.MyTurn);
}

// A table reset during the deal animation ends the deal: no card count, hand running or play
// buttons are left behind by its last step.
TEST_F(SeamsTest, AResetDuringTheDealEndsIt) {
  Seated();
  // The table is reset (as a closed table or the receive watchdog does) once the animation has
  // laid out some of the own cards.
  bool reset = false;
  toolkit::Timer resetter(*t.c.MainForm);
  resetter.SetInterval(10);
  resetter.OnTimer = [&] {
    const auto& cards = t.c.MainForm->cardImage0;
    if (reset || t.c.custom[0].CardCount != 17 || !cards[2].Visible() || cards[16].Visible()) return;
    reset = true;
    session::view::ResetTableView(t.c);
    hand::ClearGameData(t.c);
  };
  resetter.SetEnabled(true);
  Arrive(Deal());
  t.loop.RunFor(6000);
  ASSERT_TRUE(reset);
  EXPECT_EQ(t.c.custom[0].CardCount, 0);
  EXPECT_FALSE(t.c.hand.InGame);
  EXPECT_FALSE(t.c.hand.LastTrickAvail);
  EXPECT_FALSE(t.c.MainForm->Operation[3].Visible());
}

// Messages that arrived whole before the connection was lost are handled as if the loss came
// after them: the server never sends them again.
struct LossCase {
  const char* what;
  bool dealt;
  MessageBlock (*message)();
  bool (*handled)(const Client&);
};

const LossCase kLossCases[] = {
    {"settlement", true, Settlement, [](const Client& c) { return c.table.GameCount == 1; }},
    {"player left", false, [] { return Left("robot1"); }, [](const Client& c) { return c.custom[1].name.empty(); }},
    {"ready", false,
     [] {
       protocol::ReadyMsg r;
       r.ready = 1;
       r.name = "robot2";
       return r.Build();
     },
     [](const Client& c) { return view::ReadyMarkShown(c, 2); }},
};

class LostAfterArrival : public SeamsTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(LostAfterArrival, IsHandled) {
  const LossCase& k = GetParam();
  if (k.dealt) {
    Dealt();
  } else {
    Seated();
  }
  ASSERT_FALSE(k.handled(t.c));
  // A message of no consequence first, so the watch sees the loss before the receive step has
  // reached the one that matters.
  MessageBlock filler;
  filler.SetType(99);
  Arrive(filler);
  Arrive(k.message());
  t.socket->Break();
  t.loop.RunFor(300);
  EXPECT_TRUE(k.handled(t.c)) << k.what;
  EXPECT_TRUE(client::In(t.c, client::Phase::Reconnecting)) << k.what;
  EXPECT_FALSE(t.c.Ended());
}

INSTANTIATE_TEST_SUITE_P(Types, LostAfterArrival, ::testing::ValuesIn(kLossCases),
                         [](const auto& info) {
                           std::string n = info.param.what;
                           for (char& ch : n) if (ch == ' ') ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace pelmark::session
