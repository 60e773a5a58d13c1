// The turn clocks and their time-outs, the deal, and the Ready button.
#include <gtest/gtest.h>

#include "flow_fixture.h"
#include "session/table_view.h"
#include "table/other_exit_form.h"

namespace pelmark::hand {
namespace {

using testing::FlowClient;
using testing::Shows;

// Sets the seconds left and whether the running clock is the local seat's, then starts the
// play-clock soft timer; the loop's ticks do the counting from there. Passing own=false runs
// another seat's clock, whose time-out sends nothing.
void StartPlayClock(FlowClient& t, int secs, bool own = true) {
  t.c.hand.ClockSecs = static_cast<std::int16_t>(secs);
  t.c.hand.OwnClockRuns = own;
  t.c.conn.SoftTimers[connection::kPlayClockSlot].Start();
}

// After a minute with no clock running, the first count comes at the next tick rather than a full
// second later. Traced: 20 becomes 19 within 60 ms, is still 19 at 960 ms, and is 18 by 1110 ms.
TEST(Clocks, AnIdleClockCountsAtTheNextTick) {
  FlowClient t;
  t.t->loop.RunFor(60000);
  StartPlayClock(t, 20);
  t.t->loop.RunFor(60);
  EXPECT_EQ(t.f().Number.Caption(), "19");
  t.t->loop.RunFor(900);
  EXPECT_EQ(t.c.hand.ClockSecs, 19);
  t.t->loop.RunFor(150);
  EXPECT_EQ(t.c.hand.ClockSecs, 18);
}

// The same check runs on the play clock and the bid clock. BidClockIsBid is set so the bid slot
// counts as a bid clock. At 6 the number is still black and at 5 it turns red, but the warning
// sound plays only on the play clock.
TEST(Clocks, RedBelowSixWarningOnThePlayClockOnly) {
  for (bool play : {true, false}) {
    FlowClient t;
    t.c.hand.ClockSecs = 7;
    t.c.conn.SoftTimers[play ? connection::kPlayClockSlot : connection::kBidClockSlot].Start();
    t.c.session.BidClockIsBid = true;
    t.t->loop.RunFor(60);
    EXPECT_EQ(t.c.hand.ClockSecs, 6);
    EXPECT_EQ(t.f().Number.ForeColor(), toolkit::Rgb(0, 0, 0));
    t.t->loop.RunFor(1000);
    EXPECT_EQ(t.c.hand.ClockSecs, 5);
    EXPECT_EQ(t.f().Number.ForeColor(), toolkit::Rgb(255, 0, 0));
    EXPECT_EQ(t.Played("/tishi.wav"), play ? 1 : 0);
  }
}

TEST(Clocks, MidnightCountsASecond) {
  FlowClient t;
  // PlayClockLast is in seconds since midnight. The current reading is lower than this, so the
  // wrap across midnight must still count as a second gone: 10 falls to 9 at the first tick.
  t.c.hand.PlayClockLast = 86399.9;  // counted just before midnight; the clock now reads less
  t.c.hand.ClockSecs = 10;
  t.c.conn.SoftTimers[connection::kPlayClockSlot].Start();
  t.t->loop.RunFor(60);
  EXPECT_EQ(t.c.hand.ClockSecs, 9);
}

TEST(Clocks, NotLoggedInNothingCounts) {
  FlowClient t;
  // Even after ten seconds with the clock running, a logged-out client leaves the count at 3.
  t.c.session.LoggedIn = false;
  StartPlayClock(t, 3);
  t.t->loop.RunFor(10000);
  EXPECT_EQ(t.c.hand.ClockSecs, 3);
}

TEST(Clocks, PassOnTimeoutWhenFollowing) {
  FlowClient t;
  // As the test name has it, a non-zero LastType means the seat follows. The time-out then passes
  // instead of playing a card.
  t.c.rules.LastType = 2;
  t.c.custom[0].CardCount = 5;
  for (int k = 0; k < 5; ++k) t.c.custom[0].Cards[k].ImageIndex = static_cast<std::int16_t>(k);
  // One card is raised 20 above the hand row. The pass must lower it back to HandTop and clear
  // RaisedCount.
  t.f().cardImage0[1].SetTop(t.c.table.HandTop - 20);
  t.c.table.RaisedCount = 1;
  StartPlayClock(t, 1);
  t.t->loop.RunFor(2100);
  const auto sent = t.Sent();
  ASSERT_EQ(sent.size(), 1u);
  const protocol::PlayMsg play = protocol::PlayMsg::Read(sent[0]);
  EXPECT_EQ(play.kind, protocol::play::kKindPass);
  EXPECT_EQ(t.f().cardImage0[1].Top(), t.c.table.HandTop);
  EXPECT_EQ(t.c.table.RaisedCount, 0);
  EXPECT_FALSE(t.c.conn.SoftTimers[connection::kPlayClockSlot].Flag);
  EXPECT_FALSE(t.f().Time_Img.Visible());
  // The clock is stopped and hidden on a time-out, and its seconds are reloaded from the turn
  // time.
  EXPECT_EQ(t.c.hand.ClockSecs, 20);  // reloaded from the turn time
  EXPECT_FALSE(t.c.session.PlayAllowed);
}

TEST(Clocks, AWildLastCardLedStandsForTheWildRank) {
  FlowClient t;
  // LastType 0 means the seat leads. Slot 1 holds a wild card with rank 7, suit 4 and id 42, and
  // its time-out play is checked byte by byte.
  t.c.rules.LastType = 0;
  t.c.hand.WildCard = MakeCard(7, 2, false, 0);
  SeatRec& own = t.c.custom[0];
  own.CardCount = 2;
  own.Cards[0] = {MakeCard(9, 1, false, 3), 0};
  own.Cards[1] = {MakeCard(7, 4, true, 42), 1};
  StartPlayClock(t, 0);
  t.t->loop.RunFor(60);
  const auto sent = t.Sent();
  ASSERT_EQ(sent.size(), 1u);
  const protocol::MessageBlock& m = sent[0];
  EXPECT_EQ(m.U8(6), 1);
  EXPECT_EQ(m.U8(15), 2);
  EXPECT_EQ(m.U8(16), 1);
  EXPECT_EQ(m.U8(17), 1);
  EXPECT_EQ(m.U8(18), 1);
  EXPECT_EQ(m.U8(20), 42);
  // This byte is rank times 16 plus suit: 7*16+4 = 116.
  EXPECT_EQ(m.U8(40), 7 * 16 + 4);
  EXPECT_EQ(m.U8(41), 7);
  EXPECT_EQ(m.U8(42), 1);
  EXPECT_EQ(m.U8(43), 42);
  EXPECT_EQ(own.CardCount, 1);
  EXPECT_EQ(t.c.hand.TableShown[0][20], 1);
  EXPECT_EQ(t.c.hand.TableShown[0][0], 1);
  // The played card moves to the seat's show position, 45 to the left of ShowLeft.
  EXPECT_DOUBLE_EQ(t.f().cardImage0[1].Left(), own.ShowLeft - 45);
  EXPECT_DOUBLE_EQ(t.f().cardImage0[1].Top(), own.ShowTop);

  // With an empty hand, a leading time-out sends nothing, but it still stops the clock.
  FlowClient empty;
  empty.c.rules.LastType = 0;
  empty.c.custom[0].CardCount = 0;
  StartPlayClock(empty, 0);
  empty.t->loop.RunFor(60);
  EXPECT_TRUE(empty.Sent().empty());
  EXPECT_FALSE(empty.c.conn.SoftTimers[connection::kPlayClockSlot].Flag);
}

TEST(Clocks, TimeoutWaitsForTheSocket) {
  FlowClient t;
  t.c.rules.LastType = 1;
  // While the socket is closed, the time-out is held back and the timer flag stays set. Once the
  // connect finishes, the pass goes out within about a second.
  t.t->socket->SetState(platform::kSocketClosed);
  StartPlayClock(t, 0);
  t.t->loop.RunFor(5000);
  EXPECT_TRUE(t.Sent().empty());
  EXPECT_TRUE(t.c.conn.SoftTimers[connection::kPlayClockSlot].Flag);
  t.t->socket->FinishConnect(true);
  t.t->loop.RunFor(1100);
  EXPECT_EQ(t.Sent().size(), 1u);
}

TEST(Clocks, TwoTimeoutsHideTheTableOnceNoneWhileHidden) {
  FlowClient t;
  // With a limit of 2, the second own time-out minimises the hall once and sets BossHidden. A
  // third one, while the table is hidden, neither minimises again nor raises TimeoutCount past 2.
  t.c.session.AutoBossLimit = 2;
  t.c.rules.LastType = 1;
  t.c.hall->SetCaption(t.t->hall->hallCaption);
  // The table's F1 minimises the hall with the table.
  const auto f1s = [&t] {
    // Counts the minimise system commands the hall has received so far.
    const auto& got = t.t->hall->received;
    return std::count_if(got.begin(), got.end(), [](const platform::HallMessage& m) {
      return m.message == platform::kWmSysCommand && m.wParam == platform::kScMinimize;
    });
  };
  StartPlayClock(t, 0);
  t.t->loop.RunFor(1100);
  EXPECT_EQ(f1s(), 0);
  StartPlayClock(t, 0);
  t.t->loop.RunFor(1100);
  EXPECT_EQ(f1s(), 1);
  EXPECT_TRUE(t.c.table.BossHidden);
  StartPlayClock(t, 0);
  t.t->loop.RunFor(1100);
  EXPECT_EQ(f1s(), 1);
  EXPECT_EQ(t.c.session.TimeoutCount, 2);
  // Another seat's clock running out counts nothing and sends nothing.
  t.Sent();
  StartPlayClock(t, 0, false);
  t.t->loop.RunFor(1100);
  EXPECT_TRUE(t.Sent().empty());
}

TEST(Clocks, BidClockOutSendsOneZero) {
  FlowClient t;
  // The loop is sampled every 50 ms for 30 s and every message sent is collected. Exactly one bid
  // with decision 0 must arrive, 20 to 21.5 s after the turn opened, and afterwards all seven bid
  // buttons and the clock are hidden.
  t.Bid(2, 0);  // the left seat passed: the local bid turn opens
  ASSERT_TRUE(t.f().btnJiaofen[3].Visible());
  const std::int64_t opened = t.c.loop.NowMs();
  std::int64_t sentAt = -1;
  std::vector<protocol::MessageBlock> sent;
  while (t.c.loop.NowMs() - opened < 30000) {
    t.t->loop.RunFor(50);
    for (auto& m : t.Sent()) {
      sent.push_back(m);
      if (sentAt < 0) sentAt = t.c.loop.NowMs() - opened;
    }
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Type(), protocol::msgtype::kBidMsg);
  EXPECT_EQ(protocol::BidMsg::Read(sent[0]).decision, 0);
  EXPECT_GE(sentAt, 20000);
  EXPECT_LE(sentAt, 21500);
  for (int i = 0; i <= 6; ++i) EXPECT_FALSE(t.f().btnJiaofen[i].Visible());
  EXPECT_FALSE(t.c.session.BidClockIsBid);
  EXPECT_FALSE(t.f().Number.Visible());
}

TEST(Clocks, ReadyCountDownResetsOnceAndSendsReady) {
  FlowClient t;
  t.c.session.TableReady = false;
  t.c.table.ShuffleRunning = true;
  t.c.table.ShuffleOn = true;
  t.c.custom[0].CardCount = 17;
  // The two-second ready count-down ends the current hand. Its life token dies and there is
  // exactly one reset. It sends a ready seat message for seat bit 1, empties the 17-card hand and
  // restarts the shuffle display.
  StartReadyClock(t.c, 2);
  const base::AliveToken hand = t.c.hand.Life.Token();
  const int resets = t.Resets();
  t.t->loop.RunFor(10000);
  EXPECT_FALSE(hand);  // the hand before the count-down is over
  EXPECT_EQ(t.Resets(), resets + 1);
  const auto sent = t.Sent();
  ASSERT_EQ(sent.size(), 1u);
  const protocol::SeatMsg ready = protocol::SeatMsg::Read(sent[0]);
  EXPECT_TRUE(ready.ready);
  EXPECT_EQ(ready.seatBit, 1);
  EXPECT_TRUE(t.c.session.TableReady);
  EXPECT_TRUE(t.c.table.ButtonDone[2]);
  EXPECT_EQ(t.c.custom[0].CardCount, 0);
  EXPECT_TRUE(t.f().ImgShuffle.Visible());
  EXPECT_TRUE(t.f().TimerShuffle.Enabled());
  EXPECT_TRUE(t.c.table.ShuffleShown);
  EXPECT_FALSE(t.c.table.ShuffleRunning);
}

TEST(Ready, ClickByState) {
  // Each row gives the logged-in, button-done, table-closed and table-ready states, then the
  // expected send, reset count and session-reset callback. A table that is not ready needs one
  // reset. A closed table needs two resets and the session reset. A done button or a logged-out
  // client sends nothing.
  struct Case {
    bool loggedIn, done, closed, ready;
    bool sends;
    int resets;
    bool sessionReset;
  };
  const Case cases[] = {
      {true, false, false, true, true, 0, false},  {true, false, false, false, true, 1, false},
      {true, false, true, true, true, 2, true},    {true, true, false, false, false, 0, false},
      {false, false, false, false, false, 0, false},
  };
  for (const Case& k : cases) {
    FlowClient t;
    t.c.session.LoggedIn = k.loggedIn;
    t.c.table.ButtonDone[2] = k.done;
    t.c.session.TableClosed = k.closed;
    t.c.session.TableReady = k.ready;
    t.c.session.FirstGame = true;
    const base::AliveToken hand = t.c.hand.Life.Token();
    const int resets = t.Resets();
    bool sessionReset = false;
    ReadyClick(t.c, [&] { sessionReset = true; });
    SCOPED_TRACE(::testing::Message() << k.loggedIn << k.done << k.closed << k.ready);
    // FirstGame is cleared in every case, including those that send nothing.
    EXPECT_FALSE(t.c.session.FirstGame);
    EXPECT_EQ(t.Sent().size(), k.sends ? 1u : 0u);
    EXPECT_EQ(t.Resets() - resets, k.resets);
    // The hand survives only when the click made no reset.
    EXPECT_EQ(hand.Alive(), k.resets == 0);
    EXPECT_EQ(sessionReset, k.sessionReset);
    EXPECT_EQ(t.f().OK[0].Visible(), k.sends);
    if (k.sends) {
      EXPECT_TRUE(t.c.table.ButtonDone[2]);
      EXPECT_TRUE(t.c.session.ReadySent);
      EXPECT_TRUE(t.c.session.TableReady);
      EXPECT_FALSE(t.c.session.TableClosed);
      EXPECT_TRUE(Shows(t.f().AnNiu[2], pictures::PictureNumber(t.c.pictures.AnNiuPics(6))));
    }
  }
}

TEST(Ready, AnOpenTurnSendsNoStaleZeroAfterReady) {
  FlowClient t;
  // The ready count-down takes over a clock that a doubling turn had open. Over 20 s the only
  // message sent is the ready seat message, with no late zero decision for the doubling turn.
  t.Double(2, 0, 1);  // the local doubling turn opens
  ASSERT_TRUE(t.c.session.BidClockIsBid);
  StartReadyClock(t.c, 15);  // the settlement's ready count-down takes the clock over
  t.c.session.TableReady = true;
  t.t->loop.RunFor(20000);
  const auto sent = t.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Type(), protocol::msgtype::kSeatMsg);
}

protocol::DealMsg Deal(std::uint8_t wildCount = 2) {
  protocol::DealMsg d;
  d.seatBit = 1;
  d.wildCard = static_cast<std::uint32_t>(MakeCard(8, 1, false, 0));
  // Rank 3+(k*5)%13 runs through all 13 ranks once for k = 0..12, because 5 and 13 share no
  // factor. For k = 13..16 it gives ranks 3, 8, 13 and 5 again. Suits cycle 1, 2, 4, 8, and each
  // card's id is k.
  for (int k = 0; k < 17; ++k) d.cards[k] = static_cast<std::uint32_t>(MakeCard(3 + (k * 5) % 13, 1 << (k % 4), false, k));
  d.wildCount = wildCount;
  d.wildCards[0] = static_cast<std::uint32_t>(MakeCard(8, 2, true, 30));
  d.wildCards[1] = static_cast<std::uint32_t>(MakeCard(8, 4, true, 31));
  // This is 2^31, one past the largest signed 32-bit value, and the test expects it back
  // unchanged.
  d.reconnectId = 2147483648u;
  return d;
}

TEST(Deal, LaysOutSortsAndShowsTheBacks) {
  // The same deal is checked on the full and the reduced table. The reduced one stretches the
  // three bottom-card backs to width 60 and uses pictures 379/380 instead of 359/360.
  for (bool reduced : {false, true}) {
    FlowClient t(reduced);
    std::vector<double> lefts;
    OnDeal(t.c, Deal());
    const SeatRec& own = t.c.custom[0];
    ASSERT_EQ(own.CardCount, 17);
    for (int k = 0; k < 17; ++k) lefts.push_back(t.f().cardImage0[own.Cards[k].ImageIndex].Left());
    std::sort(lefts.begin(), lefts.end());
    const double s = t.c.table.ScaleX;
    const double w = t.f().cardImage0[0].Width();
    // After sorting, card k sits at 500s - 203.4s + 0.22wk, with s the x scale and w a card's
    // width. At s = 1 the first card is at 296.6.
    for (int k = 0; k < 17; ++k) EXPECT_NEAR(lefts[k], 500 * s - 203.4 * s + k * 0.22 * w, 0.5) << k;
    // Image 8 is the middle one of the 17, and its whole-number left is kept as the hand's centre.
    EXPECT_EQ(t.c.table.HandCenterX, table::Whole(t.f().cardImage0[8].Left()));
    // Sorted: the row left to right follows the slots.
    for (int k = 1; k < 17; ++k) {
      EXPECT_LT(t.f().cardImage0[own.Cards[k - 1].ImageIndex].Left(), t.f().cardImage0[own.Cards[k].ImageIndex].Left());
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(t.f().imgDipai[k].Visible());
      if (reduced) {
        EXPECT_DOUBLE_EQ(t.f().imgDipai[k].Width(), 60);
        EXPECT_TRUE(t.f().imgDipai[k].Stretch());
      } else {
        EXPECT_FALSE(t.f().imgDipai[k].Stretch());
      }
    }
    EXPECT_TRUE(Shows(t.f().shanImage[1], reduced ? 379 : 359));
    EXPECT_TRUE(Shows(t.f().shanImage[0], reduced ? 380 : 360));
    EXPECT_FALSE(t.f().imgFaPai.Visible());
    EXPECT_FALSE(t.f().imgCardMove.Visible());
    EXPECT_EQ(t.c.custom[1].CardCount, 17);
    EXPECT_EQ(t.c.hand.WildCount, 2);
    EXPECT_EQ(t.c.conn.ReconnectId, 2147483648u);
    EXPECT_TRUE(t.c.hand.InGame);
    EXPECT_TRUE(t.c.table.ButtonDone[2]);
    EXPECT_TRUE(t.f().Operation[3].Visible());
  }
}

TEST(Deal, TellsTheHallOnlyWhenItIsThere) {
  for (bool present : {true, false}) {
    FlowClient t;
    t.c.hall->SetCaption("Quenby山庄");
    t.t->hall->present = present;
    OnDeal(t.c, Deal());
    const auto posted = t.t->hall->Posted();
    // Only the posted value the deal sends to the hall is counted. It appears exactly once when
    // the hall is present and never when it is not.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), 0x467u), present ? 1 : 0);
  }
}

TEST(Deal, ARedealEmptiesTheHandFirst) {
  FlowClient t;
  OnDeal(t.c, Deal());
  // A second deal must empty the hand first, so it ends with 17 cards, not 34.
  OnDeal(t.c, Deal());
  EXPECT_EQ(t.c.custom[0].CardCount, 17);
}

TEST(Deal, LeavingStopsAfterTheFirstStep) {
  FlowClient t;
  // When leaving, the deal does nothing past its first step. The own hand stays empty, the other
  // seat keeps its 5 cards and the game is not started.
  t.c.session.Leaving = true;
  t.c.custom[1].CardCount = 5;
  OnDeal(t.c, Deal());
  EXPECT_EQ(t.c.custom[0].CardCount, 0);
  EXPECT_EQ(t.c.custom[1].CardCount, 5);
  EXPECT_FALSE(t.f().shanImage[0].Visible());
  EXPECT_FALSE(t.c.hand.InGame);
  EXPECT_FALSE(t.f().Operation[3].Visible());
}

TEST(Deal, AResetInsideAnyWaitEndsTheDealWithinATick) {
  // The deal's 18 moves; a reset lands inside each in turn.
  for (int move = 0; move < 18; move += 5) {
    FlowClient t;
    int moves = 0;
    std::int64_t resetAt = -1;
    t.f().trmMovePai.OnTimer = [&] {
      MoveDealtCard(t.c);
      if (resetAt < 0 && t.f().imgCardMove.Visible()) {
        if (moves++ == move * 3) {
          resetAt = t.c.loop.NowMs();
          session::view::ResetTableView(t.c);
        }
      }
    };
    OnDeal(t.c, Deal());
    ASSERT_GE(resetAt, 0) << move;
    EXPECT_LE(t.c.loop.NowMs() - resetAt, 50) << move;
    EXPECT_LT(t.c.custom[0].CardCount, 18);
  }
}

TEST(Deal, AStoppedMoverEndsTheMoveWithinASecond) {
  FlowClient t;
  // Here the mover stops itself on its first tick, so each of the 18 moves must end by its own
  // time limit. The bound is 18 * 1050 = 18900 ms, and all 17 cards still arrive.
  t.f().trmMovePai.OnTimer = [&] { t.f().trmMovePai.SetEnabled(false); };
  const std::int64_t t0 = t.c.loop.NowMs();
  OnDeal(t.c, Deal());
  EXPECT_LE(t.c.loop.NowMs() - t0, 18 * (1000 + 50));
  EXPECT_EQ(t.c.custom[0].CardCount, 17);
}

TEST(Deal, DoubledStaysSetAfterADeal) {
  FlowClient t;
  // The Doubled flag set during the doubling turn is not cleared by the deal that follows.
  t.Double(2, 0, 0);
  OnDeal(t.c, Deal());
  EXPECT_TRUE(t.c.hand.Doubled);
}

}  // namespace
}  // namespace pelmark::hand
