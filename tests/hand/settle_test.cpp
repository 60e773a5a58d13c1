// The end of a hand: the settlement message's hand-off and the settlement's board, balances,
// clock and history file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "flow_fixture.h"
#include "hand/boards.h"
#include "props/state.h"

namespace pelmark::hand {
namespace {

using testing::FlowClient;

// Own seat bit 1: entries name seats 1, 2, 4 = positions 0, 1, 2.
protocol::HandOverMsg Message() {
  protocol::HandOverMsg h;
  h.stake = 100;
  h.unit = 1;
  for (std::size_t i = 0; i < 3; ++i) {
    h.entries[i].seatBit = static_cast<std::uint8_t>(1u << i);
    h.entries[i].scoreSign = 1;
    h.entries[i].finalSign = 1;
  }
  return h;
}

void SetEntry(protocol::HandOverMsg& h, std::size_t i, double score, double final) {
  h.entries[i].scoreSign = score < 0 ? 0 : 1;
  h.entries[i].scoreMagnitude = static_cast<std::uint64_t>(std::fabs(score));
  h.entries[i].finalSign = final < 0 ? 0 : 1;
  h.entries[i].finalMagnitude = static_cast<std::uint64_t>(std::fabs(final));
}

struct SettleClient : FlowClient {
  SettleClient() {
    c.props.Prop_GameDllState = props::kPropsOff;
    c.hand.InGame = true;
    for (auto& text : c.hand.InitialText) text = "1000金币";
  }
  // The settlement as the dispatcher runs it while the props plug-in is off: the props part
  // settles what the hand's steps took (the table moved to Settling).
  void Settle(const protocol::HandOverMsg& h) {
    OnHandOver(c, h);
    if (client::In(c, client::Phase::Settling)) SuanFen(c, h);
  }
  void Settle(const protocol::MessageBlock& m) { Settle(protocol::HandOverMsg::Read(m)); }
  const std::vector<std::string>& Top(int p) { return Score(c).State[p].Items(); }
};

TEST(Settlement, TheBoardLinesOfAFullHand) {
  SettleClient s;
  HandState& hs = s.c.hand;
  hs.BaseScore = 3;
  hs.WildCount = 2;
  hs.BombList[0] = 4;
  hs.BombList[1] = 10;  // a soft bomb of queens
  hs.BombList[2] = 12;
  hs.BombList[3] = 12;  // the rocket
  hs.BombList[4] = 0;
  hs.DiPaiTask_flag = true;
  hs.DiPaiTaskTimes = 2;
  hs.FeiGeTask_flag = true;
  hs.Doubled = true;
  hs.FeeText = "台费：";
  hs.FeePlain = 0;
  s.c.custom[1].Landlord = true;
  protocol::HandOverMsg h = Message();
  h.spring = 1;
  h.singleThree = 1;
  h.pigeonFactor = 4;
  h.taxRate = 5;
  h.doubles = 0b011;  // the own farmer and the landlord
  h.entries[0].capped = 1;  // no wealth multiple at the table: no cap line
  SetEntry(h, 0, 600, 1200);
  SetEntry(h, 1, -1200, -2400);
  SetEntry(h, 2, 600, 0);
  s.Settle(h);

  const std::vector<std::string> own = {
      "初始：1000金币", "", "房间底金：100金币", "本局底分：3", "", "  Q软炸：  ×2", "   火箭：  ×4",
      "地主打的： ×2", "", "底牌任务：     2倍", "---------任务--------", "单3任务：      2倍",
      "飞鸽任务：     4倍", "", "任务倍数累乘： ×16", "-------------------", "", "铲 ×2", "反铲 ×2", "",
      "游戏得分：600金币", "", "台费：5%", "最终分：1200金币"};
  EXPECT_EQ(s.Top(0), own);
  EXPECT_EQ(s.Top(1)[4], "   地 主");
  // A final score of 0 has no tax line; a loss neither.
  EXPECT_EQ(s.Top(2)[s.Top(2).size() - 2], "");
  EXPECT_EQ(s.Top(1)[s.Top(1).size() - 4], "游戏得分：-1200金币");
  EXPECT_EQ(Score(s.c).State[4].Items(), std::vector<std::string>{"最终分：1200金币"});
  EXPECT_EQ(Hero(s.c).Grade[0].Items(), std::vector<std::string>{"    1200金币"});
  EXPECT_EQ(Hero(s.c).Grade[1].Items(), std::vector<std::string>{"   -2400金币"});
  EXPECT_EQ(Hero(s.c).Num.Items(), std::vector<std::string>{"        1"});
  EXPECT_EQ(Hero(s.c).sunScore[1].Caption(), "-2400");

  // The plain fee label, gold bars, a wealth multiple with its cap.
  SettleClient w;
  w.c.hand.FeeText = "免台费";
  w.c.hand.FeePlain = 1;
  w.c.table.isWealthMutiple = 2;
  w.c.hand.strWealthMutiple = "2";
  protocol::HandOverMsg g = Message();
  g.unit = 2;
  g.entries[0].capped = 1;
  SetEntry(g, 0, 300, 1200);
  w.Settle(g);
  const auto& top = w.Top(0);
  const std::vector<std::string> tail(top.end() - 6, top.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"小计:300金币", "财富加倍 ×2", "游戏得分：600金条", "   封顶", "免台费",
                                            "最终分：1200金条"}));
  EXPECT_EQ(w.c.custom[0].LastScore, 600);
}

