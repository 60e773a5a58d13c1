// Properties that hold for every selection and every hand, checked exhaustively over small
// selections and on random hands.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "rules/rules.h"

namespace pelmark::rules {
namespace {

using testing::Wild;

// The card universe of one deal: four cards of each rank 3 to 15, of which the wild rank's are
// the wild cards in play (WildCount of them; its other cards stay natural), and the two jokers.
struct Deal {
  int wildCount;
  int wildRank;
};

// The wild rank moves with the wild count so that the ends of the rank order are covered too.
constexpr Deal kDeals[] = {{0, 9}, {1, 15}, {2, 3}, {3, 14}, {4, 9}};

int NaturalLimit(const Deal& deal, int rank) {
  if (rank >= kSmallJoker) return 1;
  return rank == deal.wildRank ? 4 - deal.wildCount : 4;
}

// Whether `ranks` (reading order) has the shape of `type`: groups of equal consecutive ranks,
// no chain of two or more groups above the ace, wings of distinct ranks outside the groups. A
// hard bomb holding all the wild cards in play beside natural cards (allWilds) keeps the wild
// cards at their own rank: natural cards of one rank, the rest of the wild rank.
bool HasShape(int type, const std::int16_t* ranks, int n, bool allWilds, int wildRank) {
  int g = 0;
  int w = 0;
  int groups = 0;
  switch (type) {
    case kSingle: return n == 1;
    case kPair: return n == 2 && ranks[0] == ranks[1] && ranks[0] <= kRankTwo;
    case kRocket: return n == 2 && ranks[0] == kSmallJoker && ranks[1] == kBigJoker;
    case kSoftBomb:
      return n == 4 && ranks[0] <= kRankTwo && std::count(ranks, ranks + n, ranks[0]) == 4;
    case kHardBomb:
      if (n != 4 || ranks[0] > kRankTwo) return false;
      if (allWilds) return std::count(ranks, ranks + n, wildRank) + std::count(ranks, ranks + n, ranks[0]) >= 4;
      return std::count(ranks, ranks + n, ranks[0]) == 4;
    case kStraight: g = 1, groups = n; if (n < 5 || n > 12) return false; break;
    case kPairStraight: g = 2, groups = n / 2; if (n < 6 || n % 2 != 0) return false; break;
    case kTrios: g = 3, groups = n / 3; if (n % 3 != 0) return false; break;
    case kTriosWithSingles: g = 3, w = 1, groups = n / 4; if (n % 4 != 0) return false; break;
    case kTriosWithPairs: g = 3, w = 2, groups = n / 5; if (n % 5 != 0) return false; break;
    case kFourWithSingles: g = 4, w = 1, groups = 1; if (n != 6) return false; break;
    case kFourWithPairs: g = 4, w = 2, groups = 1; if (n != 8) return false; break;
    default: return false;
  }
  const int top = groups == 1 && g >= 3 ? kRankTwo : kRankAce;
  std::array<bool, kRankSlots> used{};
  for (int i = 0; i < groups; ++i) {
    const int rank = ranks[static_cast<std::size_t>(i * g)];
    if (i > 0 && rank != ranks[static_cast<std::size_t>((i - 1) * g)] + 1) return false;
    if (rank > top) return false;
    for (int j = 0; j < g; ++j) {
      if (ranks[static_cast<std::size_t>(i * g + j)] != rank) return false;
    }
    used[static_cast<std::size_t>(rank)] = true;
  }
  for (int i = groups * g; i < n; i += w) {
    const int rank = ranks[static_cast<std::size_t>(i)];
    if (used[static_cast<std::size_t>(rank)]) return false;
    if (w == 2 && (ranks[static_cast<std::size_t>(i + 1)] != rank || rank > kRankTwo)) return false;
    used[static_cast<std::size_t>(rank)] = true;
  }
  return true;
}

class Exhaustive {
 public:
  explicit Exhaustive(const Deal& deal) : deal_(deal), wild_(Wild(deal.wildRank, deal.wildCount)) {}

