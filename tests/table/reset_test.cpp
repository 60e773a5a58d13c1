// The table reset: anchors at both scales, what it hides and puts back, and what it keeps; the
// table's share alone leaves the hand's state to the hand.
#include <gtest/gtest.h>

#include "chat/forms.h"
#include "hand/boards.h"
#include "hand/hand.h"
#include "session/table_view.h"
#include "table/fixture.h"

namespace pelmark::table {
namespace {

using session::view::ResetTableView;  // the whole reset, every subsystem's share
using testing::Screen;
using testing::TableClient;

// A fresh client is used for each width. At 1024 every anchor is already whole, so only the 800
// row shows the rounding. The anchors are compared as 16-bit integers.
TEST(Reset, AnchorsAndBaselineRoundHalfToEven) {
  struct Case {
    int width;
    // The left and top anchors for seats 0 to 2, one reveal top shared by the two side seats, and
    // the top of the own hand.
    std::int16_t left[3], top[3], reveal, hand;
  };
  const Case cases[] = {
      {1024, {500, 220, 800}, {400, 320, 320}, 330, 565},
      // 390.625, 171.875, 625; 312.5 goes to the even 312; 257.8125; 441.40625
      {800, {391, 172, 625}, {312, 250, 250}, 258, 441},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width);
    TableClient t(Screen(k.width, k.width * 3 / 4));
    ResetTableView(t.c);
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(t.c.custom[p].ShowLeft, k.left[p]) << p;
      EXPECT_EQ(t.c.custom[p].ShowTop, k.top[p]) << p;
    }
    // Both side seats are expected to get the same reveal top.
    EXPECT_EQ(t.c.custom[1].RevealTop, k.reveal);
    EXPECT_EQ(t.c.custom[2].RevealTop, k.reveal);
    EXPECT_EQ(t.c.table.HandTop, k.hand);
  }
}

// Dirties everything the reset puts back.
void PlayAHand(TableClient& t) {
  MainForm& f = t.f();
  Client& c = t.c;
  // The own cards are moved to 1, 2 with the size 30 by 40, and disabled. The checks then show
  // that a reset restores their size and enabled state but leaves their position.
  for (int k = 0; k <= 19; ++k) {
    f.cardImage0[k].SetVisible(true);
    f.cardImage0[k].SetEnabled(false);
    f.cardImage0[k].Move(1, 2, 30, 40);
    f.cardImage1[k].SetVisible(true);
    f.cardImage2[k].SetVisible(true);
  }
  for (int k = 0; k <= 5; ++k) f.Operation[k].SetVisible(true);
  for (int k = 0; k <= 6; ++k) f.btnJiaofen[k].SetVisible(true);
  for (int k = 0; k <= 4; ++k) f.imgQykuang[k].SetVisible(true);
  f.Operation[0].SetLeft(10);
  f.bombPlayer.Move(0, 0, 10, 10);
  f.bombPlayer.SetVisible(true);
  f.imgCardMove.SetVisible(true);
  f.lblBeishu.SetVisible(true);
  f.Timer1.SetEnabled(true);
  f.trmMovePai.SetEnabled(true);
  // The interval is set as well, so the reset is seen to stop the shuffle timer even when it has a
  // non-default interval.
  f.TimerShuffle.SetInterval(300);
  f.TimerShuffle.SetEnabled(true);
  f.LblShuffle.SetVisible(true);
  f.ImgShuffle.SetVisible(true);
  f.Bank.SetVisible(false);
  // Column 20 is dirtied as well as column 0, so a reset that cleared only the first slots would
  // fail the whole-table comparison.
  c.hand.TableShown[1][0] = 4;
  c.hand.TableShown[1][20] = 1;
  c.hand.PriorShown[2][20] = 3;
  c.hand.WildFrames[0][5] = 2;
  // Element 0 is what ResetHand zeroes, while elements 1 and 2 stay. That is how the partial
  // checks further down can tell the two resets apart.
  c.hand.BombList = {2, 11, 9};
  c.hand.BaseScore = 3;
  c.table.NextShownSlot = {0, 5, 7};
  c.table.RaisedCount = 4;
  c.table.HoverCard = 6;
  c.table.LoweredCard = 2;
  c.table.HoverOn = c.table.BidPhase = c.table.RightClickPlay = true;
  c.table.DealMoveDown = true;
  c.table.SettleDeferred = 2;
  c.table.LeftDuringSettle = true;
  c.table.BubbleSeat = 2;
  // Set to false so that the reset's return to true is visible.
  c.table.SkipPassBubble = false;
}

