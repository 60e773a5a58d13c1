// The seams between handlers: what one message leaves open when the next comes, as the server
// really sends them, run through the whole client (dispatcher, main loop, clocks).
#include <gtest/gtest.h>

#include "client/phase.h"
#include "hand/hand.h"
#include "hand/play_forms.h"
#include "session/table_view.h"
#include "session_fixture.h"
#include "table/table.h"

namespace pelmark::session {
namespace {

using protocol::MessageBlock;
namespace msgtype = protocol::msgtype;

// Own seat 1; robot1 at seat 2 (position 1), robot2 at seat 4 (position 2).
constexpr std::uint8_t kOwn = 1;
constexpr std::uint8_t kSeat2 = 2;
constexpr std::uint8_t kSeat4 = 4;

MessageBlock Deal() {
  protocol::DealMsg d;
  d.seatBit = kOwn;
  for (std::size_t k = 0; k < d.cards.size(); ++k) {
    d.cards[k] = static_cast<std::uint32_t>(((3 + k % 13) << 8) | (1u << (k / 13)));
  }
  return d.Build();
}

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
