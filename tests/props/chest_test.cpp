// The treasure-chest phase: who gets chests, the countdown, the picks, the count-up, the
// flights and the settlement at its end.
#include <gtest/gtest.h>

#include <utility>

#include "props_fixture.h"

namespace pelmark::props {
namespace {

using testing::PropsTable;

struct ChestTable : PropsTable {
  // A settlement held with results ready: gold and entries per position.
  void Results(std::array<double, 3> gold, std::array<std::string, 3> names,
               std::array<std::string, 3> lines = {}) {
    Start(true);
    Settlement();
    OnPropFrame(c, Frame(46));
    fake.score.gold = gold;
    fake.score.bao[0] = names;
    fake.score.bao[1] = lines;
    fake.scoreFallback = 1;
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) PumpPropPlugin(c);
  }
  bool Shown(int k) const { return c.MainForm->ImgProp.Exists(k) && c.MainForm->ImgProp[k].Visible(); }
  bool Enabled(int k) const { return c.MainForm->ImgProp[k].Enabled(); }
  std::string Label() const { return c.MainForm->LbProp.Caption(); }
};

TEST(Chests, NoEntrySettlesAtOnce) {
  ChestTable t;
  t.Results({0, 0, 0}, {"", "", ""});
  t.Ticks(1);
  EXPECT_EQ(t.Settlements(), 1);
  EXPECT_TRUE(t.fake.Called("InitShowNext 0"));
  EXPECT_FALSE(t.c.props.ChestChoosing);
}

TEST(Chests, WhoseRowsShow) {
  struct Case {
    const char* name;
    std::array<std::string, 3> names;
    std::array<bool, 10> shown;
    bool enabled;
    std::array<bool, 3> picked;
  };
  const bool T = true, F = false;
  const Case cases[] = {
      {"left only", {"", "L", ""}, {T, T, T, T, T, F, F, F, F, F}, false, {F, T, F}},
      {"left and right", {"", "L", "R"}, {T, T, T, T, T, T, T, T, T, T}, false, {F, T, T}},
      {"right only", {"", "", "R"}, {T, T, T, T, T, F, F, F, F, F}, false, {F, F, T}},
      {"local and right", {"me", "", "R"}, {T, T, T, T, T, F, F, F, F, F}, true, {F, F, F}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ChestTable t;
    t.Results({0, 0, 0}, k.names);
    t.Ticks(1);
    for (int s = 0; s < 10; ++s) EXPECT_EQ(t.Shown(s), k.shown[s]) << s;
    EXPECT_EQ(t.Enabled(0), k.enabled);
    for (std::size_t p = 0; p < 3; ++p) EXPECT_EQ(t.c.props.Prop_BaoChs[p] != -1, k.picked[p]) << p;
    EXPECT_EQ(t.Settlements(), 0);
  }
}

TEST(Chests, RandomPicksRoundHalfToEven) {
  // A uniform draw times 4, rounded half to even: the end chests get 1/8, the middle ones 1/4.
  const std::pair<double, int> cases[] = {{0.0, 0},  {0.125, 0}, {0.13, 1}, {0.375, 2},
                                          {0.625, 2}, {0.63, 3},  {0.875, 4}, {0.999, 4}};
  for (auto [draw, chest] : cases) {
    ChestTable t;
    t.t.random->values = {draw};
    t.Results({0, 0, 0}, {"", "", "R"});
    t.Ticks(1);
    EXPECT_EQ(t.c.props.Prop_BaoChs[2], chest) << draw;
  }
}

TEST(Chests, OthersOnlyCountdownOpensAtTwoAndSettlesAfterTheCountUp) {
  ChestTable t;
  t.Results({0, 300, 0}, {"", "金箱", ""});
  t.Ticks(1);
  EXPECT_EQ(t.Label(), "请等待其他玩家打开宝箱\r\n5");
  t.Ticks(20);
  EXPECT_EQ(t.Label(), "请等待玩家打开宝箱\r\n4");
  t.Ticks(40);
  EXPECT_TRUE(t.fake.Called("ShowGif 1 1"));  // opened at 2
  EXPECT_FALSE(t.c.props.ChestChoosing);
  EXPECT_TRUE(t.c.props.AwardRunning);
  t.t.loop.RunFor(1000);  // five steps of 100 ms, then the award's flight
  EXPECT_FALSE(t.c.props.AwardRunning);
  EXPECT_EQ(t.Settlements(), 1);
  const std::vector<std::string> order{"ShowGif 1 1", "ShowGif 1 0", "InitShowNext 0"};
  std::vector<std::string> seen;
  for (const auto& call : t.fake.calls) {
    if (call.rfind("ShowGif", 0) == 0 || call == "InitShowNext 0") seen.push_back(call);
  }
  EXPECT_EQ(seen, order);
  // The award stands at the left seat.
  const int slot = t.c.props.Prop_BaoChs[1];
  EXPECT_TRUE(t.Shown(slot));
  EXPECT_NEAR(t.c.MainForm->ImgProp[slot].Left(), 50, 1);
}

TEST(Chests, TheLocalPlayersClickOpensOnceAndATimeOutPicksForHim) {
  {
    ChestTable t;
    t.Results({500, 0, 0}, {"我的", "", ""});
    t.Ticks(1);
    t.c.MainForm->ImgProp.Click(3);
    t.c.MainForm->ImgProp.Click(4);  // a second click does nothing
    EXPECT_EQ(t.c.props.Prop_BaoChs[0], 3);
    EXPECT_EQ(t.fake.Count("ShowGif 1 1"), 1);
    t.Ticks(20);
    EXPECT_FALSE(t.c.props.ChestChoosing);
    t.t.loop.RunFor(1000);
    EXPECT_EQ(t.Settlements(), 1);
  }
  {
    ChestTable t;
    t.t.random->values = {0.6};  // 2.4 -> chest 2
    t.Results({500, 0, 0}, {"我的", "", ""});
    t.Ticks(1);
    t.Ticks(20 * 4);
    EXPECT_EQ(t.Label(), "请选择一个宝箱打开\r\n1");
    t.Ticks(20);
    EXPECT_EQ(t.c.props.Prop_BaoChs[0], 2);
    for (int k = 0; k < 5; ++k) EXPECT_FALSE(t.Shown(k));
  }
}

TEST(Chests, TheAwardLabelSizesAndFinalLines) {
  ChestTable t;
  t.Results({1000, 300, 0}, {"宝箱王", "金箱", ""});
  t.fake.layout.timing = {100, 1};  // one step: the final display on the first tick
  t.c.props.Layout.timing = {100, 1};
  t.Ticks(1);
  t.c.MainForm->ImgProp.Click(0);
  // The label sizes itself to its text; the computed width of 196 places it.
  const auto& label = t.c.MainForm->LbProp;
  EXPECT_EQ(label.Left(), 400 - 98);
  EXPECT_EQ(label.Top(), 150);
  t.t.loop.RunFor(150);
  EXPECT_EQ(label.Caption(), "宝箱王1000金币\r\n金箱 300金币");
  const auto& history = chat::Talk(t.c).Text1;
  EXPECT_EQ(history.List(history.ListCount() - 1), "金箱 300金币");
}

TEST(Chests, CountUpShowsTheSteps) {
  ChestTable t;
  t.Results({1000, 0, 0}, {"王", "", ""}, {"奖品一|奖品二", "", ""});
  t.Ticks(1);
  t.c.MainForm->ImgProp.Click(1);
  std::vector<std::string> captions;
  for (int i = 0; i < 5; ++i) {
    t.t.loop.RunFor(100);
    captions.push_back(t.c.MainForm->LbProp.Caption());
  }
  // 0, s, 2s, 3s, then the exact amount on the fifth tick.
  EXPECT_EQ(captions[0], "王   0金币");
  EXPECT_EQ(captions[3], "王 600金币");
  EXPECT_EQ(captions[4], "王1000金币\r\n奖品一\r\n奖品二");
}

// The plug-in's return to idle, or the end of the hand (a new deal resets the table), during
// the picked chest's flight: the flight stops, no count-up, no settlement.
TEST(Chests, AResetDuringAFlightStopsThePhaseWithoutSettling) {
  const std::pair<const char*, void (*)(Client&)> resets[] = {
      {"return to idle", ResetPropSession},
      {"table reset", session::view::ResetTableView},
  };
  for (const auto& [what, reset] : resets) {
    SCOPED_TRACE(what);
    ChestTable t;
    t.Results({500, 0, 0}, {"我的", "", ""});
    t.Ticks(1);
    toolkit::TimerId id = 0;
    id = t.t.loop.AddTimer(60, [&, reset = reset] {
      t.t.loop.RemoveTimer(id);
      reset(t.c);
    });
    t.c.MainForm->ImgProp.Click(2);
    EXPECT_FALSE(t.c.props.AwardRunning);
    EXPECT_FALSE(t.fake.Called("ShowGif 1 1"));  // the count-up never began
    t.t.loop.RunFor(2000);
    EXPECT_EQ(t.Settlements(), 0);
  }
}

TEST(Chests, AKickDuringThePhaseShutsDownAfterTheSettlement) {
  ChestTable t;
  t.Results({500, 0, 0}, {"我的", "", ""});
  t.Ticks(1);
  OnTableClosed(t.c);
  t.c.MainForm->ImgProp.Click(0);
  t.t.loop.RunFor(2000);
  EXPECT_EQ(t.Settlements(), 1);
  EXPECT_TRUE(t.fake.Called("InitExit 0"));
}

TEST(Chests, ABrokenLayoutStillSettles) {
  ChestTable t;
  t.Results({500, 0, 0}, {"我的", "", ""});
  t.c.props.Layout.chestSlots.resize(3);  // slot 3 and up missing
  t.Ticks(1);
  EXPECT_EQ(t.Settlements(), 1);
}

// The plug-in refusing a player in the chest phase, after its results came, shuts it down; the
// settlement it held is shown at once, and only once.
TEST(Chests, ARefusedPlayerDuringThePhaseStillSettlesOnce) {
  for (bool countingUp : {false, true}) {
    SCOPED_TRACE(countingUp ? "during the count-up" : "during the choosing");
    ChestTable t;
    client::SetPhase(t.c, client::Phase::Settling);  // as the settlement message leaves it
    t.Results({0, 300, 0}, {"", "金箱", ""});
    t.Ticks(1);
    ASSERT_TRUE(t.c.props.ChestChoosing);
    if (countingUp) {
      t.Ticks(60);
      ASSERT_TRUE(t.c.props.AwardRunning);
    }
    ASSERT_EQ(t.Settlements(), 0);
    t.fake.userinfoResult = false;
    t.c.PlayerInfo[1].Coins = 100;
    AfterPlayerInfo(t.c, 1, false);
    EXPECT_EQ(t.Settlements(), 1);
    t.Ticks(200);
    t.t.loop.RunFor(10000);
    EXPECT_EQ(t.Settlements(), 1);
  }
}

}  // namespace
}  // namespace pelmark::props
