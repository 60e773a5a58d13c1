// The three seat records `custom`, indexed by position: 0 the local player at the bottom,
// 1 the player on the left, 2 the player on the right.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/card.h"

namespace pelmark {

inline constexpr int kSeats = 3;
inline constexpr int kMaxHandCards = 20;  // 17 dealt plus the landlord's 3 hole cards

// One card of a seat, with the card picture that shows it.
struct CardSlot {
  CardCode Code = 0;
  std::int16_t ImageIndex = -1;  // index in the seat's card-picture array; -1 none
};

struct SeatRec {
  std::string name;         // the player's account
  double LastScore = 0;     // game score of the last settlement
  std::uint8_t SeatBit = 0; // 1, 2 or 4; the local seat's is 0 until the first player info
  bool Landlord = false;
  // Where this seat's played cards are laid, in pixels (design position times the scale).
  std::int16_t ShowLeft = 0;
  std::int16_t ShowTop = 0;
  std::int16_t RevealTop = 0;  // positions 1 and 2: top of the hand shown at the settlement
  std::array<CardSlot, kMaxHandCards> Cards{};  // slots 0 to CardCount-1 are held
  std::int16_t CardCount = 0;
};

using SeatRecs = std::array<SeatRec, kSeats>;

}  // namespace pelmark
