// How the program asks the window manager to put the table's windows back in the order they
// stood: which restacks, in which order (no request leaves an owner over one of its own windows),
// and in which form (the one the window manager takes); and whether the desktop shows an order
// asked. What the rule decides is apart from the X server it asks.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace pelmark::toolkit::qt {

// Hands `event` to the window manager, sent to `root` as a task bar sends it. The server takes 32
// bytes from every event sent, whatever the event's own size (xcb's unmap notice has 20): a zeroed
// copy of that size is sent.
template <typename Event>
void SendToTheRoot(xcb_connection_t* connection, xcb_window_t root, const Event& event) {
  static_assert(sizeof(Event) <= 32);
  char bytes[32] = {};
  std::memcpy(bytes, &event, sizeof event);
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 bytes);
}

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
  // Right above the sibling (mutter, xfwm4), or raised over its layer with its transients
  // (openbox): asked from the lowest out of place up, each ends right above the one asked before
  // it.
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
// Whether the window manager's active window (_NET_ACTIVE_WINDOW of `root`) is one of `windows`.
bool ActiveAmong(xcb_connection_t* connection, std::uint32_t root, const std::vector<std::uint32_t>& windows);

// `want` (the lowest first) with each window over its owner (`ownerOf`, 0 for none): one wanted
// under its owner goes right above it, with those it owns. A window manager that moves a window
// with the transients over it and takes the sibling literally (xfwm4) then keeps every owner under
// its own windows after each request; the others stack a transient over its owner anyway.
std::vector<std::uint32_t> OwnersUnder(const std::vector<std::uint32_t>& want,
                                       const std::function<std::uint32_t(std::uint32_t)>& ownerOf);

// The restacks that stack `want` (the lowest first, want[0] the owner at the foot) from want[from]
// on, `now` the order the desktop shows of want's windows that stand over the owner.
std::vector<Restack> RestacksFor(const std::vector<std::uint32_t>& want, std::size_t from,
                                 const std::vector<std::uint32_t>& now, RestackWay way);

// Asks the window manager of the screen whose root is `root` for `restacks`, in order, as a pager
// asks it (_NET_RESTACK_WINDOW) where the root's _NET_SUPPORTED lists that, read at each call (a
// window manager may be replaced while the program runs); otherwise as Xlib asks for a window's
// own restack when the window manager owns its frame: a ConfigureRequest sent to the root, which
// xfwm4 follows. Neither moves the keys, where a window's own raise may be taken for a request to
// activate it (xfwm4 gave it the keys).
void AskRestacks(xcb_connection_t* connection, xcb_window_t root, const std::vector<Restack>& restacks);

}  // namespace pelmark::toolkit::qt
