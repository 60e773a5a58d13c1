// Watches a few top-level windows of a program on an X display as a player sees them, and does to
// them what a task bar does. A window is on the screen when the X server holds it viewable (it and
// every frame the window manager put it in mapped), the window manager says Normal in its WM_STATE
// and does not mark it hidden (_NET_WM_STATE_HIDDEN): a compositing window manager (mutter) keeps
// a minimised window mapped, and only its states say it is away. Where each window stands is read
// from the window manager's stacking list (_NET_CLIENT_LIST_STACKING on the root).
//
// Every change is learnt from the X server's events: maps, unmaps and reparentings of the windows
// and of their frames, their WM_STATE and _NET_WM_STATE, the root's stacking list and active
// window. After each batch of events the windows' state is read again from the server, and a
// change is stamped with the time that reading came back: when it was seen, a round trip after its
// event at most. A program and its baseline are timed by the same method, from outside.
//
// The server's state is bookkeeping, not the screen: a compositing window manager (mutter) takes
// windows off the screen at its next frame and may write their states before or after it, and a
// window unmapped by its client leaves its pixels until the window manager redraws. So the watch
// also reads the screen: a few points of each marked window that no followed window above it
// covers, read from the root window (what the screen shows, composited or not) before the
// minimise, then read again between events, about every millisecond, until the marks are dropped.
// A point tells something only where what the screen shows there while the window is away differs
// from the window's own pixel; a window none of whose points does cannot be judged by its pixels.
#pragma once

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pelmark::bench {

// Milliseconds on the steady clock, to a microsecond.
inline double PreciseNowMs() {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count()) /
         1000.0;
}