TEST(Settlement, PluginSegmentsAndAlignment) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    toolkit::Colour colour;
  };
  const Case cases[] = {
      {"奖励00000255", {"奖励"}, 255},
      {"1234567", {"1234567"}, 1234567},                // short, read whole, still a colour
      {"abc99999999", {"abc"}, 0},                        // above 16,777,215: colour kept
      {"abc", {"abc"}, 0},                                // not a number: whole, colour kept
      {"x00000010|", {"x", ""}, 10},                      // an empty segment: an empty line
      {"文字而非数字的八个字符", {"文字而非数字的八个字符"}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    SettleClient s;
    s.c.props.PropResultText[0] = k.text;
    s.c.props.PropGold[0] = 500;
    s.c.props.PropGold[1] = 700;  // gold without result text is not paid
    protocol::HandOverMsg h = Message();
    SetEntry(h, 0, 10, 100);
    SetEntry(h, 1, 10, 100);
    s.Settle(h);
    EXPECT_FALSE(s.c.Ended());
    const std::vector<std::string> lines(s.Top(0).begin() + 4, s.Top(0).begin() + 4 + k.lines.size());
    EXPECT_EQ(lines, k.lines);
    EXPECT_EQ(Score(s.c).State[0].ForeColor(), k.colour);
    EXPECT_EQ(s.c.hand.FinalScore[0], 600);
    EXPECT_EQ(s.c.hand.FinalScore[1], 100);
    EXPECT_EQ(s.c.props.PropGold[0], 0);
    EXPECT_EQ(s.c.props.PropGold[1], 700);
    EXPECT_TRUE(s.c.props.PropResultText[0].empty());
  }

  // Plug-in counts 2, 0, 1 get 0, 2, 1 blank lines, so the following blocks line up.
  SettleClient s;
  s.c.props.PropResultText = {"a00000001|b00000002", "", "c00000003"};
  s.c.hand.BombList[0] = 2;
  s.c.hand.BombList[1] = 11;
  s.c.hand.BombList[2] = 3;
  s.Settle(Message());
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(s.Top(p).size(), s.Top(0).size());
    EXPECT_EQ(s.Top(p)[7], "  3炸弹：  ×2") << p;  // no wild cards: a plain bomb
  }
  EXPECT_EQ(s.Top(1)[5], "");
  EXPECT_EQ(s.Top(1)[6], "");
}

TEST(Settlement, ScoresAndBalances) {
  SettleClient s;
  PlayerInfoRec& own = s.c.PlayerInfo[0];
  PlayerInfoRec& left = s.c.PlayerInfo[1];
  PlayerInfoRec& right = s.c.PlayerInfo[2];
  own.Coins = 500;
  own.Points = 500;
  own.Losses = std::numeric_limits<std::int32_t>::max();
  left.Coins = 100;
  left.Points = 0;
  right.Coins = 7;
  right.Points = 7;
  protocol::HandOverMsg h = Message();
  // Sign byte 0 and magnitude 0x2710: -10000.
  auto m = h.Build();
  m.SetU8(188, 0);
  m.SetU8(192, 0x10);
  m.SetU8(193, 0x27);
  m.SetU8(216, 0);
  m.SetU8(220, 0x10);
  m.SetU8(221, 0x27);
  SetEntry(h, 1, 50, 60);
  SetEntry(h, 2, 0, -7);
  h.entries[0].level = 0;
  h.entries[1].level = 40;
  h.entries[2].level = 41;
  s.f().Level[0].SetCaption("before");
  s.f().Level[2].SetCaption("before");
  // Entries 1 and 2 come from h, entry 0 from the hand-written bytes.
  auto built = h.Build();
  for (int b = 188; b <= 199; ++b) built.SetU8(static_cast<std::size_t>(b), m.U8(static_cast<std::size_t>(b)));
  for (int b : {216, 220, 221, 222, 223, 224, 225, 226, 227}) {
    built.SetU8(static_cast<std::size_t>(b), m.U8(static_cast<std::size_t>(b)));
  }
  s.Settle(built);
  EXPECT_EQ(s.c.custom[0].LastScore, -10000);
  EXPECT_EQ(own.Coins, 0);      // below 0 becomes 0
  EXPECT_EQ(own.Points, 1);     // below 0 becomes 1
  EXPECT_EQ(own.Losses, std::numeric_limits<std::int32_t>::max());  // saturated
  EXPECT_EQ(left.Coins, 160);
  EXPECT_EQ(left.Wins, 1);
  EXPECT_EQ(right.Coins, 0);
  EXPECT_EQ(right.Points, 0);   // exactly 0 stays 0
  EXPECT_EQ(right.Wins + right.Losses, 0);  // a game score of 0 is neither
  EXPECT_EQ(s.f().Cash[1].Caption(), "160金币");
  EXPECT_EQ(s.f().Level[0].Caption(), "before");
  EXPECT_EQ(s.f().Level[1].Caption(), "第四十级");
  EXPECT_EQ(s.f().Level[2].Caption(), "before");
  EXPECT_EQ(s.c.hand.TotalScore[1], 60);
}

