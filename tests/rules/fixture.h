// Hands and selections written as text: "3 3 4 4 5 W" with 3-10, J, Q, K, A, 2, sj (small
// joker), bj (big joker) and W (a wild card of the wild rank).
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "common/card.h"
#include "common/seat.h"
#include "common/wild.h"
#include "rules/rules.h"

namespace pelmark::rules::testing {

inline int ParseRank(const std::string& word) {
  if (word == "J") return 11;
  if (word == "Q") return 12;
  if (word == "K") return 13;
  if (word == "A") return 14;
  if (word == "2") return 15;
  if (word == "sj") return 16;
  if (word == "bj") return 17;
  return std::stoi(word);
}

inline std::vector<int> Ranks(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> ranks;
  for (std::string word; in >> word;) ranks.push_back(ParseRank(word));
  return ranks;
}

// Cards in the order written, with suits cycling and ids from 1 (or from firstId).
inline std::vector<CardCode> Cards(const std::string& text, int wildRank, int firstId = 1) {
  std::istringstream in(text);
  std::vector<CardCode> cards;
  int id = firstId;
  for (std::string word; in >> word; ++id) {
    const int suit = 1 << (id % 4);
    if (word == "W") {
      cards.push_back(MakeCard(wildRank, suit, true, id));
    } else {
      const int rank = ParseRank(word);
      cards.push_back(MakeCard(rank, rank >= kSmallJoker ? 1 : suit, false, id));
    }
  }
  return cards;
}

// As the play action hands a selection over: natural cards first, then the wild cards.
inline std::vector<CardCode> Selection(const std::string& text, int wildRank) {
  std::vector<CardCode> all = Cards(text, wildRank);
  std::vector<CardCode> ordered;
  for (int pass = 0; pass < 2; ++pass) {
    for (CardCode c : all) {
      if (IsWild(c) == (pass == 1)) ordered.push_back(c);
    }
  }
  return ordered;
}

inline WildValues Wild(int wildRank, int wildCount) {
  WildValues state;
  state.WildCard = MakeCard(wildRank, 8, true, 0);
  state.WildCount = static_cast<std::int16_t>(wildCount);
  return state;
}

// The local hand with the wild cards in its first slots, as both hand sorts leave it.
inline SeatRec Hand(const std::string& text, int wildRank) {
  SeatRec seat;
  const std::vector<CardCode> cards = Selection(text, wildRank);
  int slot = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (CardCode c : cards) {
      if (IsWild(c) != (pass == 0)) continue;
      seat.Cards[static_cast<std::size_t>(slot)].Code = c;
      seat.Cards[static_cast<std::size_t>(slot)].ImageIndex = static_cast<std::int16_t>(slot);
      ++slot;
    }
  }
  seat.CardCount = static_cast<std::int16_t>(slot);
  return seat;
}

inline std::vector<int> Columns(const ReadingRow& row, int first, int count) {
  return std::vector<int>(row.begin() + first, row.begin() + first + count);
}

}  // namespace pelmark::rules::testing
