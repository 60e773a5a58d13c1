// Random sequences of the server's messages, in orders the server can send, with cuts of the
// connection, kicks, tables closed and resets at random points, and the player's clicks on
// whatever the table shows; the client is checked after every 50 ms tick (tests/session/sequence_runner.h). A failing sequence prints its seed and
// steps; PELMARK_SEQUENCE_SEED=<seed> replays it on a fresh client, PELMARK_SEQUENCES=<n> runs
// n sequences (from that seed when one is given; bench/session's sequence benchmark runs many
// more).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "session/sequence_runner.h"
#include "session/session_fixture.h"

namespace pelmark::session {
namespace {

TEST(Sequences, InvariantsHoldInRandomServerOrders) {
  int count = 2000;
  std::uint32_t first = 1;
  if (const char* s = std::getenv("PELMARK_SEQUENCE_SEED")) {
    first = static_cast<std::uint32_t>(std::strtoul(s, nullptr, 10));
    count = 1;
  }
  // With a seed too: that many sequences from it, on one kept client.
  if (const char* n = std::getenv("PELMARK_SEQUENCES")) count = std::max(1, std::atoi(n));
  sequences::Runner run;
  for (int k = 0; k < count; ++k) {
    const std::string failure = run.Run(first + static_cast<std::uint32_t>(k));
    ASSERT_EQ(failure, "");
  }
  // Every kind the sequences are made of came up (in a run of the suite's size).
  if (count < 1000) return;
  EXPECT_GT(run.cuts, 0);
  EXPECT_GT(run.reconnectsAccepted, 0);
  EXPECT_GT(run.reconnectsRefused, 0);
  EXPECT_GT(run.kicks, 0);
  EXPECT_GT(run.shorts, 0);
  EXPECT_GT(run.resets, 0);
  EXPECT_GT(run.leftInHand, 0);
  EXPECT_GT(run.propsSwitches, 0);
  EXPECT_GT(run.heldSettlements, 0);
  EXPECT_GT(run.settlementsShown, 0);
  EXPECT_GT(run.answersChecked, 0);
  EXPECT_GT(run.cardCountChecks, 0);
  // The player clicked every button the table shows, in a turn and outside it.
  std::vector<std::string> kinds = {"imgword1", "imgword2", "card-left", "card-right", "table-right"};
  for (int i = 0; i <= 8; ++i) kinds.push_back("AnNiu" + std::to_string(i));
  for (int i = 0; i <= 5; ++i) kinds.push_back("Operation" + std::to_string(i));
  for (int i = 0; i <= 6; ++i) kinds.push_back("btnJiaofen" + std::to_string(i));
  for (const std::string& kind : kinds) EXPECT_TRUE(run.clicked.count(kind)) << kind << " never clicked";
  std::cout << count << " sequences, " << run.ticks << " ticks, " << run.clientsStarted
            << " clients started; cuts " << run.cuts << " (reconnections accepted "
            << run.reconnectsAccepted << ", refused " << run.reconnectsRefused << "), kicks "
            << run.kicks << ", coins short " << run.shorts << ", resets " << run.resets
            << ", players left in a hand " << run.leftInHand << ", props switched "
            << run.propsSwitches << ", settlements held for the props plug-in "
            << run.heldSettlements << ", settlements shown " << run.settlementsShown
            << "; own answers checked " << run.answersChecked << ", card counts checked "
            << run.cardCountChecks << "; clicks " << run.clicks << " on " << run.clicked.size()
            << " kinds of thing:";
  for (const std::string& kind : run.clicked) std::cout << ' ' << kind;
  std::cout << "\n";
  RecordProperty("main_loop_ticks", std::to_string(run.ticks));
  RecordProperty("clients_started", std::to_string(run.clientsStarted));
}

}  // namespace
}  // namespace pelmark::session

namespace pelmark::session {
namespace {

// Found by the sequences: the hall sends the player away in his own bid turn, then to a table
// again; the bid buttons of the old turn must not stand on the new table outside its bidding.
TEST_F(SessionTest, LeavingInTheOwnBidTurnLeavesNoBidButtonsForTheNextTable) {
  Seated();
  Serve(PlainDeal());
  protocol::BidStateMsg first;
  first.seatBit = 1;
  first.kind = protocol::bidstate::kKindFirstBidder;
  Serve(first.Build());
  const auto shown = [this] {
    int n = 0;
    for (int i = 0; i < 7; ++i) n += t.c.MainForm->btnJiaofen[i].Visible() ? 1 : 0;
    return n;
  };
  ASSERT_GT(shown(), 0);
  t.hall->Deliver(connection::kHallIdleMsg);
  t.hall->Deliver(connection::kHallConnectMsg);
  t.loop.RunFor(250);
  LogIn();
  Serve(Info("abc", 1, 1));
  Serve(Info("robot1", 1, 2));
  Serve(Info("robot2", 1, 4));
  EXPECT_EQ(shown(), 0);
  EXPECT_FALSE(t.c.session.BidClockIsBid);
}

}  // namespace
}  // namespace pelmark::session
