// Random sequences of the server's messages, in orders the server can send, with leaves and
// table resets at random points; invariants are checked on every 50 ms of the client. A failing
// sequence prints its seed and steps, which replay it (PELMARK_SEQUENCE_SEED=<seed>).
// PELMARK_SEQUENCES=<n> runs more than the suite's share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>

#include "client/phase.h"
#include "hand/hand.h"
#include "hand/play_forms.h"
#include "session/table_view.h"
#include "session_fixture.h"
#include "table/table.h"

namespace pelmark::session {
namespace {

using protocol::MessageBlock;

constexpr std::uint8_t kSeats[] = {1, 2, 4};  // own seat 1

MessageBlock DealOf() {
  protocol::DealMsg d;
  d.seatBit = 1;
  for (std::size_t k = 0; k < d.cards.size(); ++k) {
    d.cards[k] = static_cast<std::uint32_t>(((3 + k % 13) << 8) | (1u << (k / 13)));
  }
  return d.Build();
}

class Sequence : public SessionTest {
 public:
  // Runs one sequence; the steps taken, or "" when every invariant held.
  std::string Run(std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
    std::ostringstream steps;
    std::string broken;
    Seated();
    toolkit::Timer check(*t.c.MainForm);
    check.SetInterval(50);
    check.OnTimer = [&] {
      if (broken.empty()) broken = Broken();
    };
    check.SetEnabled(true);
    int settlements = 0;
    auto serve = [&](const char* what, const MessageBlock& m, int ms) {
      steps << what << ' ';
      Arrive(m);
      t.loop.RunFor(ms);
      ++ticks;
    };
    const int hands = 1 + pick(2);
    for (int h = 0; h < hands && broken.empty() && !t.c.Ended(); ++h) {
      serve("deal", DealOf(), 4000 + pick(2000));
      protocol::BidStateMsg first;
      first.seatBit = kSeats[pick(3)];
      first.kind = protocol::bidstate::kKindFirstBidder;
      serve("first-bidder", first.Build(), 200 + pick(25000));
      if (pick(2) == 0) {
        protocol::DoubleStateMsg d;
        d.seatBit = kSeats[pick(3)];
        d.nextSeat = pick(4) == 0 ? 0 : kSeats[pick(3)];
        serve("double", d.Build(), 200 + pick(12000));
      }
      const int plays = pick(8);
      bool reset = false;
      for (int k = 0; k < plays && !reset; ++k) {
        if (pick(12) == 0) {
          // The reset the receive watchdog makes: the session back to idle, then the table.
          steps << "reset ";
          ResetSession(t.c);
          hand::ClearGameData(t.c);
          session::view::ResetTableView(t.c);
          t.loop.RunFor(1000);
          settlements = 0;  // the boards start again after the reset
          reset = true;
          break;
        }
        protocol::PlayStateMsg p;
        p.seatBit = kSeats[pick(3)];
        p.nextSeat = kSeats[pick(3)];
        p.count = static_cast<std::uint8_t>(pick(2));
        p.comboType = p.count;
        p.cards[0] = 0x0E01;
        p.turnSecs = 20;
        serve(p.nextSeat == 1 ? "play-to-own" : "play", p.Build(), 200 + pick(25000));
      }
      if (reset) break;
      if (pick(5) == 0) {
        protocol::PlayerLeftMsg left;
        left.name = pick(2) == 0 ? "robot1" : "robot2";
        serve("left", left.Build(), 200 + pick(16000));
        break;
      }
      ++settlements;
      serve("settlement", protocol::HandOverMsg().Build(), 200 + pick(16000));
    }
    if (broken.empty() && t.c.table.GameCount != settlements) {
      broken = "settlements shown " + std::to_string(t.c.table.GameCount) + " of " + std::to_string(settlements);
    }
    virtualMs = t.loop.NowMs();
    if (broken.empty()) return "";
    return "seed " + std::to_string(seed) + ": " + broken + "\n  steps: " + steps.str();
  }
  long ticks = 0;
  std::int64_t virtualMs = 0;  // the client's time the sequence took

 private:
  // The first invariant that does not hold now, or "".
  std::string Broken() const {
    const Client& c = t.c;
    if (c.Ended() || !c.MainForm) return "";
    const auto& s = c.conn.SoftTimers;
    if (s[connection::kPlayClockSlot].Flag && s[connection::kBidClockSlot].Flag) return "two clocks count";
    const bool deciding = client::In(c, client::Phase::Bidding) || client::In(c, client::Phase::Doubling);
    for (int i = 0; i < 7; ++i) {
      if (!deciding && c.MainForm->btnJiaofen[i].Visible()) return "a decision button outside its phase";
    }
    if (c.session.BidClockIsBid && !deciding) return "a decision clock outside its phase";
    if (c.frmSelect && c.frmSelect->Loaded() && !(c.hand.MyTurn && client::In(c, client::Phase::Playing))) {
      return "the chooser open outside the own play turn";
    }
    return "";
  }
};

TEST(Sequences, InvariantsHoldInRandomServerOrders) {
  int count = 200;
  if (const char* n = std::getenv("PELMARK_SEQUENCES")) count = std::max(1, std::atoi(n));
  std::uint32_t first = 1;
  if (const char* s = std::getenv("PELMARK_SEQUENCE_SEED")) {
    first = static_cast<std::uint32_t>(std::strtoul(s, nullptr, 10));
    count = 1;
  }
  std::int64_t virtualMs = 0;
  for (int k = 0; k < count; ++k) {
    struct Runner : Sequence {
      void TestBody() override {}
    } run;
    const std::string failure = run.Run(first + static_cast<std::uint32_t>(k));
    ASSERT_EQ(failure, "");
    virtualMs += run.virtualMs;
  }
  RecordProperty("main_loop_ticks", std::to_string(virtualMs / 50));
}

}  // namespace
}  // namespace pelmark::session
