/*
 * Checks BeatsPlay, the rule that decides whether a play beats the play before it. Each
 * parameterised Case writes both plays as text, which List turns into rank lists, and passes them
 * with their sizes and types. A second test shows that BeatsPlay sorts both rank lists in place,
 * descending, within their counts only.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "rules/rules.h"

namespace pelmark::rules {
namespace {

// Converts the fixture's ranks (J = 11 up to bj = 17) to int16_t, the width BeatsPlay takes, so
// "sj bj" gives {16, 17}.
std::vector<std::int16_t> List(const std::string& text) {
  std::vector<std::int16_t> out;
  for (int r : testing::Ranks(text)) out.push_back(static_cast<std::int16_t>(r));
  return out;
}

// One comparison: the play and its type, the play to beat and its type, and whether the first
// beats the second. As the cases below use them, 10 and 11 are the two bomb types and 12 is the
// rocket.
struct Case {
  const char* play;
  int type;
  const char* toBeat;
  int typeToBeat;
  bool beats;
};

// gtest calls this to name a failing parameter, for example "7 7 7 3 (6) against 6 6 6 A (6)".
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.play << " (" << c.type << ") against " << c.toBeat << " (" << c.typeToBeat << ")";
}

class Comparison : public ::testing::TestWithParam<Case> {};

TEST_P(Comparison, DecidesWhichPlayBeats) {
  const Case& c = GetParam();
  std::vector<std::int16_t> a = List(c.play);
  std::vector<std::int16_t> b = List(c.toBeat);
  // Both counts come from the parsed lists, so each count always matches the length of its rank
  // list.
  EXPECT_EQ(BeatsPlay(a, static_cast<std::int16_t>(a.size()), static_cast<std::int16_t>(c.type), b,
                      static_cast<std::int16_t>(b.size()), static_cast<std::int16_t>(c.typeToBeat)),
            c.beats);
}

INSTANTIATE_TEST_SUITE_P(
    Plays, Comparison,
    ::testing::Values(
        // Trios with wings compare by the highest trio, never by a wing.
        Case{"7 7 7 3", 6, "6 6 6 A", 6, true},
        Case{"3 3 3 4 4 4 5 6", 6, "4 4 4 5 5 5 3 7", 6, false},
        Case{"3 4 5 5 5 6 6 6", 6, "A 2 3 3 3 4 4 4", 6, true},
        Case{"6 6 5 5 4 4 4 3 3 3", 7, "9 9 8 8 3 3 3 2 2 2", 7, false},
        Case{"K K 5 5 5", 7, "3 3 4 4 4", 7, true},
        // Four with two compares by the four.
        Case{"9 9 9 9 3 4", 8, "8 8 8 8 A K", 8, true},
        Case{"3 3 9 9 9 9 A A", 9, "2 2 K K 8 8 8 8", 9, true},
        // Chains need the same length.
        Case{"5 6 7 8 9", 3, "4 5 6 7 8", 3, true},
        Case{"5 6 7 8 9", 3, "3 4 5 6 7 8", 3, false},
        Case{"4 5 6 7 8", 3, "4 5 6 7 8", 3, false},
        Case{"5 5 6 6 7 7", 4, "4 4 5 5 6 6", 4, true},
        Case{"5 5 6 6 7 7", 4, "3 3 4 4 5 5 6 6", 4, false},
        // Singles up to the big joker.
        Case{"2", 1, "A", 1, true},
        Case{"sj", 1, "2", 1, true},
        Case{"bj", 1, "sj", 1, true},
        Case{"A", 1, "2", 1, false},
        // Bombs and the rocket.
        Case{"6 6 6 6", 10, "6 6 6 6", 10, false},
        Case{"7 7 7 7", 10, "6 6 6 6", 10, true},
        Case{"K K K K", 10, "3 3 3 3", 11, false},
        Case{"3 3 3 3", 11, "K K K K", 10, true},
        Case{"4 4 4 4", 11, "3 3 3 3", 11, true},
        // A hard bomb holding all the wild cards at their own rank is keyed on its highest.
        Case{"8 8 8 9", 11, "8 8 8 8", 11, true},
        Case{"8 8 8 9", 11, "9 9 9 9", 11, false},
        Case{"10 10 10 10", 11, "8 8 8 9", 11, true},
        Case{"sj bj", 12, "2 2 2 2", 11, true},
        Case{"2 2 2 2", 11, "sj bj", 12, false},
        Case{"sj bj", 12, "sj bj", 12, false},
        Case{"3 3 3 3", 10, "3 4 5 6 7 8 9 10 J Q K A", 3, true},
        Case{"3 3 3 3", 10, "2 2 2 2 A K", 8, true},
        // Other types never beat each other.
        Case{"9 9", 2, "3", 1, false},
        Case{"3", 1, "9 9", 2, false},
        Case{"A A A", 5, "3 3 4 4 5 5", 4, false}));

// Both counts stop the sort short of the arrays' ends, so a slot past the count, here last[6] =
// 99, keeps its value.
TEST(ComparisonSideEffect, BothRankListsComeBackSorted) {
  std::array<std::int16_t, 20> mine{3, 3, 3, 9, 4, 4, 4};
  std::array<std::int16_t, 20> last{5, 2, 2, 2, 7, 7};
  last[6] = 99;  // beyond the count: untouched
  EXPECT_FALSE(BeatsPlay(mine, 7, 6, last, 6, 6));
  // The first seven of mine, {3,3,3,9,4,4,4}, come back sorted descending as {9,4,4,4,3,3,3}.
  EXPECT_EQ((std::vector<int>(mine.begin(), mine.begin() + 7)),
            (std::vector<int>{9, 4, 4, 4, 3, 3, 3}));
  EXPECT_EQ((std::vector<int>(last.begin(), last.begin() + 7)),
            (std::vector<int>{7, 7, 5, 2, 2, 2, 99}));
}

}  // namespace
}  // namespace pelmark::rules
