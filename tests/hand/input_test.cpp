// The table's mouse input for the hand: raising, lowering and the hover lift, right clicks
// outside the turn, the hint, pass, sort, previous-trick and lower-all buttons, and the bid
// buttons; some by real clicks at a control's pixel.
#include <gtest/gtest.h>

#include "play_fixture.h"

namespace pelmark::hand {
namespace {

using testing::Card;
using testing::PlayTable;

TEST(OwnCards, ClicksRaiseAndLowerHoverLiftsOnlyOutsideTheTurn) {
  PlayTable t;
  t.Hand({Card(3, 1, 1), Card(4, 1, 2), Card(5, 1, 3)});
  const double top = t.c.table.HandTop;
  // A real left click at the middle card's pixel raises it, a second lowers it.
  const toolkit::Image& mid = t.f().cardImage0[1];
  const double x = mid.FormLeft() + 5;
  const double y = mid.FormTop() + 50;
  t.f().MouseDownAt(toolkit::kLeftButton, 0, x, y);
  t.f().MouseUpAt(toolkit::kLeftButton, 0, x, y);
  EXPECT_EQ(mid.Top(), top - 24);
  EXPECT_EQ(t.c.table.RaisedCount, 1);
  EXPECT_TRUE(t.Played("pk/sys020.wav"));
  CardMouseDown(t.c, 1, toolkit::kLeftButton);
  EXPECT_EQ(mid.Top(), top);
  EXPECT_EQ(t.c.table.LoweredCard, 1);
  EXPECT_EQ(t.c.table.RaisedCount, 0);

  // Hover: the just-lowered card does not rise; another does; the lowest 6 pixels never lift.
  CardMouseMove(t.c, 1, 5, 50);
  EXPECT_EQ(mid.Top(), top);
  CardMouseMove(t.c, 2, 5, 120 - 5);
  EXPECT_EQ(t.f().cardImage0[2].Top(), top);
  CardMouseMove(t.c, 2, 5, 50);
  EXPECT_EQ(t.f().cardImage0[2].Top(), top - 5);
  // Within 3 pixels of the lifted card's left edge its neighbour keeps the lift.
  CardMouseMove(t.c, 1, 19.8 - 2, 50);
  EXPECT_EQ(t.f().cardImage0[2].Top(), top - 5);
  CardMouseMove(t.c, 1, 19.8 - 3, 50);
  EXPECT_EQ(t.f().cardImage0[1].Top(), top - 5);
  EXPECT_EQ(t.f().cardImage0[2].Top(), top);
  // In the own turn moving drops the lift and lifts nothing.
  t.c.table.HoverOn = true;
  CardMouseMove(t.c, 0, 5, 50);
  EXPECT_EQ(t.f().cardImage0[1].Top(), top);
  EXPECT_EQ(t.f().cardImage0[0].Top(), top);
  // A click on a hover-lifted card raises it fully.
  t.c.table.HoverOn = false;
  CardMouseMove(t.c, 0, 5, 50);
  CardMouseDown(t.c, 0, toolkit::kLeftButton);
  EXPECT_EQ(t.f().cardImage0[0].Top(), top - 24);
}

TEST(OwnCards, RightClicksOutsideTheTurn) {
  PlayTable t;
  t.Hand({Card(3, 1, 1)});
  t.c.session.TimeoutCount = 2;
  CardMouseDown(t.c, 0, toolkit::kRightButton);
  EXPECT_EQ(t.c.session.TimeoutCount, 0);
  t.c.session.TimeoutCount = 2;
  Pic2MouseDown(t.c, toolkit::kRightButton);
  EXPECT_EQ(t.c.session.TimeoutCount, 2);
  EXPECT_TRUE(t.Sent().empty());
  // A right click on the bare table in the turn with a card raised plays it.
  t.OwnTurn();
  t.Raise({0});
  TableMouseDown(t.c, toolkit::kRightButton);
  EXPECT_EQ(t.Sent().size(), 1u);
}

// A click on the second table picture puts the result boards away, only once logged in.
TEST(OwnCards, TheSecondTablePictureHidesTheBoards) {
  for (bool loggedIn : {true, false}) {
    SCOPED_TRACE(loggedIn);
    PlayTable t;
    t.c.session.LoggedIn = loggedIn;
    Score(t.c).Show();
    Hero(t.c).Show();
    Pic2MouseDown(t.c, toolkit::kLeftButton);
    EXPECT_EQ(t.c.Score->Visible(), !loggedIn);
    EXPECT_EQ(t.c.Hero->Visible(), !loggedIn);
  }
}

TEST(Buttons, HintCyclesAndTakesWildCardsFromTheFront) {
  PlayTable t;
  t.Wild(3, 1);
  // Pairs of 6 and of 9, a lone 8 that the wild card makes a pair.
  t.Hand({Card(3, 4, 30, true), Card(6, 1, 1), Card(6, 2, 2), Card(8, 1, 3), Card(9, 1, 4), Card(9, 2, 5)});
  t.OwnTurn(kPair, {5, 5});
  OperationClick(t.c, 1);
  ASSERT_GE(t.c.rules.HintCount, 2);
  std::vector<std::vector<int>> raised;
  for (int press = 0; press <= t.c.rules.HintCount; ++press) {
    if (press > 0) OperationClick(t.c, 1);
    std::vector<int> up;
    for (int s = 0; s < 6; ++s) {
      if (t.Raised(s)) up.push_back(s);
    }
    EXPECT_EQ(static_cast<int>(up.size()), 2) << press;
    raised.push_back(up);
  }
  EXPECT_EQ(raised.front(), (std::vector<int>{1, 2}));      // the pair of 6 first
  EXPECT_EQ(raised.back(), raised.front());                 // and again after the last
  bool wildPair = false;
  for (const auto& up : raised) wildPair |= up == std::vector<int>{0, 3};
  EXPECT_TRUE(wildPair);  // the 8 with the wild card
  EXPECT_TRUE(t.Sent().empty());
}

TEST(Buttons, HintWithoutCandidatePassesAndLeadingDoesNothing) {
  PlayTable t;
  t.Hand({Card(3, 1, 1), Card(4, 1, 2)});
  t.OwnTurn(kFreeLead);
  OperationClick(t.c, 1);
  OperationClick(t.c, 2);
  EXPECT_TRUE(t.Sent().empty());
  EXPECT_TRUE(t.c.hand.MyTurn);
  t.Sounds();
  t.OwnTurn(kPair, {14, 14});
  t.Raise({0});
  t.f().Operation[0].SetVisible(true);
  OperationClick(t.c, 1);
  EXPECT_EQ(protocol::PlayMsg::Read(t.Sent().at(0)).kind, protocol::play::kKindPass);
  EXPECT_FALSE(t.Raised(0));
  EXPECT_FALSE(t.f().Operation[0].Visible() || t.f().Operation[0].Enabled());
  EXPECT_FALSE(t.Played("pk/sys080.wav"));  // the hint's sound, not the pass's
}

// However the own turn is passed, it ends alike: one pass sent, the clock stopped, raised cards
// down, the play buttons hidden and the notice gone; the buttons' own paths leave the play
// buttons disabled.
TEST(Buttons, EveryWayOfPassingEndsTheTurnAlike) {
  enum class Way { kPassButton, kHintWithoutCandidate, kRightClickWithNothingRaised };
  for (Way way : {Way::kPassButton, Way::kHintWithoutCandidate, Way::kRightClickWithNothingRaised}) {
    SCOPED_TRACE(static_cast<int>(way));
    PlayTable t;
    t.Hand({Card(3, 1, 1), Card(4, 1, 2)});
    t.OwnTurn(kPair, {14, 14});
    t.c.conn.SoftTimers[connection::kPlayClockSlot].Start();
    for (int k = 0; k <= 2; ++k) {
      t.f().Operation[k].SetVisible(true);
      t.f().Operation[k].SetEnabled(true);
    }
    t.c.ChuPai->Show();
    const bool byButton = way != Way::kRightClickWithNothingRaised;
    if (byButton) t.Raise({0});
    switch (way) {
      case Way::kPassButton: OperationClick(t.c, 2); break;
      case Way::kHintWithoutCandidate: OperationClick(t.c, 1); break;
      case Way::kRightClickWithNothingRaised: CardMouseDown(t.c, 1, toolkit::kRightButton); break;
    }
    const auto sent = t.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(protocol::PlayMsg::Read(sent[0]).kind, protocol::play::kKindPass);
    EXPECT_FALSE(t.c.hand.MyTurn);
    EXPECT_FALSE(t.c.conn.SoftTimers[connection::kPlayClockSlot].Flag);
    EXPECT_FALSE(t.Raised(0));
    EXPECT_FALSE(t.c.ChuPai->Visible());
    for (int k = 0; k <= 2; ++k) {
      EXPECT_FALSE(t.f().Operation[k].Visible()) << k;
      if (byButton) {
        EXPECT_FALSE(t.f().Operation[k].Enabled()) << k;
      }
    }
  }
}

TEST(Buttons, NotLoggedInOnlyHidesTheNotice) {
  PlayTable t;
  t.Hand({Card(3, 1, 1)});
  t.OwnTurn(kSingle, {9});
  t.c.ChuPai->Show();
  t.c.session.LoggedIn = false;
  OperationClick(t.c, 2);
  EXPECT_FALSE(t.c.ChuPai->Visible());
  EXPECT_TRUE(t.Sent().empty());
}

TEST(Buttons, SortLowerAllAndThePreviousTrick) {
  PlayTable t;
  t.Hand({Card(9, 1, 1), Card(5, 1, 2), Card(5, 2, 3)});
  t.Raise({0});
  t.c.table.RaisedCount = 1;
  OperationClick(t.c, 3);  // by groups: the pair first
  EXPECT_FALSE(t.c.table.SortMode);
  EXPECT_EQ(CardRank(t.c.custom[0].Cards[0].Code), 5);
  OperationClick(t.c, 5);
  EXPECT_EQ(t.c.table.RaisedCount, 0);
  for (int s = 0; s < 3; ++s) EXPECT_FALSE(t.Raised(s));

  // The previous trick for three seconds: the left seat's earlier play shows, then its latest.
  t.c.hand.LastTrickAvail = true;
  t.c.custom[1].CardCount = 17;
  t.Arrive(2, kSingle, {Card(5, 1, 9)}, 4);
  t.Arrive(2, kSingle, {Card(7, 1, 10)}, 4);
  ASSERT_TRUE(t.f().cardImage1[1].Visible());
  OperationClick(t.c, 4);
  EXPECT_TRUE(t.f().cardImage1[0].Visible());
  EXPECT_FALSE(t.f().cardImage1[1].Visible());
  OperationClick(t.c, 4);  // ignored while it shows
  t.t->loop.RunFor(3100);
  EXPECT_FALSE(t.f().cardImage1[0].Visible());
  EXPECT_TRUE(t.f().cardImage1[1].Visible());
  EXPECT_TRUE(t.c.hand.LastTrickAvail);
}

// The previous trick takes every wild card's frame off the table, the fifth too.
TEST(Buttons, ThePreviousTrickHidesEveryWildFrame) {
  PlayTable t;
  t.Hand({Card(9, 1, 1)});
  t.c.hand.LastTrickAvail = true;
  auto& frames = t.f().imgQykuang;
  for (int k = 0; k < kWildFrames; ++k) frames[k].SetVisible(true);
  OperationClick(t.c, 4);
  ASSERT_FALSE(t.c.hand.LastTrickAvail);
  for (int k = 0; k < kWildFrames; ++k) EXPECT_FALSE(frames[k].Visible()) << k;
}

TEST(Buttons, BidButtonsSendTheirValueAndPutEverythingAway) {
  for (auto [button, value] : {std::pair{1, 2}, std::pair{3, 0}, std::pair{4, 1}, std::pair{5, 1}, std::pair{6, 0}}) {
    PlayTable t;
    t.c.session.BidClockIsBid = true;
    t.c.conn.SoftTimers[connection::kBidClockSlot].Start();
    for (int i = 0; i <= 6; ++i) t.f().btnJiaofen[i].SetVisible(true);
    BidButtonClick(t.c, button);
    const auto sent = t.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(protocol::BidMsg::Read(sent[0]).decision, value);
    EXPECT_FALSE(t.c.session.BidClockIsBid);
    EXPECT_FALSE(t.c.conn.SoftTimers[connection::kBidClockSlot].Flag);
    for (int i = 0; i <= 6; ++i) EXPECT_FALSE(t.f().btnJiaofen[i].Visible());
  }
}

TEST(Buttons, HoverPicturesComeBackOnTheBareTable) {
  PlayTable t;
  OperationMouseMove(t.c, 0);
  BidButtonMouseMove(t.c, 4);
  EXPECT_TRUE(testing::Shows(t.f().Operation[0], std::stoi(t.c.pictures.OperationPics(1))));
  EXPECT_TRUE(testing::Shows(t.f().btnJiaofen[4], std::stoi(t.c.pictures.DoublePics(2))));
  TableMouseMove(t.c);
  EXPECT_TRUE(testing::Shows(t.f().Operation[0], std::stoi(t.c.pictures.OperationPics(0))));
  EXPECT_TRUE(testing::Shows(t.f().btnJiaofen[4], std::stoi(t.c.pictures.DoublePics(1))));
  EXPECT_FALSE(t.c.table.OperationHover[0] || t.c.table.JiaofenHover[4]);
}

}  // namespace
}  // namespace pelmark::hand
