// The card codes as the server deals them and the rules the server needs of a play: whether the
// cards a client sent form the combination it names, whether it beats the play on the table, and
// the play a server-played seat makes. The rules themselves are the client's own card rules.
#pragma once

#include <cstdint>
#include <vector>

#include "common/card.h"

namespace pelmark::server {

// The hand and the wild cards of this deal, as the rules see them.
struct RulesContext {
  std::uint32_t wildCard = 0;  // the wild card of the hand (its rank is the wild rank)
  int wildCount = 0;           // wild cards in play, 0-4
};

// Whether `cards` (in the play's order; a wild card counts as ranks[k]) can be read as a
// combination of `type` with those ranks, when the play follows `lastType` (0: a lead).
bool IsReading(const RulesContext& ctx, const std::vector<std::uint32_t>& cards,
               const std::vector<int>& ranks, int type, int lastType);

// Whether a play of `type` with `ranks` beats the play on the table.
bool Beats(const std::vector<int>& ranks, int type, const std::vector<int>& lastRanks,
           int lastType);

// A play that beats the play on the table, taken from `hand` (its first hint), or none.
// ranks/cards of the result line up; a wild card takes the rank it stands for.
bool FirstHint(const RulesContext& ctx, const std::vector<std::uint32_t>& hand, int lastType,
               const std::vector<int>& lastRanks, int& type, std::vector<std::uint32_t>& cards,
               std::vector<int>& ranks);

}  // namespace pelmark::server
