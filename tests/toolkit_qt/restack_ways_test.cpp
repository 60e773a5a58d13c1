// The restacks that put the table's windows back in the order they stood, played on the way each
// window manager follows them: mutter takes the sibling literally; openbox raises the window with
// its transients whatever the sibling; KWin, for the table's windows (dialogs and utilities), makes
// "above" a raise of the window and of all its owners, and "below" a move right under the sibling,
// in an order of its own from which it builds the stacking by lifting each transient found under
// its owner right above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolkit/qt/restacks.h"

namespace pelmark::toolkit::qt {
namespace {

using Order = std::vector<std::uint32_t>;

// The table 1, the score board 2 and the chat history 3 over it, the settings 4 over it, the
// dialect chooser 5 over them, its hint 6 over the chooser.
const std::map<std::uint32_t, std::uint32_t> kOwners = {{2, 1}, {3, 1}, {4, 1}, {5, 4}, {6, 5}};

bool Owns(std::uint32_t owner, std::uint32_t w) {
  for (auto at = kOwners.find(w); at != kOwners.end(); at = kOwners.find(at->second)) {
    if (at->second == owner) return true;
  }
  return false;
}

void ToTop(Order& order, std::uint32_t w) {
  order.erase(std::find(order.begin(), order.end(), w));
  order.push_back(w);
}

// `w` right under `sibling` (`by` 0), or right above it (`by` 1).
void PutBy(Order& order, std::uint32_t w, std::uint32_t sibling, std::ptrdiff_t by) {
  order.erase(std::find(order.begin(), order.end(), w));
  order.insert(std::find(order.begin(), order.end(), sibling) + by, w);
}

// KWin's stacking from its own order: from the top down, a transient found under one of its
// owners goes right above the highest of them, and the walk goes on over it where it has
// transients of its own.
Order KWinStacking(Order s) {
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(s.size()) - 1; i >= 0;) {
    const std::uint32_t w = s[static_cast<std::size_t>(i)];
    std::ptrdiff_t i2 = static_cast<std::ptrdiff_t>(s.size()) - 1;
    while (s[static_cast<std::size_t>(i2)] != w && !Owns(s[static_cast<std::size_t>(i2)], w)) --i2;
    if (s[static_cast<std::size_t>(i2)] == w) {
      --i;
      continue;
    }
    s.erase(s.begin() + i);
    --i;
    --i2;
    if (std::any_of(kOwners.begin(), kOwners.end(), [w](const auto& o) { return o.second == w; })) i = i2;
    s.insert(s.begin() + i2 + 1, w);
  }
  return s;
}

// The order the desktop shows after `asked`, the way `wm` follows restacks: `own` is KWin's own
// order (the table on top after its activation), the others' is `shown`.
Order Played(const std::string& wm, Order shown, Order own, const std::vector<Restack>& asked) {
  for (const Restack& r : asked) {
    if (wm == "mutter") {
      if (r.sibling == 0) {
        ToTop(shown, r.window);
      } else {
        PutBy(shown, r.window, r.sibling, r.below ? 0 : 1);
      }
    } else if (wm == "openbox") {
      if (r.below) {
        shown.erase(std::find(shown.begin(), shown.end(), r.window));
        shown.insert(shown.begin(), r.window);
        continue;
      }
      ToTop(shown, r.window);
      for (const std::uint32_t w : Order(shown)) {
        if (Owns(r.window, w)) ToTop(shown, w);
      }
    } else if (r.below) {
      PutBy(own, r.window, r.sibling, 0);
    } else {
      for (auto at = kOwners.find(r.window); at != kOwners.end(); at = kOwners.find(at->second)) ToTop(own, at->second);
      ToTop(own, r.window);
    }
  }
  return wm == "KWin" ? KWinStacking(own) : shown;
}

TEST(RestackWays, PutsTheOrderBackTheWayEachWindowManagerFollowsRestacks) {
  struct Case {
    Order own;   // KWin's own order after the restore, the table on top
    Order want;  // as they stood before the minimise
  };
  const std::vector<Case> cases = {
      // KWin shows 1 4 5 6 3 2: the chooser and its hint right above the settings, the boards
      // turned round.
      {{4, 5, 6, 3, 2, 1}, {1, 4, 2, 3, 5, 6}},
      {{4, 5, 6, 3, 2, 1}, {1, 2, 4, 3, 5, 6}},
      {{4, 5, 6, 3, 2, 1}, {1, 4, 5, 6, 2, 3}},
      {{2, 3, 4, 5, 6, 1}, {1, 2, 4, 3, 5, 6}},
      {{2, 4, 5, 6, 3, 1}, {1, 4, 3, 2, 5, 6}},
  };
  for (const char* wm : {"mutter", "openbox", "KWin"}) {
    for (const Case& c : cases) {
      const Order shown = KWinStacking(c.own);
      const std::size_t from = static_cast<std::size_t>(
          std::mismatch(c.want.begin(), c.want.end(), shown.begin()).first - c.want.begin());
      ASSERT_LT(from, c.want.size()) << "case " << (&c - cases.data()) << " is in order already";
      const Order got = Played(wm, shown, c.own, RestacksFor(c.want, from, shown, RestackWayOf(wm)));
      EXPECT_EQ(got, c.want) << wm << ", case " << (&c - cases.data());
    }
  }
}

TEST(RestackWays, UnderKWinTheHighestIsFirstRaisedWhereItStandsUnderTheTable) {
  const Order want = {1, 2, 4, 3, 5, 6};
  const std::vector<Restack> asked = RestacksFor(want, 5, {1, 2, 4, 3, 5}, RestackWay::kBelowFromTheHighest);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), (Restack{6, 0, false}));
  EXPECT_EQ(Played("KWin", {}, {2, 4, 3, 5, 6, 1}, asked), want);
}

TEST(RestackWays, AnOrderAskedIsShownWhateverStandsBetweenItsWindows) {
  struct Case {
    Order stacking;
    Order asked;
    bool shown;
  };
  const std::vector<Case> cases = {
      {{9, 1, 2, 8, 3}, {1, 2, 3}, true},  // another program's windows between them
      {{1, 3, 2}, {1, 2, 3}, false},       // two the other way round
      {{1, 2}, {1, 2, 3}, false},          // one not on the desktop's list (withdrawn)
      {{}, {}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(StandsInOrder(c.stacking, c.asked), c.shown) << (&c - cases.data());
}

}  // namespace
}  // namespace pelmark::toolkit::qt
