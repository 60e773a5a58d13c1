// The card rules' tables and their share of the client's state (c.rules): the play to beat, the
// readings of the last analysed selection and this turn's hints.
#pragma once

#include <array>
#include <cstdint>

#include "common/card.h"
#include "common/seat.h"

namespace pelmark::rules {

// A set of combination types: bit (type - 1) per type, PowerOfTwo(type - 1).
using TypeMask = std::uint16_t;

// Count of cards per rank; entry 0 counts the wild cards.
using RankCounts = std::array<std::int16_t, kRankSlots>;

// One reading of a selection, or one hint candidate:
//   column 0        the combination type
//   columns 1..4    the rank each wild card stands for, in the order the reading uses them
//   columns 5..24   the ranks of the cards in reading order: groups first, then the wings;
//                   a wild card with the rank it stands for
inline constexpr int kTypeColumn = 0;
inline constexpr int kStoodForColumn = 1;
inline constexpr int kRankColumn = 5;
inline constexpr int kReadingColumns = kRankColumn + kMaxHandCards;
using ReadingRow = std::array<std::int16_t, kReadingColumns>;

// The chooser offers nine readings; a selection with a tenth is refused.
inline constexpr int kMaxReadings = 10;
// The searches offer at most 21 candidates; the rocket may come after them.
inline constexpr int kSearchedHints = 21;
inline constexpr int kMaxHints = kSearchedHints + 1;

// The play on the table that the local player must beat.
struct PlayToBeat {
  std::int16_t LastType = kFreeLead;  // kFreeLead when the local player leads
  std::int16_t LastCount = 0;
  // Ranks of the play's cards, a wild card as the rank it stands for; the first LastCount count.
  std::array<std::int16_t, kMaxHandCards> LastRanks{};
};

// Rows 0 to ReadingCount-1 hold the readings; other rows keep older values.
struct ReadingTable {
  std::array<ReadingRow, kMaxReadings> Readings{};
  std::int16_t ReadingCount = 0;
};

// Rows 0 to HintCount-1 hold the candidates in the order the hint button offers them.
struct HintTable {
  std::array<ReadingRow, kMaxHints> Hints{};
  std::int16_t HintCount = 0;
};

// The card rules' part of the client (c.rules): the play to beat, the readings of the last
// analysed selection and this turn's hints.
struct RulesState : PlayToBeat, ReadingTable, HintTable {
  std::int16_t HintIndex = 0;  // candidate the next press of the hint button shows
  bool HintsReady = false;     // the hint list was built for this turn
};

}  // namespace pelmark::rules