  // Every multiset of up to 8 cards of the deal: a count per natural rank and of wild cards.
  void Run() { Visit(kLowestRank); }

  long selections() const { return selections_; }

 private:
  void Visit(int rank) {
    if (rank > kBigJoker) {
      for (int wilds = 0; wilds <= deal_.wildCount && size_ + wilds <= 8; ++wilds) {
        if (size_ + wilds == 0) continue;
        Check(wilds);
        if (::testing::Test::HasFailure()) return;
      }
      return;
    }
    const int limit = NaturalLimit(deal_, rank);
    for (int k = 0; k <= limit && size_ + k <= 8; ++k) {
      counts_[static_cast<std::size_t>(rank)] = k;
      size_ += k;
      Visit(rank + 1);
      size_ -= k;
      if (::testing::Test::HasFailure()) break;
    }
    counts_[static_cast<std::size_t>(rank)] = 0;
  }

  void Check(int wilds) {
    ++selections_;
    cards_.clear();
    int id = 0;
    for (int rank = kLowestRank; rank <= kBigJoker; ++rank) {
      for (int k = 0; k < counts_[static_cast<std::size_t>(rank)]; ++k) {
        cards_.push_back(MakeCard(rank, 1 << k, false, ++id));
      }
    }
    for (int k = 0; k < wilds; ++k) cards_.push_back(MakeCard(deal_.wildRank, 1 << k, true, ++id));

    // Leading sees every form; following checks that only the followed type, bombs and the
    // rocket come back.
    for (std::int16_t follow : {kFreeLead, static_cast<std::int16_t>(1 + selections_ % 12)}) {
      const TypeMask mask = AnalysePlay(table_, wild_, follow, cards_);
      if (mask == 0) continue;
      if (follow != kFreeLead) {
        const TypeMask allowed = static_cast<TypeMask>(PowerOfTwo(static_cast<std::int16_t>(follow - 1)) |
                                                       PowerOfTwo(kSoftBomb - 1) |
                                                       PowerOfTwo(kHardBomb - 1) | PowerOfTwo(kRocket - 1));
        ASSERT_EQ(mask & ~allowed, 0) << Describe(wilds) << " following " << follow;
      }
      ASSERT_GE(table_.ReadingCount, 1);
      ASSERT_LT(table_.ReadingCount, kMaxReadings);
      TypeMask seen = 0;
      for (int i = 0; i < table_.ReadingCount; ++i) {
        CheckReading(table_.Readings[static_cast<std::size_t>(i)], wilds);
        if (::testing::Test::HasFailure()) return;
        seen |= PowerOfTwo(static_cast<std::int16_t>(table_.Readings[static_cast<std::size_t>(i)][0] - 1));
      }
      ASSERT_EQ(seen, mask) << Describe(wilds);
    }
  }

  void CheckReading(const ReadingRow& row, int wilds) {
    const int n = static_cast<int>(cards_.size());
    // Rank columns, counted by rank, against the natural cards plus the stood-for ranks.
    std::array<int, kRankSlots> columns{};
    std::array<int, kRankSlots> expected = counts_;
    for (int k = 0; k < n; ++k) {
      const int rank = row[static_cast<std::size_t>(kRankColumn + k)];
      ASSERT_TRUE(rank >= kLowestRank && rank <= kBigJoker) << Describe(wilds);
      ++columns[static_cast<std::size_t>(rank)];
    }
    for (int k = 0; k < wilds; ++k) {
      const int stoodFor = row[static_cast<std::size_t>(kStoodForColumn + k)];
      ASSERT_GE(stoodFor, kLowestRank) << Describe(wilds);
      ASSERT_LE(stoodFor, kRankTwo) << Describe(wilds) << ": a wild card stands for a joker";
      ++expected[static_cast<std::size_t>(stoodFor)];
    }
    ASSERT_EQ(columns, expected) << Describe(wilds) << " read as type " << row[0];
    const bool allWilds = wilds > 0 && wilds < n && wilds == deal_.wildCount;
    ASSERT_TRUE(HasShape(row[0], row.data() + kRankColumn, n, allWilds, deal_.wildRank))
        << Describe(wilds) << " read as type " << row[0];
  }