// The hand's wealth multiple multiplies every game score, whatever its value; the final score,
// and with it the coins and points, is the server's. A multiple of 0 (the sign read 0 at the
// deal) makes every game score 0, neither a win nor a loss, with no wealth lines.
TEST(Settlement, TheWealthMultipleMultipliesEveryGameScoreZeroToo) {
  struct Case {
    std::int32_t table;
    const char* multiple;
    double own, left;  // the game scores after it
    bool lines;
  };
  const Case cases[] = {
      {0, "1", 300, -300, false},  // no multiple at the table
      {3, "3", 900, -900, true},
      {3, "0", 0, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.multiple);
    SettleClient s;
    s.c.table.isWealthMutiple = k.table;
    s.c.hand.strWealthMutiple = k.multiple;
    s.c.PlayerInfo[0].Coins = 1000;
    s.c.PlayerInfo[1].Coins = 1000;
    protocol::HandOverMsg h = Message();
    SetEntry(h, 0, 300, 250);
    SetEntry(h, 1, -300, -250);
    SetEntry(h, 2, 0, 0);
    s.Settle(h);
    EXPECT_EQ(s.c.custom[0].LastScore, k.own);
    EXPECT_EQ(s.c.custom[1].LastScore, k.left);
    const std::string own = "游戏得分：" + NumberText(k.own) + "金币";
    EXPECT_NE(std::find(s.Top(0).begin(), s.Top(0).end(), own), s.Top(0).end()) << own;
    EXPECT_EQ(std::find(s.Top(0).begin(), s.Top(0).end(), "小计:300金币") != s.Top(0).end(), k.lines);
    EXPECT_EQ(s.c.PlayerInfo[0].Wins, k.own > 0 ? 1 : 0);
    EXPECT_EQ(s.c.PlayerInfo[1].Losses, k.left < 0 ? 1 : 0);
    EXPECT_EQ(s.c.PlayerInfo[0].Coins, 1250);
    EXPECT_EQ(s.c.PlayerInfo[1].Coins, 750);
    EXPECT_EQ(s.c.hand.FinalScore[0], 250);
  }
}

TEST(Settlement, TextHelpers) {
  EXPECT_EQ(PadLeft("1200金币", 10), "    1200金币");
  EXPECT_EQ(PadLeft("12", 9), "       12");
  EXPECT_EQ(PadLeft("-1234567890金币", 10), "-1234567890金币");
  struct N {
    double v;
    const char* text;
  };
  for (const N& n : {N{0, "0"}, N{-0.0, "0"}, N{-10000, "-10000"}, N{9007199254740992.0, "9007199254740992"},
                     N{-9007199254740993.0, "-9007199254740992"}, N{1e20, "100000000000000000000"}}) {
    EXPECT_EQ(NumberText(n.v), n.text);
  }
  FlowClient f;
  for (auto [w, least] : std::vector<std::pair<std::array<std::int32_t, 4>, std::int32_t>>{
           {{0, 5, 3, 0}, 3}, {{0, 0, 0, 0}, 0}, {{-2, 9, 0, 4}, 4}}) {
    f.c.table.SeatWealth = w;
    EXPECT_EQ(MinWealthMultiple(f.c), least);
  }
}

