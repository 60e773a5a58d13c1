// Comparing a play with the play to beat.
#include <algorithm>
#include <cstdint>

#include "rules/rules.h"

namespace pelmark::rules {

namespace {

int Clamp(std::int16_t count, std::size_t size) {
  return std::clamp(static_cast<int>(count), 0, static_cast<int>(size));
}

// Index of the rank that decides between two plays of one type: the highest trio of trios with
// wings, the four of four with two, otherwise the highest rank.
int KeyIndex(std::int16_t type, std::span<const std::int16_t> ranks, int n) {
  int span = 0;
  if (type == kTriosWithSingles || type == kTriosWithPairs) span = 2;
  if (type == kFourWithSingles || type == kFourWithPairs) span = 3;
  if (span == 0) return 0;
  for (int i = 0; i + span < n; ++i) {
    if (ranks[static_cast<std::size_t>(i)] == ranks[static_cast<std::size_t>(i + span)]) return i;
  }
  return 0;
}

}  // namespace

void SortDescending(std::span<std::int16_t> values, std::int16_t n) {
  const int count = Clamp(n, values.size());
  // At most 20 entries: insertion sort is the quickest here.
  for (int i = 1; i < count; ++i) {
    const std::int16_t v = values[static_cast<std::size_t>(i)];
    int j = i;
    for (; j > 0 && values[static_cast<std::size_t>(j - 1)] < v; --j) {
      values[static_cast<std::size_t>(j)] = values[static_cast<std::size_t>(j - 1)];
    }
    values[static_cast<std::size_t>(j)] = v;
  }
}

bool BeatsPlay(std::span<std::int16_t> ranks1, std::int16_t count1, std::int16_t type1,
               std::span<std::int16_t> ranks2, std::int16_t count2, std::int16_t type2) {
  const int n1 = Clamp(count1, ranks1.size());
  const int n2 = Clamp(count2, ranks2.size());
  SortDescending(ranks1, static_cast<std::int16_t>(n1));
  SortDescending(ranks2, static_cast<std::int16_t>(n2));

  if (type1 == type2) {
    if (count1 != count2) return false;
    // Nothing beats a rocket, and two types 0 are no plays.
    if (type1 < kSingle || type1 > kHardBomb) return false;
    if (n1 == 0 || n2 == 0) return false;
    const std::int16_t key1 = ranks1[static_cast<std::size_t>(KeyIndex(type1, ranks1, n1))];
    const std::int16_t key2 = ranks2[static_cast<std::size_t>(KeyIndex(type2, ranks2, n2))];
    return key1 > key2;
  }
  // Bombs and the rocket beat every lower type; nothing else beats another type.
  if (type1 >= kSoftBomb || type2 >= kSoftBomb) return type1 > type2;
  return false;
}

}  // namespace pelmark::rules
