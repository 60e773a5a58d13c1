// The local play: the play message's bytes, where the played cards land, the pass, the notice,
// the reading chooser, and waits ended by a table reset.
#include <gtest/gtest.h>

#include "play_fixture.h"
#include "session/table_view.h"

namespace pelmark::hand {
namespace {

using testing::Card;
using testing::PlayTable;
constexpr int kMain = support::RecordingSound::kMain;

// Drains the queue and expects exactly one message. When nothing was sent it returns an empty
// block, so the caller's reads still have something to read after the failed expectation.
protocol::MessageBlock OnlySent(PlayTable& t) {
  const auto sent = t.Sent();
  EXPECT_EQ(sent.size(), 1u);
  return sent.empty() ? protocol::MessageBlock{} : sent[0];
}

// A wild 7 and the queen (id 45) are played as one combination, leaving one card. The real card's
// id precedes the wild's at bytes 20 and 21. Byte 40 is 0xC4 = 12 << 4 | 4: the stood-for rank 12
// in the high nibble, as the next test reads with >> 4, and the wild's own suit bit 4 in the low
// nibble. Bytes 41 and 43 repeat the wild's own rank 7 and id 30.
TEST(PlayBytes, QueenOfSpadesWithAWildSeven) {
  PlayTable t;
  t.Wild(7, 1);
  t.Hand({Card(7, 4, 30, true), Card(5, 1, 3), Card(12, 8, 45)});
  t.Raise({0, 2});
  t.OwnTurn();
  PlaySelectedCards(t.c);
  const protocol::MessageBlock m = OnlySent(t);
  EXPECT_EQ(m.U8(3), 7);
  EXPECT_EQ(m.U8(6), 1);
  EXPECT_EQ(m.U8(15), 2);
  EXPECT_EQ(m.U8(16), 1);
  EXPECT_EQ(m.U8(17), 2);
  EXPECT_EQ(m.U8(18), 2);
  EXPECT_EQ(m.U8(20), 45);
  EXPECT_EQ(m.U8(21), 30);
  EXPECT_EQ(m.U8(40), 0xC4);
  EXPECT_EQ(m.U8(41), 7);
  EXPECT_EQ(m.U8(42), 1);
  EXPECT_EQ(m.U8(43), 30);
  EXPECT_EQ(t.c.custom[0].CardCount, 1);
  EXPECT_FALSE(t.c.hand.MyTurn);
  // The wild card lies under the first frame.
  EXPECT_TRUE(t.f().imgQykuang[0].Visible());
  EXPECT_EQ(t.f().imgQykuang[0].Left(), t.f().cardImage0[0].Left());
}

// Three wild cards played alone stand for their own rank: every high nibble is 9.
TEST(PlayBytes, ThreeWildCardsAsTheirOwnRankAndARocket) {
  {
    PlayTable t;
    t.Wild(9, 3);
    t.Hand({Card(9, 1, 10, true), Card(9, 2, 11, true), Card(9, 4, 12, true)});
    t.Raise({0, 1, 2});
    t.OwnTurn();
    PlaySelectedCards(t.c);
    const protocol::MessageBlock m = OnlySent(t);
    EXPECT_EQ(m.U8(16), 3);
    EXPECT_EQ(m.U8(17), 3);
    for (int w = 0; w < 3; ++w) EXPECT_EQ(m.U8(40 + 4 * w) >> 4, 9) << w;
  }
  {
    // The two jokers beat the pair of 5s. Afterwards LastType is kFreeLead and WaitBeforeLead is
    // set, the bomb picture shows at (420, 90) and the rocket sound plays.
    PlayTable t;
    t.Hand({Card(kBigJoker, 0, 53), Card(kSmallJoker, 0, 52), Card(3, 1, 0)});
    t.Raise({0, 1});
    t.OwnTurn(kPair, {5, 5});
    PlaySelectedCards(t.c);
    const protocol::MessageBlock m = OnlySent(t);
    EXPECT_EQ(m.U8(18), 12);
    EXPECT_EQ(m.U8(17), 2);
    EXPECT_EQ(m.U8(16), 0);
    EXPECT_EQ(t.c.rules.LastType, kFreeLead);
    EXPECT_TRUE(t.c.table.WaitBeforeLead);
    EXPECT_EQ(t.f().bombPlayer.Left(), 420);
    EXPECT_EQ(t.f().bombPlayer.Top(), 90);
    EXPECT_TRUE(t.f().bombPlayer.Visible());
    EXPECT_TRUE(t.Played("npmk/huojian.wav"));
  }
}

// Played card i lands at ShowLeft - 1.71 * 90 + 0.22 * i * w. Here 90 is the own card width set by
// Hand and w is a side row image's width; card 0 sits 153.9 left of ShowLeft. The unplayed 15
// remains as the hand's one card.
TEST(PlayPlacement, AStraightOfTwelveRestsInItsRowAndTheHandClosesUp) {
  PlayTable t;
  std::vector<CardCode> cards;
  for (int r = 3; r <= 14; ++r) cards.push_back(Card(r, 1, r));
  cards.push_back(Card(15, 2, 40));
  t.Hand(cards);
  for (int s = 0; s < 12; ++s) t.Raise({s});
  t.OwnTurn();
  PlaySelectedCards(t.c);
  const double w = t.f().cardImage1[0].Width();
  for (int i = 0; i < 12; ++i) {
    const toolkit::Image& img = t.f().cardImage0[t.c.table.MyPlayCards[i].ImageIndex];
    EXPECT_NEAR(img.Left(), t.c.custom[0].ShowLeft - 1.71 * 90 + 0.22 * i * w, 1e-9) << i;
    EXPECT_EQ(img.Top(), t.c.custom[0].ShowTop);
    EXPECT_TRUE(img.Visible());
  }
  EXPECT_EQ(t.c.custom[0].CardCount, 1);
  EXPECT_EQ(t.c.hand.TableShown[0][kShownCount], 12);
  EXPECT_TRUE(t.Played("npmk/shunzi.wav"));
}

// The bomb picture's left is halved at the reduced scale: 260 becomes 130.
TEST(PlayPlacement, HardBombLeftAtEachScaleAndFromTheChooser) {
  for (bool reduced : {false, true}) {
    PlayTable t(reduced);
    t.Hand({Card(8, 1, 1), Card(8, 2, 2), Card(8, 4, 3), Card(8, 8, 4)});
    t.Raise({0, 1, 2, 3});
    t.OwnTurn();
    PlaySelectedCards(t.c);
    EXPECT_EQ(t.f().bombPlayer.Left(), reduced ? 130 : 260);
  }
}

// With nothing raised, a right click while leading only plays the pass sound, and the clock keeps
// running.
TEST(PlayPass, RightClickWithNothingRaised) {
  // Leading: the pass sound only, nothing sent, the clock goes on.
  PlayTable t;
  t.Hand({Card(5, 1, 1)});
  t.OwnTurn();
  t.c.conn.SoftTimers[connection::kPlayClockSlot].Start();
  CardMouseDown(t.c, 0, toolkit::kRightButton);
  EXPECT_TRUE(t.Sent().empty());
  EXPECT_TRUE(t.Played("pk/sys080.wav"));
  EXPECT_TRUE(t.c.hand.MyTurn);
  EXPECT_TRUE(t.c.conn.SoftTimers[connection::kPlayClockSlot].Flag);
  // The right click's request is over: the play button with nothing raised does nothing.
  EXPECT_FALSE(t.c.table.RightClickPlay);
  // Setting LastType to kSingle turns the lead into a follow, so the next right click is a real
  // pass.
  t.c.rules.LastType = kSingle;
  OperationClick(t.c, 0);
  EXPECT_TRUE(t.Sent().empty());
  EXPECT_TRUE(t.c.hand.MyTurn);
  EXPECT_TRUE(t.f().cardImage0[0].Enabled());

  // Following: a pass, the clock stopped, the turn over.
  CardMouseDown(t.c, 0, toolkit::kRightButton);
  const protocol::PlayMsg pass = protocol::PlayMsg::Read(OnlySent(t));
  EXPECT_EQ(pass.kind, protocol::play::kKindPass);
  EXPECT_FALSE(t.c.hand.MyTurn);
  EXPECT_FALSE(t.c.conn.SoftTimers[connection::kPlayClockSlot].Flag);
}

// A 4 does not beat the 6. Nothing is sent, the card stays raised, and the notice is centred on
// the main form: left = form left + (form width - kWidth) / 2.
TEST(PlayNotice, AFailedReadingLeavesTheTurnOpenAndABetterOnePlays) {
  PlayTable t;
  t.Hand({Card(4, 1, 1), Card(9, 1, 2)});
  t.Raise({0});
  t.OwnTurn(kSingle, {6});
  PlaySelectedCards(t.c);
  EXPECT_TRUE(t.Sent().empty());
  ASSERT_TRUE(t.c.ChuPai->Visible());
  EXPECT_EQ(t.c.ChuPai->Left(), t.f().Left() + (t.f().Width() - ChuPaiForm::kWidth) / 2);
  EXPECT_TRUE(t.Raised(0));
  EXPECT_TRUE(t.c.hand.MyTurn);
  // A click on the close box hides it; the better card plays.
  t.c.ChuPai->Label1.Click();
  EXPECT_FALSE(t.c.ChuPai->Visible());
  // The 4 is lowered by hand before raising the 9, so only id 2 is played.
  t.f().cardImage0[0].SetTop(t.c.table.HandTop);
  t.Raise({1});
  PlaySelectedCards(t.c);
  EXPECT_EQ(protocol::PlayMsg::Read(OnlySent(t)).cardIds[0], 2);
}

TEST(PlayNotice, NotConnectedDoesNothing) {
  PlayTable t;
  t.Hand({Card(9, 1, 2)});
  t.Raise({0});
  t.OwnTurn();
  // With the socket broken, PlaySelectedCards returns before laying anything out: the card stays
  // raised and enabled, and the count stays 1.
  t.t->socket->Break();
  PlaySelectedCards(t.c);
  EXPECT_TRUE(t.Raised(0));
  EXPECT_TRUE(t.f().cardImage0[0].Enabled());
  EXPECT_EQ(t.c.custom[0].CardCount, 1);
}

TEST(PlayNotice, LastCardEmptiesTheHandAndPlayAllowedGatesTheMessage) {
  PlayTable t;
  t.Hand({Card(9, 1, 2)});
  t.Raise({0});
  t.OwnTurn();
  PlaySelectedCards(t.c);
  EXPECT_EQ(t.c.custom[0].CardCount, 0);
  // Emptying the own hand records position 0 as first out.
  EXPECT_EQ(t.c.hand.FirstOut, 0);
  EXPECT_EQ(t.Sent().size(), 1u);

  PlayTable u;
  u.Hand({Card(9, 1, 2), Card(10, 1, 3)});
  u.Raise({0});
  u.OwnTurn();
  // PlayAllowed only gates the message; the raised card still leaves the hand.
  u.c.session.PlayAllowed = false;  // the clock ran out meanwhile
  PlaySelectedCards(u.c);
  EXPECT_TRUE(u.Sent().empty());
  EXPECT_EQ(u.c.custom[0].CardCount, 1);  // laid out all the same
}

// ---- The reading chooser ----

// A straight with a wild card at either end: two readings.
void OpenTwoReadings(PlayTable& t) {
  // A wild 7 with 8, 9, 10 and J reads as 7-J or as 8-Q, giving ReadingCount 2.
  t.Wild(7, 1);
  t.Hand({Card(7, 4, 30, true), Card(8, 1, 1), Card(9, 1, 2), Card(10, 1, 3), Card(11, 1, 4)});
  t.Raise({0, 1, 2, 3, 4});
  t.OwnTurn();
  PlaySelectedCards(t.c);
}

// While the chooser is open the main form is disabled. With only two readings the page button
// stays hidden and just labels 0 and 1 show.
TEST(Chooser, TwoReadingsOnOnePageAndADoubleClickPlaysOnce) {
  PlayTable t;
  OpenTwoReadings(t);
  SelectForm& s = *t.c.frmSelect;
  ASSERT_EQ(t.c.rules.ReadingCount, 2);
  ASSERT_TRUE(s.Visible());
  EXPECT_FALSE(t.f().Enabled());
  EXPECT_FALSE(s.imgnext.Visible());
  EXPECT_TRUE(s.lbSelect[0].Visible() && s.lbSelect[1].Visible());
  EXPECT_FALSE(s.lbSelect[2].Visible());
  EXPECT_TRUE(t.Sent().empty());
  // A first click disables every label; the second click lands on nothing.
  const std::string chosen = s.lbSelect[1].Caption();
  // The first click disables every label, so the second sends nothing: exactly one message
  // results, and the chooser unloads and re-enables the main form.
  s.lbSelect.Click(1);
  s.lbSelect.Click(1);
  const auto sent = t.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(protocol::PlayMsg::Read(sent[0]).comboType, kStraight);
  EXPECT_FALSE(s.Loaded());
  EXPECT_TRUE(t.f().Enabled());
  EXPECT_TRUE(chosen == "8910JQ" || chosen == "78910J") << chosen;
  // Chosen cards are put at their places at once.
  const toolkit::Image& first = t.f().cardImage0[t.c.table.MyPlayCards[0].ImageIndex];
  EXPECT_EQ(first.Top(), t.c.custom[0].ShowTop);
}

// Choosing a reading puts the result boards away, whether the reading beats the table or not.
TEST(Chooser, AChoiceHidesTheBoards) {
  for (bool beats : {true, false}) {
    SCOPED_TRACE(beats);
    PlayTable t;
    OpenTwoReadings(t);
    if (!beats) {
      // The rocket on the table: nothing beats it.
      t.c.rules.LastType = kRocket;
      t.c.rules.LastCount = 2;
      t.c.rules.LastRanks[0] = 16;
      t.c.rules.LastRanks[1] = 17;
    }
    ASSERT_TRUE(t.c.frmSelect->Visible());
    Score(t.c).Show();
    Hero(t.c).Show();
    t.c.frmSelect->lbSelect.Click(0);
    EXPECT_FALSE(t.c.Score->Visible());
    EXPECT_FALSE(t.c.Hero->Visible());
    EXPECT_EQ(t.Sent().size(), beats ? 1u : 0u);
  }
}

TEST(Chooser, ClosesOnAPlayMessageAndOnTheTableReset) {
  for (bool reset : {false, true}) {
    PlayTable t;
    OpenTwoReadings(t);
    ASSERT_TRUE(t.c.frmSelect->Loaded());
    if (reset) {
      session::view::ResetTableView(t.c);
    } else {
      // Seat bit 1 is the local player's (FlowClient sets it), so this is the server playing the
      // player's turn, which unloads the chooser.
      t.Arrive(1, 0, {}, 2);  // the server passed for the player
    }
    EXPECT_FALSE(t.c.frmSelect->Loaded());
    EXPECT_TRUE(t.f().Enabled());
    EXPECT_TRUE(t.Sent().empty());
  }
}

TEST(Chooser, PagesLabelTopsAndButtons) {
  struct Case {
    int readings;
    bool reduced;
  };
  // A page holds four labels, and the page button shows only above four readings. With 5 readings
  // label 4 takes label 0's top. With 9, the second page's five labels start one row (1.2 label
  // heights) higher, and label 8 lines up with label 3.
  for (Case k : {Case{4, false}, Case{5, false}, Case{9, false}, Case{9, true}}) {
    PlayTable t(k.reduced);
    t.c.rules.ReadingCount = static_cast<std::int16_t>(k.readings);
    SelectForm& s = *t.c.frmSelect;
    s.LoadForm();
    EXPECT_EQ(s.imgnext.Visible(), k.readings > 4) << k.readings;
    const double row = 1.2 * s.lbSelect[1].Height();
    EXPECT_DOUBLE_EQ(s.lbSelect[3].Top(), s.lbSelect[0].Top() + 3 * row);
    const double second = s.lbSelect[0].Top() - (k.readings == 9 ? row : 0);
    EXPECT_DOUBLE_EQ(s.lbSelect[4].Top(), second);
    if (k.readings == 9) {
      EXPECT_DOUBLE_EQ(s.lbSelect[8].Top(), s.lbSelect[3].Top());
    }
    if (k.reduced) {
      EXPECT_EQ(s.Width(), SelectForm::kSmallWidth);
      EXPECT_DOUBLE_EQ(s.imgnext.Left(), 23.4375);
      EXPECT_DOUBLE_EQ(s.imgCancel.Top(), 121.09375);
    }
    // Pointer on the page button, page two, background: 891, 894, 895, 894.
    EXPECT_TRUE(testing::Shows(s.imgnext, 890));
    ChooserNextMouseMove(t.c);
    EXPECT_TRUE(testing::Shows(s.imgnext, 891));
    ChooserNextClick(t.c);
    EXPECT_TRUE(testing::Shows(s.imgnext, 894));
    EXPECT_EQ(s.lbSelect[4].Visible(), k.readings > 4);
    EXPECT_FALSE(s.lbSelect[0].Visible());
    ChooserMouseMove(t.c);
    ChooserNextMouseMove(t.c);
    EXPECT_TRUE(testing::Shows(s.imgnext, 895));
    ChooserMouseMove(t.c);
    EXPECT_TRUE(testing::Shows(s.imgnext, 894));
    ChooserCancelMouseMove(t.c);
    EXPECT_TRUE(testing::Shows(s.imgCancel, 893));
    ChooserCancelClick(t.c);
    EXPECT_FALSE(s.Loaded());
  }
}

// A reset posted to the loop runs during the bomb animation's wait inside PlaySelectedCards, and
// the play is dropped without sending.
TEST(Waits, ATableResetEndsTheOwnBombAndTheLeadAfterARocket) {
  {
    PlayTable t;
    t.Hand({Card(8, 1, 1), Card(8, 2, 2), Card(8, 4, 3), Card(8, 8, 4)});
    t.Raise({0, 1, 2, 3});
    t.OwnTurn();
    // The reset comes in the middle of the animation's wait.
    t.t->loop.Post([&t] { session::view::ResetTableView(t.c); });
    PlaySelectedCards(t.c);
    EXPECT_TRUE(t.Sent().empty());
  }
  {
    PlayTable t;
    t.c.table.WaitBeforeLead = true;
    const std::int64_t start = t.t->loop.NowMs();
    // With WaitBeforeLead set, a trick-ending play that hands the turn to the local seat waits at
    // least 2000 ms of loop time. The play button then shows and the pass button stays hidden, as
    // for a lead.
    t.Arrive(4, kSingle, {Card(5, 1, 9)}, 1, 1);
    EXPECT_GE(t.t->loop.NowMs() - start, 2000);
    EXPECT_TRUE(t.f().Operation[0].Visible());
    EXPECT_FALSE(t.f().Operation[2].Visible());

    PlayTable u;
    u.c.table.WaitBeforeLead = true;
    // A reset during that wait ends it: the turn is not taken and the play button stays hidden.
    u.t->loop.Post([&u] { session::view::ResetTableView(u.c); });
    u.Arrive(4, 0, {}, 1, 1);
    EXPECT_FALSE(u.c.hand.MyTurn);
    EXPECT_FALSE(u.f().Operation[0].Visible());
  }
}

}  // namespace
}  // namespace pelmark::hand