TEST(Settlement, TheHandsStillHeldAreShown) {
  SettleClient s;
  // The deal numbered the side seats' pictures by slot.
  for (int p : {1, 2}) {
    for (int k = 0; k < kMaxHandCards; ++k) s.c.custom[static_cast<std::size_t>(p)].Cards[static_cast<std::size_t>(k)].ImageIndex = static_cast<std::int16_t>(k);
  }
  s.c.custom[1].CardCount = 3;
  s.c.custom[2].CardCount = 5;
  s.c.table.NextShownSlot[2] = 18;  // no room for all five: the rest is left out
  protocol::HandOverMsg h = Message();
  h.hand1Seat = 2;
  h.hand1[0] = 0x0301;
  h.hand1[1] = 0x0E02;
  h.hand1[2] = 0x0504;
  h.hand2Seat = 1;  // the own seat: not shown
  h.hand2[0] = 0x0701;
  s.c.custom[0].Cards[0].Code = 0x0A01;
  s.Settle(h);
  EXPECT_EQ(s.c.custom[0].Cards[0].Code, 0x0A01u);
  EXPECT_TRUE(table::CardImages(s.c, 1)[0].Visible());
  EXPECT_TRUE(table::CardImages(s.c, 1)[2].Visible());
  // The settlement went on past the short row: board, clock and save.
  EXPECT_TRUE(Score(s.c).Visible());
  EXPECT_FALSE(s.c.session.HandClosed);
}

TEST(Settlement, AtOnceTheBoardTheClockAndTheSave) {
  SettleClient s;
  s.c.custom[0].Landlord = true;
  s.c.session.BidClockIsBid = true;  // a bid turn cut short never sends a bid of 0
  protocol::HandOverMsg h = Message();
  SetEntry(h, 0, 0, 0);
  s.Settle(h);
  EXPECT_FALSE(s.c.props.SettlePending);
  EXPECT_EQ(s.c.table.SettleDeferred, 2);
  EXPECT_FALSE(s.c.session.HandClosed);
  EXPECT_FALSE(s.c.hand.InGame);
  EXPECT_EQ(s.c.session.PlayerCount, 0);
  EXPECT_TRUE(Score(s.c).Visible());
  EXPECT_TRUE(s.f().bombPlayer.Visible());  // the landlord's face: 0 counts as a win
  EXPECT_TRUE(s.t->random->seeds.empty());   // the result voice's digit: never reseeded
  EXPECT_FALSE(s.c.session.BidClockIsBid);
  EXPECT_TRUE(s.c.conn.SoftTimers[connection::kBidClockSlot].Flag);
  EXPECT_EQ(s.c.hand.ClockSecs, 15);
  EXPECT_EQ(s.f().Number.Caption(), "15");
  EXPECT_TRUE(s.f().Time_Img.Visible());
  EXPECT_EQ(s.f().Sysmsg[0].List(0), "请点击【继续】按钮继续游戏！");
  EXPECT_EQ(s.f().Sysmsg[1].List(0), "游戏将在15秒内开始");
  base::classIniFile ini;
  ini.INIFileName = HistoryFile(s.c);
  EXPECT_EQ(ini.GetIniKey("juNum:1", "count( 4 )( 0 )"), "最终分：0金币");
}

// What the hand freed goes back to the system once, at the ready clock's first second after the
// board was shown, not in the middle of the settlement's own work.
TEST(Settlement, FreedMemoryIsReturnedAtTheReadyClocksNextSecond) {
  SettleClient s;
  s.Settle(Message());
  EXPECT_TRUE(s.c.hand.ReturnMemoryDue);
  s.t->loop.RunFor(1100);
  EXPECT_FALSE(s.c.hand.ReturnMemoryDue);
}

TEST(Settlement, PluginWatchingAndMinimisedPaths) {
  {
    // The hand-side steps clear the board and close the hand; the settlement waits for the
    // plug-in (held by the props part) and may come after a player left meanwhile: then its
    // caller stops the plug-in.
    SettleClient s;
    s.c.props.Prop_GameDllState = props::kPropsStarted;
    Score(s.c).State[0].AddItem("last hand");
    OnHandOver(s.c, Message());
    EXPECT_TRUE(client::In(s.c, client::Phase::Settling));
    EXPECT_TRUE(s.c.session.HandClosed);
    EXPECT_TRUE(Score(s.c).State[0].Items().empty());
    s.c.table.SettleDeferred = 1;
    s.c.table.LeftDuringSettle = true;
    EXPECT_TRUE(SuanFen(s.c, Message()));
    EXPECT_EQ(s.c.table.SettleDeferred, 1);
  }
  {
    SettleClient s;
    s.c.session.IsWatching = true;
    s.Settle(Message());
    EXPECT_TRUE(Score(s.c).Visible());
    EXPECT_FALSE(s.c.conn.SoftTimers[connection::kBidClockSlot].Flag);
  }
  {
    SettleClient s;
    s.f().SetWindowState(toolkit::kMinimized);
    s.Settle(Message());
    EXPECT_FALSE(Score(s.c).Visible());
    EXPECT_FALSE(Score(s.c).State[0].Items().empty());
    EXPECT_EQ(Hero(s.c).Num.ListCount(), 1);
  }
}

}  // namespace
}  // namespace pelmark::hand
