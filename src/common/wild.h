// The wild-card values of the hand in play: what the card rules need to read a selection.
#pragma once

#include <array>
#include <cstdint>

#include "common/card.h"

namespace pelmark {

inline constexpr int kMaxWildCards = 4;

struct WildValues {
  // The deal's wild card. Its rank is the wild rank: the rank a wild card has when it is read
  // as itself. -1 (no wild rank) before the first deal and after every game reset.
  CardCode WildCard = -1;
  // Wild cards in play in this deal, 0 to 4; 0 is a hand without wild cards. Set by each deal;
  // the game reset keeps it.
  std::int16_t WildCount = 0;
  // The wild cards in play; the first WildCount are used, the rest keep an earlier deal's codes.
  std::array<CardCode, kMaxWildCards> WildCards{};
};

}  // namespace pelmark
