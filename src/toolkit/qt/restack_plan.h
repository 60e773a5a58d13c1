// The restacks that put a table's windows back in the order they stood, and whether the desktop
// shows an order asked: what the rule decides, apart from the X server it asks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace pelmark::toolkit::qt {

// One restack asked of the window manager: `window` right above `sibling` or, `below`, right
// under it; no sibling (0) and not below: above every window.
struct Restack {
  std::uint32_t window = 0;
  std::uint32_t sibling = 0;
  bool below = false;
  bool operator==(const Restack&) const = default;
};

// Whether `stacking` (the lowest first) holds every window of `order` and in that order among
// themselves, whatever stands between them.
bool StandsInOrder(const std::vector<std::uint32_t>& stacking, const std::vector<std::uint32_t>& order);

// How a window manager follows a restack relative to a sibling.
enum class RestackWay {
  // Right above the sibling (mutter), or raised over its layer with its transients (openbox):
  // asked from the lowest out of place up, each ends right above the one asked before it.
  kAboveFromTheLowest,
  // KWin. "Above" a sibling with a dialog or a utility right over it, as every window of the
  // table is, raises the window and all its owners over every window; "below" puts the window
  // right under the sibling in the order KWin keeps, from which it builds the stacking by lifting
  // each transient found under its owner right above that owner. The activation that restores the
  // table puts the table on top of that order, so that the chooser and its hint, lifted with the
  // settings, end right above them: every window, the table too, is asked right under the one
  // above it, from the highest down, the highest first raised where it stands under the table.
  kBelowFromTheHighest,
};

// The window manager whose name the desktop gives follows restacks so.
RestackWay RestackWayOf(const std::string& windowManager);
// The name the window manager of the screen whose root is `root` gives itself (the _NET_WM_NAME
// of its _NET_SUPPORTING_WM_CHECK window), empty where it gives none.
std::string WindowManagerName(xcb_connection_t* connection, std::uint32_t root);
// Whether the window manager's active window (_NET_ACTIVE_WINDOW) is one of `windows`.
bool ActiveAmong(xcb_connection_t* connection, std::uint32_t root, const std::vector<std::uint32_t>& windows);

// The restacks that stack `want` (the lowest first, want[0] the owner at the foot) from want[from]
// on, `now` the order the desktop shows of want's windows that stand over the owner.
std::vector<Restack> RestacksFor(const std::vector<std::uint32_t>& want, std::size_t from,
                                 const std::vector<std::uint32_t>& now, RestackWay way);

}  // namespace pelmark::toolkit::qt
