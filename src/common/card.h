// The card code and the combination types every part of the client shares.
//
// A card is one 32-bit value, sent little-endian on the wire:
//   bits 0-3   suit bit: 1 diamonds, 2 clubs, 4 hearts, 8 spades (jokers carry suit index 0)
//   bits 4-7   0 in a hand; in a played wild card, the rank it stands for (3 to 15)
//   bits 8-15  the card's own rank: 3..10, 11 J, 12 Q, 13 K, 14 A, 15 the two, 16 small joker,
//              17 big joker; the order of ranks is the order of strength
//   bits 16-19 1 for a wild card
//   bits 24-31 the card id the server gives each physical card; the play message sends it back
// Fields are read with unsigned shifts, so a card id of 128 or more (a negative code) keeps
// its rank and its id.
#pragma once

#include <cstdint>

namespace pelmark {

using CardCode = std::int32_t;

// Ranks with a meaning of their own.
inline constexpr int kLowestRank = 3;
inline constexpr int kRankAce = 14;
inline constexpr int kRankTwo = 15;
inline constexpr int kSmallJoker = 16;
inline constexpr int kBigJoker = 17;
// Arrays counted by rank run from 0 to kBigJoker; entry 0 holds the wild cards.
inline constexpr int kRankSlots = kBigJoker + 1;

// Picture code of the card back; faces are 16 x suit index + rank.
inline constexpr int kCardBackPicture = 18;

// Combination types. The play to beat uses kFreeLead when the player leads.
inline constexpr std::int16_t kFreeLead = 0;
inline constexpr std::int16_t kSingle = 1;
inline constexpr std::int16_t kPair = 2;
inline constexpr std::int16_t kStraight = 3;
inline constexpr std::int16_t kPairStraight = 4;
inline constexpr std::int16_t kTrios = 5;
inline constexpr std::int16_t kTriosWithSingles = 6;
inline constexpr std::int16_t kTriosWithPairs = 7;
inline constexpr std::int16_t kFourWithSingles = 8;
inline constexpr std::int16_t kFourWithPairs = 9;
inline constexpr std::int16_t kSoftBomb = 10;
inline constexpr std::int16_t kHardBomb = 11;
inline constexpr std::int16_t kRocket = 12;

constexpr std::uint32_t CardBits(CardCode code) { return static_cast<std::uint32_t>(code); }

// The card's own rank, 3 to 17 (a wild card's own rank is the wild rank of the hand).
constexpr int CardRank(CardCode code) { return static_cast<int>((CardBits(code) >> 8) & 0xFFu); }
constexpr bool IsWild(CardCode code) { return ((CardBits(code) >> 16) & 0xFu) == 1u; }
constexpr int SuitBit(CardCode code) { return static_cast<int>(CardBits(code) & 0xFu); }
// The rank a played wild card stands for, as a play message carries it.
constexpr int StoodForRank(CardCode code) { return static_cast<int>((CardBits(code) & 0xFFu) >> 4); }
constexpr int CardId(CardCode code) { return static_cast<int>(CardBits(code) >> 24); }
// Cards sort by their code without the id: a wild card above every natural card, then by rank,
// then by suit bit.
constexpr std::uint32_t CardSortKey(CardCode code) { return CardBits(code) & 0xFFFFFFu; }

constexpr CardCode MakeCard(int rank, int suitBit, bool wild, int id) {
  return static_cast<CardCode>((static_cast<std::uint32_t>(id & 0xFF) << 24) |
                               (wild ? 0x10000u : 0u) |
                               (static_cast<std::uint32_t>(rank & 0xFF) << 8) |
                               static_cast<std::uint32_t>(suitBit & 0xF));
}

// A hand's wild card as a play message sends it: the rank it stands for in the high nibble of
// the low byte.
constexpr CardCode WithStoodFor(CardCode code, int rank) {
  return static_cast<CardCode>((CardBits(code) & 0xFFFFFF0Fu) |
                               (static_cast<std::uint32_t>(rank & 0xF) << 4));
}

// How many times v halves (truncating) while it is above 1: the number of a one-hot bit, as
// seat bits (1, 2, 4) and suit bits (1, 2, 4, 8) are turned into indexes. 0 for v <= 1.
constexpr std::uint8_t BitIndex(std::int16_t v) {
  std::uint8_t index = 0;
  while (v > 1) {
    v = static_cast<std::int16_t>(v / 2);
    ++index;
  }
  return index;
}

// 2 to the power n, the bit of combination type n + 1 in a type mask; 1 for n <= 0 and 0 for
// n >= 16, which no 16-bit mask can hold.
constexpr std::uint16_t PowerOfTwo(std::int16_t n) {
  if (n <= 0) return 1;
  if (n >= 16) return 0;
  return static_cast<std::uint16_t>(1u << n);
}

// Picture code of a card: 16 x suit index + rank (0 to 63; the jokers 16 and 17).
constexpr int CardPicture(CardCode code) {
  return 16 * BitIndex(static_cast<std::int16_t>(SuitBit(code))) + CardRank(code);
}

}  // namespace pelmark