// The first reset is checked value by value. The second one is watched through the form's view, to
// show that it changes nothing on the window and leaves the table state as it was.
TEST(Reset, TwoResetsLeaveWhatOneLeaves) {
  TableClient t;
  PlayAHand(t);
  ResetTableView(t.c);
  MainForm& f = t.f();
  const Client& c = t.c;
  for (int k = 0; k <= 19; ++k) {
    EXPECT_FALSE(f.cardImage0[k].Visible());
    EXPECT_TRUE(f.cardImage0[k].Enabled());
    EXPECT_EQ(f.cardImage0[k].Width(), 90);
    EXPECT_EQ(f.cardImage0[k].Height(), 120);
    EXPECT_EQ(f.cardImage0[k].Left(), 1);  // hidden where it was
    EXPECT_FALSE(f.cardImage1[k].Visible());
    EXPECT_FALSE(f.cardImage2[k].Visible());
  }
  for (int k = 0; k <= 5; ++k) EXPECT_FALSE(f.Operation[k].Visible());
  for (int k = 0; k <= 6; ++k) EXPECT_FALSE(f.btnJiaofen[k].Visible());
  for (int k = 0; k <= 4; ++k) EXPECT_FALSE(f.imgQykuang[k].Visible());
  // Operation(0) goes back to its design left of 400, the full-scale value from the layout test.
  EXPECT_EQ(f.Operation[0].Left(), 400);
  EXPECT_NEAR(f.Operation[2].Left(), 579.4, 1e-9);
  EXPECT_EQ(f.bombPlayer.Width(), 225);
  EXPECT_FALSE(f.bombPlayer.Visible());
  EXPECT_EQ(f.Waring[1].Left(), 740);
  EXPECT_EQ(f.shanImage[1].Left(), 885);
  EXPECT_FALSE(f.Timer1.Enabled());
  EXPECT_FALSE(f.trmMovePai.Enabled());
  EXPECT_FALSE(f.TimerShuffle.Enabled());
  EXPECT_FALSE(f.LblShuffle.Visible());
  EXPECT_TRUE(f.Bank.Visible());
  // The reset brings Bank to the front, so it is the last of Pic1's children.
  EXPECT_EQ(f.Pic1.Children().back(), &f.Bank);
  EXPECT_EQ(c.hand.TableShown, hand::ShownTable{});
  EXPECT_EQ(c.hand.PriorShown, hand::ShownTable{});
  EXPECT_EQ(c.hand.WildFrames[0][5], 0);
  EXPECT_EQ(c.hand.BombList[0], 0);
  EXPECT_EQ(c.hand.BaseScore, 0);
  EXPECT_EQ(c.table.NextShownSlot[1], 0);
  EXPECT_EQ(c.table.NextShownSlot[2], 0);
  EXPECT_EQ(c.table.RaisedCount, 0);
  EXPECT_EQ(c.table.HoverCard, -1);  // the lifted card is forgotten, not moved back
  EXPECT_EQ(c.table.LoweredCard, -1);
  EXPECT_FALSE(c.table.HoverOn || c.table.BidPhase || c.table.RightClickPlay);
  EXPECT_FALSE(c.table.DealMoveDown);
  EXPECT_TRUE(c.table.SkipPassBubble);
  EXPECT_EQ(c.table.SettleDeferred, 0);
  EXPECT_FALSE(c.table.LeftDuringSettle);
  EXPECT_EQ(c.table.BubbleSeat, 0);

  // Records the name of every control the form reports as changed, or "form" for a null control,
  // which stands for the form itself.
  struct Names : toolkit::FormView {
    void Changed(toolkit::Control* c) override { names.push_back(c ? c->Name : "form"); }
    std::vector<std::string> names;
  } names;
  f.SetView(&names);
  // The token is taken before the second reset, to see whether that reset also ends the hand.
  const base::AliveToken hand = c.hand.Life.Token();
  const TableState before = c.table;
  ResetTableView(t.c);
  EXPECT_FALSE(hand);  // every reset ends the hand, the second one too
  // A fresh token from the renewed life is alive, so the next hand can be waited in.
  EXPECT_TRUE(c.hand.Life.Token());
  // Nothing on the window changes the second time; clearing an animation repaints it even when
  // it is empty already.
  std::erase_if(names.names, [](const std::string& n) {
    return n == "bombPlayer" || n == "UcDiZhu" || n == "Waring";
  });
  EXPECT_EQ(names.names, std::vector<std::string>{});
  // Detached before `names` goes out of scope, since the form outlives this local view.
  f.SetView(nullptr);
  // The second reset leaves the hand's top and the pass-bubble flag as the first one set them.
  EXPECT_EQ(c.table.HandTop, before.HandTop);
  EXPECT_EQ(c.table.SkipPassBubble, before.SkipPassBubble);
}

