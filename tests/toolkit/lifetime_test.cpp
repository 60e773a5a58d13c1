// Controls and forms that go away while their own handlers, or waits inside them, still run.
#include <gtest/gtest.h>

#include "toolkit/control_array.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"
#include "toolkit/timer.h"
#include "toolkit/wait.h"

namespace pelmark::toolkit {
namespace {

// Tells when it is destroyed.
class Probe : public Control {
 public:
  explicit Probe(Container& parent) : Control(parent) {}
  ~Probe() override {
    if (destroyed != nullptr) *destroyed = true;
  }
  ControlKind Kind() const override { return ControlKind::kCustom; }
  void CopySettingsFrom(const Control& other) override {
    Control::CopySettingsFrom(other);
    destroyed = static_cast<const Probe&>(other).destroyed;
  }
  bool* destroyed = nullptr;
};

class TableForm : public Form {
 public:
  explicit TableForm(EventLoop& loop) : Form(loop) {}
  ControlArray<Probe> probes{*this, "probes"};
  Image button{*this};
  Timer tick{*this};
};

TEST(FormTimer, AnElementUnloadedDuringAWaitInTheTickOutlivesTheTick) {
  // The main loop's tick waits inside a handler (an animation); meanwhile another timer unloads
  // an element the tick is moving. The tick must still be able to touch it when the wait ends.
  PollLoop loop(PollLoop::Clock::kVirtual);
  TableForm f(loop);
  bool destroyed = false;
  f.probes.Add(0).destroyed = &destroyed;
  f.Show();
  Probe& moving = f.probes.Load(1);
  bool destroyedInTick = true;
  f.tick.OnTimer = [&] {
    f.tick.SetEnabled(false);
    WaitMs(loop, 100);
    destroyedInTick = destroyed;
    moving.SetLeft(moving.Left() + 10);  // a handler that outlived its control's unload
  };
  loop.AddTimer(70, [&] {
    if (f.probes.Exists(1)) f.probes.Unload(1);
  });
  f.tick.SetInterval(50);
  loop.RunFor(200);
  EXPECT_FALSE(destroyedInTick);
  EXPECT_TRUE(destroyed);
}

TEST(FormEvents, UnloadingTheFormInMouseUpMakesNoClick) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  TableForm f(loop);
  f.Show();
  f.button.Move(0, 0, 20, 20);
  int clicks = 0;
  f.button.MouseUp = [&](int, int, double, double) { f.UnloadForm(); };
  f.button.Click = [&] { ++clicks; };
  f.MouseDownAt(kLeftButton, 0, 5, 5);
  f.MouseUpAt(kLeftButton, 0, 5, 5);
  EXPECT_FALSE(f.Loaded());
  EXPECT_EQ(clicks, 0);

  int formClicks = 0;
  f.Show();
  f.MouseUp = [&](int, int, double, double) { f.UnloadForm(); };
  f.Click = [&] { ++formClicks; };
  f.MouseDownAt(kLeftButton, 0, 50, 50);
  f.MouseUpAt(kLeftButton, 0, 50, 50);
  EXPECT_EQ(formClicks, 0);
}

}  // namespace
}  // namespace pelmark::toolkit
