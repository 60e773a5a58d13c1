// The props step of the main loop: queued items, the held settlement and notices.
#include <gtest/gtest.h>

#include <algorithm>

#include <optional>

#include "base/gbk.h"

#include "hand/boards.h"
#include "props_fixture.h"

namespace pelmark::props {
namespace {

using testing::PropsTable;

// Only kind and text are set; items whose kind reads a rect, style or frame must fill those fields
// themselves, as the helpers below do.
platform::PropItem Item(std::int16_t kind, std::string text = {}) {
  platform::PropItem i;
  i.kind = kind;
  i.text = std::move(text);
  return i;
}

// Each case gets a fresh table, started without chests, with one queued item and one pump; all six
// effects are checked for every case, so a case passes only if its own effect happens and every
// other one does not.
TEST(PropsItems, EachKindWithGoodAndBadInputs) {
  enum class Effect { kNone, kSysLine, kNotice, kSent, kClick2, kKey, kPopup0 };
  // The rect is filled with 100s; the table below shows four entries give a notice and three give
  // nothing.
  auto notice = [](std::size_t rectSize) {
    platform::PropItem i = Item(1, "notice");
    i.rect.assign(rectSize, 100);
    i.style = {0, 0, 12, 255, 2};
    return i;
  };
  // Byte 3 holds the message type in the protocol blocks, so a large enough frame is typed 44; a
  // 272-byte frame is sent while a 100-byte one is dropped.
  auto frame = [](std::size_t size) {
    platform::PropItem i = Item(2);
    i.frame.assign(size, 0);
    if (size > 3) i.frame[3] = 44;
    return i;
  };
  struct Case {
    const char* name;
    platform::PropItem item;
    Effect effect;
    // Set only for kind 4 cases that should reach KeyDown; nullopt means the handler must stay
    // uncalled, as for 70000.
    std::optional<int> key = std::nullopt;
  };
  // "2.5" rounds to 2 and so acts exactly like "2"; "0", "3" and "x" select nothing.
  const Case cases[] = {
      {"kind 0 text", Item(0, "hello"), Effect::kSysLine},
      {"kind 0 empty", Item(0, ""), Effect::kNone},
      {"kind 1 rect of 4", notice(4), Effect::kNotice},
      {"kind 1 rect of 3", notice(3), Effect::kNone},
      {"kind 2 frame of 272", frame(272), Effect::kSent},
      {"kind 2 frame of 100", frame(100), Effect::kNone},
      {"kind 3 \"2\"", Item(3, "2"), Effect::kClick2},
      {"kind 3 \"2.5\" rounds to even", Item(3, "2.5"), Effect::kClick2},
      {"kind 3 \"3\"", Item(3, "3"), Effect::kNone},
      {"kind 3 \"0\"", Item(3, "0"), Effect::kNone},
      {"kind 3 \"x\"", Item(3, "x"), Effect::kNone},
      {"kind 4 113", Item(4, "113"), Effect::kKey, 113},
      {"kind 4 70000", Item(4, "70000"), Effect::kNone},
      {"kind 4 -5", Item(4, "-5"), Effect::kKey, -5},
      {"kind 5 \"0\"", Item(5, "0"), Effect::kPopup0},
      {"kind 5 \"3\"", Item(5, "3"), Effect::kNone},
      {"kind 9", Item(9, "1"), Effect::kNone},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PropsTable p;
    p.Start();
    // Position 2 gets a nick and seat bit 4 so that a kind 3 item naming 2 has a seat to aim at;
    // the check below expects ChatTarget 4.
    p.c.PlayerInfo[2].Nick = "carol";
    p.c.custom[2].SeatBit = 4;
    std::optional<int> key;
    std::optional<int> popup;
    // Recorders replace the handlers, so key and popup stay empty unless the item reached them.
    p.c.MainForm->Pic1.KeyDown = [&](int& code, int) { key = code; };
    p.c.MainForm->Tou.MouseMove = [&](int index, int, int, double, double) { popup = index; };
    // Taken after Start, so anything sent while starting does not count as the item's send.
    const std::int32_t sentBefore = p.c.conn.SendWrite;
    p.fake.items.push_back(k.item);
    EXPECT_TRUE(PumpPropPlugin(p.c));
    const bool sysLine = chat::Talk(p.c).Text1.ListCount() > 0;
    const bool shown = p.c.MainForm->LbProp.Visible();
    const bool sent = p.c.conn.SendWrite != sentBefore;
    EXPECT_EQ(sysLine, k.effect == Effect::kSysLine);
    EXPECT_EQ(shown, k.effect == Effect::kNotice);
    EXPECT_EQ(sent, k.effect == Effect::kSent);
    EXPECT_EQ(p.c.chat.ChatTarget == 4, k.effect == Effect::kClick2);
    EXPECT_EQ(key, k.key);
    EXPECT_EQ(popup.has_value(), k.effect == Effect::kPopup0);
  }
}

TEST(PropsItems, NoItemsNoFetchAndAShutdownStopsTheRest) {
  PropsTable p;
  p.Start();
  p.fake.calls.clear();
  EXPECT_TRUE(PumpPropPlugin(p.c));
  // With an empty queue one pump only checks the buffer; nothing is fetched.
  EXPECT_EQ(p.fake.calls, std::vector<std::string>{"CheckSendBuff"});

  // Three items, the second shuts the plug-in down: the third is not fetched, the tick ends.
  for (int i = 0; i < 3; ++i) p.fake.items.push_back(Item(0, "line"));
  int fetched = 0;
  // The second fetch shuts the plug-in down from inside the pump, which must notice at once: the
  // pump returns false and the third item is left queued.
  p.fake.onCall = [&](const std::string& call) {
    if (call == "GetSendBuff" && ++fetched == 2) ExitPropPlugin(p.c, 0);
  };
  EXPECT_FALSE(PumpPropPlugin(p.c));
  EXPECT_EQ(fetched, 2);
  EXPECT_EQ(p.fake.items.size(), 1u);
}

// Forty queued items with the fake's check answer raised still give only 32 fetches in one pump;
// the rest wait for later ticks.
TEST(PropsItems, AFloodIsTakenThirtyTwoATick) {
  PropsTable p;
  p.Start();
  p.fake.checkAnswer = 32767;
  for (int i = 0; i < 40; ++i) p.fake.items.push_back(Item(7));
  PumpPropPlugin(p.c);
  EXPECT_EQ(p.fake.Count("GetSendBuff"), 32);
}

// The leading "a" puts every double-byte character at an odd GBK offset, so a cut at an even
// length would split one; a '?' after converting back to GBK marks such a half character.
TEST(PropsItems, LongTextsAreCutOnACharacterBoundary) {
  PropsTable p;
  p.Start();
  std::string text = "a";
  for (int i = 0; i < 3000; ++i) text += "宝";
  p.fake.items.push_back(Item(0, text));
  PumpPropPlugin(p.c);
  std::string all;
  const auto& list = chat::Talk(p.c).Text1;
  for (int i = 0; i < list.ListCount(); ++i) all += list.List(i);
  EXPECT_LE(all.size(), 4096u + 2 * static_cast<std::size_t>(list.ListCount()));
  EXPECT_EQ(base::ToGbk(all).find('?'), std::string::npos);  // no half character
}

// Interval 100 times 3 ticks gives 300 ms: still shown at 250 ms, gone at 350 ms. Left comes from
// the rect's third entry, and the bad alignment falls back to 0.
TEST(PropsNotices, TimedNoticeStaysIntervalTimesTicksAndUntimedStays) {
  PropsTable p;
  p.Start();
  platform::PropItem i = Item(1, "限时道具");
  i.rect = {200, 30, 10, 20};
  i.style = {100, 3, 500, 0xFF, 7};  // font above 72, alignment out of range
  p.fake.items.push_back(i);
  PumpPropPlugin(p.c);
  auto& f = *p.c.MainForm;
  EXPECT_TRUE(f.LbProp.Visible());
  EXPECT_EQ(f.LbProp.Left(), 10);
  EXPECT_EQ(f.LbProp.Alignment(), 0);
  p.t.loop.RunFor(250);
  EXPECT_TRUE(f.LbProp.Visible());
  p.t.loop.RunFor(100);
  EXPECT_FALSE(f.LbProp.Visible());

  // An interval of 0 means untimed: the notice is still up after five seconds.
  i.style = {0, 3, 12, 0, 1};
  p.fake.items.push_back(i);
  PumpPropPlugin(p.c);
  p.t.loop.RunFor(5000);
  EXPECT_TRUE(f.LbProp.Visible());
}

// A running plug-in with a settlement already held for it.
struct HeldSettlement : PropsTable {
  HeldSettlement() {
    Start();
    Settlement();
  }
};

// With no plug-in started the settlement shows at once and nothing is held, though the smoke
// frames are still held.
TEST(PropsSettlement, WithoutPluginShownAtOnceAndOnlyOnce) {
  PropsTable p;
  p.Settlement();
  EXPECT_EQ(p.Settlements(), 1);
  EXPECT_FALSE(p.c.props.SettlePending);
  EXPECT_TRUE(p.c.props.HoldSmoke);
  EXPECT_EQ(p.c.table.SettleDeferred, 2);
}

TEST(PropsSettlement, OneTheHandDidNotTakeIsIgnored) {
  // Before the login, or with the table not laid out, the hand's steps leave the phase where it
  // was: the props part neither shows nor holds the settlement, nor holds the smoke frames.
  for (bool running : {false, true}) {
    PropsTable p;
    if (running) p.Start();
    // No SetPhase to Settling here, unlike Settlement(), so the hand never took this message.
    OnHandOver(p.c, protocol::HandOverMsg{});
    EXPECT_EQ(p.Settlements(), 0) << running;
    EXPECT_FALSE(p.c.props.SettlePending) << running;
    EXPECT_FALSE(p.c.props.HoldSmoke) << running;
    EXPECT_FALSE(p.fake.Called("InitShowEnd")) << running;
  }
}

// Held settlements call InitShowEnd; the first pump with no type 46 frame shows it once, and a
// second pump adds nothing.
TEST(PropsSettlement, NoType46ShownOnTheSameTick) {
  HeldSettlement h;
  EXPECT_TRUE(h.fake.Called("InitShowEnd"));
  EXPECT_EQ(h.Settlements(), 0);
  EXPECT_EQ(h.c.table.SettleDeferred, 1);
  PumpPropPlugin(h.c);
  EXPECT_EQ(h.Settlements(), 1);
  EXPECT_TRUE(h.fake.Called("InitShowNext 0"));
  PumpPropPlugin(h.c);
  EXPECT_EQ(h.Settlements(), 1);
}

TEST(PropsSettlement, WaitsForTheResults) {
  HeldSettlement h;
  OnPropFrame(h.c, h.Frame(46));
  // Only the third score answer releases the settlement, so two pumps leave it hidden and the
  // third shows it.
  h.fake.scoreAnswers = {0, 0, 1};
  h.fake.score.resultText = {"a", "b", "c"};
  h.fake.score.gold = {std::nan(""), 1e12, -3};
  PumpPropPlugin(h.c);
  PumpPropPlugin(h.c);
  EXPECT_EQ(h.Settlements(), 0);
  PumpPropPlugin(h.c);
  EXPECT_EQ(h.Settlements(), 1);
  // The settlement took the results: shown on the board, then cleared for the next hand.
  for (const std::string& text : h.c.props.PropResultText) EXPECT_TRUE(text.empty());
  bool shown = false;
  // Which board gets "b" is not fixed, so all three are searched.
  for (int p = 0; p < 3; ++p) {
    const auto& items = hand::Score(h.c).State[p].Items();
    shown = shown || std::find(items.begin(), items.end(), "b") != items.end();
  }
  EXPECT_TRUE(shown);
  EXPECT_FALSE(h.c.props.ScoreInfoPending);
}

TEST(PropsSettlement, NeverAnsweredShowsAfterTenSeconds) {
  HeldSettlement h;
  OnPropFrame(h.c, h.Frame(46));
  // 9900 ms is still inside the ten-second wait; another 200 ms passes it.
  h.t.loop.RunFor(9900);
  PumpPropPlugin(h.c);
  EXPECT_EQ(h.Settlements(), 0);
  h.t.loop.RunFor(200);
  PumpPropPlugin(h.c);
  EXPECT_EQ(h.Settlements(), 1);
  EXPECT_TRUE(h.fake.Called("InitShowNext 0"));
  EXPECT_FALSE(h.c.props.SettlePending);
}

TEST(PropsSettlement, SwitchedOffMeanwhileStillShows) {
  HeldSettlement h;
  OnPropFrame(h.c, h.Frame(46));
  // The true flag stops the plug-in on this pump, yet the held settlement is shown on the way out.
  AfterPlayerInfo(h.c, 1, true);  // props no longer allowed: -1, nothing shut down
  EXPECT_TRUE(h.c.props.PropPoll);
  EXPECT_FALSE(PumpPropPlugin(h.c));
  EXPECT_EQ(h.Settlements(), 1);
  EXPECT_FALSE(h.c.props.SettlePending);
}

TEST(PropsSettlement, ARefusedPlayerShowsItAtOnce) {
  HeldSettlement h;
  OnPropFrame(h.c, h.Frame(46));
  h.fake.userinfoResult = false;
  h.c.PlayerInfo[1].Coins = 10;
  // The fake refuses the player, so props go off and the held settlement is shown without waiting
  // for a pump.
  AfterPlayerInfo(h.c, 1, false);
  EXPECT_EQ(h.Settlements(), 1);
  EXPECT_EQ(h.c.props.Prop_GameDllState, kPropsOff);
}

TEST(PropsSettlement, AKickWaitsForTheDisplayThenShutsDown) {
  HeldSettlement h;
  // Closing the table defers the exit until the pump has shown the held settlement.
  OnTableClosed(h.c);
  EXPECT_FALSE(h.fake.Called("InitExit 0"));
  PumpPropPlugin(h.c);
  EXPECT_EQ(h.Settlements(), 1);
  EXPECT_TRUE(h.fake.Called("InitExit 0"));
}

TEST(PropsSettlement, TheReturnToIdleDropsIt) {
  HeldSettlement h;
  OnPropFrame(h.c, h.Frame(46));
  // Both flags are cleared, so after a restart with a score answer ready the pump finds nothing
  // left to show.
  ResetPropSession(h.c);
  EXPECT_FALSE(h.c.props.SettlePending);
  EXPECT_FALSE(h.c.props.ScoreInfoPending);
  h.Start();
  h.fake.scoreFallback = 1;
  PumpPropPlugin(h.c);
  EXPECT_EQ(h.Settlements(), 0);
}

}  // namespace
}  // namespace pelmark::props