  std::string Describe(int wilds) const {
    std::string text;
    for (CardCode c : cards_) {
      if (!IsWild(c)) text += std::to_string(CardRank(c)) + " ";
    }
    text += std::to_string(wilds) + " wild (rank " + std::to_string(deal_.wildRank) + ", " +
            std::to_string(deal_.wildCount) + " in play)";
    return text;
  }

  Deal deal_;
  WildValues wild_;
  std::array<int, kRankSlots> counts_{};
  int size_ = 0;
  std::vector<CardCode> cards_;
  ReadingTable table_;
  long selections_ = 0;
};

// Every selection of up to eight cards, for each wild count 0 to 4: each reading has n rank
// columns, which are the natural ranks plus the stood-for ranks; no wild card stands for a
// joker; every reading has the shape of its type, and no chain runs above the ace.
TEST(AnalysisProperty, EverySelectionOfUpToEightCards) {
  for (const Deal& deal : kDeals) {
    SCOPED_TRACE("wild count " + std::to_string(deal.wildCount));
    Exhaustive run(deal);
    run.Run();
    ASSERT_FALSE(HasFailure());
    EXPECT_GT(run.selections(), 300000);
  }
}

// A random play of `type` as a play message would carry it.
std::vector<std::int16_t> RandomPlay(std::mt19937& rng, int type) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<std::int16_t> ranks;
  auto add = [&ranks](int rank, int times) {
    for (int i = 0; i < times; ++i) ranks.push_back(static_cast<std::int16_t>(rank));
  };
  // Wings of distinct ranks outside the chain s .. s+groups-1.
  auto wings = [&](int s, int groups, int count, int size, int top) {
    std::vector<int> free;
    for (int r = kLowestRank; r <= top; ++r) {
      if (r < s || r >= s + groups) free.push_back(r);
    }
    std::shuffle(free.begin(), free.end(), rng);
    for (int i = 0; i < count; ++i) add(free[static_cast<std::size_t>(i)], size);
  };
  switch (type) {
    case kSingle: add(pick(3, 17), 1); break;
    case kPair: add(pick(3, 15), 2); break;
    case kStraight: {
      const int len = pick(5, 12);
      const int s = pick(3, 15 - len);
      for (int r = s; r < s + len; ++r) add(r, 1);
      break;
    }
    case kPairStraight: {
      const int groups = pick(3, 10);
      const int s = pick(3, 15 - groups);
      for (int r = s; r < s + groups; ++r) add(r, 2);
      break;
    }
    case kTrios:
    case kTriosWithSingles:
    case kTriosWithPairs: {
      const int maxGroups = type == kTrios ? 6 : type == kTriosWithSingles ? 5 : 4;
      const int groups = pick(1, maxGroups);
      const int s = groups == 1 ? pick(3, 15) : pick(3, 15 - groups);
      for (int r = s; r < s + groups; ++r) add(r, 3);
      if (type == kTriosWithSingles) wings(s, groups, groups, 1, 17);
      if (type == kTriosWithPairs) wings(s, groups, groups, 2, 15);
      break;
    }
    case kFourWithSingles:
    case kFourWithPairs: {
      const int s = pick(3, 15);
      add(s, 4);
      wings(s, 1, 2, type == kFourWithSingles ? 1 : 2, type == kFourWithSingles ? 17 : 15);
      break;
    }
    case kSoftBomb:
    case kHardBomb: add(pick(3, 15), 4); break;
    default: add(16, 1), add(17, 1); break;
  }
  std::shuffle(ranks.begin(), ranks.end(), rng);
  return ranks;
}

// A random hand of the deal, sorted with its wild cards first.
SeatRec RandomHand(std::mt19937& rng, const Deal& deal) {
  std::vector<CardCode> deck;
  int id = 0;
  for (int rank = kLowestRank; rank <= kRankTwo; ++rank) {
    for (int k = 0; k < 4; ++k) {
      const bool wild = rank == deal.wildRank && k < deal.wildCount;
      deck.push_back(MakeCard(rank, 1 << k, wild, ++id));
    }
  }
  deck.push_back(MakeCard(kSmallJoker, 1, false, ++id));
  deck.push_back(MakeCard(kBigJoker, 1, false, ++id));
  std::shuffle(deck.begin(), deck.end(), rng);
  const int size = std::uniform_int_distribution<int>(1, kMaxHandCards)(rng);
  deck.resize(static_cast<std::size_t>(size));
  std::sort(deck.begin(), deck.end(),
            [](CardCode a, CardCode b) { return CardSortKey(a) > CardSortKey(b); });
  SeatRec seat;
  for (int i = 0; i < size; ++i) seat.Cards[static_cast<std::size_t>(i)].Code = deck[static_cast<std::size_t>(i)];
  seat.CardCount = static_cast<std::int16_t>(size);
  return seat;
}

// On random hands, every candidate the hint search offers is, as the hint button raises it and
// the play action analyses it, a play of the candidate's type that beats the play to beat; no
// two bombs raise the same cards, and the rocket comes last. (The types alone no longer show
// the order of the searches: a candidate is offered as the bomb its cards are read as.)
TEST(HintProperty, EveryCandidateBeatsThePlayToBeat) {
  std::mt19937 rng(20261214);
  long candidates = 0;
  for (int round = 0; round < 20000; ++round) {
    const Deal& deal = kDeals[round % 5];
    const WildValues wild = Wild(deal.wildRank, deal.wildCount);
    const SeatRec own = RandomHand(rng, deal);
    const int typeToBeat = 1 + round % 12;
    const std::vector<std::int16_t> toBeat = RandomPlay(rng, typeToBeat);
    const auto count = static_cast<std::int16_t>(toBeat.size());

    HintTable table;
    FindPrompts(table, own, wild, static_cast<std::int16_t>(typeToBeat), count, toBeat);
    ASSERT_LE(table.HintCount, kMaxHints);
    std::vector<std::array<bool, kMaxHandCards>> raised;
    for (int i = 0; i < table.HintCount; ++i) {
      const ReadingRow& hint = table.Hints[static_cast<std::size_t>(i)];
      const int type = hint[kTypeColumn];
      ASSERT_TRUE(type == typeToBeat || type >= kSoftBomb) << "round " << round;
      ASSERT_TRUE(type != kRocket || i == table.HintCount - 1) << "round " << round;

      const std::int16_t m = HintCardCount(static_cast<std::int16_t>(type), count);
      std::array<bool, kMaxHandCards> taken{};
      ASSERT_TRUE(HintCardSlots(own, hint, m, taken)) << "round " << round;
      if (type >= kSoftBomb) {
        ASSERT_EQ(std::count(raised.begin(), raised.end(), taken), 0) << "round " << round;
        raised.push_back(taken);
      }
      std::vector<CardCode> cards;
      for (int pass = 0; pass < 2; ++pass) {
        for (int slot = 0; slot < own.CardCount; ++slot) {
          const CardCode c = own.Cards[static_cast<std::size_t>(slot)].Code;
          if (taken[static_cast<std::size_t>(slot)] && IsWild(c) == (pass == 1)) cards.push_back(c);
        }
      }
      ReadingTable readings;
      AnalysePlay(readings, wild, static_cast<std::int16_t>(typeToBeat), cards);
      bool beats = false;
      for (int r = 0; r < readings.ReadingCount && !beats; ++r) {
        const ReadingRow& reading = readings.Readings[static_cast<std::size_t>(r)];
        if (reading[kTypeColumn] != type) continue;
        std::vector<std::int16_t> mine(reading.begin() + kRankColumn, reading.begin() + kRankColumn + m);
        std::vector<std::int16_t> last = toBeat;
        beats = BeatsPlay(mine, m, static_cast<std::int16_t>(type), last, count,
                          static_cast<std::int16_t>(typeToBeat));
      }
      ASSERT_TRUE(beats) << "round " << round << ", candidate " << i << " of type " << type;
      ++candidates;
    }
  }
  EXPECT_GT(candidates, 10000);
}


// Cards of a deal's deck as the analysis takes a selection: natural cards, then wild cards.
std::vector<CardCode> NaturalsFirst(std::vector<CardCode> cards) {
  std::stable_partition(cards.begin(), cards.end(), [](CardCode c) { return !IsWild(c); });
  return cards;
}

// A random bomb of the deck, as the server would broadcast it: its cards are taken out of the
// deck and its ranks are the rank columns of the analysis. Soft bombs, natural hard bombs and
// hard bombs holding every wild card in play. Empty when the deck has none of the kind drawn.
std::vector<std::int16_t> DrawBomb(std::mt19937& rng, const Deal& deal, std::vector<CardCode>& deck,
                                   int type) {
  std::vector<CardCode> wilds;
  std::vector<CardCode> naturals;
  const int rank = std::uniform_int_distribution<int>(kLowestRank, kRankTwo)(rng);
  for (CardCode c : deck) {
    if (IsWild(c)) wilds.push_back(c);
    if (!IsWild(c) && CardRank(c) == rank) naturals.push_back(c);
  }
  int wildsTaken = 0;
  if (type == kSoftBomb) {
    if (deal.wildCount < 2) return {};
    wildsTaken = std::uniform_int_distribution<int>(1, deal.wildCount - 1)(rng);
  } else if (std::uniform_int_distribution<int>(0, 1)(rng) == 1) {
    wildsTaken = deal.wildCount;
  }
  if (wildsTaken == 4 || 4 - wildsTaken > static_cast<int>(naturals.size()) ||
      wildsTaken > static_cast<int>(wilds.size())) {
    return {};
  }
  std::vector<CardCode> bomb(naturals.begin(), naturals.begin() + (4 - wildsTaken));
  bomb.insert(bomb.end(), wilds.begin(), wilds.begin() + wildsTaken);
  for (CardCode c : bomb) deck.erase(std::find(deck.begin(), deck.end(), c));
  ReadingTable table;
  if (AnalysePlay(table, Wild(deal.wildRank, deal.wildCount), kFreeLead, bomb) == 0 ||
      table.Readings[0][kTypeColumn] != type) {
    ADD_FAILURE() << "drawn bomb read as " << table.Readings[0][kTypeColumn];
    return {};
  }
  return std::vector<std::int16_t>(table.Readings[0].begin() + kRankColumn,
                                   table.Readings[0].begin() + kRankColumn + 4);
}

// On random hands with wild cards, every bomb the hand makes of one rank (all its natural cards
// of the rank, filled up with wild cards; four natural cards; four wild cards) that beats the
// play to beat is among the hints, raising those cards: also the bombs read as hard because
// they hold every wild card in play, and the bombs above a hard bomb that holds them.
TEST(HintProperty, EveryBombThatBeatsThePlayIsOffered) {
  std::mt19937 rng(1214);
  long bombsChecked = 0;
  for (int round = 0; round < 20000; ++round) {
    const Deal deal{1 + round % 4, std::uniform_int_distribution<int>(kLowestRank, kRankTwo)(rng)};
    const WildValues wild = Wild(deal.wildRank, deal.wildCount);
    std::vector<CardCode> deck;
    int id = 0;
    for (int rank = kLowestRank; rank <= kRankTwo; ++rank) {
      for (int k = 0; k < 4; ++k) {
        deck.push_back(MakeCard(rank, 1 << k, rank == deal.wildRank && k < deal.wildCount, ++id));
      }
    }
    deck.push_back(MakeCard(kSmallJoker, 1, false, ++id));
    deck.push_back(MakeCard(kBigJoker, 1, false, ++id));

    const int typeToBeat = 1 + round % 12;
    std::vector<std::int16_t> toBeat;
    if (typeToBeat == kSoftBomb || typeToBeat == kHardBomb) {
      toBeat = DrawBomb(rng, deal, deck, typeToBeat);
      if (toBeat.empty()) continue;
    } else {
      toBeat = RandomPlay(rng, typeToBeat);
    }
    std::shuffle(deck.begin(), deck.end(), rng);
    const int size = std::uniform_int_distribution<int>(4, kMaxHandCards)(rng);
    deck.resize(static_cast<std::size_t>(size));
    std::sort(deck.begin(), deck.end(),
              [](CardCode a, CardCode b) { return CardSortKey(a) > CardSortKey(b); });
    SeatRec own;
    for (int i = 0; i < size; ++i) own.Cards[static_cast<std::size_t>(i)].Code = deck[static_cast<std::size_t>(i)];
    own.CardCount = static_cast<std::int16_t>(size);
    const auto count = static_cast<std::int16_t>(toBeat.size());

    HintTable table;
    FindPrompts(table, own, wild, static_cast<std::int16_t>(typeToBeat), count, toBeat);
    if (table.HintCount >= kSearchedHints) continue;  // a full list may cut bombs off

    // The hints' cards, as sorted codes.
    std::vector<std::vector<CardCode>> offered;
    for (int i = 0; i < table.HintCount; ++i) {
      const ReadingRow& hint = table.Hints[static_cast<std::size_t>(i)];
      std::array<bool, kMaxHandCards> taken{};
      HintCardSlots(own, hint, HintCardCount(hint[kTypeColumn], count), taken);
      std::vector<CardCode> cards;
      for (int slot = 0; slot < size; ++slot) {
        if (taken[static_cast<std::size_t>(slot)]) cards.push_back(own.Cards[static_cast<std::size_t>(slot)].Code);
      }
      std::sort(cards.begin(), cards.end());
      offered.push_back(cards);
    }

    std::vector<CardCode> wilds;
    for (CardCode c : deck) {
      if (IsWild(c)) wilds.push_back(c);
    }
    for (int rank = kLowestRank; rank <= kRankTwo; ++rank) {
      std::vector<CardCode> bomb;
      for (CardCode c : deck) {
        if (!IsWild(c) && CardRank(c) == rank) bomb.push_back(c);
      }
      if (bomb.empty() && rank == deal.wildRank && wilds.size() == 4) bomb = wilds;
      if (bomb.empty() || bomb.size() + wilds.size() < 4) continue;
      // Wild cards the hint button takes from the front of the hand.
      for (std::size_t k = 0; bomb.size() < 4; ++k) bomb.push_back(wilds[k]);

      ReadingTable readings;
      AnalysePlay(readings, wild, static_cast<std::int16_t>(typeToBeat), NaturalsFirst(bomb));
      bool beats = false;
      for (int r = 0; r < readings.ReadingCount && !beats; ++r) {
        ReadingRow reading = readings.Readings[static_cast<std::size_t>(r)];
        std::vector<std::int16_t> last = toBeat;
        beats = reading[kTypeColumn] >= kSoftBomb &&
                BeatsPlay(std::span<std::int16_t>(reading.data() + kRankColumn, 4), 4,
                          reading[kTypeColumn], last, count, static_cast<std::int16_t>(typeToBeat));
      }
      if (!beats) continue;
      ++bombsChecked;
      std::sort(bomb.begin(), bomb.end());
      ASSERT_EQ(std::count(offered.begin(), offered.end(), bomb), 1)
          << "round " << round << ": the bomb of rank " << rank << " with " << deal.wildCount
          << " wild cards in play (wild rank " << deal.wildRank << ") against type " << typeToBeat;
    }
  }
  EXPECT_GT(bombsChecked, 1000);
}

}  // namespace
}  // namespace pelmark::rules
