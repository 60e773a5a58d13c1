// How the events of a platform object (the socket, the hall link) reach the program. The table
// window runs each of them as one of its own events (Form::RunAsEvent), so that a control a
// handler unloads, even inside a wait, is freed only after the handler returns.
#pragma once

#include <functional>
#include <utility>

namespace pelmark::platform {

class EventSource {
 public:
  // Runs the event it is given, once, wrapped as its owner needs.
  using EventRunner = std::function<void(const std::function<void()>& event)>;

  // Every event of this object from now on runs through `runner`; empty: events run directly.
  void SetEventRunner(EventRunner runner) { runner_ = std::move(runner); }

 protected:
  EventSource() = default;
  ~EventSource() = default;

  // Runs one event through the runner. The event may destroy this object: the runner runs from a
  // copy and nothing of the object is touched afterwards.
  void RunEvent(const std::function<void()>& event) const {
    if (!runner_) {
      event();
      return;
    }
    EventRunner runner = runner_;
    runner(event);
  }

 private:
  EventRunner runner_;
};

}  // namespace pelmark::platform
