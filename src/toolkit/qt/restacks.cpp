/*
 * Works out the restack requests that put a set of windows in a given stacking order, checks
 * whether a stacking shows that order, and talks to the X server through xcb to read EWMH root
 * properties and send the requests. StandsInOrder, RestackWayOf, OwnersUnder and RestacksFor only
 * compute from the vectors they get, while Atom, Property and WindowIn are the server reads used
 * by ActiveAmong, WindowManagerName and AskRestacks. A list from RestacksFor is meant for
 * AskRestacks, which sends it in the same order to the root window.
 */
#include "toolkit/qt/restacks.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace pelmark::toolkit::qt {

// Each search starts where the previous window was found, so every window must stand above the one
// before it. For example, stacking {5,7,9} and order {9,7}: 9 is found at index 2, then 7 is not
// found from there, so the result is false. An empty order is true.
bool StandsInOrder(const std::vector<std::uint32_t>& stacking, const std::vector<std::uint32_t>& order) {
  auto at = stacking.begin();
  for (const std::uint32_t w : order) {
    at = std::find(at, stacking.end(), w);
    if (at == stacking.end()) return false;
  }
  return true;
}

// Only the exact name "KWin" selects the below way; any other name selects the above way.
RestackWay RestackWayOf(const std::string& windowManager) {
  return windowManager == "KWin" ? RestackWay::kBelowFromTheHighest : RestackWay::kAboveFromTheLowest;
}

namespace {

// The atom named so, XCB_ATOM_NONE where the server has none.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  // Passing only_if_exists=1 means a name the server lacks creates no atom and yields NONE. An
  // error reply is null, which also yields NONE.
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r != nullptr ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

// The bytes of `w`'s property `name` of `type` (at most `longs` times 4), empty where it has none.
std::string Property(xcb_connection_t* connection, xcb_window_t w, xcb_atom_t name, xcb_atom_t type,
                     std::uint32_t longs = 64) {
  std::string value;
  if (name == XCB_ATOM_NONE || type == XCB_ATOM_NONE) return value;
  // The server returns no bytes when the property's type differs from `type`, so that case also
  // comes back empty.
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, w, name, type, 0, longs), nullptr);
  if (r != nullptr) {
    value.assign(static_cast<const char*>(xcb_get_property_value(r)),
                 static_cast<std::size_t>(xcb_get_property_value_length(r)));
  }
  std::free(r);
  return value;
}

// The window a property of type WINDOW names, XCB_WINDOW_NONE where it names none.
xcb_window_t WindowIn(const std::string& value) {
  xcb_window_t w = XCB_WINDOW_NONE;
  // Only a value of exactly four bytes is taken as a window id.
  if (value.size() == sizeof w) std::memcpy(&w, value.data(), sizeof w);
  return w;
}

}  // namespace

bool ActiveAmong(xcb_connection_t* connection, std::uint32_t root, const std::vector<std::uint32_t>& windows) {
  if (connection == nullptr || root == XCB_WINDOW_NONE) return false;
  const xcb_window_t active =
      WindowIn(Property(connection, root, Atom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW));
  return active != XCB_WINDOW_NONE && std::find(windows.begin(), windows.end(), active) != windows.end();
}

std::string WindowManagerName(xcb_connection_t* connection, std::uint32_t root) {
  if (connection == nullptr || root == XCB_WINDOW_NONE) return {};
  const xcb_window_t wm =
      WindowIn(Property(connection, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW));
  if (wm == XCB_WINDOW_NONE) return {};
  return Property(connection, wm, Atom(connection, "_NET_WM_NAME"), Atom(connection, "UTF8_STRING"));
}

