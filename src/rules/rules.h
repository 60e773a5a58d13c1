// Card rules: reading a selection of cards as combinations, comparing plays and searching the
// hand for hints. Everything here is a pure function of card codes, the wild card of the hand
// and the play to beat; results go into the tables passed in. Input is taken as valid: the
// intake of server messages checks ranks (3 to 17), wild counts (0 to 4) and card counts
// (0 to 20) before they reach these functions.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/card.h"
#include "common/seat.h"
#include "common/wild.h"
#include "rules/state.h"

namespace pelmark::rules {

// ---- Helpers ----

// Sorts values[0..n-1] into descending order in place; n <= 1 changes nothing.
// Assumes n <= values.size() (a larger n sorts the whole span).
void SortDescending(std::span<std::int16_t> values, std::int16_t n);

// ---- Play analysis ----

// Reads `cards` (1 to 20 codes, natural cards first, then wild cards) as every combination
// they can form, following a play of type typeToFollow (kFreeLead when leading). Fills
// out.Readings and out.ReadingCount and returns the mask of the types found; 0 when the
// selection is refused, also when it has ten readings or more. Wild cards read as their own
// rank take the wild rank of wild.WildCard; a four-card bomb that holds none or all
// wild.WildCount wild cards is hard, otherwise soft.
// Assumes valid cards: ranks 3 to 17, every wild card of the wild rank, at most 4 of them. A
// selection of no card or more than 20, a rank outside 3 to 17 or a fifth wild card is refused.
TypeMask AnalysePlay(ReadingTable& out, const WildValues& wild, std::int16_t typeToFollow,
                     std::span<const CardCode> cards);

// Appends to `out` one reading of `type` for every start rank at which `counts` fits groups of
// groupSize cards in a chain of `groups` consecutive ranks ending at topRank at most, with every
// other natural card in a wing of wingSize cards and wild cards filling gaps, wings and the
// remaining wings. True when at least one reading was appended and the table is not full (a
// tenth reading returns false at once). Leaves `counts` as it found it.
// Assumes groupSize 1 to 4, wingSize 0 to 2, groups >= 1, topRank <= 15 and
// out.ReadingCount < kMaxReadings.
bool MatchPattern(ReadingTable& out, std::int16_t type, std::int16_t groupSize,
                  std::int16_t wingSize, std::int16_t groups, std::int16_t topRank,
                  RankCounts& counts);

// ---- Play comparison ----

// True when play 1 (count1 ranks of ranks1, type1) beats play 2: the same type and count with a
// higher key rank (the highest rank; the highest trio for trios with wings; the four for four
// with two), or a bomb or rocket above a lower type. Sorts both rank lists in place (descending),
// as the play to beat has always been left sorted.
// Assumes counts 0 to 20 and rank lists as the analysis or a play message gives them; a count
// above a span's size is taken as its size.
bool BeatsPlay(std::span<std::int16_t> ranks1, std::int16_t count1, std::int16_t type1,
               std::span<std::int16_t> ranks2, std::int16_t count2, std::int16_t type2);

// ---- Hint search ----

// What a hint search looks at besides the hand's counts: the local hand (its slots and count),
// the wild card of the hand and the play to beat. Held by reference for one search.
struct HintSearch {
  const SeatRec& own;
  const WildValues& wild;
  std::int16_t typeToBeat;
  std::int16_t countToBeat;
  std::span<const std::int16_t> ranksToBeat;
};

// Builds out.Hints and out.HintCount from the local hand for the play to beat: plays of the same
// type and count that beat it by ascending rank, then soft bombs (also against a hard bomb), hard
// bombs and the rocket. Each candidate is offered only when AnalysePlay, reading the cards the
// hint button would raise, has a reading that beats the play, and then with that reading's type
// (its own type first): a soft-bomb candidate that holds every wild card in play is offered as
// the hard bomb it is read as. The rank columns stay the searched ones, which say what the button
// raises. Cards offered so under another type are not offered again. Against a bomb the
// searched ranks start above its highest rank. Nothing for a rocket to beat.
void FindPrompts(HintTable& out, const SeatRec& own, const WildValues& wild,
                 std::int16_t typeToBeat, std::int16_t countToBeat,
                 std::span<const std::int16_t> ranksToBeat);

// Appends to `out` the candidates of one type, for start ranks lowestRank to
// topRank - groups + 1 in ascending order, taking cards out of larger groups of the hand and
// filling gaps and wings with wild cards. Stops when a candidate would be the 22nd. Leaves
// handCounts as it found it. Assumes the same as MatchPattern, with topRank <= 17.
void SearchPlays(HintTable& out, const HintSearch& search, std::int16_t type, std::int16_t count,
                 std::int16_t groupSize, std::int16_t wingSize, std::int16_t groups,
                 std::int16_t lowestRank, std::int16_t topRank, RankCounts& handCounts);

// How many cards the hint button raises for a candidate of `type`: the count of the play to
// beat for types 1 to 9, 4 for a bomb, 2 for the rocket.
std::int16_t HintCardCount(std::int16_t type, std::int16_t countToBeat);

// The local hand's slots as bit masks (bit = slot): the natural cards by rank, and the wild cards.
struct HandSlots {
  std::array<std::uint32_t, kRankSlots> natural{};
  std::uint32_t wild = 0;
};
HandSlots IndexHandSlots(const SeatRec& own);

// The slots the hint button raises for the first m rank columns of `hint`: for each column in
// turn the first slot not yet taken holding a natural card of that rank, and only when none is
// left the first free wild card (known by its flag, whatever its rank). Sets their bits in
// `taken`; false when the hand cannot supply every column.
bool PickSlots(const HandSlots& hand, const ReadingRow& hint, int m, std::uint32_t& taken);

// PickSlots over the hand's slots as flags.
bool HintCardSlots(const SeatRec& own, const ReadingRow& hint, std::int16_t m,
                   std::array<bool, kMaxHandCards>& taken);

}  // namespace pelmark::rules
