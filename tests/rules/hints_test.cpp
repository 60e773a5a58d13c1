#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "rules/rules.h"

namespace pelmark::rules {
namespace {

using testing::Columns;
using testing::Hand;
using testing::Ranks;
using testing::Wild;

struct Expected {
  int type;
  std::string stoodFor;
  std::string ranks;
};

struct Case {
  const char* name;
  const char* hand;
  int wildRank;
  int wildCount;
  int typeToBeat;
  const char* toBeat;
  std::vector<Expected> hints;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

int CardsOf(int type, int countToBeat) { return HintCardCount(static_cast<std::int16_t>(type), static_cast<std::int16_t>(countToBeat)); }

class HintList : public ::testing::TestWithParam<Case> {};

TEST_P(HintList, OffersTheCandidatesInOrder) {
  const Case& c = GetParam();
  const SeatRec own = Hand(c.hand, c.wildRank);
  std::vector<std::int16_t> toBeat;
  for (int r : Ranks(c.toBeat)) toBeat.push_back(static_cast<std::int16_t>(r));
  const std::vector<std::int16_t> before = toBeat;

  HintTable table;
  FindPrompts(table, own, Wild(c.wildRank, c.wildCount), static_cast<std::int16_t>(c.typeToBeat),
              static_cast<std::int16_t>(toBeat.size()), toBeat);
  EXPECT_EQ(toBeat, before) << "the play to beat is read, not sorted";
  ASSERT_EQ(table.HintCount, static_cast<int>(c.hints.size()));
  for (std::size_t i = 0; i < c.hints.size(); ++i) {
    SCOPED_TRACE("candidate " + std::to_string(i));
    const ReadingRow& row = table.Hints[i];
    const Expected& e = c.hints[i];
    EXPECT_EQ(row[kTypeColumn], e.type);
    const std::vector<int> stoodFor = Ranks(e.stoodFor);
    EXPECT_EQ(Columns(row, kStoodForColumn, static_cast<int>(stoodFor.size())), stoodFor);
    EXPECT_EQ(Columns(row, kRankColumn, CardsOf(e.type, static_cast<int>(toBeat.size()))),
              Ranks(e.ranks));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hands, HintList,
    ::testing::Values(
        Case{"SingleAboveEight", "3 5 9 9 K 2 sj W", 7, 1, 1, "8",
             {{1, "", "9"}, {1, "", "K"}, {1, "", "2"}, {1, "", "sj"}}},
        Case{"PairAboveSixes", "7 8 8 8 Q W W", 10, 2, 2, "6 6",
             {{2, "7", "7 7"},
              {2, "", "8 8"},
              {2, "", "10 10"},
              {2, "Q", "Q Q"},
              {10, "8", "8 8 8 8"}}},
        Case{"TrioWithSingleNeverRepeatsTheTrio", "7 7 7 7 9 Q", 3, 0, 6, "5 5 5 3",
             {{6, "", "7 7 7 9"}, {11, "", "7 7 7 7"}}},
        Case{"TrioWithSingleFilledByAWildCard", "3 7 7 7 9 J J W", 13, 2, 6, "5 5 5 3",
             {{6, "", "7 7 7 3"}, {6, "J", "J J J 3"}, {10, "7", "7 7 7 7"}}},
        Case{"AboveASoftBomb", "3 3 3 3 5 5 5 9 9 9 10 10 10 10 sj bj W", 6, 2, 10, "8 8 8 8",
             {{10, "9", "9 9 9 9"}, {11, "", "3 3 3 3"}, {11, "", "10 10 10 10"}, {12, "", "sj bj"}}},
        Case{"AboveAHardBomb", "3 3 3 3 5 5 5 9 9 9 10 10 10 10 sj bj W", 6, 2, 11, "8 8 8 8",
             {{11, "", "10 10 10 10"}, {12, "", "sj bj"}}},
        Case{"NothingAboveARocket", "3 3 3 3 sj bj W", 6, 2, 12, "sj bj", {}},
        Case{"AboveASingleTwo", "A 2 sj bj 5 5 5 5", 9, 0, 1, "2",
             {{1, "", "sj"}, {1, "", "bj"}, {11, "", "5 5 5 5"}, {12, "", "sj bj"}}},
        Case{"AboveAPairOfTwos", "2 2 sj bj 5 5 5 5", 9, 0, 2, "2 2",
             {{11, "", "5 5 5 5"}, {12, "", "sj bj"}}},
        Case{"ShortHandStillBombs", "8 8 8 8", 9, 0, 3, "3 4 5 6 7", {{11, "", "8 8 8 8"}}},
        Case{"ShortHandStillRocket", "sj bj", 9, 0, 3, "3 4 5 6 7", {{12, "", "sj bj"}}},
        Case{"FourWildCardsAreAHardBombOfTheirRank", "W W W W 3", 9, 4, 11, "8 8 8 8",
             {{11, "", "9 9 9 9"}}},
        Case{"FourWildCardsBelowTheBombToBeat", "W W W W 3", 9, 4, 11, "10 10 10 10", {}},
        Case{"StraightsAboveAStraight", "4 5 6 7 8 9 10 J Q", 3, 0, 3, "3 4 5 6 7",
             {{3, "", "4 5 6 7 8"},
              {3, "", "5 6 7 8 9"},
              {3, "", "6 7 8 9 10"},
              {3, "", "7 8 9 10 J"},
              {3, "", "8 9 10 J Q"}}},
        Case{"PairWingsFromPairsThenSinglesWithAWildCard", "7 7 7 8 8 3 K K Q W W", 5, 4, 7,
             "4 4 4 5 5 5 6 6 7 7",
             {{7, "8 3", "7 7 7 8 8 8 K K 3 3"},
              {10, "7", "7 7 7 7"},
              {10, "8 8", "8 8 8 8"},
              {10, "K K", "K K K K"}}},
        // A chain of trios, a trio short of one card filled by a wild card.
        Case{"ChainsOfTrios", "5 5 5 6 6 W 8 8 8 9 9 9", 11, 2, 5, "3 3 3 4 4 4",
             {{5, "6", "5 5 5 6 6 6"},
              {5, "", "8 8 8 9 9 9"},
              {10, "5", "5 5 5 5"},
              {10, "8", "8 8 8 8"},
              {10, "9", "9 9 9 9"}}},
        // A single wing may come out of a pair of the hand.
        Case{"FourWithSinglesTakesASingleOutOfAPair", "7 7 7 7 8 8 J", 9, 0, 8, "5 5 5 5 3 4",
             {{8, "", "7 7 7 7 8 J"}, {11, "", "7 7 7 7"}}},
        // Natural pairs come before a single made a pair by a wild card.
        Case{"FourWithPairsNaturalPairFirst", "8 8 8 8 3 K Q Q W", 10, 2, 9, "5 5 5 5 3 3 4 4",
             {{9, "3", "8 8 8 8 Q Q 3 3"}, {11, "", "8 8 8 8"}}},
        Case{"PairWingOfWildCards", "6 6 6 W W", 9, 2, 7, "4 4 4 3 3",
             {{7, "3 3", "6 6 6 3 3"}, {10, "6", "6 6 6 6"}}},
        // The search proposes three wild cards of their own rank with a single, which the
        // analysis reads as a soft bomb: it is offered there as that bomb, and the soft-bomb
        // search finding the same cards again adds nothing.
        Case{"ThreeWildCardsWithASingleAreASoftBomb", "W W W 5 K", 9, 4, 6, "3 3 3 4",
             {{6, "5 5", "5 5 5 K"},
              {10, "", "9 9 9 5"},
              {6, "K K", "K K K 5"},
              {10, "K K K", "K K K K"}}},
        // Eight with four wild cards has ten readings or more as trios with a pair, so the
        // analysis refuses it: only the bombs stay.
        Case{"RefusedSelectionsAreLeftOut", "8 W W W W", 9, 4, 7, "3 3 3 4 4",
             {{10, "8 8 8", "8 8 8 8"}, {11, "", "9 9 9 9"}}},
        // With one wild card in play a bomb holding it is hard (8 8 8 9): the soft-bomb
        // candidate is offered as that hard bomb, raising the same cards.
        Case{"BombWithTheOnlyWildCardIsOfferedHard", "8 8 8 W", 9, 1, 1, "3",
             {{1, "", "8"}, {1, "", "9"}, {11, "8", "8 8 8 8"}}},
        Case{"BombWithBothWildCardsIsOfferedHard", "6 6 W W 8 8 8", 9, 2, 4, "3 3 4 4 5 5",
             {{4, "7 7", "6 6 7 7 8 8"}, {11, "6 6", "6 6 6 6"}, {10, "8", "8 8 8 8"}}},
        // Such a bomb beats a hard bomb below its wild rank, so it is searched for there too.
        Case{"EveryWildCardBombAboveAHardBomb", "5 5 5 W 3 3 3 3", 9, 1, 11, "8 8 8 8",
             {{11, "5", "5 5 5 5"}}},
        Case{"EveryWildCardBombBelowAHardBomb", "5 5 5 W 3 3 3 3", 9, 1, 11, "J J J J", {}},
        // A hard bomb with the only wild card at its own rank (8 8 8 9) is keyed on the nine:
        // the hard bombs above it are still searched, from the ten.
        Case{"AboveAHardBombHoldingItsWildCard", "3 3 3 3 10 10 10 10 sj bj", 9, 1, 11, "8 8 8 9",
             {{11, "", "10 10 10 10"}, {12, "", "sj bj"}}},
        // A play to beat without a group of its size (trio of the wild rank with a pair of it)
        // has no lowest start rank: only bombs are offered.
        Case{"NoGroupOfTheSizeToBeat", "3 3 3 4 4 5 5 5 5", 9, 4, 7, "9 9 9 9 9",
             {{11, "", "5 5 5 5"}}}));

TEST(HintList, StopsAtTwentyOneThenAddsTheRocket) {
  // Thirteen singles above a three, then a soft bomb of every rank with one natural card.
  const SeatRec own = Hand("4 5 6 7 8 10 J Q K A 2 sj bj W W W W", 9);
  const std::vector<std::int16_t> toBeat{3};
  HintTable table;
  FindPrompts(table, own, Wild(9, 4), kSingle, 1, toBeat);
  ASSERT_EQ(table.HintCount, 22);
  const std::vector<int> singles = Ranks("4 5 6 7 8 10 J Q K A 2 sj bj");
  for (std::size_t i = 0; i < singles.size(); ++i) {
    EXPECT_EQ(table.Hints[i][kTypeColumn], kSingle);
    EXPECT_EQ(table.Hints[i][kRankColumn], singles[i]);
  }
  const std::vector<int> bombs = Ranks("4 5 6 7 8 10 J Q");
  for (std::size_t i = 0; i < bombs.size(); ++i) {
    EXPECT_EQ(table.Hints[13 + i][kTypeColumn], kSoftBomb);
    EXPECT_EQ(table.Hints[13 + i][kRankColumn], bombs[i]);
  }
  EXPECT_EQ(table.Hints[21][kTypeColumn], kRocket);
}

TEST(HintList, SearchPlaysLeavesTheHandCountsAsItFoundThem) {
  const SeatRec own = Hand("5 5 7 W W", 9);
  const WildValues wild = Wild(9, 2);
  const std::vector<std::int16_t> toBeat{4, 4};
  const HintSearch search{own, wild, kPair, 2, toBeat};
  RankCounts counts{};
  counts[0] = 2;
  counts[5] = 2;
  counts[7] = 1;
  const RankCounts before = counts;
  HintTable table;
  SearchPlays(table, search, kPair, 2, 2, 0, 1, 5, 15, counts);
  EXPECT_EQ(counts, before);
  // 5 5, 7 7 (a wild card for the second seven), and the two wild cards as nines.
  ASSERT_EQ(table.HintCount, 3);
  EXPECT_EQ(table.Hints[2][kRankColumn], 9);
}

TEST(HintButton, RaisesCardsOfTheRankThenWildCards) {
  // The hand sorts keep the wild cards (own rank 10) in the first slots: W W 7 8 8 8 Q 10.
  const SeatRec own = Hand("7 8 8 8 Q 10 W W", 10);
  ReadingRow hint{};
  hint[kTypeColumn] = kPair;
  hint[kRankColumn] = 7;
  hint[kRankColumn + 1] = 7;
  std::array<bool, kMaxHandCards> taken{};
  ASSERT_TRUE(HintCardSlots(own, hint, 2, taken));
  // The natural seven, then the first wild card.
  EXPECT_TRUE(taken[0]);
  EXPECT_FALSE(taken[1]);
  EXPECT_EQ(CardRank(own.Cards[2].Code), 7);
  EXPECT_TRUE(taken[2]);

  // A column of the wild rank takes the natural ten before a wild card, though the wild cards
  // lie in front. This changed on purpose: the button used to take the first card of that own
  // rank in slot order, a wild card, which the hint search did not expect (below).
  hint[kRankColumn] = 10;
  hint[kRankColumn + 1] = 10;
  taken = {};
  ASSERT_TRUE(HintCardSlots(own, hint, 2, taken));
  EXPECT_EQ(CardRank(own.Cards[7].Code), 10);
  EXPECT_TRUE(taken[7]);
  EXPECT_TRUE(taken[0]);
  EXPECT_FALSE(taken[1]);

  // More cards than the hand can give.
  hint[kRankColumn] = 3;
  hint[kRankColumn + 1] = 3;
  taken = {};
  hint[kRankColumn + 2] = 3;
  EXPECT_FALSE(HintCardSlots(own, hint, 3, taken));
}

TEST(HintButton, KeepsTheWildCardForTheGapOnlyItFills) {
  // 10 J Q K A with the jack missing, the ten being the wild rank: taking the wild card for the
  // ten column left nothing for the jack, and the button could not raise the straight.
  const SeatRec own = Hand("10 Q K A W 3", 10);
  HintTable table;
  const std::vector<std::int16_t> toBeat{9, 10, 11, 12, 13};
  FindPrompts(table, own, Wild(10, 1), kStraight, 5, toBeat);
  ASSERT_EQ(table.HintCount, 1);
  std::array<bool, kMaxHandCards> taken{};
  ASSERT_TRUE(HintCardSlots(own, table.Hints[0], 5, taken));
  int raised = 0;
  for (int slot = 0; slot < own.CardCount; ++slot) {
    if (!taken[static_cast<std::size_t>(slot)]) continue;
    ++raised;
    EXPECT_NE(CardRank(own.Cards[static_cast<std::size_t>(slot)].Code), 3);
  }
  EXPECT_EQ(raised, 5);
}

}  // namespace
}  // namespace pelmark::rules
