// Searching the local hand for plays that beat the play to beat.
#include <algorithm>
#include <cstdint>

#include "rules/rules.h"

namespace pelmark::rules {

namespace {

constexpr int kWildEntry = 0;

constexpr std::uint32_t RankBit(int rank) { return 1u << rank; }

int HeldCards(const SeatRec& own) {
  return std::clamp(static_cast<int>(own.CardCount), 0, kMaxHandCards);
}

// Cards of one group of the play to beat: what the lowest start rank is found from.
std::int16_t GroupSizeOf(std::int16_t type) {
  switch (type) {
    case kSingle:
    case kStraight: return 1;
    case kPair:
    case kPairStraight:
    case kRocket: return 2;
    case kTrios:
    case kTriosWithSingles:
    case kTriosWithPairs: return 3;
    case kFourWithSingles:
    case kFourWithPairs:
    case kSoftBomb:
    case kHardBomb: return 4;
    default: return 0;
  }
}

// The same search parameters as the play to beat has: group and wing sizes, groups, top rank.
struct SameType {
  std::int16_t groupSize;
  std::int16_t wingSize;
  std::int16_t groups;
  std::int16_t topRank;
};

SameType SameTypeSearch(std::int16_t type, std::int16_t count) {
  const auto top = [count](int single) {
    return static_cast<std::int16_t>(count == single ? kRankTwo : kRankAce);
  };
  switch (type) {
    case kSingle: return {1, 0, 1, kBigJoker};
    case kPair: return {2, 0, 1, kRankTwo};
    case kStraight: return {1, 0, count, kRankAce};
    case kPairStraight: return {2, 0, static_cast<std::int16_t>(count / 2), kRankAce};
    case kTrios: return {3, 0, static_cast<std::int16_t>(count / 3), top(3)};
    case kTriosWithSingles: return {3, 1, static_cast<std::int16_t>(count / 4), top(4)};
    case kTriosWithPairs: return {3, 2, static_cast<std::int16_t>(count / 5), top(5)};
    case kFourWithSingles: return {4, 1, 1, kRankTwo};
    case kFourWithPairs: return {4, 2, 1, kRankTwo};
    default: return {4, 0, 1, kRankTwo};  // the bombs
  }
}

// The hand's count array with, as rank bit masks, the ranks holding at least one and at least
// two natural cards.
struct HandRanks {
  RankCounts counts{};
  std::uint32_t single = 0;
  std::uint32_t pair = 0;
};

HandRanks RanksOf(const RankCounts& counts) {
  HandRanks hand{counts, 0, 0};
  for (int k = kLowestRank; k <= kBigJoker; ++k) {
    const int held = counts[static_cast<std::size_t>(k)];
    hand.single |= static_cast<std::uint32_t>(held >= 1) << k;
    hand.pair |= static_cast<std::uint32_t>(held >= 2) << k;
  }
  return hand;
}

}  // namespace

HandSlots IndexHandSlots(const SeatRec& own) {
  HandSlots index;
  const int held = HeldCards(own);
  for (int slot = 0; slot < held; ++slot) {
    const CardCode code = own.Cards[static_cast<std::size_t>(slot)].Code;
    const int rank = CardRank(code);
    if (IsWild(code)) {
      index.wild |= 1u << slot;
    } else if (rank < kRankSlots) {
      index.natural[static_cast<std::size_t>(rank)] |= 1u << slot;
    }
  }
  return index;
}

bool PickSlots(const HandSlots& hand, const ReadingRow& hint, int m, std::uint32_t& taken) {
  if (m < 0 || m > kMaxHandCards) return false;
  for (int k = 0; k < m; ++k) {
    const int rank = hint[static_cast<std::size_t>(kRankColumn + k)];
    std::uint32_t free = 0;
    if (rank >= 0 && rank < kRankSlots) free = hand.natural[static_cast<std::size_t>(rank)] & ~taken;
    // A wild card only when the hand has no natural card of the rank left, even for a column of
    // the wild rank: the natural card keeps the wild card free for a gap it alone can fill.
    if (free == 0) free = hand.wild & ~taken;
    if (free == 0) return false;
    taken |= free & (~free + 1);  // the lowest slot
  }
  return true;
}

namespace {

// Checks candidates against what the play action will make of them, with what does not change
// during one search prepared once.
class Checker {
 public:
  explicit Checker(const HintSearch& search)
      : search_(search), slots_(IndexHandSlots(search.own)) {
    beatCount_ = static_cast<int>(std::min(
        search.ranksToBeat.size(),
        static_cast<std::size_t>(std::clamp<int>(search.countToBeat, 0, kMaxHandCards))));
    std::copy_n(search.ranksToBeat.begin(), beatCount_, beat_.begin());
    SortDescending(beat_, static_cast<std::int16_t>(beatCount_));
  }

