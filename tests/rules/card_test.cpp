#include <array>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "common/card.h"
#include "rules/rules.h"

namespace pelmark {
namespace {

CardCode FromWire(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  const std::uint32_t bits = b0 | (b1 << 8) | (b2 << 16) | (static_cast<std::uint32_t>(b3) << 24);
  CardCode code;
  std::memcpy(&code, &bits, sizeof code);
  return code;
}

TEST(CardCode, FieldsOfWireCards) {
  // A played wild card that stands for a queen: own rank 7, hearts, id 30.
  const CardCode queen = FromWire(0xC4, 7, 1, 30);
  EXPECT_EQ(CardRank(queen), 7);
  EXPECT_TRUE(IsWild(queen));
  EXPECT_EQ(StoodForRank(queen), 12);
  EXPECT_EQ(SuitBit(queen), 4);
  EXPECT_EQ(CardId(queen), 30);

  // The ace of spades as a wild card.
  const CardCode ace = FromWire(8, 14, 1, 0);
  EXPECT_EQ(CardRank(ace), 14);
  EXPECT_TRUE(IsWild(ace));
  EXPECT_EQ(CardPicture(ace), 62);

  // An id of 128 or more makes the code negative; rank, id and flag stay.
  const CardCode high = FromWire(2, 13, 0, 200);
  EXPECT_LT(high, 0);
  EXPECT_EQ(CardRank(high), 13);
  EXPECT_EQ(CardId(high), 200);
  EXPECT_FALSE(IsWild(high));
  EXPECT_EQ(CardSortKey(high), 0x0D02u);

  // Only a low nibble of 1 in byte 2 marks a wild card.
  EXPECT_FALSE(IsWild(FromWire(1, 5, 0x10, 0)));
  EXPECT_TRUE(IsWild(FromWire(1, 5, 0x11, 0)));

  EXPECT_EQ(CardPicture(MakeCard(kBigJoker, 1, false, 3)), 17);
}

TEST(CardCode, BuildingAndSortOrder) {
  const CardCode wild = MakeCard(7, 4, true, 30);
  EXPECT_EQ(WithStoodFor(wild, 12), FromWire(0xC4, 7, 1, 30));
  EXPECT_EQ(MakeCard(5, 8, false, 250), FromWire(8, 5, 0, 250));
  // A wild card sorts above every natural card, then rank, then suit, whatever the id.
  EXPECT_GT(CardSortKey(MakeCard(3, 1, true, 1)), CardSortKey(MakeCard(kBigJoker, 1, false, 255)));
  EXPECT_GT(CardSortKey(MakeCard(9, 1, false, 1)), CardSortKey(MakeCard(8, 8, false, 200)));
  EXPECT_GT(CardSortKey(MakeCard(9, 8, false, 1)), CardSortKey(MakeCard(9, 4, false, 200)));
}

TEST(CardHelpers, BitIndexAndPowerOfTwo) {
  struct Case {
    std::int16_t v;
    int index;
  };
  for (const Case c : {Case{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {8, 3}, {-4, 0}, {-32768, 0},
                       {32767, 14}}) {
    EXPECT_EQ(BitIndex(c.v), c.index) << c.v;
  }
  EXPECT_EQ(PowerOfTwo(0), 1);
  EXPECT_EQ(PowerOfTwo(-3), 1);
  EXPECT_EQ(PowerOfTwo(11), 2048);
  EXPECT_EQ(PowerOfTwo(15), 32768);
  EXPECT_EQ(PowerOfTwo(16), 0);
}

TEST(CardHelpers, SortDescendingSortsOnlyTheFirstN) {
  std::array<std::int16_t, 4> v{3, 9, 9, 5};
  rules::SortDescending(v, 3);
  EXPECT_EQ(v, (std::array<std::int16_t, 4>{9, 9, 3, 5}));

  std::array<std::int16_t, 3> one{2, 7, 1};
  rules::SortDescending(one, 1);
  rules::SortDescending(one, 0);
  rules::SortDescending(one, -2);
  EXPECT_EQ(one, (std::array<std::int16_t, 3>{2, 7, 1}));
  // A count past the end sorts what is there and no more.
  rules::SortDescending(one, 20);
  EXPECT_EQ(one, (std::array<std::int16_t, 3>{7, 2, 1}));
}

}  // namespace
}  // namespace pelmark
