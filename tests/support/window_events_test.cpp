// The socket's and the hall's events run as events of the window that owns them: a handler that
// unloads a control and then waits still finds the control in memory when the wait ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fake_hall.h"
#include "support/fake_socket.h"
#include "toolkit/control_array.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"
#include "toolkit/wait.h"

namespace pelmark::support {
namespace {

using platform::HallMessage;

// Tells when it is destroyed.
class Probe : public toolkit::Control {
 public:
  explicit Probe(toolkit::Container& parent) : Control(parent) {}
  ~Probe() override {
    if (destroyed != nullptr) *destroyed = true;
  }
  toolkit::ControlKind Kind() const override { return toolkit::ControlKind::kCustom; }
  void CopySettingsFrom(const Control& other) override {
    Control::CopySettingsFrom(other);
    destroyed = static_cast<const Probe&>(other).destroyed;
  }
  bool* destroyed = nullptr;
};

class TableForm : public toolkit::Form {
 public:
  using Form::Form;
  toolkit::ControlArray<Probe> cards{*this, "cards"};
};

TEST(WindowEvents, AnElementUnloadedInsideAWaitIsFreedAfterTheHandlerReturns) {
  struct Case {
    const char* event;
    std::function<void(FakeSocket&, FakeHall&, const std::function<void()>&)> wire;
    std::function<void(FakeSocket&, FakeHall&)> fire;
  };
  const Case cases[] = {
      {"DataArrival",
       [](FakeSocket& s, FakeHall&, const std::function<void()>& h) {
         s.OnDataArrival = [h](std::int32_t) { h(); };
       },
       [](FakeSocket& s, FakeHall&) { s.Arrive({1, 2, 3}); }},
      {"Close",
       [](FakeSocket& s, FakeHall&, const std::function<void()>& h) { s.OnClose = h; },
       [](FakeSocket& s, FakeHall&) { s.PeerClose(); }},
      {"hall message",
       [](FakeSocket&, FakeHall& hall, const std::function<void()>& h) {
         hall.OnMessage = [h](const HallMessage&) {
           h();
           return 0u;
         };
       },
       [](FakeSocket&, FakeHall& hall) { hall.Deliver(0x400); }},
      {"hall gone",
       [](FakeSocket&, FakeHall& hall, const std::function<void()>& h) { hall.OnGone = h; },
       [](FakeSocket&, FakeHall& hall) { hall.End(); }},
  };
  for (const Case& c : cases) {
    toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
    TableForm form(loop);
    bool destroyed = false;
    form.cards.Add(0).destroyed = &destroyed;
    form.Show();
    Probe& card = form.cards.Load(1);
    FakeSocket sock(&loop);
    FakeHall hall;
    auto asWindowEvent = [&form](const std::function<void()>& event) { form.RunAsEvent(event); };
    sock.SetEventRunner(asWindowEvent);
    hall.SetEventRunner(asWindowEvent);

    bool destroyedInWait = true;
    c.wire(sock, hall, [&] {
      form.cards.Unload(1);
      toolkit::WaitMs(loop, 100);  // an animation, say: the loop runs other events meanwhile
      destroyedInWait = destroyed;
      card.SetLeft(card.Left() + 10);  // the handler carries on with the control it unloaded
    });
    c.fire(sock, hall);
    EXPECT_FALSE(destroyedInWait) << c.event;
    EXPECT_TRUE(destroyed) << c.event;
    EXPECT_FALSE(form.cards.Exists(1)) << c.event;
  }
}

}  // namespace
}  // namespace pelmark::support
