#include "cards.h"

#include <algorithm>

#include "common/seat.h"
#include "common/wild.h"
#include "rules/rules.h"

namespace pelmark::server {

namespace {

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
  if ((mask & PowerOfTwo(static_cast<std::int16_t>(type - 1))) == 0) return false;
  std::vector<int> want = ranks;
  std::sort(want.begin(), want.end());
  for (int r = 0; r < table.ReadingCount; ++r) {
    const rules::ReadingRow& row = table.Readings[static_cast<std::size_t>(r)];
    if (row[rules::kTypeColumn] != type) continue;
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
  if (lastType < kSingle || lastType > kRocket || lastRanks.empty() ||
      hand.size() > static_cast<std::size_t>(kMaxHandCards)) {
    return false;
  }
  SeatRec own;
  // The hint search expects the wild cards in the first slots, as the client sorts its hand.
  std::vector<std::uint32_t> sorted = hand;
  std::stable_sort(sorted.begin(), sorted.end(), [](std::uint32_t a, std::uint32_t b) {
    return IsWild(static_cast<CardCode>(a)) && !IsWild(static_cast<CardCode>(b));
  });
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    own.Cards[i].Code = static_cast<CardCode>(sorted[i]);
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
    int m = rules::HintCardCount(row[rules::kTypeColumn], static_cast<std::int16_t>(beat.size()));
    // The cards the hint button would raise, each at the rank of its column: a card of that
    // own rank when there is one, else a wild card standing for it.
    std::vector<bool> taken(sorted.size(), false);
    std::vector<std::uint32_t> pick;
    std::vector<int> pickRanks;
    for (int k = 0; k < m; ++k) {
      int rank = row[static_cast<std::size_t>(rules::kRankColumn + k)];
      std::size_t found = sorted.size();
      for (std::size_t i = 0; i < sorted.size() && found == sorted.size(); ++i) {
        if (!taken[i] && CardRank(static_cast<CardCode>(sorted[i])) == rank) found = i;
      }
      for (std::size_t i = 0; i < sorted.size() && found == sorted.size(); ++i) {
        if (!taken[i] && IsWild(static_cast<CardCode>(sorted[i]))) found = i;
      }
      if (found == sorted.size()) break;
      taken[found] = true;
      pick.push_back(sorted[found]);
      pickRanks.push_back(rank);
    }
    int t = row[rules::kTypeColumn];
    if (static_cast<int>(pick.size()) != m || !IsReading(ctx, pick, pickRanks, t, lastType) ||
        !Beats(pickRanks, t, lastRanks, lastType)) {
      continue;
    }
    type = t;
    cards = std::move(pick);
    ranks = std::move(pickRanks);
    return true;
  }
  return false;
}

}  // namespace pelmark::server
