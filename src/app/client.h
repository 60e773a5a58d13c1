// The program object. Client owns the one event loop's handle, the services, the forms and the
// shared state of every subsystem. A subsystem's procedures are free functions that take the
// Client first (hand::DealCards(c, msg)); a test builds a Client on the virtual clock with fake
// services and calls the same functions.
//
// Header-only on purpose: every subsystem library includes it without linking pelmark_app.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/fatal_error.h"
#include "toolkit/event_loop.h"

// ---- Subsystem state headers: one include per subsystem, beside its member below. ----

namespace pelmark::table {
class MainForm;
}  // namespace pelmark::table

namespace pelmark::app {

class Client {
 public:
  // Called once, by the first End(code). The program quits its loop and returns the code from
  // main; a test leaves it empty and reads EndCode().
  using EndHandler = std::function<void(int code)>;

  explicit Client(toolkit::EventLoop& loop, EndHandler onEnd = {})
      : loop(loop), onEnd_(std::move(onEnd)) {}
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // ---- The loop and the services ----

  // The one event loop: a QtLoop in the program, a virtual-clock PollLoop in tests.
  toolkit::EventLoop& loop;

  // ---- Ending the program ----

  // Ends the program with `code`. Only the first call counts; the caller must return at once,
  // and every wait that processes events stops waiting once Ended() is true.
  void End(int code) {
    if (endCode_) return;
    endCode_ = code;
    if (onEnd_) onEnd_(code);
  }
  bool Ended() const { return endCode_.has_value(); }
  std::optional<int> EndCode() const { return endCode_; }

  // ---- Forms ----
  // Held by shared_ptr so this header needs only their declarations; a form is created when it
  // is first used and reset when it is unloaded.

  std::shared_ptr<table::MainForm> MainForm;  // the table window

  // ---- Subsystem state: one member per subsystem, with the system's own names ----
  // Add one include above and one member line here (c.hand.Multiple, c.conn.RecvRing,
  // c.custom[0]); keep the state struct in the subsystem's own folder.

 private:
  EndHandler onEnd_;
  std::optional<int> endCode_;
};

}  // namespace pelmark::app

namespace pelmark {
// Subsystem code says Client&, as the design does.
using app::Client;
}  // namespace pelmark