class WindowWatch {
 public:
  explicit WindowWatch(const std::string& display) {
    conn_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(conn_) != 0) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    const std::uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &rootMask);
    wmState_ = Atom("WM_STATE");
    netWmState_ = Atom("_NET_WM_STATE");
    hidden_ = Atom("_NET_WM_STATE_HIDDEN");
    stackingAtom_ = Atom("_NET_CLIENT_LIST_STACKING");
    activeAtom_ = Atom("_NET_ACTIVE_WINDOW");
    changeState_ = Atom("WM_CHANGE_STATE");
    // A window of our own, never mapped, whose property changes give us the server's time for
    // the activation's timestamp, as a task bar takes it from the click on its button.
    clock_ = xcb_generate_id(conn_);
    const std::uint32_t clockMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(conn_, 0, clock_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &clockMask);
    ok_ = wmState_ != 0 && netWmState_ != 0 && hidden_ != 0 && stackingAtom_ != 0 && activeAtom_ != 0 &&
          changeState_ != 0;
    Refresh();
  }
  ~WindowWatch() {
    for (xcb_generic_event_t* e : kept_) std::free(e);
    xcb_disconnect(conn_);
  }
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  bool Ok() const { return ok_ && xcb_connection_has_error(conn_) == 0; }

  // Follows `window` (a client window, as the window manager lists it) from now on.
  void Follow(std::uint32_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn_, window, XCB_CW_EVENT_MASK, &mask);
    windows_[window] = {};
    framesKnown_ = false;
    Refresh();
  }

  // On the screen: viewable, Normal by its WM_STATE, and not hidden.
  bool Up(std::uint32_t window) const {
    const auto it = windows_.find(window);
    return it != windows_.end() && it->second.viewable && it->second.wmState == kNormalState && !it->second.hidden;
  }
  // Off the screen: not viewable, minimised (Iconic) or hidden.
  bool Away(std::uint32_t window) const { return !Up(window); }
  // Those of `windows` the window manager lists, bottom to top as it stacks them.
  std::vector<std::uint32_t> Order(const std::vector<std::uint32_t>& windows) const {
    std::vector<std::uint32_t> out;
    for (const std::uint32_t w : stacking_) {
      if (std::find(windows.begin(), windows.end(), w) != windows.end()) out.push_back(w);
    }
    return out;
  }
  // `upper` stands above `lower` in the window manager's stacking, both listed.
  bool Above(std::uint32_t upper, std::uint32_t lower) const {
    const auto u = std::find(stacking_.begin(), stacking_.end(), upper);
    const auto l = std::find(stacking_.begin(), stacking_.end(), lower);
    return u != stacking_.end() && l != stacking_.end() && u > l;
  }
  std::uint32_t Active() const { return active_; }
  // Whether a compositing manager holds the screen: the owner of its _NET_WM_CM_S0 selection.
  bool Composited() {
    const xcb_atom_t selection = Atom("_NET_WM_CM_S0");
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, selection), nullptr);
    const bool owned = r != nullptr && r->owner != XCB_NONE;
    std::free(r);
    return selection != 0 && owned;
  }

  // One batch of events, waited for up to `ms`, and the windows' state read again after it: the
  // time the state was read, or -1 when no event came.
  // While windows are marked, their points are read again at least every millisecond meanwhile.
  double Step(int ms) {
    const double end = PreciseNowMs() + ms;
    while (!Drain()) {
      const int left = static_cast<int>(end - PreciseNowMs());
      if (left <= 0 || xcb_connection_has_error(conn_) != 0) return -1;
      pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
      ::poll(&p, 1, spots_.empty() ? left : std::min(left, kSampleMs));
      Sample();
    }
    Refresh();
    Sample();
    return PreciseNowMs();
  }

  // Marks each of `windows` on the screen now, for its pixels: up to kSpots points of it that no
  // followed window above it covers, nor comes near (a compositor's shadow), and their pixels now.
  // From now on a point is seen to leave when it last began to show another pixel; after
  // LeftAway, to come back when it last began to show its pixel again.
  void MarkPixels(const std::vector<std::uint32_t>& windows) {
    spots_.clear();
    returning_ = false;
    const std::vector<std::uint32_t> stood = Order(Followed());
    for (const std::uint32_t window : windows) {
      const auto at = std::find(stood.begin(), stood.end(), window);
      if (!Up(window) || at == stood.end()) continue;
      std::vector<Rect> above;
      for (auto w = at + 1; w != stood.end(); ++w) {
        if (Up(*w)) above.push_back(Grown(Outer(*w), kShadow));
      }
      const Rect r = Inner(window);
      std::vector<Spot> spots;
      // A grid inside the window, its middle first, a little in from the edges.
      for (const auto& [fx, fy] : std::vector<std::pair<double, double>>{
               {0.5, 0.5}, {0.25, 0.25}, {0.75, 0.75}, {0.25, 0.75}, {0.75, 0.25}, {0.5, 0.25}, {0.5, 0.75},
               {0.25, 0.5}, {0.75, 0.5}, {0.1, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.9, 0.1}}) {
        if (spots.size() >= kSpots) break;
        const int x = r.x + static_cast<int>(fx * r.w), y = r.y + static_cast<int>(fy * r.h);
        const bool covered = std::any_of(above.begin(), above.end(), [&](const Rect& a) { return a.Holds(x, y); });
        if (!covered && OnScreen(x, y)) spots.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
      }
      if (!spots.empty()) spots_[window] = std::move(spots);
    }
    ReadSpots();
    for (auto& [window, spots] : spots_) {
      for (Spot& s : spots) s.before = s.last;
    }
  }
  // The marked windows are away: what their points show now is what they show without them.
  void LeftAway() {
    Sample();
    for (auto& [window, spots] : spots_) {
      for (Spot& s : spots) s.away = s.last;
    }
    returning_ = true;
  }
  // When `window`'s pixels had all left: the latest of its telling points' last change away from
  // the window's pixel; -1 when it has none (not marked, wholly covered, or away it shows what it
  // showed) or one shows the window's pixel again.
  double PixelsGone(std::uint32_t window) const { return Latest(window, &Spot::changed); }
  // When `window`'s pixels had all come back after LeftAway: -1 when not every telling point did.
  double PixelsBack(std::uint32_t window) const { return Latest(window, &Spot::back); }
  // How many points of `window` tell whether it is on the screen.
  int TellingPoints(std::uint32_t window) const {
    const auto it = spots_.find(window);
    return it == spots_.end() ? 0
                              : static_cast<int>(std::count_if(it->second.begin(), it->second.end(),
                                                               [](const Spot& s) { return s.Telling(); }));
  }
  void DropPixels() { spots_.clear(); }

  // Waits until no change comes for `quietMs`; false when changes still came after `ms`. `seen`
  // is called after each change, with the state read again.
  bool Quiet(int quietMs, int ms, const std::function<void()>& seen = {}) {
    const double end = PreciseNowMs() + ms;
    while (PreciseNowMs() < end) {
      if (Step(quietMs) < 0) return true;
      if (seen) seen();
    }
    return false;
  }

  // A task bar's minimise: WM_CHANGE_STATE to Iconic, sent to the root. The time it left.
  double Minimise(std::uint32_t window) {
    constexpr std::uint32_t kIconicState = 3;
    return SendToRoot(window, changeState_, {kIconicState, 0, 0, 0, 0});
  }
  // A task bar's activation: _NET_ACTIVE_WINDOW from a pager (source 2) with the server's time,
  // sent to the root. The time it left.
  double Activate(std::uint32_t window) {
    constexpr std::uint32_t kFromAPager = 2;
    return SendToRoot(window, activeAtom_, {kFromAPager, ServerTime(), 0, 0, 0});
  }

 private:
  static constexpr std::uint32_t kNormalState = 1;
  static constexpr int kSampleMs = 1;
  static constexpr std::size_t kSpots = 5;
  static constexpr int kShadow = 40;  // px around a window above that its shadow may darken

  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  };
  static Rect Grown(Rect r, int by) { return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; }

  // One point of a marked window on the root; its pixels as read, and when it changed.
  struct Spot {
    std::int16_t x = 0, y = 0;
    std::uint32_t before = 0;  // the window's own, before the minimise
    std::uint32_t away = 0;    // while the window was away
    std::uint32_t last = 0;    // as read last
    bool readable = true;
    double changed = -1;  // since when it has read other than `before`; -1 while it reads `before`
    double back = -1;     // since when it has read `before` again, after LeftAway; -1 while it does not
    // Away, the point showed something else than the window: it tells whether the window is there.
    bool Telling() const { return readable && away != before; }
  };

  struct Seen {
    bool viewable = false;
    std::uint32_t wmState = 0;
    bool hidden = false;
  };

  std::vector<std::uint32_t> Followed() const {
    std::vector<std::uint32_t> out;
    for (const auto& [window, seen] : windows_) out.push_back(window);
    return out;
  }

  // `window`'s inside on the root.
  Rect Inner(std::uint32_t window) {
    Rect r;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, window, root_, 0, 0), nullptr);
    if (g != nullptr && t != nullptr) r = {t->dst_x, t->dst_y, g->width, g->height};
    std::free(g);
    std::free(t);
    return r;
  }
  // The parent of `window` where that is a frame of the window manager's (not the root); 0 where
  // it has none.
  std::uint32_t FrameParent(std::uint32_t window) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, window), nullptr);
    const std::uint32_t parent = tree != nullptr ? tree->parent : 0;
    std::free(tree);
    return parent == root_ ? 0 : parent;
  }
  // `window` with the frame the window manager put it in: its ancestor just below the root.
  Rect Outer(std::uint32_t window) {
    std::uint32_t at = window;
    for (int depth = 0; depth < 8; ++depth) {
      const std::uint32_t parent = FrameParent(at);
      if (parent == 0) break;
      at = parent;
    }
    Rect r;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, at), nullptr);
    if (g != nullptr) r = {g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
    std::free(g);
    return r;
  }
  bool OnScreen(int x, int y) const {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    return x >= 0 && y >= 0 && x < screen->width_in_pixels && y < screen->height_in_pixels;
  }

  // Reads every marked point from the root, all asked at once: the time the last came back.
  double ReadSpots() {
    std::vector<xcb_get_image_cookie_t> asked;
    for (const auto& [window, spots] : spots_) {
      for (const Spot& s : spots) {
        asked.push_back(xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, s.x, s.y, 1, 1, ~0u));
      }
    }
    std::size_t k = 0;
    for (auto& [window, spots] : spots_) {
      for (Spot& s : spots) {
        xcb_get_image_reply_t* image = xcb_get_image_reply(conn_, asked[k++], nullptr);
        s.readable = image != nullptr && xcb_get_image_data_length(image) > 0;
        if (s.readable) {
          std::uint32_t pixel = 0;
          std::memcpy(&pixel, xcb_get_image_data(image),
                      std::min<std::size_t>(sizeof pixel, static_cast<std::size_t>(xcb_get_image_data_length(image))));
          s.last = pixel & 0xFFFFFF;
        }
        std::free(image);
      }
    }
    return PreciseNowMs();
  }
  // Reads the marked points again and stamps what changed.
  void Sample() {
    if (spots_.empty()) return;
    const double at = ReadSpots();
    for (auto& [window, spots] : spots_) {
      for (Spot& s : spots) {
        // Each stamp is the last time the point became so: a window that shows again for a
        // moment, or leaves again, has not yet left or come back for the player.
        if (s.last == s.before) {
          s.changed = -1;
        } else if (s.changed < 0) {
          s.changed = at;
        }
        if (!returning_) continue;
        if (s.last != s.before) {
          s.back = -1;
        } else if (s.back < 0) {
          s.back = at;
        }
      }
    }
  }
  double Latest(std::uint32_t window, double Spot::*when) const {
    const auto it = spots_.find(window);
    if (it == spots_.end()) return -1;
    double latest = -1;
    for (const Spot& s : it->second) {
      if (!s.Telling()) continue;
      if (s.*when < 0) return -1;
      latest = std::max(latest, s.*when);
    }
    return latest;
  }

  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr);
    const xcb_atom_t atom = r != nullptr ? r->atom : 0;
    std::free(r);
    return atom;
  }

  double SendToRoot(std::uint32_t window, xcb_atom_t type, const std::vector<std::uint32_t>& data) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = type;
    std::copy(data.begin(), data.end(), e.data.data32);
    xcb_send_event(conn_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(conn_);
    return PreciseNowMs();
  }

  // The server's time now: a property of our own window touched, its notice read back. Other
  // events read meanwhile are kept for the next Step.
  xcb_timestamp_t ServerTime() {
    xcb_change_property(conn_, XCB_PROP_MODE_APPEND, clock_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(conn_);
    while (xcb_generic_event_t* e = xcb_wait_for_event(conn_)) {
      if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
          reinterpret_cast<xcb_property_notify_event_t*>(e)->window == clock_) {
        const xcb_timestamp_t time = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
        std::free(e);
        return time;
      }
      kept_.push_back(e);
    }
    return XCB_CURRENT_TIME;
  }

  xcb_generic_event_t* Next() {
    if (!kept_.empty()) {
      xcb_generic_event_t* e = kept_.front();
      kept_.pop_front();
      return e;
    }
    return xcb_poll_for_event(conn_);
  }

  // Reads every event at hand; whether one of them may change what is followed.
  bool Drain() {
    bool relevant = false;
    while (xcb_generic_event_t* e = Next()) {
      switch (e->response_type & 0x7F) {
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
          relevant = true;
          break;
        case XCB_REPARENT_NOTIFY:
          relevant = true;
          framesKnown_ = false;
          break;
        case XCB_PROPERTY_NOTIFY: {
          const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
          relevant = relevant || p->atom == wmState_ || p->atom == netWmState_ || p->atom == stackingAtom_ ||
                     p->atom == activeAtom_;
          break;
        }
        default:  // errors (a frame gone meanwhile) and everything else
          break;
      }
      std::free(e);
    }
    return relevant;
  }

  // The frames the window manager put the followed windows in: every ancestor below the root,
  // watched for its own maps and unmaps, and its children's.
  void WatchFrames() {
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    for (const auto& [window, seen] : windows_) {
      std::uint32_t at = window;
      for (int depth = 0; depth < 8; ++depth) {
        const std::uint32_t parent = FrameParent(at);
        if (parent == 0) break;
        xcb_change_window_attributes(conn_, parent, XCB_CW_EVENT_MASK, &mask);
        at = parent;
      }
    }
    framesKnown_ = true;
  }

  // Reads again each followed window's map state, WM_STATE and _NET_WM_STATE, and the root's
  // lists, all asked at once.
  void Refresh() {
    if (!framesKnown_) WatchFrames();
    struct Asked {
      xcb_get_window_attributes_cookie_t attributes;
      xcb_get_property_cookie_t wmState, netWmState;
    };
    std::vector<Asked> asked;
    for (const auto& [window, seen] : windows_) {
      asked.push_back({xcb_get_window_attributes(conn_, window),
                       xcb_get_property(conn_, 0, window, wmState_, XCB_GET_PROPERTY_TYPE_ANY, 0, 2),
                       xcb_get_property(conn_, 0, window, netWmState_, XCB_ATOM_ATOM, 0, 64)});
    }
    const xcb_get_property_cookie_t stacking =
        xcb_get_property(conn_, 0, root_, stackingAtom_, XCB_ATOM_WINDOW, 0, 1024);
    const xcb_get_property_cookie_t active = xcb_get_property(conn_, 0, root_, activeAtom_, XCB_ATOM_WINDOW, 0, 1);
    std::size_t k = 0;
    for (auto& [window, seen] : windows_) {
      xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(conn_, asked[k].attributes, nullptr);
      seen.viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(a);
      const std::vector<std::uint32_t> state = Values(asked[k].wmState);
      seen.wmState = state.empty() ? 0 : state.front();
      const std::vector<std::uint32_t> states = Values(asked[k].netWmState);
      seen.hidden = std::find(states.begin(), states.end(), hidden_) != states.end();
      ++k;
    }
    stacking_ = Values(stacking);
    const std::vector<std::uint32_t> activeNow = Values(active);
    active_ = activeNow.empty() ? 0 : activeNow.front();
  }

  std::vector<std::uint32_t> Values(xcb_get_property_cookie_t cookie) {
    std::vector<std::uint32_t> out;
    xcb_get_property_reply_t* r = xcb_get_property_reply(conn_, cookie, nullptr);
    if (r != nullptr && r->format == 32) {
      const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_window_t clock_ = 0;
  xcb_atom_t wmState_ = 0, netWmState_ = 0, hidden_ = 0, stackingAtom_ = 0, activeAtom_ = 0, changeState_ = 0;
  bool ok_ = false;
  bool framesKnown_ = true;
  std::map<std::uint32_t, Seen> windows_;
  std::vector<std::uint32_t> stacking_;
  std::uint32_t active_ = 0;
  std::deque<xcb_generic_event_t*> kept_;
  std::map<std::uint32_t, std::vector<Spot>> spots_;  // the marked windows' points
  bool returning_ = false;
};

}  // namespace pelmark::bench
