// Reading a selection of cards as combinations, with the wild cards standing in.
#include <algorithm>
#include <cstdint>

#include "rules/rules.h"

namespace pelmark::rules {

namespace {

constexpr int kWildEntry = 0;
constexpr int kMaxWildCards = pelmark::kMaxWildCards;
// The highest rank a wild card may stand for, and the top of a chain of two or more groups.
constexpr int kTopOfSingleGroup = kRankTwo;
constexpr int kTopOfChain = kRankAce;

constexpr std::uint32_t RankBit(int rank) { return 1u << rank; }

// Lowest rank from 3 to 15 whose bit is clear in `ranks`; 0 when all are set.
int LowestFreeRank(std::uint32_t ranks) {
  constexpr std::uint32_t kNoJokers = (RankBit(kRankTwo + 1) - 1) & ~(RankBit(kLowestRank) - 1);
  const std::uint32_t free = kNoJokers & ~ranks;
  return free == 0 ? 0 : __builtin_ctz(free);
}

// Writes `rank` into `times` stood-for columns from `used` on.
void StandFor(ReadingRow& row, int& used, int rank, int times) {
  for (int i = 0; i < times; ++i) row[kStoodForColumn + used++] = static_cast<std::int16_t>(rank);
}

void PutRanks(ReadingRow& row, int& pos, int rank, int times) {
  for (int i = 0; i < times; ++i) row[kRankColumn + pos++] = static_cast<std::int16_t>(rank);
}

// The special forms that one card count decides. Each records at most one reading, in row 0.
struct SpecialResult {
  bool done = false;      // the analysis ends here
  std::int16_t type = 0;  // the type recorded, 0 when none
};

SpecialResult SpecialForms(ReadingTable& out, const WildValues& wild,
                           std::int16_t typeToFollow, std::span<const CardCode> cards,
                           const RankCounts& counts) {
  ReadingRow& row = out.Readings[0];
  const int n = static_cast<int>(cards.size());
  const int wilds = counts[kWildEntry];
  const int wildRank = CardRank(wild.WildCard);
  auto follows = [typeToFollow](std::int16_t type) {
    return typeToFollow == kFreeLead || typeToFollow == type;
  };
  auto own = [&cards](int k) { return CardRank(cards[static_cast<std::size_t>(k)]); };
  auto wildAt = [&cards](int k) { return IsWild(cards[static_cast<std::size_t>(k)]); };

  switch (n) {
    case 1:
      if (!follows(kSingle)) break;
      row[kRankColumn] = static_cast<std::int16_t>(own(0));
      if (wildAt(0)) row[kStoodForColumn] = static_cast<std::int16_t>(own(0));
      return {true, kSingle};

    case 2: {
      const int jokers = counts[kSmallJoker] + counts[kBigJoker];
      if (jokers == 2) {
        row[kRankColumn] = static_cast<std::int16_t>(own(0));
        row[kRankColumn + 1] = static_cast<std::int16_t>(own(1));
        return {true, kRocket};
      }
      if (jokers != 0 || !follows(kPair)) break;
      if (own(0) == own(1)) {
        row[kRankColumn] = static_cast<std::int16_t>(own(0));
        row[kRankColumn + 1] = static_cast<std::int16_t>(own(1));
        // A wild card beside a card of its own rank stands for that rank.
        int used = 0;
        for (int k = 0; k < 2; ++k) {
          if (wildAt(k)) StandFor(row, used, own(k), 1);
        }
        return {true, kPair};
      }
      if (wildAt(0) || wildAt(1)) {
        const int rank = wildAt(0) ? own(1) : own(0);
        row[kStoodForColumn] = static_cast<std::int16_t>(rank);
        row[kRankColumn] = static_cast<std::int16_t>(rank);
        row[kRankColumn + 1] = static_cast<std::int16_t>(rank);
        return {true, kPair};
      }
      break;
    }

    case 3:
      if (wilds != 3 || !follows(kTrios)) break;
      // Three wild cards are a trio of their own rank.
      for (int k = 0; k < 3; ++k) {
        row[kStoodForColumn + k] = static_cast<std::int16_t>(own(k));
        row[kRankColumn + k] = static_cast<std::int16_t>(own(k));
      }
      return {true, kTrios};

    case 4: {
      int rank = 0;
      for (int r = kLowestRank; r <= kRankTwo; ++r) {
        if (wilds + counts[static_cast<std::size_t>(r)] == 4) {
          rank = r;
          break;
        }
      }
      if (rank == 0) break;
      if (wilds != 0 && wilds != wild.WildCount) {
        int used = 0;
        StandFor(row, used, rank, wilds);
        for (int k = 0; k < 4; ++k) row[kRankColumn + k] = static_cast<std::int16_t>(rank);
        return {true, kSoftBomb};
      }
      // A hard bomb is read card by card at the cards' own ranks. Beside natural cards, the
      // wild cards (all of those in play) then stand for their own rank: 8 8 8 and a wild 9
      // are the bomb 8 8 8 9, which the comparison keys on the nine, as the server reads it.
      int used = 0;
      for (int k = 0; k < 4; ++k) {
        row[kRankColumn + k] = static_cast<std::int16_t>(own(k));
        if (wildAt(k)) StandFor(row, used, own(k), 1);
      }
      return {true, kHardBomb};
    }

    case 5: {
      if (wilds != 3 || !follows(kTriosWithPairs)) break;
      for (int r = kLowestRank; r <= kRankTwo; ++r) {
        if (counts[static_cast<std::size_t>(r)] != 2) continue;
        for (int k = 0; k < 3; ++k) {
          row[kStoodForColumn + k] = static_cast<std::int16_t>(wildRank);
          row[kRankColumn + k] = static_cast<std::int16_t>(wildRank);
        }
        row[kRankColumn + 3] = static_cast<std::int16_t>(r);
        row[kRankColumn + 4] = static_cast<std::int16_t>(r);
        return {false, kTriosWithPairs};
      }
      break;
    }

    case 6:
    case 8: {
      const std::int16_t type = n == 6 ? kFourWithSingles : kFourWithPairs;
      if (wilds != 4 || !follows(type)) break;
      // Two wings of one card (any rank) or of two cards (no jokers), the lower first.
      const int wingSize = n == 6 ? 1 : 2;
      const int top = n == 6 ? kBigJoker : kRankTwo;
      int wing[2] = {0, 0};
      int found = 0;
      for (int r = kLowestRank; r <= top && found < 2; ++r) {
        if (counts[static_cast<std::size_t>(r)] == wingSize) wing[found++] = r;
      }
      if (found < 2) break;
      for (int k = 0; k < 4; ++k) {
        row[kStoodForColumn + k] = static_cast<std::int16_t>(wildRank);
        row[kRankColumn + k] = static_cast<std::int16_t>(wildRank);
      }
      int pos = 4;
      PutRanks(row, pos, wing[0], wingSize);
      PutRanks(row, pos, wing[1], wingSize);
      return {false, type};
    }

    default:
      break;
  }
  return {false, 0};
}

// The general patterns, in the order they are tried when leading.
struct Pattern {
  std::int16_t type;
  std::int16_t groupSize;
  std::int16_t wingSize;
  std::int16_t wingsPerGroup;
};
constexpr Pattern kPatterns[] = {
    {kFourWithPairs, 4, 2, 2}, {kFourWithSingles, 4, 1, 2}, {kTriosWithPairs, 3, 2, 1},
    {kTriosWithSingles, 3, 1, 1}, {kTrios, 3, 0, 0},        {kPairStraight, 2, 0, 0},
    {kStraight, 1, 0, 0},
};

// Whether a selection of n cards can be read as `type` by the general patterns.
bool CountFits(std::int16_t type, int n, std::int16_t specialType) {
  switch (type) {
    case kFourWithPairs: return n == 8 && specialType != kFourWithPairs;
    case kFourWithSingles: return n == 6 && specialType != kFourWithSingles;
    case kTriosWithPairs: return n % 5 == 0 && specialType != kTriosWithPairs;
    case kTriosWithSingles: return n % 4 == 0;
    case kTrios: return n % 3 == 0;
    case kPairStraight: return n % 2 == 0 && n >= 6;
    case kStraight: return n >= 5 && n <= 12;
    default: return false;
  }
}

}  // namespace

namespace {

// Ranks by how many natural cards they hold: bit k of above[c] is set when rank k (3 to 17)
// has more than c natural cards.
struct NaturalRanks {
  std::array<std::uint32_t, 3> above{};
};

NaturalRanks RanksOf(const RankCounts& counts) {
  std::uint32_t any = 0;
  std::uint32_t two = 0;
  std::uint32_t three = 0;
  for (int k = kLowestRank; k <= kBigJoker; ++k) {
    const int c = counts[static_cast<std::size_t>(k)];
    any |= static_cast<std::uint32_t>(c > 0) << k;
    two |= static_cast<std::uint32_t>(c > 1) << k;
    three |= static_cast<std::uint32_t>(c > 2) << k;
  }
  return NaturalRanks{{any, two, three}};
}

bool Match(ReadingTable& out, std::int16_t type, int g, int w, int chain, int topRank,
           const RankCounts& counts, const NaturalRanks& ranks) {
  if (g < 1 || chain < 1 || g * chain > kMaxHandCards || topRank > kTopOfSingleGroup) return false;
  if (w < 0 || w > 2) return false;
  if (out.ReadingCount < 0 || out.ReadingCount >= kMaxReadings) return false;

  const int wilds = counts[kWildEntry];
  const std::uint32_t natural = ranks.above[0];
  // A rank with more natural cards than a wing holds must lie in the chain, which bounds the
  // start ranks worth trying; the others would fail in their wings.
  const std::uint32_t forced = ranks.above[static_cast<std::size_t>(w)];
  constexpr std::uint32_t kJokers = RankBit(kSmallJoker) | RankBit(kBigJoker);
  if ((forced & kJokers) != 0) return false;
  if (w == 2 && (natural & kJokers) != 0) return false;  // no wild card completes a joker
  int first = kLowestRank;
  int last = topRank - chain + 1;
  if (forced != 0) {
    first = std::max(first, (31 - __builtin_clz(forced)) - chain + 1);
    last = std::min(last, __builtin_ctz(forced));
  }

  if (first > last) return false;
  // Start ranks to try, as a rank mask. A single group short of more cards than there are wild
  // cards fails at once, so only ranks holding enough natural cards start one.
  std::uint32_t starts = (RankBit(last + 1) - 1) & ~(RankBit(first) - 1);
  if (chain == 1 && wilds < g) starts &= ranks.above[static_cast<std::size_t>(std::min(g - wilds - 1, 2))];

  bool found = false;
  for (; starts != 0; starts &= starts - 1) {
    const int s = __builtin_ctz(starts);
    ReadingRow& row = out.Readings[static_cast<std::size_t>(out.ReadingCount)];
    int pos = 0;
    int used = 0;
    int wildsLeft = wilds;
    std::uint32_t written = 0;  // ranks in the rank columns so far
    bool fits = true;

    for (int r = s; r < s + chain && fits; ++r) {
      const int left = counts[static_cast<std::size_t>(r)] - g;
      if (left > 0) {
        fits = false;  // more natural cards of this rank than the group takes
      } else if (left < 0) {
        wildsLeft += left;
        if (wildsLeft < 0) {
          fits = false;
        } else {
          StandFor(row, used, r, -left);
        }
      }
      if (fits) {
        PutRanks(row, pos, r, g);
        written |= RankBit(r);
      }
    }
    if (!fits) continue;

    // Every natural card outside the groups must be, or be completed into, one wing.
    std::uint32_t outside = natural & ~written;
    while (outside != 0 && fits) {
      const int k = __builtin_ctz(outside);
      outside &= outside - 1;
      const int left = counts[static_cast<std::size_t>(k)] - w;
      if (left > 0) {
        fits = false;
      } else if (left < 0) {
        if (k >= kSmallJoker) {
          fits = false;  // a wild card never stands for a joker
        } else {
          wildsLeft += left;
          if (wildsLeft < 0) {
            fits = false;
          } else {
            StandFor(row, used, k, -left);
          }
        }
      }
      if (fits && w > 0) {
        PutRanks(row, pos, k, w);
        written |= RankBit(k);
      }
    }
    if (!fits) continue;

    // Wild cards left over become wings of the lowest ranks not yet in the reading.
    while (used < wilds && fits) {
      const int q = LowestFreeRank(written);
      const int take = w == 2 ? 2 : 1;
      if (q == 0 || used + take > wilds || pos + take > kMaxHandCards) {
        fits = false;
        break;
      }
      StandFor(row, used, q, take);
      PutRanks(row, pos, q, take);
      written |= RankBit(q);
    }
    if (!fits) continue;

    row[kTypeColumn] = type;
    ++out.ReadingCount;
    found = true;
    if (out.ReadingCount >= kMaxReadings) return false;
  }
  return found;
}

}  // namespace

bool MatchPattern(ReadingTable& out, std::int16_t type, std::int16_t groupSize,
                  std::int16_t wingSize, std::int16_t groups, std::int16_t topRank,
                  RankCounts& counts) {
  return Match(out, type, groupSize, wingSize, groups, topRank, counts, RanksOf(counts));
}

TypeMask AnalysePlay(ReadingTable& out, const WildValues& wild, std::int16_t typeToFollow,
                     std::span<const CardCode> cards) {
  out.ReadingCount = 0;
  const int n = static_cast<int>(cards.size());
  if (n < 1 || n > kMaxHandCards) return 0;

  RankCounts counts{};
  NaturalRanks ranks;
  for (const CardCode code : cards) {
    if (IsWild(code)) {
      ++counts[kWildEntry];
      continue;
    }
    const int rank = CardRank(code);
    // Ranks outside 3 to 17 never come from a checked hand; refuse rather than index past.
    if (rank < kLowestRank || rank > kBigJoker) return 0;
    const int held = counts[static_cast<std::size_t>(rank)]++;
    if (held < 3) ranks.above[static_cast<std::size_t>(held)] |= RankBit(rank);
  }
  if (counts[kWildEntry] > kMaxWildCards) return 0;

  TypeMask mask = 0;
  const SpecialResult special = SpecialForms(out, wild, typeToFollow, cards, counts);
  if (special.type != 0) {
    out.Readings[0][kTypeColumn] = special.type;
    out.ReadingCount = 1;
    mask = PowerOfTwo(static_cast<std::int16_t>(special.type - 1));
    if (special.done) return mask;
  }

  const bool leading = typeToFollow <= kFreeLead;
  for (const Pattern& p : kPatterns) {
    if (!leading && p.type != typeToFollow) continue;
    if (!CountFits(p.type, n, special.type)) continue;
    const int groups = n / (p.groupSize + p.wingSize * p.wingsPerGroup);
    // A single trio or four may be of twos; a chain ends at the ace.
    const int top = groups == 1 && p.groupSize >= 3 ? kTopOfSingleGroup : kTopOfChain;
    if (Match(out, p.type, p.groupSize, p.wingSize, groups, top, counts, ranks)) {
      mask |= PowerOfTwo(static_cast<std::int16_t>(p.type - 1));
    }
    if (out.ReadingCount >= kMaxReadings) return 0;
  }
  return mask;
}

}  // namespace pelmark::rules
