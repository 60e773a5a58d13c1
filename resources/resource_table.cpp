/*
 * Looks up pictures compiled into the program in the generated tables: a numbered picture by
 * binary search on its number, accepted only for type "GIF" in any case, and a window picture by
 * binary search on its exact name. Both searches rely on the tables being sorted, and the listing
 * functions copy numbers and names out in table order.
 */
#include "resources/resource_table.h"

#include <algorithm>
#include <cctype>

#include "resources/resource_entries.h"

namespace pelmark::resources {
namespace {

// Resource type names compare without regard to letter case, as the platform's did.
bool SameType(std::string_view a, std::string_view b) {
  // The size check comes first, so std::equal never reads past the end of b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

constexpr std::string_view kGifType = "GIF";

Bytes View(const unsigned char* data, const std::uint64_t* size) {
  // Size points to the count, so it is dereferenced here; the span covers that many bytes from
  // Data.
  return Bytes(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(*size));
}

}  // namespace

std::optional<Bytes> FindResource(int number, std::string_view type) {
  // Any other type, such as "BMP", returns nothing before searching.
  if (!SameType(type, kGifType)) return std::nullopt;
  const auto* begin = detail::kNumbered;
  const auto* end = detail::kNumbered + detail::kNumberedCount;
  // This needs kNumbered sorted by Number; with numbers 3, 5, 9, asking for 4 lands on 5, which
  // the next check rejects.
  const auto* it = std::lower_bound(begin, end, number, [](const detail::NumberedEntry& e, int n) {
    return e.Number < n;
  });
  if (it == end || it->Number != number) return std::nullopt;
  return View(it->Data, it->Size);
}

std::optional<Bytes> FindLayout(std::string_view name) {
  const auto* begin = detail::kNamed;
  const auto* end = detail::kNamed + detail::kNamedCount;
  // string_view compares byte by byte, so names match case-sensitively, unlike types.
  const auto* it = std::lower_bound(begin, end, name, [](const detail::NamedEntry& e, std::string_view n) {
    return e.Name < n;
  });
  if (it == end || it->Name != name) return std::nullopt;
  return View(it->Data, it->Size);
}

std::vector<int> ResourceNumbers() {
  std::vector<int> out;
  out.reserve(detail::kNumberedCount);
  for (std::size_t i = 0; i < detail::kNumberedCount; ++i) out.push_back(detail::kNumbered[i].Number);
  return out;
}

std::vector<std::string_view> LayoutNames() {
  std::vector<std::string_view> out;
  out.reserve(detail::kNamedCount);
  for (std::size_t i = 0; i < detail::kNamedCount; ++i) out.push_back(detail::kNamed[i].Name);
  return out;
}

}  // namespace pelmark::resources