// The table's share is the whole table and nothing of the hand: what the positions show and the
// hand's counts stay until the hand's own share runs.
TEST(Reset, TheTablesShareLeavesTheHandsStateAlone) {
  // Only the table's share runs here, through ResetTable and not ResetTableView. GameCount is set
  // to 0, which under the full reset would clear the hero totals, so a caption that stays shows
  // that clearing them is not part of the table's share.
  TableClient t;
  PlayAHand(t);
  hand::HeroForm& hero = hand::Hero(t.c);
  hero.sunScore[1].SetCaption("120");
  t.c.table.GameCount = 0;
  ResetTable(t.c);
  const Client& c = t.c;
  EXPECT_EQ(hero.sunScore[1].Caption(), "120");
  // The table's share still hides the cards and zeroes the table's own counters.
  EXPECT_FALSE(t.f().cardImage1[3].Visible());
  EXPECT_EQ(c.table.NextShownSlot[1], 0);
  EXPECT_EQ(c.table.RaisedCount, 0);
  EXPECT_EQ(c.hand.TableShown[1][0], 4);
  EXPECT_EQ(c.hand.TableShown[1][20], 1);
  EXPECT_EQ(c.hand.PriorShown[2][20], 3);
  EXPECT_EQ(c.hand.WildFrames[0][5], 2);
  EXPECT_EQ(c.hand.BombList[0], 2);
  EXPECT_EQ(c.hand.BaseScore, 3);

  // The hand's own share then clears the state that the table's share left.
  hand::ResetHand(t.c);
  EXPECT_EQ(c.hand.TableShown, hand::ShownTable{});
  EXPECT_EQ(c.hand.PriorShown, hand::ShownTable{});
  EXPECT_EQ(c.hand.WildFrames[0][5], 0);
  EXPECT_EQ(c.hand.BombList[0], 0);
  EXPECT_EQ(c.hand.BombList[1], 11);  // the bombs' list is emptied by its count alone
  EXPECT_EQ(c.hand.BaseScore, 0);
  EXPECT_EQ(hero.sunScore[1].Caption(), "");
}

// Both the multiple and the game count are changed together each time, so this test does not tell
// which of them keeps the sign and which keeps the totals.
TEST(Reset, TheWealthSignAndTheHeroTotalsSurviveWhereTheTableKeepsThem) {
  TableClient t;
  MainForm& f = t.f();
  f.lbwealth.SetCaption("4");
  f.lbwealth.SetVisible(true);
  f.Imgwealth.SetVisible(true);
  t.c.table.isWealthMutiple = 4;
  t.c.table.GameCount = 2;
  hand::HeroForm& hero = hand::Hero(t.c);
  hero.sunScore[1].SetCaption("120");
  ResetTableView(t.c);
  EXPECT_EQ(f.lbwealth.Caption(), "4");
  EXPECT_TRUE(f.lbwealth.Visible());
  EXPECT_TRUE(f.Imgwealth.Visible());
  EXPECT_EQ(hero.sunScore[1].Caption(), "120");

  t.c.table.isWealthMutiple = 0;
  t.c.table.GameCount = 0;
  ResetTableView(t.c);
  // With nothing to keep, the wealth label goes back to "1" and is hidden.
  EXPECT_EQ(f.lbwealth.Caption(), "1");
  EXPECT_FALSE(f.lbwealth.Visible());
  EXPECT_FALSE(f.Imgwealth.Visible());
  EXPECT_EQ(hero.sunScore[1].Caption(), "");
}

// imgFaPai's stretch is turned off before each reset, to see which scale forces it back on.
TEST(Reset, ScaleDependentSettings) {
  TableClient full(Screen(1024, 768));
  full.f().imgFaPai.SetStretch(false);
  ResetTableView(full.c);
  EXPECT_FALSE(full.f().imgFaPai.Stretch());  // left as it was at full scale
  EXPECT_EQ(full.f().lblBeishu.GetFont().Size, 18);

  TableClient reduced(Screen(800, 600));
  reduced.f().imgFaPai.SetStretch(false);
  ResetTableView(reduced.c);
  EXPECT_TRUE(reduced.f().imgFaPai.Stretch());
  EXPECT_EQ(reduced.f().lblBeishu.GetFont().Size, 12);
  // 65 times 0.78125 is 50.78125, exact in binary, so a double comparison without tolerance holds.
  EXPECT_DOUBLE_EQ(reduced.f().Waring[0].Width(), 65 * 0.78125);
}

TEST(Reset, HidesTheChatWindows) {
  TableClient t;
  // The chat windows are shown through the client's hooks, as the running program would do.
  t.c.hooks.talkVisible(true);
  t.c.hooks.huifuVisible(true);
  ResetTableView(t.c);
  EXPECT_FALSE(t.c.Talk->Visible());
  EXPECT_FALSE(t.c.huifu->Visible());
}

}  // namespace
}  // namespace pelmark::table