  // The type under which the hint button may offer `hint`: the analysis reads the cards the
  // button would raise, and a reading that beats the play to beat decides, one of the
  // candidate's own type first. The search counts ranks only, so the analysis can read its
  // cards otherwise: three natural eights with the only wild card in play are a hard bomb, not
  // the soft one searched for, and it still beats. 0 when no reading beats, or when the same
  // cards were offered before under a type they were not searched as (three wild cards with a
  // five, searched as a trio with a single, are the soft bomb of fives the bomb search finds
  // again).
  std::int16_t PlayableAs(const ReadingRow& hint) {
    const std::int16_t type = hint[kTypeColumn];
    const int m = HintCardCount(type, search_.countToBeat);
    if (m < 1 || m > kMaxHandCards) return 0;
    std::uint32_t taken = 0;
    if (!PickSlots(slots_, hint, m, taken)) return 0;
    if (std::find(offered_.begin(), offered_.begin() + offeredCount_, taken) !=
        offered_.begin() + offeredCount_) {
      return 0;
    }

    // The play action hands the natural cards to the analysis first, then the wild cards.
    std::array<CardCode, kMaxHandCards> cards;
    std::size_t n = 0;
    for (std::uint32_t bits : {taken & ~slots_.wild, taken & slots_.wild}) {
      for (; bits != 0; bits &= bits - 1) {
        cards[n++] = search_.own.Cards[static_cast<std::size_t>(__builtin_ctz(bits))].Code;
      }
    }

    if (AnalysePlay(readings_, search_.wild, search_.typeToBeat,
                    std::span<const CardCode>(cards.data(), n)) == 0) {
      return 0;
    }
    std::int16_t found = 0;
    for (int r = 0; r < readings_.ReadingCount; ++r) {
      const ReadingRow& reading = readings_.Readings[static_cast<std::size_t>(r)];
      const std::int16_t readAs = reading[kTypeColumn];
      if (found != 0 && readAs != type) continue;
      std::array<std::int16_t, kMaxHandCards> ranks;
      // Readings list groups then wings in ascending order; handed over reversed, the list is
      // nearly in the descending order the comparison sorts it into.
      std::reverse_copy(reading.begin() + kRankColumn,
                        reading.begin() + kRankColumn + static_cast<std::ptrdiff_t>(n),
                        ranks.begin());
      if (BeatsPlay(std::span<std::int16_t>(ranks.data(), n), static_cast<std::int16_t>(n), readAs,
                    // Already in the descending order the comparison leaves it in.
                    std::span<std::int16_t>(beat_.data(), static_cast<std::size_t>(beatCount_)),
                    search_.countToBeat, search_.typeToBeat)) {
        found = readAs;
        if (readAs == type) break;
      }
    }
    if (found != 0 && found != type && offeredCount_ < static_cast<int>(offered_.size())) {
      offered_[static_cast<std::size_t>(offeredCount_++)] = taken;
    }
    return found;
  }

  const HintSearch& search() const { return search_; }

