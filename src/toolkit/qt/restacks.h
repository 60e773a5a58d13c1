// How the program asks the window manager to restack its windows: in which order, so that no
// request leaves an owner over one of its own windows, and in which form, the one the window
// manager takes.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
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

// Restacks, each a window asked right above a sibling, in the order they are asked.
using Restacks = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The restacks that take the stacking `now` of a table and its windows (the lowest first; one
// under the table is out of place wherever it is) to `want`, the table first, with each window
// put over its owner (`ownerOf`, 0 for none) where `want` has it under: from the lowest out of
// place on, each right above the one below it. A window manager that moves a window with the
// transients over it and takes the sibling literally (xfwm4) then keeps every owner under its own
// windows after each request.
Restacks RestacksToward(std::vector<std::uint32_t> now, const std::vector<std::uint32_t>& want,
                        const std::function<std::uint32_t(std::uint32_t)>& ownerOf);

// Asks the window manager of the screen whose root is `root` for `restacks`, in order, as a pager
// asks it (_NET_RESTACK_WINDOW) where the root's _NET_SUPPORTED lists that, read at each call (a
// window manager may be replaced while the program runs); otherwise as Xlib asks for a window's
// own restack when the window manager owns its frame: a ConfigureRequest sent to the root, which
// xfwm4 follows. Neither moves the keys, where a window's own raise may be taken for a request to
// activate it (xfwm4 gave it the keys).
void AskRestacks(xcb_connection_t* connection, xcb_window_t root, const Restacks& restacks);

}  // namespace pelmark::toolkit::qt
