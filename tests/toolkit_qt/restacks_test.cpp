// The order of the restacks the program asks after a restore, played against a window manager
// that moves a window with the transients over it and takes the sibling literally (xfwm4), and
// against one that moves a window only up (each of the four left a window asked down where it was).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolkit/qt/restacks.h"

namespace pelmark::toolkit::qt {
namespace {

// The table, the settings over it, the dialect chooser over the settings and its hint over the
// chooser; a score board and the chat history over the table.
enum : std::uint32_t { T = 1, S, C, H, B, Y };
const std::map<std::uint32_t, std::uint32_t> kOwners = {{S, T}, {C, S}, {H, C}, {B, T}, {Y, T}};
std::uint32_t OwnerOf(std::uint32_t w) { return kOwners.contains(w) ? kOwners.at(w) : 0; }
bool Owns(std::uint32_t owner, std::uint32_t w) {
  for (std::uint32_t at = OwnerOf(w); at != 0; at = OwnerOf(at)) {
    if (at == owner) return true;
  }
  return false;
}

// A restack: the window, and the windows over it that are its own (one counted once its owner
// was, from the bottom up), go right above the sibling in the order they stood; `down`: also
// where the window stands above the sibling already.
std::vector<std::uint32_t> Restacked(std::vector<std::uint32_t> s, std::uint32_t window, std::uint32_t sibling,
                                     bool down) {
  const auto at = [&](std::uint32_t w) { return std::find(s.begin(), s.end(), w); };
  if (!down && at(window) > at(sibling)) return s;
  std::vector<std::uint32_t> moved;
  for (auto it = std::find(s.begin(), s.end(), window); it != s.end(); ++it) {
    if (*it == window || std::count(moved.begin(), moved.end(), OwnerOf(*it)) > 0) moved.push_back(*it);
  }
  std::erase_if(s, [&](std::uint32_t w) { return std::count(moved.begin(), moved.end(), w) > 0; });
  s.insert(std::find(s.begin(), s.end(), sibling) + 1, moved.begin(), moved.end());
  return s;
}

// The pairs of an owner and one of its own windows that stand the wrong way round in `s`.
std::vector<std::string> OwnersOver(const std::vector<std::uint32_t>& s) {
  std::vector<std::string> wrong;
  for (std::size_t i = 0; i < s.size(); ++i) {
    for (std::size_t j = i + 1; j < s.size(); ++j) {
      if (Owns(s[j], s[i])) wrong.push_back(std::to_string(s[j]) + " over " + std::to_string(s[i]));
    }
  }
  return wrong;
}

// The restacks asked of a window manager that takes the sibling literally, from `now` (the lowest
// first) to `want`, as the rule asks them.
std::vector<Restack> Toward(std::vector<std::uint32_t> now, const std::vector<std::uint32_t>& want) {
  const std::vector<std::uint32_t> order = OwnersUnder(want, OwnerOf);
  now.erase(now.begin(), std::find(now.begin(), now.end(), order.front()));
  const auto from = std::mismatch(order.begin(), order.end(), now.begin(), now.end()).first - order.begin();
  return RestacksFor(order, static_cast<std::size_t>(from), now, RestackWay::kAboveFromTheLowest);
}

TEST(Restacks, EachRequestKeepsEveryOwnerUnderItsOwnWindows) {
  const struct {
    const char* what;
    std::vector<std::uint32_t> now, want;
    std::vector<Restack> restacks;
    std::vector<std::uint32_t> after;
  } cases[] = {
      {"as they stood", {T, S, C, H}, {T, S, C, H}, {}, {T, S, C, H}},
      {"two boards swapped", {T, Y, B}, {T, B, Y}, {{B, T}, {Y, B}}, {T, B, Y}},
      {"one under the table", {B, T, Y}, {T, Y, B}, {{B, Y}}, {T, Y, B}},
      // The settings shown again over the chooser, which then stood under them, and the restore
      // put the chooser under the table: the chooser goes over the settings it belongs to.
      {"the chooser wanted under its settings", {C, H, T, S}, {T, C, H, S}, {{C, S}, {H, C}}, {T, S, C, H}},
      // Asked right above the table, the chooser would take its hint with it under the settings.
      {"the chooser in place over its settings", {T, S, C, H}, {T, C, H, S}, {}, {T, S, C, H}},
      {"the settings taken up with their windows", {T, B, S, C, H}, {T, S, C, H, B},
       {{S, T}, {C, S}, {H, C}, {B, H}}, {T, S, C, H, B}},
      {"a board between the chooser and its hint", {T, S, C, B, H}, {T, S, C, H, B}, {{H, C}, {B, H}},
       {T, S, C, H, B}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::vector<Restack> restacks = Toward(k.now, k.want);
    EXPECT_EQ(restacks, k.restacks);
    for (const bool down : {true, false}) {
      SCOPED_TRACE(down ? "moved up and down" : "moved only up");
      std::vector<std::uint32_t> s = k.now;
      for (const auto& [window, sibling, below] : restacks) {
        const std::vector<std::string> before = OwnersOver(s);
        s = Restacked(s, window, sibling, down);
        for (const std::string& wrong : OwnersOver(s)) {
          EXPECT_EQ(std::count(before.begin(), before.end(), wrong), 1)
              << wrong << " after " << window << " above " << sibling;
        }
      }
      s.erase(s.begin(), std::find(s.begin(), s.end(), T));
      EXPECT_EQ(s, k.after);
    }
  }
}

}  // namespace
}  // namespace pelmark::toolkit::qt