 private:
  const HintSearch& search_;
  HandSlots slots_;
  std::array<std::int16_t, kMaxHandCards> beat_{};
  int beatCount_ = 0;
  ReadingTable readings_;
  // The cards of the candidates offered under another type than searched, as slot masks.
  std::array<std::uint32_t, kMaxHints> offered_{};
  int offeredCount_ = 0;
};

// Records the complete candidate in row HintCount when the hint button can play it, with the
// type the analysis reads its cards as. False when the table already holds the 21 candidates
// the searches may give.
bool Offer(HintTable& out, Checker& checker, std::int16_t type) {
  if (out.HintCount >= kSearchedHints) return false;
  ReadingRow& row = out.Hints[static_cast<std::size_t>(out.HintCount)];
  row[kTypeColumn] = type;
  const std::int16_t readAs = checker.PlayableAs(row);
  if (readAs != 0) {
    row[kTypeColumn] = readAs;
    ++out.HintCount;
  }
  return true;
}

void Search(HintTable& out, Checker& checker, std::int16_t type, std::int16_t count,
            std::int16_t groupSize, std::int16_t wingSize, std::int16_t groups,
            std::int16_t lowestRank, std::int16_t topRank, const HandRanks& hand);

}  // namespace

std::int16_t HintCardCount(std::int16_t type, std::int16_t countToBeat) {
  if (type == kRocket) return 2;
  if (type == kSoftBomb || type == kHardBomb) return 4;
  return countToBeat;
}

bool HintCardSlots(const SeatRec& own, const ReadingRow& hint, std::int16_t m,
                   std::array<bool, kMaxHandCards>& taken) {
  if (m < 0 || m > kMaxHandCards) return false;
  std::uint32_t mask = 0;
  for (int slot = 0; slot < kMaxHandCards; ++slot) {
    if (taken[static_cast<std::size_t>(slot)]) mask |= 1u << slot;
  }
  const bool found = PickSlots(IndexHandSlots(own), hint, m, mask);
  for (int slot = 0; slot < kMaxHandCards; ++slot) {
    taken[static_cast<std::size_t>(slot)] = (mask >> slot) & 1u;
  }
  return found;
}

void SearchPlays(HintTable& out, const HintSearch& search, std::int16_t type, std::int16_t count,
                 std::int16_t groupSize, std::int16_t wingSize, std::int16_t groups,
                 std::int16_t lowestRank, std::int16_t topRank, RankCounts& handCounts) {
  Checker checker(search);
  Search(out, checker, type, count, groupSize, wingSize, groups, lowestRank, topRank,
         RanksOf(handCounts));
}

namespace {

void Search(HintTable& out, Checker& checker, std::int16_t type, std::int16_t count,
            std::int16_t groupSize, std::int16_t wingSize, std::int16_t groups,
            std::int16_t lowestRank, std::int16_t topRank, const HandRanks& hand) {
  const HintSearch& search = checker.search();
  const RankCounts& handCounts = hand.counts;
  const int n = count;
  const int g = groupSize;
  const int chain = groups;
  const int w = wingSize;
  if (search.own.CardCount < n) return;
  if (n < 1 || n > kMaxHandCards || g < 1 || chain < 1 || g * chain > n) return;
  if (topRank > kBigJoker) return;
  const int wildRank = CardRank(search.wild.WildCard);

  // A group takes only its own rank's cards and the wild cards, so the wings see the other
  // ranks as the hand holds them.
  const std::uint32_t single = hand.single;
  const std::uint32_t pair = hand.pair;
  constexpr std::uint32_t kAllRanks = (RankBit(kBigJoker + 1) - 1) & ~(RankBit(kLowestRank) - 1);
  constexpr std::uint32_t kNoJokers = (RankBit(kRankTwo + 1) - 1) & ~(RankBit(kLowestRank) - 1);

  const int first = std::max<int>(lowestRank, kLowestRank);
  const int last = topRank - chain + 1;
  if (first > last) return;
  // Start ranks to try, as a rank mask. A single group needs a natural card of its rank, or
  // exactly its size in wild cards at the wild rank.
  std::uint32_t starts = (RankBit(last + 1) - 1) & ~(RankBit(first) - 1);
  if (chain == 1) {
    std::uint32_t possible = single;
    if (handCounts[kWildEntry] == g && wildRank >= kLowestRank && wildRank <= kBigJoker) {
      possible |= RankBit(wildRank);
    }
    starts &= possible;
  }

  for (; starts != 0; starts &= starts - 1) {
    const int s = __builtin_ctz(starts);
    ReadingRow& row = out.Hints[static_cast<std::size_t>(std::min<int>(out.HintCount, kSearchedHints))];
    int wildsLeft = handCounts[kWildEntry];
    std::uint32_t taken = 0;
    int pos = 0;
    int used = 0;
    bool fits = true;
    auto put = [&](int rank, int times) {
      for (int i = 0; i < times; ++i) row[static_cast<std::size_t>(kRankColumn + pos++)] = static_cast<std::int16_t>(rank);
    };
    auto standFor = [&](int rank, int times) {
      for (int i = 0; i < times; ++i) row[static_cast<std::size_t>(kStoodForColumn + used++)] = static_cast<std::int16_t>(rank);
    };

    for (int r = s; r < s + chain; ++r) {
      int entry = handCounts[static_cast<std::size_t>(r)];
      if (chain == 1 && wildsLeft == g && r == wildRank) {
        // Exactly a group's worth of wild cards: offered as natural cards of their own rank.
        entry = wildsLeft;
        wildsLeft = 0;
      }
      // A single group needs at least one natural card of its rank.
      if (chain == 1 && entry == 0) {
        fits = false;
        break;
      }
      entry -= g;
      // Four natural cards make a hard bomb, never a soft one.
      if (type == kSoftBomb && entry == 0) {
        fits = false;
        break;
      }
      if (entry < 0) {
        // A hard bomb takes no wild card.
        wildsLeft += entry;
        if (type == kHardBomb || wildsLeft < 0) {
          fits = false;
          break;
        }
        standFor(r, -entry);
      }
      // Cards of this rank that the group leaves stay in the hand, but no wing repeats the rank.
      taken |= RankBit(r);
      put(r, g);
    }
    if (!fits) continue;

    if (w == 1) {
      // Natural singles first, out of any group of the hand, then wild cards.
      for (std::uint32_t bits = single & ~taken; bits != 0 && pos < n; bits &= bits - 1) {
        const int k = __builtin_ctz(bits);
        taken |= RankBit(k);
        put(k, 1);
      }
      if (pos + wildsLeft < n) continue;
      while (pos < n) {
        const std::uint32_t free = kAllRanks & ~taken;
        if (free == 0) {
          fits = false;
          break;
        }
        const int k = __builtin_ctz(free);
        taken |= RankBit(k);
        --wildsLeft;
        standFor(k, 1);
        put(k, 1);
      }
    } else if (w == 2) {
      // Natural pairs, then natural singles made pairs by a wild card, then pairs of wild cards.
      for (std::uint32_t bits = pair & ~taken & kNoJokers; bits != 0 && pos + 2 <= n; bits &= bits - 1) {
        const int k = __builtin_ctz(bits);
        taken |= RankBit(k);
        put(k, 2);
      }
      for (std::uint32_t bits = single & ~pair & ~taken & kNoJokers; bits != 0 && pos + 2 <= n;
           bits &= bits - 1) {
        const int k = __builtin_ctz(bits);
        taken |= RankBit(k);
        if (wildsLeft < 1) break;
        --wildsLeft;
        standFor(k, 1);
        put(k, 2);
      }
      if (pos + wildsLeft < n) continue;
      while (pos < n) {
        const std::uint32_t free = kNoJokers & ~taken;
        if (free == 0 || pos + 2 > n) {
          fits = false;
          break;
        }
        const int k = __builtin_ctz(free);
        taken |= RankBit(k);
        standFor(k, 2);
        put(k, 2);
      }
    }
    if (!fits || pos != n) continue;
    if (!Offer(out, checker, type)) return;
  }
}

}  // namespace

void FindPrompts(HintTable& out, const SeatRec& own, const WildValues& wild,
                 std::int16_t typeToBeat, std::int16_t countToBeat,
                 std::span<const std::int16_t> ranksToBeat) {
  out.HintCount = 0;
  const HintSearch search{own, wild, typeToBeat, countToBeat, ranksToBeat};
  Checker checker(search);

  // The lowest start rank is one above the play's single, pair, trio or four, or above the
  // lowest group of its chain. A play without a group of that size has none.
  const std::int16_t groupSize = GroupSizeOf(typeToBeat);
  RankCounts beat{};
  const std::size_t beatCount = std::min(
      ranksToBeat.size(), static_cast<std::size_t>(std::clamp<int>(countToBeat, 0, kMaxHandCards)));
  for (std::size_t i = 0; i < beatCount; ++i) {
    const int rank = ranksToBeat[i];
    if (rank >= 0 && rank <= kBigJoker) ++beat[static_cast<std::size_t>(rank)];
  }
  int lowest = 0;
  for (int r = kLowestRank; r <= kBigJoker; ++r) {
    if (beat[static_cast<std::size_t>(r)] == groupSize) {
      lowest = r + 1;
      break;
    }
  }
  // A bomb is keyed on its highest rank, as the comparison takes it: a hard bomb of natural
  // cards with all the wild cards in play at their own rank (8 8 8 9) has no four of a rank.
  if (typeToBeat == kSoftBomb || typeToBeat == kHardBomb) {
    lowest = 0;
    for (std::size_t i = 0; i < beatCount; ++i) lowest = std::max<int>(lowest, ranksToBeat[i] + 1);
  }

  HandRanks hand;
  const int held = HeldCards(own);
  for (int slot = 0; slot < held; ++slot) {
    const CardCode code = own.Cards[static_cast<std::size_t>(slot)].Code;
    const int rank = CardRank(code);
    if (IsWild(code)) {
      ++hand.counts[kWildEntry];
    } else if (rank <= kBigJoker) {
      const int before = hand.counts[static_cast<std::size_t>(rank)]++;
      if (before == 0) hand.single |= RankBit(rank);
      if (before == 1) hand.pair |= RankBit(rank);
    }
  }

  if (typeToBeat >= kSingle && typeToBeat <= kHardBomb && lowest != 0) {
    const SameType p = SameTypeSearch(typeToBeat, countToBeat);
    Search(out, checker, typeToBeat, countToBeat, p.groupSize, p.wingSize, p.groups,
           static_cast<std::int16_t>(lowest), p.topRank, hand);
  }
  // Against a hard bomb too: a soft-bomb candidate holding every wild card in play is read as a
  // hard bomb of its own ranks, which may beat it.
  if (typeToBeat < kSoftBomb || typeToBeat == kHardBomb) {
    Search(out, checker, kSoftBomb, 4, 4, 0, 1, kLowestRank, kRankTwo, hand);
  }
  if (typeToBeat <= kSoftBomb) {
    Search(out, checker, kHardBomb, 4, 4, 0, 1, kLowestRank, kRankTwo, hand);
  }
  // The rocket comes last, even after a full list.
  if (typeToBeat <= kHardBomb && hand.counts[kSmallJoker] > 0 && hand.counts[kBigJoker] > 0) {
    ReadingRow& row = out.Hints[static_cast<std::size_t>(out.HintCount)];
    row[kTypeColumn] = kRocket;
    row[kRankColumn] = kSmallJoker;
    row[kRankColumn + 1] = kBigJoker;
    if (checker.PlayableAs(row) != 0) ++out.HintCount;
  }
}

}  // namespace pelmark::rules
