// The program object. Client owns the one event loop's handle, the services, the forms and the
// shared state of every subsystem. A subsystem's procedures are free functions that take the
// Client first (hand::DealCards(c, msg)); a test builds a Client on the virtual clock with fake
// services and calls the same functions.
//
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/fatal_error.h"
#include "toolkit/event_loop.h"
#include "toolkit/form.h"
#include "toolkit/message_box.h"

// ---- Subsystem state headers: one include per subsystem, beside its member below. ----
#include "common/seat.h"
#include "connection/state.h"
#include "hand/state.h"
#include "pictures/state.h"
#include "rules/state.h"
#include "sound/state.h"

namespace pelmark::table {
class MainForm;
}  // namespace pelmark::table

namespace pelmark::client {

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

  // The message box. Tests read the recording fake; the program puts the real one in.
  std::unique_ptr<toolkit::MessageBoxService> msgBox =
      std::make_unique<toolkit::RecordingMessageBox>();

  // Makes the window that shows a form and returns its handle; empty in tests, which run the
  // forms without a display.
  using ViewFactory = std::function<std::shared_ptr<void>(toolkit::Form&)>;
  ViewFactory makeView;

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
  // Every form is made with MakeForm, so that it gets its window, and lives as long as the
  // Client; unloading and loading again reuse the same object. Held by shared_ptr so that this
  // header needs only the forms' declarations.

  // Builds a form from `args` together with its window; the window goes before the form does.
  template <class F, class... Args>
  std::shared_ptr<F> MakeForm(Args&&... args) {
    auto form = std::make_unique<F>(std::forward<Args>(args)...);
    std::shared_ptr<void> view = makeView ? makeView(*form) : nullptr;
    return std::shared_ptr<F>(form.release(), [view = std::move(view)](F* f) mutable {
      view.reset();
      delete f;
    });
  }

  std::shared_ptr<table::MainForm> MainForm;  // the table window

  // ---- Subsystem state: one member per subsystem, with the system's own names ----
  // Add one include above and one member line here (c.hand.Multiple, c.conn.RecvRing,
  // c.custom[0]); keep the state struct in the subsystem's own folder.
  connection::ConnState conn;  // rings, login buffer, echo token, soft timers (c.conn.RecvRing)
  pictures::PictureState pictures;  // picture-number tables (c.pictures.CardPics(i))
  SeatRecs custom;  // the seat records by position, c.custom[0] the local player
  hand::HandState hand;  // the hand's values: wild card, wild count, wild cards (c.hand.WildCard)
  rules::RulesState rules;  // play to beat, readings and hints (c.rules.LastType)
  sound::SoundState audio;  // voice sets given at this table (c.audio.VoiceSetUsed)

 private:
  EndHandler onEnd_;
  std::optional<int> endCode_;
};

}  // namespace pelmark::client

namespace pelmark {
// Subsystem code says Client&, as the design does.
using client::Client;
}  // namespace pelmark
