#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "rules/rules.h"

namespace pelmark::rules {
namespace {

using testing::Columns;
using testing::Ranks;
using testing::Selection;
using testing::Wild;

constexpr int kWildRank = 9;

struct Expected {
  int type;
  std::string stoodFor;
  std::string ranks;
};

struct Case {
  const char* selection;
  int follow;
  int mask;
  std::vector<Expected> readings;
  int wildCount = 4;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << "'" << c.selection << "' following " << c.follow << " with " << c.wildCount
      << " wild cards in play";
}

class Analysis : public ::testing::TestWithParam<Case> {};

TEST_P(Analysis, ReadsTheSelection) {
  const Case& c = GetParam();
  const std::vector<CardCode> cards = Selection(c.selection, kWildRank);
  ReadingTable table;
  const TypeMask mask = AnalysePlay(table, Wild(kWildRank, c.wildCount),
                                    static_cast<std::int16_t>(c.follow), cards);
  ASSERT_EQ(mask, c.mask);
  if (mask == 0) return;
  ASSERT_EQ(table.ReadingCount, static_cast<int>(c.readings.size()));
  int wilds = 0;
  for (CardCode code : cards) wilds += IsWild(code) ? 1 : 0;
  for (std::size_t i = 0; i < c.readings.size(); ++i) {
    const ReadingRow& row = table.Readings[i];
    SCOPED_TRACE("reading " + std::to_string(i));
    EXPECT_EQ(row[kTypeColumn], c.readings[i].type);
    EXPECT_EQ(Columns(row, kStoodForColumn, wilds), Ranks(c.readings[i].stoodFor));
    EXPECT_EQ(Columns(row, kRankColumn, static_cast<int>(cards.size())),
              Ranks(c.readings[i].ranks));
  }
}

// The wild rank is the nine and four wild cards are in play unless a case says otherwise.
INSTANTIATE_TEST_SUITE_P(
    Forms, Analysis,
    ::testing::Values(
        // Singles and pairs.
        Case{"8", 0, 1, {{1, "", "8"}}},
        Case{"W", 1, 1, {{1, "9", "9"}}},
        Case{"8", 2, 0, {}},
        Case{"7 W", 0, 2, {{2, "7", "7 7"}}},
        Case{"9 W", 0, 2, {{2, "9", "9 9"}}, 2},
        Case{"W W", 2, 2, {{2, "9 9", "9 9"}}},
        Case{"Q Q", 2, 2, {{2, "", "Q Q"}}},
        Case{"7 W", 1, 0, {}},
        Case{"sj W", 0, 0, {}},
        Case{"5 6", 0, 0, {}},
        // The rocket and the bombs whatever is followed.
        Case{"sj bj", 2, 2048, {{12, "", "sj bj"}}},
        Case{"sj bj", 5, 2048, {{12, "", "sj bj"}}},
        Case{"8 8 8 W", 0, 512, {{10, "8", "8 8 8 8"}}},
        Case{"7 7 7 W", 6, 512, {{10, "7", "7 7 7 7"}}},
        Case{"2 W W", 0, 16, {{5, "2 2", "2 2 2"}}},
        Case{"6 W W W", 1, 512, {{10, "6 6 6", "6 6 6 6"}}},
        Case{"W W W W", 0, 1024, {{11, "9 9 9 9", "9 9 9 9"}}},
        Case{"6 6 6 6", 1, 1024, {{11, "", "6 6 6 6"}}},
        // A bomb with all the wild cards in play is hard, and its wild cards keep their own
        // rank: the server reads such a play as 8 8 8 9 and keys it on the nine. (Reading it
        // as four eights made the client send the wild card as an eight, which the server
        // then compared lower than it does.)
        Case{"8 8 8 W", 0, 1024, {{11, "9", "8 8 8 9"}}, 1},
        Case{"7 7 W W", 0, 1024, {{11, "9 9", "7 7 9 9"}}, 2},
        Case{"J W W W", 5, 1024, {{11, "9 9 9", "J 9 9 9"}}, 3},
        Case{"7 7 W W", 0, 512, {{10, "7 7", "7 7 7 7"}}, 3},
        // Trios.
        Case{"5 5 W", 0, 16, {{5, "5", "5 5 5"}}},
        Case{"5 5 W", 2, 0, {}},
        Case{"W W W", 0, 16, {{5, "9 9 9", "9 9 9"}}},
        Case{"W W W", 5, 16, {{5, "9 9 9", "9 9 9"}}},
        Case{"W W W", 1, 0, {}},
        Case{"2 2 2", 0, 16, {{5, "", "2 2 2"}}},
        Case{"A A A 2 2 2", 0, 0, {}},
        Case{"5 5 5 W W", 0, 64, {{7, "3 3", "5 5 5 3 3"}}},
        Case{"W W W 6 6", 0, 64, {{7, "9 9 9", "9 9 9 6 6"}}},
        Case{"W W W 6 6", 7, 64, {{7, "9 9 9", "9 9 9 6 6"}}},
        Case{"3 3 3 4 4 4 W W", 0, 32, {{6, "5 6", "3 3 3 4 4 4 5 6"}}},
        Case{"5 8 W W", 0, 32, {{6, "5 5", "5 5 5 8"}, {6, "8 8", "8 8 8 5"}}},
        Case{"3 3 3 sj W", 0, 0, {}},
        Case{"5 5 5 5 9", 0, 0, {}, 0},
        Case{"3 3 3 4 4 4 sj bj", 0, 32, {{6, "", "3 3 3 4 4 4 sj bj"}}},
        Case{"3 3 3 4 4 4 5 5 6 6", 7, 64, {{7, "", "3 3 3 4 4 4 5 5 6 6"}}},
        Case{"3 3 3 4 4 4 5 5 6 6", 6, 0, {}},
        // Four with two.
        Case{"W W W W sj bj", 0, 128, {{8, "9 9 9 9", "9 9 9 9 sj bj"}}},
        Case{"W W W W 3 3 K K", 0, 256, {{9, "9 9 9 9", "9 9 9 9 3 3 K K"}}},
        Case{"8 8 8 8 3 5", 8, 128, {{8, "", "8 8 8 8 3 5"}}},
        Case{"2 2 2 2 3 3 5 5", 9, 256, {{9, "", "2 2 2 2 3 3 5 5"}}},
        // Chains.
        Case{"3 3 4 4 5 W", 0, 8, {{4, "5", "3 3 4 4 5 5"}}},
        Case{"J Q K A 2", 0, 0, {}},
        Case{"10 J Q K A", 0, 4, {{3, "", "10 J Q K A"}}},
        Case{"5 6 7 8 W", 3, 4, {{3, "4", "4 5 6 7 8"}, {3, "9", "5 6 7 8 9"}}},
        Case{"5 6 7 8 W", 2, 0, {}},
        Case{"Q K A W W", 0, 4, {{3, "10 J", "10 J Q K A"}}},
        Case{"3 4 5 6 7 8 9 10 J Q K A", 0, 4, {{3, "", "3 4 5 6 7 8 9 10 J Q K A"}}, 0},
        Case{"K K K A A A", 0, 16, {{5, "", "K K K A A A"}}},
        // Many readings: all are kept in order, and a tenth refuses the selection.
        Case{"W W W W 6 6",
             0,
             152,
             {{8, "6 6 3 4", "6 6 6 6 3 4"},
              {5, "5 5 5 6", "5 5 5 6 6 6"},
              {5, "6 7 7 7", "6 6 6 7 7 7"},
              {4, "4 4 5 5", "4 4 5 5 6 6"},
              {4, "5 5 7 7", "5 5 6 6 7 7"},
              {4, "7 7 8 8", "6 6 7 7 8 8"}}},
        Case{"W W W W 8", 0, 0, {}},
        Case{"W W W sj", 0, 0, {}}));

TEST(AnalysisLimits, EmptyOrOversizedSelectionsAreRefused) {
  ReadingTable table;
  const WildValues wild = Wild(kWildRank, 4);
  EXPECT_EQ(AnalysePlay(table, wild, 0, {}), 0);
  const std::vector<CardCode> many = Selection("3 3 3 3 4 4 4 4 5 5 5 5 6 6 6 6 7 7 7 7 8", kWildRank);
  EXPECT_EQ(AnalysePlay(table, wild, 0, many), 0);
  // A rank no card has is refused instead of counted.
  const std::vector<CardCode> bad{MakeCard(18, 1, false, 1)};
  EXPECT_EQ(AnalysePlay(table, wild, 0, bad), 0);
}

TEST(AnalysisLimits, MatchPatternLeavesTheCountsAsItFoundThem) {
  ReadingTable table;
  RankCounts counts{};
  counts[0] = 2;
  counts[5] = 1;
  counts[8] = 1;
  const RankCounts before = counts;
  EXPECT_TRUE(MatchPattern(table, kTriosWithSingles, 3, 1, 1, 15, counts));
  EXPECT_EQ(counts, before);
  EXPECT_EQ(table.ReadingCount, 2);
}

}  // namespace
}  // namespace pelmark::rules
