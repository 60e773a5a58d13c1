// What must add up at the end of a hand, seen from the three players: one settlement for all,
// the revealed hands equal to what the losers still hold, scores that match the sides, and turns
// that went round the way the client derives them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/card.h"
#include "test_player.h"

namespace pelmark::server::testing {

inline std::vector<std::uint32_t> Sorted(std::vector<std::uint32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

inline void CheckLastHand(const TestPlayer& a, const TestPlayer& b, const TestPlayer& c) {
  const TestPlayer* p[3] = {&a, &b, &c};
  for (const TestPlayer* x : p) ASSERT_FALSE(x->settlements.empty()) << x->account;
  const protocol::HandOverMsg& s = a.settlements.back();
  for (const TestPlayer* x : p) {
    const protocol::HandOverMsg& o = x->settlements.back();
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(o.entries[i].seatBit, s.entries[i].seatBit);
      EXPECT_EQ(o.entries[i].Final(), s.entries[i].Final());
    }
    EXPECT_EQ(x->landlordSeat, a.landlordSeat);
  }
  int winners = 0;
  for (const TestPlayer* x : p) {
    if (x->hand.empty()) {
      ++winners;
      continue;
    }
    // A player with cards left sees them revealed to the others.
    std::vector<std::uint32_t> shown;
    const auto& cards = s.hand1Seat == x->seatBit ? s.hand1 : s.hand2;
    EXPECT_TRUE(s.hand1Seat == x->seatBit || s.hand2Seat == x->seatBit) << x->account;
    for (std::uint32_t code : cards) {
      if (code != 0) shown.push_back(code);
    }
    EXPECT_EQ(Sorted(shown), Sorted(x->hand)) << x->account;
  }
  EXPECT_EQ(winners, 1);

  double landlordScore = 0;
  std::vector<double> farmers;
  for (const auto& e : s.entries) {
    EXPECT_EQ(static_cast<std::uint64_t>(e.scoreMagnitude) % s.stake, 0u);
    if (e.seatBit == a.landlordSeat) {
      landlordScore = e.Score();
    } else {
      farmers.push_back(e.Score());
    }
  }
  ASSERT_EQ(farmers.size(), 2u);
  // The score is the stake times the base score times the multiple the messages showed, with
  // the spring and the tasks of the settlement on top.
  double m = static_cast<double>(a.multiple);
  if (s.spring || s.reverseSpring) m *= 2;
  if (a.lastPlayTask != 0) {
    if (s.pigeonFactor != 0) m *= s.pigeonFactor;
    if (s.singleThree) m *= 2;
  } else {
    EXPECT_EQ(s.pigeonFactor, 0);
  }
  EXPECT_EQ(std::abs(farmers[0]), static_cast<double>(s.stake) * a.baseScore * m);
  EXPECT_EQ(farmers[0], farmers[1]);
  EXPECT_EQ(landlordScore, -2 * farmers[0]);
  EXPECT_NE(landlordScore, 0);
  for (const TestPlayer* x : p) {
    if (!x->hand.empty()) continue;
    bool landlordWon = x->seatBit == a.landlordSeat;
    EXPECT_EQ(landlordScore > 0, landlordWon);
  }

  for (const auto& t : a.turns) {
    int seat = BitIndex(static_cast<std::int16_t>(t.seatBit & 7u));
    int next = BitIndex(static_cast<std::int16_t>(t.nextSeat & 7u));
    if (t.nextSeat == 0) {
      EXPECT_GT(t.count, 0);  // the hand's last play names nobody next
    } else if (t.trickOver == 0) {
      EXPECT_EQ(next, (seat + 2) % 3);
    } else if (t.count > 0) {
      EXPECT_EQ(t.comboType, kRocket);  // only a rocket gives its player the lead at once
      EXPECT_EQ(next, seat);
    }
  }
}

}  // namespace pelmark::server::testing
