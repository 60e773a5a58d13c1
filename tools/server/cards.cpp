/*
 * Checks and suggests card plays for the server through the rules library. IsReading accepts a
 * claimed type and ranks only if AnalysePlay, given the cards with naturals first and wild cards
 * last, allows that type and lists a reading with the same ranks in any order. Beats narrows the
 * ranks to 16 bits for BeatsPlay. FirstHint runs FindPrompts over the hand, gathers each hint's
 * cards, analyses them again, lets each rank claim a card, and returns the first play that beats
 * the last one and passes IsReading.
 */
#include "cards.h"

#include <algorithm>
#include <array>

#include "common/seat.h"
#include "common/wild.h"
#include "rules/rules.h"

namespace pelmark::server {

namespace {

// Builds the wild-card values that the rules functions take from the context.
WildValues WildOf(const RulesContext& ctx) {
  WildValues h;
  h.WildCard = static_cast<CardCode>(ctx.wildCard);
  h.WildCount = static_cast<std::int16_t>(ctx.wildCount);
  return h;
}

std::vector<std::int16_t> Ranks16(const std::vector<int>& ranks) {
  return std::vector<std::int16_t>(ranks.begin(), ranks.end());
}

}  // namespace

bool IsReading(const RulesContext& ctx, const std::vector<std::uint32_t>& cards,
               const std::vector<int>& ranks, int type, int lastType) {
  // Empty, oversized or mismatched input is refused before the analysis, which is never handed
  // more than kMaxHandCards cards.
  if (cards.empty() || cards.size() > static_cast<std::size_t>(kMaxHandCards) ||
      cards.size() != ranks.size()) {
    return false;
  }
  // The client hands the analysis its natural cards first, then the wild cards.
  std::vector<CardCode> selection;
  for (std::uint32_t c : cards) {
    if (!IsWild(static_cast<CardCode>(c))) selection.push_back(static_cast<CardCode>(c));
  }
  for (std::uint32_t c : cards) {
    if (IsWild(static_cast<CardCode>(c))) selection.push_back(static_cast<CardCode>(c));
  }
  rules::ReadingTable table;
  rules::TypeMask mask = rules::AnalysePlay(table, WildOf(ctx), static_cast<std::int16_t>(lastType),
                                            selection);
  // The claimed type must be allowed by the mask, tested at PowerOfTwo(type - 1).
  if ((mask & PowerOfTwo(static_cast<std::int16_t>(type - 1))) == 0) return false;
  // Ranks are compared sorted, so their order does not matter: a claimed 5, 3, 3 matches a row
  // holding 3, 5, 3.
  std::vector<int> want = ranks;
  std::sort(want.begin(), want.end());
  for (int r = 0; r < table.ReadingCount; ++r) {
    const rules::ReadingRow& row = table.Readings[static_cast<std::size_t>(r)];
    if (row[rules::kTypeColumn] != type) continue;
    // Only the first cards.size() rank columns of each row are read.
    std::vector<int> got(row.begin() + rules::kRankColumn,
                         row.begin() + rules::kRankColumn + static_cast<long>(cards.size()));
    std::sort(got.begin(), got.end());
    if (got == want) return true;
  }
  return false;
}

bool Beats(const std::vector<int>& ranks, int type, const std::vector<int>& lastRanks,
           int lastType) {
  std::vector<std::int16_t> a = Ranks16(ranks);
  std::vector<std::int16_t> b = Ranks16(lastRanks);
  return rules::BeatsPlay(a, static_cast<std::int16_t>(a.size()), static_cast<std::int16_t>(type),
                          b, static_cast<std::int16_t>(b.size()),
                          static_cast<std::int16_t>(lastType));
}

bool FirstHint(const RulesContext& ctx, const std::vector<std::uint32_t>& hand, int lastType,
               const std::vector<int>& lastRanks, int& type, std::vector<std::uint32_t>& cards,
               std::vector<int>& ranks) {
  // An empty lastRanks, a lastType outside kSingle..kRocket or more than kMaxHandCards cards gives
  // false. On false the output parameters keep what they held; they are written only when a play
  // is found.
  if (lastType < kSingle || lastType > kRocket || lastRanks.empty() ||
      hand.size() > static_cast<std::size_t>(kMaxHandCards)) {
    return false;
  }
  SeatRec own;
  // The hint search expects the wild cards in the first slots, as the client sorts its hand.
  std::vector<std::uint32_t> sorted = hand;
  // stable_sort moves every wild card to the front while keeping the order within the wild cards
  // and within the natural ones.
  std::stable_sort(sorted.begin(), sorted.end(), [](std::uint32_t a, std::uint32_t b) {
    return IsWild(static_cast<CardCode>(a)) && !IsWild(static_cast<CardCode>(b));
  });
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    own.Cards[i].Code = static_cast<CardCode>(sorted[i]);
    // ImageIndex records each card's slot in the sorted hand.
    own.Cards[i].ImageIndex = static_cast<std::int16_t>(i);
  }
  own.CardCount = static_cast<std::int16_t>(sorted.size());
  std::vector<std::int16_t> beat = Ranks16(lastRanks);
  rules::HintTable hints;
  WildValues wild = WildOf(ctx);
  rules::FindPrompts(hints, own, wild, static_cast<std::int16_t>(lastType),
                     static_cast<std::int16_t>(beat.size()), beat);
  for (int h = 0; h < hints.HintCount; ++h) {
    const rules::ReadingRow& row = hints.Hints[static_cast<std::size_t>(h)];
    const std::int16_t t = row[rules::kTypeColumn];
    // m is how many cards a hint of type t takes against a play of beat.size() cards, and it
    // bounds the ranks read from each reading.
    const std::int16_t m = rules::HintCardCount(t, static_cast<std::int16_t>(beat.size()));
    // The cards the client's hint button raises, handed to the analysis as its play action
    // does: natural cards first, then the wild cards.
    std::array<bool, kMaxHandCards> taken{};
    // Hints whose card slots cannot be found are skipped.
    if (!rules::HintCardSlots(own, row, m, taken)) continue;
    std::vector<std::uint32_t> collected;
    // Pass 0 collects the natural cards and pass 1 the wild ones, each in hand order.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (taken[i] && IsWild(static_cast<CardCode>(sorted[i])) == (pass == 1)) collected.push_back(sorted[i]);
      }
    }
    std::vector<CardCode> selection(collected.begin(), collected.end());
    rules::ReadingTable readings;
    // A selection that the analysis reads as nothing is skipped; after that, only readings of the
    // hint's type t that beat the last play are tried.
    if (rules::AnalysePlay(readings, wild, static_cast<std::int16_t>(lastType), selection) == 0) continue;
    for (int r = 0; r < readings.ReadingCount; ++r) {
      const rules::ReadingRow& reading = readings.Readings[static_cast<std::size_t>(r)];
      if (reading[rules::kTypeColumn] != t) continue;
      std::vector<int> readingRanks(reading.begin() + rules::kRankColumn,
                                    reading.begin() + rules::kRankColumn + static_cast<long>(m));
      if (!Beats(readingRanks, t, lastRanks, lastType)) continue;
      // Each position of the reading takes an unused card of its own rank, else the next wild
      // card, which then stands for the position's rank: as the client fills its play message.
      std::vector<bool> used(collected.size(), false);
      std::size_t nextWild = 0;
      while (nextWild < collected.size() && !IsWild(static_cast<CardCode>(collected[nextWild]))) ++nextWild;
      std::vector<std::uint32_t> pick;
      // With collected 7, 7, W and ranks 7, 7, 7, the two sevens are taken and W stands for the
      // third. With ranks 7, 8, 8, W covers the first 8, the second finds nothing, and the loop
      // breaks.
      for (int rank : readingRanks) {
        std::size_t j = 0;
        while (j < collected.size() && (used[j] || CardRank(static_cast<CardCode>(collected[j])) != rank)) ++j;
        if (j == collected.size()) {
          while (nextWild < collected.size() && used[nextWild]) ++nextWild;
          j = nextWild;
        }
        if (j == collected.size()) break;
        used[j] = true;
        pick.push_back(collected[j]);
      }
      // A pick that does not use every collected card, or that the full check refuses, moves on to
      // the next reading.
      if (pick.size() != collected.size() || !IsReading(ctx, pick, readingRanks, t, lastType)) continue;
      type = t;
      cards = std::move(pick);
      ranks = std::move(readingRanks);
      return true;
    }
  }
  return false;
}

}  // namespace pelmark::server
