#include "toolkit/qt/restacks.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace pelmark::toolkit::qt {

Restacks RestacksToward(std::vector<std::uint32_t> now, const std::vector<std::uint32_t>& want,
                        const std::function<std::uint32_t(std::uint32_t)>& ownerOf) {
  if (want.empty()) return {};
  // Each window over its owner: one wanted under it goes right above it, with those it owns.
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> waiting;  // wanted under their owners, in the order wanted
  const std::function<void(std::uint32_t)> place = [&](std::uint32_t w) {
    order.push_back(w);
    for (std::size_t k = 0; k < waiting.size(); ++k) {
      if (ownerOf(waiting[k]) != w) continue;
      const std::uint32_t next = waiting[k];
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
  now.erase(now.begin(), std::find(now.begin(), now.end(), order.front()));
  const auto differs = std::mismatch(order.begin(), order.end(), now.begin(), now.end()).first - order.begin();
  Restacks restacks;
  for (auto k = std::max<std::ptrdiff_t>(differs, 1); k < std::ssize(order); ++k) {
    restacks.emplace_back(order[k], order[k - 1]);
  }
  return restacks;
}

void AskRestacks(xcb_connection_t* connection, xcb_window_t root, const Restacks& restacks) {
  if (connection == nullptr || root == XCB_WINDOW_NONE || restacks.empty()) return;
  constexpr char kRestack[] = "_NET_RESTACK_WINDOW", kSupported[] = "_NET_SUPPORTED";
  const auto restackAsked = xcb_intern_atom(connection, 0, sizeof kRestack - 1, kRestack);
  const auto supportedAsked = xcb_intern_atom(connection, 0, sizeof kSupported - 1, kSupported);
  xcb_intern_atom_reply_t* restack = xcb_intern_atom_reply(connection, restackAsked, nullptr);
  xcb_intern_atom_reply_t* supported = xcb_intern_atom_reply(connection, supportedAsked, nullptr);
  constexpr std::uint32_t kMostAtoms = 1024;
  xcb_get_property_reply_t* listed =
      restack == nullptr || supported == nullptr
          ? nullptr
          : xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, root, supported->atom, XCB_ATOM_ATOM, 0, kMostAtoms),
                                   nullptr);
  bool asAPager = false;
  if (listed != nullptr && listed->format == 32) {
    const auto* at = static_cast<const xcb_atom_t*>(xcb_get_property_value(listed));
    const auto* end = at + xcb_get_property_value_length(listed) / 4;
    asAPager = std::find(at, end, restack->atom) != end;
  }
  for (const auto& [window, sibling] : restacks) {
    if (asAPager) {
      constexpr std::uint32_t kFromAPager = 2;
      xcb_client_message_event_t message{};
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = window;
      message.type = restack->atom;
      message.data.data32[0] = kFromAPager;
      message.data.data32[1] = sibling;
      message.data.data32[2] = XCB_STACK_MODE_ABOVE;
      SendToTheRoot(connection, root, message);
    } else {
      xcb_configure_request_event_t request{};
      request.response_type = XCB_CONFIGURE_REQUEST;
      request.stack_mode = XCB_STACK_MODE_ABOVE;
      request.parent = root;
      request.window = window;
      request.sibling = sibling;
      request.value_mask = XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE;
      SendToTheRoot(connection, root, request);
    }
  }
  std::free(listed);
  std::free(supported);
  std::free(restack);
}

}  // namespace pelmark::toolkit::qt
