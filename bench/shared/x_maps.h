// Watches an X display for top-level windows being mapped, for the benchmarks that time a
// program's start as a player sees it: from starting the process to its window on the screen.
// The time of a map is when its event reaches us, so both a program and its baseline are timed
// by the same method.
#pragma once

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "process.h"

namespace pelmark::bench {

class MapWatch {
 public:
  struct Mapped {
    std::uint32_t window = 0;
    std::int64_t atMs = 0;  // e2e::NowMs()
  };

  explicit MapWatch(const std::string& display) {
    conn_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(conn_) != 0) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
    const char name[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, sizeof name - 1, name), nullptr);
    if (atom != nullptr) pidAtom_ = atom->atom;
    std::free(atom);
    ok_ = pidAtom_ != 0;
  }
  ~MapWatch() { xcb_disconnect(conn_); }
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  bool Ok() const { return ok_; }

  // Waits up to `ms` for events and records the maps among them.
  void Poll(int ms) {
    pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
    ::poll(&p, 1, ms);
    const std::int64_t now = e2e::NowMs();
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
      if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY) {
        const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
        if (m->event == root_ && m->override_redirect == 0) maps_.push_back({m->window, now});
      }
      std::free(e);
    }
  }

  // The first window the process `pid` mapped since `sinceMs`, with its time; atMs 0 for none.
  Mapped FirstOf(int pid, std::int64_t sinceMs) {
    for (const Mapped& m : maps_) {
      if (m.atMs >= sinceMs && PidOf(m.window) == pid) return m;
    }
    return {};
  }

 private:
  int PidOf(std::uint32_t window) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    int pid = 0;
    if (r != nullptr && xcb_get_property_value_length(r) == 4) {
      std::uint32_t v = 0;
      std::memcpy(&v, xcb_get_property_value(r), 4);
      pid = static_cast<int>(v);
    }
    std::free(r);
    return pid;
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t pidAtom_ = 0;
  bool ok_ = false;
  std::vector<Mapped> maps_;
};

}  // namespace pelmark::bench
