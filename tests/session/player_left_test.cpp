// A player leaves the table (message type 21).
#include <gtest/gtest.h>

#include "hand/hand.h"
#include "session/table_view.h"
#include "session_fixture.h"
#include "table/main_form.h"

namespace pelmark::session {
namespace {

class PlayerLeftTest : public SessionTest {
 protected:
  void Leave(const std::string& name, std::uint8_t shortClock = 0) {
    protocol::PlayerLeftMsg m;
    m.name = name;
    m.shortClock = shortClock;
    Serve(m.Build());
  }
  table::MainForm& f() { return *t.c.MainForm; }
};

TEST_F(PlayerLeftTest, TheLeaversSeatIsEmptiedWithATimedLine) {
  Seated();
  t.loop.SetSecondsSinceMidnight(9 * 3600 + 5 * 60 + 3);
  hand::Score(t.c).ID[1].SetCaption("robot1");
  t.c.session.PlayerCount = 3;
  t.c.MainForm->TimerKeepAlive.SetEnabled(false);
  Leave("robot1");
  EXPECT_TRUE(t.c.custom[1].name.empty());
  EXPECT_EQ(t.c.custom[2].name, "robot2");
  EXPECT_EQ(t.c.session.PlayerCount, 2);
  EXPECT_EQ(f().Sysmsg[0].Items(), std::vector<std::string>{"robot1退出了游戏 9:5:3"});
  EXPECT_EQ(f().Sysmsg[1].ListCount(), 0);
  EXPECT_FALSE(view::SeatNameShown(t.c, 1));
  EXPECT_EQ(hand::Score(t.c).ID[1].Caption(), "");
  EXPECT_EQ(hand::Hero(t.c).ID[1].Caption(), "");
  EXPECT_TRUE(t.c.PlayerInfo[1].Nick.empty());
  EXPECT_TRUE(f().TimerKeepAlive.Enabled());
  EXPECT_FALSE(t.c.Ended());

  // The same name again finds no seat.
  t.loop.SetSecondsSinceMidnight(14 * 3600 + 7 * 60 + 9);
  Leave("robot1");
  EXPECT_EQ(t.c.session.PlayerCount, 2);
  EXPECT_EQ(f().Sysmsg[0].Items(), std::vector<std::string>{"robot1退出了游戏 9:5:3"});
}

TEST_F(PlayerLeftTest, NamesAsTheServerSendsThem) {
  Seated();
  t.c.custom[1].name = "bat";
  t.c.custom[2].name = "abcdefghijklmnop";  // sixteen characters, no terminating zero
  protocol::MessageBlock anti;
  anti.SetType(protocol::msgtype::kPlayerLeftMsg);
  anti.SetU8(protocol::playerleft::kAntiCheat, 1);
  for (std::size_t k = 0; k < 4; ++k) anti.SetU8(16 + k, std::array<std::uint8_t, 4>{99, 97, 116, 0}[k]);
  Serve(anti);
  EXPECT_TRUE(t.c.custom[1].name.empty());
  protocol::MessageBlock full;
  full.SetType(protocol::msgtype::kPlayerLeftMsg);
  for (std::size_t k = 0; k < 16; ++k) full.SetU8(16 + k, static_cast<std::uint8_t>('a' + k));
  Serve(full);
  EXPECT_TRUE(t.c.custom[2].name.empty());
  // An anti-cheat name without its first character names nobody; the rest still happens.
  protocol::MessageBlock none;
  none.SetType(protocol::msgtype::kPlayerLeftMsg);
  none.SetU8(protocol::playerleft::kAntiCheat, 1);
  t.c.MainForm->TimerKeepAlive.SetEnabled(false);
  Serve(none);
  EXPECT_TRUE(f().TimerKeepAlive.Enabled());
  EXPECT_FALSE(t.c.Ended());
}

TEST_F(PlayerLeftTest, TheOwnAccountEndsTheClientAfterRestoringTheHall) {
  Seated();
  t.c.session.IsWatching = true;
  Leave("abc");
  EXPECT_TRUE(t.c.Ended());
  EXPECT_TRUE(Restored());
  EXPECT_EQ(t.c.custom[1].name, "robot1");  // no seat touched
  EXPECT_TRUE(t.msgBox->shown.empty());
}

struct ClockCase {
  std::uint8_t shortClock;
  bool boss;
  bool watching;
  int secs;  // 0: no clock
};

class ReadyClockAfterLeave : public PlayerLeftTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ReadyClockAfterLeave, TenFifteenOneOrNone) {
  const ClockCase& k = GetParam();
  Seated();
  Client& c = t.c;
  c.session.g_bTimeLimit = true;
  c.session.BossMode = k.boss;
  c.session.IsWatching = k.watching;
  c.session.BidClockIsBid = true;
  c.hand.InGame = true;
  Leave("robot2", k.shortClock);
  EXPECT_FALSE(c.hand.InGame);
  EXPECT_FALSE(c.session.g_bTimeLimit);
  EXPECT_FALSE(c.table.ButtonDone[2]);
  if (k.secs == 0) {
    EXPECT_FALSE(c.conn.SoftTimers[connection::kBidClockSlot].Flag);
    ASSERT_EQ(t.msgBox->shown.size(), 1u);
    EXPECT_EQ(t.msgBox->shown[0].Text, "有用户退出，旁观结束！");
    EXPECT_TRUE(c.Ended());
    EXPECT_TRUE(Restored());
    return;
  }
  EXPECT_TRUE(c.conn.SoftTimers[connection::kBidClockSlot].Flag);
  EXPECT_FALSE(c.session.BidClockIsBid);  // the clock's end readies, never bids 0
  // The 120 ms the leave takes to be served may cross the clock's second: one step gone then.
  EXPECT_LE(c.hand.ClockSecs, k.secs);
  EXPECT_GE(c.hand.ClockSecs, k.secs - 1);
}

INSTANTIATE_TEST_SUITE_P(Leave, ReadyClockAfterLeave,
                         ::testing::Values(ClockCase{1, false, false, 10}, ClockCase{0, false, false, 15},
                                           ClockCase{7, false, false, 15}, ClockCase{1, true, false, 1},
                                           ClockCase{0, false, true, 0}));

// Between the game start and the deal the seat is emptied but no clock starts.
TEST_F(PlayerLeftTest, BeforeTheDealNoClockStarts) {
  Seated();
  t.c.session.g_bTimeLimit = false;
  t.c.conn.SoftTimers[connection::kBidClockSlot].Stop();
  Leave("robot2");
  EXPECT_TRUE(t.c.custom[2].name.empty());
  EXPECT_FALSE(t.c.conn.SoftTimers[connection::kBidClockSlot].Flag);
}

TEST_F(PlayerLeftTest, TheWealthSignShowsTheSmallestLeft) {
  Seated();
  t.c.table.isWealthMutiple = 5;
  t.c.table.SeatWealth = {300, 2, 120, 0};
  Leave("robot1");
  EXPECT_EQ(t.c.table.SeatWealth[1], 0);
  EXPECT_EQ(f().lbwealth.Caption(), "120");
  EXPECT_EQ(f().lbwealth.GetFont().Size, 12);  // 11 at the reduced scale
  EXPECT_TRUE(f().Imgwealth.Visible());
  t.c.table.isWealthMutiple = 0;
  Leave("robot2");
  EXPECT_FALSE(f().lbwealth.Visible());
}

// The route by which a hand's wealth multiple is 0: the players' descriptions disagree (the own
// one names no multiple, the others 5), both others leave, and a deal comes before any new
// description. The sign then reads 0 and the deal takes it for the hand.
TEST_F(PlayerLeftTest, TheSignReadsZeroWhenNoSeatLeftHasAMultipleAndTheDealTakesIt) {
  StartAndConnect();
  LogIn();
  const auto described = [](const std::string& account, std::uint8_t seat, std::int32_t wealth) {
    protocol::PlayerInfoMsg m = protocol::PlayerInfoMsg::Read(Info(account, 1, seat));
    m.wealth = wealth;
    return m.Build();
  };
  Serve(described("abc", 1, 0));
  Serve(described("robot1", 2, 5));
  Serve(described("robot2", 4, 5));
  EXPECT_EQ(f().lbwealth.Caption(), "5");
  Leave("robot1");
  Leave("robot2");
  EXPECT_EQ(t.c.table.isWealthMutiple, 5);
  EXPECT_EQ(f().lbwealth.Caption(), "0");
  Serve(PlainDeal());
  t.loop.RunFor(6000);  // the deal's animation
  ASSERT_EQ(t.c.custom[0].CardCount, 17);
  EXPECT_EQ(t.c.hand.strWealthMutiple, "0");
}

}  // namespace
}  // namespace pelmark::session
