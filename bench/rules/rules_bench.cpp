// Speed of the card rules: AnalysePlay on fixed selections of 1 to 20 cards with 0 to 4 wild
// cards, leading and following, and FindPrompts on 20-card hands against each type. Besides the
// mean per call of each set, one benchmark per function times every case of its sets alone and
// reports the slowest (the worst case) with the case itself.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/card.h"
#include "common/seat.h"
#include "common/wild.h"
#include "rules/rules.h"

namespace pelmark::rules {
namespace {

constexpr int kWildRank = 9;
constexpr int kPoolSize = 32;
constexpr std::uint32_t kSeed = 20261214;

WildValues WildState(int wildCount, int wildRank = kWildRank) {
  WildValues state;
  state.WildCard = MakeCard(wildRank, 8, true, 0);
  state.WildCount = static_cast<std::int16_t>(wildCount);
  return state;
}

// The deck of a deal with `wildCount` wild cards at the wild rank.
std::vector<CardCode> Deck(int wildCount) {
  std::vector<CardCode> deck;
  int id = 0;
  for (int rank = kLowestRank; rank <= kRankTwo; ++rank) {
    for (int k = 0; k < 4; ++k) {
      deck.push_back(MakeCard(rank, 1 << k, rank == kWildRank && k < wildCount, ++id));
    }
  }
  deck.push_back(MakeCard(kSmallJoker, 1, false, ++id));
  deck.push_back(MakeCard(kBigJoker, 1, false, ++id));
  return deck;
}

int Pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Ranks of a random play of `type` (as a play message carries it); empty if the type has no
// form of exactly `want` cards (want 0: any size).
std::vector<int> PlayRanks(std::mt19937& rng, int type, int want) {
  std::vector<int> ranks;
  auto add = [&ranks](int rank, int times) { ranks.insert(ranks.end(), static_cast<std::size_t>(times), rank); };
  auto wings = [&](int s, int groups, int count, int size, int top) {
    std::vector<int> free;
    for (int r = kLowestRank; r <= top; ++r) {
      if (r < s || r >= s + groups) free.push_back(r);
    }
    std::shuffle(free.begin(), free.end(), rng);
    for (int i = 0; i < count; ++i) add(free[static_cast<std::size_t>(i)], size);
  };
  auto groupsFor = [&](int perGroup, int lo, int hi) {
    if (want == 0) return Pick(rng, lo, hi);
    return want % perGroup == 0 && want / perGroup >= lo && want / perGroup <= hi ? want / perGroup : 0;
  };
  switch (type) {
    case kSingle: if (want <= 1) add(Pick(rng, 3, 17), 1); break;
    case kPair: if (want == 0 || want == 2) add(Pick(rng, 3, 15), 2); break;
    case kStraight: {
      const int len = groupsFor(1, 5, 12);
      if (len == 0) break;
      const int s = Pick(rng, 3, 15 - len);
      for (int r = s; r < s + len; ++r) add(r, 1);
      break;
    }
    case kPairStraight: {
      const int groups = groupsFor(2, 3, 10);
      if (groups == 0) break;
      const int s = Pick(rng, 3, 15 - groups);
      for (int r = s; r < s + groups; ++r) add(r, 2);
      break;
    }
    case kTrios:
    case kTriosWithSingles:
    case kTriosWithPairs: {
      const int per = type == kTrios ? 3 : type == kTriosWithSingles ? 4 : 5;
      const int groups = groupsFor(per, 1, 20 / per);
      if (groups == 0) break;
      const int s = groups == 1 ? Pick(rng, 3, 15) : Pick(rng, 3, 15 - groups);
      for (int r = s; r < s + groups; ++r) add(r, 3);
      if (type == kTriosWithSingles) wings(s, groups, groups, 1, 17);
      if (type == kTriosWithPairs) wings(s, groups, groups, 2, 15);
      break;
    }
    case kFourWithSingles:
    case kFourWithPairs: {
      const int size = type == kFourWithSingles ? 6 : 8;
      if (want != 0 && want != size) break;
      const int s = Pick(rng, 3, 15);
      add(s, 4);
      wings(s, 1, 2, size == 6 ? 1 : 2, size == 6 ? 17 : 15);
      break;
    }
    case kSoftBomb:
    case kHardBomb: if (want == 0 || want == 4) add(Pick(rng, 3, 15), 4); break;
    default: if (want == 0 || want == 2) { add(16, 1); add(17, 1); } break;
  }
  return ranks;
}

// ---- Play analysis ----

struct Selection {
  std::vector<CardCode> cards;  // natural cards first, then wild cards
  int wildCount;
  int wildRank;
  std::int16_t follow;          // the type followed in the following sets
};

std::string Describe(const Selection& s) {
  std::string text;
  for (CardCode c : s.cards) text += IsWild(c) ? "W " : std::to_string(CardRank(c)) + " ";
  return text + "(" + std::to_string(s.wildCount) + " wild of rank " + std::to_string(s.wildRank) +
         " in play)";
}

// Selections of n cards with w wild cards: half shaped like a play (some of its cards turned
// into wild cards, which is where the analysis works hardest), half drawn from a shuffled deck.
std::vector<Selection> Selections(int n, int w) {
  std::mt19937 rng(kSeed + static_cast<std::uint32_t>(n * 8 + w));
  std::vector<Selection> pool;
  for (int i = 0; i < kPoolSize; ++i) {
    std::vector<int> ranks;
    if (i % 2 == 0) {
      for (int tries = 0; tries < 24 && ranks.empty(); ++tries) ranks = PlayRanks(rng, Pick(rng, 1, 12), n);
    }
    std::vector<CardCode> cards;
    int wildRank = kWildRank;
    if (!ranks.empty()) {
      std::shuffle(ranks.begin(), ranks.end(), rng);
      // The wild rank is one the natural cards do not use, as in a real deal with every card
      // of that rank wild.
      for (int step = 0; step < 13; ++step) {
        wildRank = kLowestRank + (kWildRank - kLowestRank + step) % 13;
        if (std::find(ranks.begin() + std::min(w, n), ranks.end(), wildRank) == ranks.end()) break;
      }
      int id = 0;
      for (int k = 0; k < n; ++k) {
        const bool isWild = k < w && ranks[static_cast<std::size_t>(k)] < kSmallJoker;
        cards.push_back(MakeCard(isWild ? wildRank : ranks[static_cast<std::size_t>(k)], 1 << (k % 4), isWild, ++id));
      }
    } else {
      std::vector<CardCode> deck = Deck(w);
      std::vector<CardCode> wilds;
      std::vector<CardCode> naturals;
      for (CardCode c : deck) (IsWild(c) ? wilds : naturals).push_back(c);
      std::shuffle(naturals.begin(), naturals.end(), rng);
      cards.assign(naturals.begin(), naturals.begin() + (n - std::min(w, n)));
      cards.insert(cards.end(), wilds.begin(), wilds.begin() + std::min(w, n));
    }
    std::stable_partition(cards.begin(), cards.end(), [](CardCode c) { return !IsWild(c); });
    int wildsIn = 0;
    for (CardCode c : cards) wildsIn += IsWild(c) ? 1 : 0;
    Selection s{cards, std::max(wildsIn, w), wildRank, 0};
    ReadingTable table;
    const TypeMask mask = AnalysePlay(table, WildState(s.wildCount, s.wildRank), kFreeLead, s.cards);
    s.follow = mask != 0 ? table.Readings[0][kTypeColumn] : static_cast<std::int16_t>(1 + i % 12);
    pool.push_back(std::move(s));
  }
  return pool;
}

const std::vector<std::vector<Selection>>& AllSelections() {
  static const auto all = [] {
    std::vector<std::vector<Selection>> sets;
    for (int n = 1; n <= kMaxHandCards; ++n) {
      std::vector<Selection> set;
      for (int w = 0; w <= std::min(4, n); ++w) {
        std::vector<Selection> part = Selections(n, w);
        set.insert(set.end(), part.begin(), part.end());
      }
      sets.push_back(std::move(set));
    }
    return sets;
  }();
  return all;
}

// Mean time per call over every selection of n cards (all wild counts), leading or following.
void BM_AnalysePlay(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool following = state.range(1) != 0;
  const std::vector<Selection>& set = AllSelections()[static_cast<std::size_t>(n - 1)];
  std::vector<WildValues> wilds;
  for (const Selection& s : set) wilds.push_back(WildState(s.wildCount, s.wildRank));
  ReadingTable table;
  for (auto _ : state) {
    for (std::size_t i = 0; i < set.size(); ++i) {
      const Selection& s = set[i];
      benchmark::DoNotOptimize(AnalysePlay(table, wilds[i], following ? s.follow : kFreeLead, s.cards));
    }
    benchmark::ClobberMemory();
  }
  // Seconds per call, shown with its unit prefix (n for nanoseconds).
  state.counters["per_call"] = benchmark::Counter(
      static_cast<double>(set.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnalysePlay)->ArgsProduct({benchmark::CreateDenseRange(1, 20, 1), {0, 1}})->ArgNames({"cards", "following"});

// Times one call by the fastest of a few runs of many calls, so that the figure is the cost of
// the case itself and not of an interruption.
template <typename Call>
double NanosPerCall(Call&& call) {
  using Clock = std::chrono::steady_clock;
  constexpr int kCalls = 400;
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) call();
    const std::chrono::duration<double, std::nano> took = Clock::now() - start;
    best = std::min(best, took.count() / kCalls);
  }
  return best;
}

// The slowest single selection of all the sets, leading and following.
void BM_AnalysePlayWorstCase(benchmark::State& state) {
  double worst = 0;
  std::string which;
  ReadingTable table;
  for (auto _ : state) {
    for (const auto& set : AllSelections()) {
      for (const Selection& s : set) {
        const WildValues wild = WildState(s.wildCount, s.wildRank);
        for (const std::int16_t follow : {kFreeLead, s.follow}) {
          const double ns = NanosPerCall([&] {
            benchmark::DoNotOptimize(AnalysePlay(table, wild, follow, s.cards));
            benchmark::ClobberMemory();
          });
          if (ns > worst) {
            worst = ns;
            which = Describe(s) + (follow == kFreeLead ? " leading" : " following " + std::to_string(follow));
          }
        }
      }
    }
  }
  state.counters["worst_ns_per_call"] = worst;
  state.SetLabel(which);
}
BENCHMARK(BM_AnalysePlayWorstCase)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Hint search ----

struct HintCase {
  SeatRec own;
  int wildCount;
  std::int16_t type;
  std::vector<std::int16_t> toBeat;
};

std::string Describe(const HintCase& h) {
  std::string text = "hand ";
  for (int i = 0; i < h.own.CardCount; ++i) {
    const CardCode c = h.own.Cards[static_cast<std::size_t>(i)].Code;
    text += IsWild(c) ? "W " : std::to_string(CardRank(c)) + " ";
  }
  text += "against type " + std::to_string(h.type) + ":";
  for (std::int16_t r : h.toBeat) text += " " + std::to_string(r);
  return text + " (" + std::to_string(h.wildCount) + " wild in play)";
}

// 20-card hands of a deal with w wild cards, sorted with the wild cards first, against random
// plays of `type`; every other play to beat is a low one, which leaves the most to search.
std::vector<HintCase> HintCases(int type, int w) {
  std::mt19937 rng(kSeed + static_cast<std::uint32_t>(type * 8 + w));
  std::vector<HintCase> pool;
  for (int i = 0; i < kPoolSize; ++i) {
    std::vector<CardCode> deck = Deck(w);
    std::shuffle(deck.begin(), deck.end(), rng);
    // Every wild card in play is in the hand: the search has the most to fill with them.
    std::stable_partition(deck.begin(), deck.end(), [](CardCode c) { return IsWild(c); });
    deck.resize(kMaxHandCards);
    std::sort(deck.begin(), deck.end(), [](CardCode a, CardCode b) { return CardSortKey(a) > CardSortKey(b); });
    HintCase h{SeatRec{}, w, static_cast<std::int16_t>(type), {}};
    for (int k = 0; k < kMaxHandCards; ++k) h.own.Cards[static_cast<std::size_t>(k)].Code = deck[static_cast<std::size_t>(k)];
    h.own.CardCount = kMaxHandCards;
    std::vector<int> ranks = PlayRanks(rng, type, 0);
    if (i % 2 == 0) {
      // The same shape from the lowest rank up.
      const int lowest = *std::min_element(ranks.begin(), ranks.end());
      if (type != kRocket && type != kSingle) {
        for (int& r : ranks) r = r - lowest + kLowestRank <= kRankTwo ? r - lowest + kLowestRank : r;
      } else if (type == kSingle) {
        ranks = {kLowestRank};
      }
    }
    for (int r : ranks) h.toBeat.push_back(static_cast<std::int16_t>(r));
    pool.push_back(std::move(h));
  }
  return pool;
}

const std::vector<std::vector<HintCase>>& AllHintCases() {
  static const auto all = [] {
    std::vector<std::vector<HintCase>> sets;
    for (int type = kSingle; type <= kRocket; ++type) {
      std::vector<HintCase> set;
      for (int w = 0; w <= 4; ++w) {
        std::vector<HintCase> part = HintCases(type, w);
        set.insert(set.end(), part.begin(), part.end());
      }
      sets.push_back(std::move(set));
    }
    return sets;
  }();
  return all;
}

void BM_FindPrompts(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const std::vector<HintCase>& set = AllHintCases()[static_cast<std::size_t>(type - 1)];
  std::vector<WildValues> wilds;
  for (const HintCase& h : set) wilds.push_back(WildState(h.wildCount));
  HintTable table;
  long hints = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < set.size(); ++i) {
      const HintCase& h = set[i];
      FindPrompts(table, h.own, wilds[i], h.type, static_cast<std::int16_t>(h.toBeat.size()), h.toBeat);
      hints += table.HintCount;
    }
    benchmark::ClobberMemory();
  }
  // Seconds per call, shown with its unit prefix (n for nanoseconds).
  state.counters["per_call"] = benchmark::Counter(
      static_cast<double>(set.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["hints_per_call"] =
      static_cast<double>(hints) / static_cast<double>(state.iterations() * static_cast<long>(set.size()));
}
BENCHMARK(BM_FindPrompts)->DenseRange(kSingle, kRocket, 1)->ArgName("type");

void BM_FindPromptsWorstCase(benchmark::State& state) {
  double worst = 0;
  std::string which;
  HintTable table;
  for (auto _ : state) {
    for (const auto& set : AllHintCases()) {
      for (const HintCase& h : set) {
        const WildValues wild = WildState(h.wildCount);
        const double ns = NanosPerCall([&] {
          FindPrompts(table, h.own, wild, h.type, static_cast<std::int16_t>(h.toBeat.size()), h.toBeat);
          benchmark::ClobberMemory();
        });
        if (ns > worst) {
          worst = ns;
          which = Describe(h) + ", " + std::to_string(table.HintCount) + " hints";
        }
      }
    }
  }
  state.counters["worst_ns_per_call"] = worst;
  state.SetLabel(which);
}
BENCHMARK(BM_FindPromptsWorstCase)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmark::rules

BENCHMARK_MAIN();