std::vector<Restack> RestacksFor(const std::vector<std::uint32_t>& want, std::size_t from,
                                 const std::vector<std::uint32_t>& now, RestackWay way) {
  std::vector<Restack> asked;
  // With fewer than two windows there is nothing to stack over the owner.
  if (want.size() < 2 || from >= want.size()) return asked;
  if (way == RestackWay::kAboveFromTheLowest) {
    // k starts at 1 at least, because want[0] is only ever a sibling. For example, want {A,B,C}
    // and from 0 give B above A, then C above B.
    for (std::size_t k = std::max<std::size_t>(from, 1); k < want.size(); ++k) {
      asked.push_back({want[k], want[k - 1], false});
    }
    return asked;
  }
  // For example, want {A,B,C} and now {B} give C above everything, then B below C, then A below B.
  if (std::find(now.begin(), now.end(), want.back()) == now.end()) asked.push_back({want.back(), 0, false});
  for (std::size_t k = want.size() - 1; k-- > 0;) asked.push_back({want[k], want[k + 1], true});
  return asked;
}


// A window whose owner is wanted but not yet placed waits, and placing a window places, right
// after it, the waiting windows it owns. For example, want {A,C,B} with C owned by B and B owned
// by A gives {A,B,C}.
std::vector<std::uint32_t> OwnersUnder(const std::vector<std::uint32_t>& want,
                                       const std::function<std::uint32_t(std::uint32_t)>& ownerOf) {
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> waiting;  // wanted under their owners, in the order wanted
  const std::function<void(std::uint32_t)> place = [&](std::uint32_t w) {
    order.push_back(w);
    for (std::size_t k = 0; k < waiting.size(); ++k) {
      if (ownerOf(waiting[k]) != w) continue;
      const std::uint32_t next = waiting[k];
      // Decrementing k after the erase keeps the entry that slides into slot k from being skipped.
      waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(k--));
      place(next);
    }
  };
  for (const std::uint32_t w : want) {
    const std::uint32_t owner = ownerOf(w);
    const bool ownerWanted = owner != 0 && std::find(want.begin(), want.end(), owner) != want.end();
    if (ownerWanted && std::find(order.begin(), order.end(), owner) == order.end()) {
      waiting.push_back(w);
    } else {
      place(w);
    }
  }
  order.insert(order.end(), waiting.begin(), waiting.end());  // owners in a circle: as they are
  return order;
}

void AskRestacks(xcb_connection_t* connection, xcb_window_t root, const std::vector<Restack>& restacks) {
  if (connection == nullptr || root == XCB_WINDOW_NONE || restacks.empty()) return;
  const xcb_atom_t restack = Atom(connection, "_NET_RESTACK_WINDOW");
  constexpr std::uint32_t kMostAtoms = 1024;
  const std::string listed =
      Property(connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, kMostAtoms);
  bool asAPager = false;
  // When the server has no _NET_RESTACK_WINDOW atom, the scan never runs and ConfigureRequests are
  // sent.
  for (std::size_t at = 0; restack != XCB_ATOM_NONE && at + sizeof(xcb_atom_t) <= listed.size(); at += sizeof(xcb_atom_t)) {
    xcb_atom_t atom = XCB_ATOM_NONE;
    std::memcpy(&atom, listed.data() + at, sizeof atom);
    asAPager = asAPager || atom == restack;
  }
  for (const Restack& r : restacks) {
    const std::uint8_t mode = r.below ? XCB_STACK_MODE_BELOW : XCB_STACK_MODE_ABOVE;
    if (asAPager) {
      constexpr std::uint32_t kFromAPager = 2;
      xcb_client_message_event_t message{};
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = r.window;
      message.type = restack;
      message.data.data32[0] = kFromAPager;
      message.data.data32[1] = r.sibling;
      message.data.data32[2] = mode;
      SendToTheRoot(connection, root, message);
    } else {
      xcb_configure_request_event_t request{};
      request.response_type = XCB_CONFIGURE_REQUEST;
      request.stack_mode = mode;
      request.parent = root;
      request.window = r.window;
      request.sibling = r.sibling;
      // The sibling bit is set only for a real sibling, so sibling 0 stacks against every window.
      request.value_mask = XCB_CONFIG_WINDOW_STACK_MODE | (r.sibling != 0 ? XCB_CONFIG_WINDOW_SIBLING : 0);
      SendToTheRoot(connection, root, request);
    }
  }
}

}  // namespace pelmark::toolkit::qt
