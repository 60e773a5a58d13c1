#include "toolkit/form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/control_array.h"
#include "toolkit/poll_loop.h"
#include "toolkit/timer.h"
#include "toolkit/wait.h"

namespace pelmark::toolkit {
namespace {

// Records every mouse event of a control or the form as "name:Event(args)".
struct EventLog {
  std::vector<std::string> lines;
  void Watch(Control& c, const std::string& name) {
    c.MouseDown = [this, name](int b, int s, double x, double y) { Add(name, "Down", b, s, x, y); };
    c.MouseUp = [this, name](int b, int s, double x, double y) { Add(name, "Up", b, s, x, y); };
    c.MouseMove = [this, name](int b, int s, double x, double y) { Add(name, "Move", b, s, x, y); };
    c.Click = [this, name] { lines.push_back(name + ":Click"); };
    c.DblClick = [this, name] { lines.push_back(name + ":DblClick"); };
  }
  void Watch(Form& f) {
    f.MouseDown = [this](int b, int s, double x, double y) { Add("form", "Down", b, s, x, y); };
    f.MouseUp = [this](int b, int s, double x, double y) { Add("form", "Up", b, s, x, y); };
    f.MouseMove = [this](int b, int s, double x, double y) { Add("form", "Move", b, s, x, y); };
    f.Click = [this] { lines.push_back("form:Click"); };
    f.DblClick = [this] { lines.push_back("form:DblClick"); };
  }
  void Add(const std::string& who, const char* what, int b, int s, double x, double y) {
    auto n = [](double v) { return std::to_string(static_cast<int>(v)); };
    lines.push_back(who + ":" + what + "(" + std::to_string(b) + "," + std::to_string(s) + "," +
                    n(x) + "," + n(y) + ")");
  }
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

// A table: a background box with a card on it, a label over the card, a hidden image above all.
class TableForm : public Form {
 public:
  using Form::Form;
  PictureBox table{*this};
  Image card{table};
  Label caption{table};
  Image hidden{*this};
  int designs = 0;

 protected:
  void Design() override {
    ++designs;
    Move(0, 0, 400, 300);
    table.Move(50, 50, 300, 200);
    card.Move(10, 10, 71, 96);
    caption.Move(20, 20, 30, 10);
    hidden.Move(0, 0, 400, 300);
    hidden.SetVisible(false);
  }
};

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.Show();
    log.Watch(form);
    log.Watch(form.table, "table");
    log.Watch(form.card, "card");
    log.Watch(form.caption, "caption");
    log.Watch(form.hidden, "hidden");
  }
  PollLoop loop{PollLoop::Clock::kVirtual};
  TableForm form{loop};
  EventLog log;
};

TEST_F(FormTest, HitTestFindsTheTopmostVisibleEnabledControl) {
  struct Case {
    double x, y;
    Control* want;
  };
  for (Case c : {Case{75, 75, &form.caption}, Case{65, 65, &form.card}, Case{200, 200, &form.table},
                 Case{10, 10, nullptr}, Case{131, 65, &form.table}, Case{130, 65, &form.card}}) {
    EXPECT_EQ(form.HitTest(c.x, c.y), c.want) << c.x << "," << c.y;
  }
  form.caption.SetEnabled(false);  // a disabled control lets the mouse through
  EXPECT_EQ(form.HitTest(75, 75), &form.card);
  form.card.ZOrder(0);
  form.caption.SetEnabled(true);
  EXPECT_EQ(form.HitTest(75, 75), &form.card);
  form.table.SetVisible(false);  // and a hidden box hides its children from the mouse
  EXPECT_EQ(form.HitTest(75, 75), nullptr);
}

TEST_F(FormTest, PressAndReleaseGoToTheControlWithoutBubblingAndMakeAClick) {
  form.MouseDownAt(kLeftButton, 0, 65, 70);
  form.MouseUpAt(kLeftButton, 0, 66, 71);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"card:Down(1,0,5,10)", "card:Up(1,0,6,11)",
                                                  "card:Click"}));
  form.MouseDownAt(kRightButton, kShiftMask, 300, 10);
  form.MouseUpAt(kRightButton, kShiftMask, 300, 10);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"form:Down(2,1,300,10)", "form:Up(2,1,300,10)",
                                                  "form:Click"}));
}

TEST_F(FormTest, ThePressedControlKeepsTheMouseUntilRelease) {
  form.MouseDownAt(kLeftButton, 0, 65, 70);
  form.MouseMoveAt(kLeftButton, 0, 250, 250);  // dragged off the card
  form.MouseUpAt(kLeftButton, 0, 250, 250);    // released elsewhere: no click
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"card:Down(1,0,5,10)", "card:Move(1,0,190,190)",
                                                  "card:Up(1,0,190,190)"}));
  form.MouseMoveAt(0, 0, 240, 240);  // after the release moves go by position again
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"table:Move(0,0,190,190)"}));
}

TEST_F(FormTest, MovesArriveWithoutAButton) {
  form.MouseMoveAt(0, 0, 65, 70);
  form.MouseMoveAt(0, 0, 5, 5);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"card:Move(0,0,5,10)", "form:Move(0,0,5,5)"}));
}

TEST_F(FormTest, DoubleClickDeliversDblClickInsteadOfASecondPress) {
  form.MouseDownAt(kLeftButton, 0, 65, 70);
  form.MouseUpAt(kLeftButton, 0, 65, 70);
  form.DoubleClickAt(kLeftButton, 0, 65, 70);
  form.MouseUpAt(kLeftButton, 0, 65, 70);
  EXPECT_EQ(log.Take(),
            (std::vector<std::string>{"card:Down(1,0,5,10)", "card:Up(1,0,5,10)", "card:Click",
                                      "card:DblClick", "card:Up(1,0,5,10)"}));
  form.DoubleClickAt(kRightButton, 0, 65, 70);  // other buttons: a second press
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"card:Down(2,0,5,10)"}));
}

TEST_F(FormTest, ADisabledOrHiddenFormTakesNoMouse) {
  form.SetEnabled(false);
  form.MouseDownAt(kLeftButton, 0, 65, 70);
  form.MouseMoveAt(0, 0, 65, 70);
  form.SetEnabled(true);
  form.Hide();
  form.MouseDownAt(kLeftButton, 0, 65, 70);
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(FormTest, AControlHiddenDuringItsPressGetsNoClick) {
  form.card.MouseDown = [&](int, int, double, double) { form.card.SetVisible(false); };
  form.MouseDownAt(kLeftButton, 0, 65, 70);
  form.MouseUpAt(kLeftButton, 0, 65, 70);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"card:Up(1,0,5,10)"}));
}

TEST(FormLife, UnloadingTheFormInMouseUpMakesNoClick) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  Form f(loop);
  Image button(f);
  f.Show();
  button.Move(0, 0, 20, 20);
  int clicks = 0;
  button.MouseUp = [&](int, int, double, double) { f.UnloadForm(); };
  button.Click = [&] { ++clicks; };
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

TEST_F(FormTest, KeysGoToTheFocusedControlAndPreviewGivesTheFormTheFirstLook) {
  TextBox chat(form);
  chat.Move(0, 0, 10, 10);
  std::vector<std::string> keys;
  form.KeyDown = [&](int& k, int) {
    keys.push_back("form " + std::to_string(k));
    if (k == 112) k = 0;  // F1 swallowed by the form
  };
  chat.KeyDown = [&](int& k, int) { keys.push_back("chat " + std::to_string(k)); };
  chat.KeyPress = [&](int& k) {
    keys.push_back("press " + std::to_string(k));
    k = 0;
  };

  EXPECT_EQ(form.KeyDownFromView(65, 0), 65);  // no focus: the form gets it
  chat.SetFocus();
  EXPECT_EQ(form.KeyDownFromView(66, 0), 66);  // focus, no preview: the control only
  form.SetKeyPreview(true);
  EXPECT_EQ(form.KeyDownFromView(67, 0), 67);
  EXPECT_EQ(form.KeyDownFromView(112, 0), 0);
  EXPECT_EQ(form.KeyPressFromView(13), 0);
  EXPECT_EQ(keys, (std::vector<std::string>{"form 65", "chat 66", "form 67", "chat 67", "form 112",
                                            "press 13"}));
}

TEST_F(FormTest, APressFocusesThePictureBoxUnderTheMouse) {
  std::string seen;
  form.table.GotFocus = [&] { seen += "+table"; };
  form.table.KeyDown = [&](int& k, int) { seen += " key " + std::to_string(k); };
  form.MouseDownAt(kRightButton, 0, 65, 70);  // on the card, which lies on the table
  form.MouseUpAt(kRightButton, 0, 65, 70);
  form.KeyDownFromView(112, 0);
  form.MouseDownAt(kLeftButton, 0, 5, 5);  // the form's background leaves the focus alone
  form.MouseUpAt(kLeftButton, 0, 5, 5);
  EXPECT_EQ(seen, "+table key 112");
  EXPECT_EQ(form.ActiveControl(), &form.table);
}

// The window given the focus keeps it where it was, as the platform does, while that control can
// still take it; a hidden one hands it to the window itself.
TEST_F(FormTest, AWindowGivenTheFocusKeepsItOnItsControl) {
  std::string seen;
  form.table.LostFocus = [&] { seen += "-table"; };
  form.table.KeyDown = [&](int& k, int) { seen += " table " + std::to_string(k); };
  form.KeyDown = [&](int& k, int) { seen += " form " + std::to_string(k); };
  form.table.SetFocus();
  form.SetFocus();
  form.KeyDownFromView(27, 0);
  form.table.SetVisible(false);
  form.SetFocus();
  form.KeyDownFromView(27, 0);
  EXPECT_EQ(seen, " table 27-table form 27");
  EXPECT_EQ(form.ActiveControl(), nullptr);
}

TEST_F(FormTest, FocusEventsFireOnChange) {
  TextBox a(form), b(form);
  a.Move(0, 0, 5, 5);
  b.Move(0, 0, 5, 5);
  std::string seen;
  a.GotFocus = [&] { seen += "+a"; };
  a.LostFocus = [&] { seen += "-a"; };
  b.GotFocus = [&] { seen += "+b"; };
  a.SetFocus();
  a.SetFocus();
  form.FocusFromView(&b);
  b.SetVisible(false);
  a.SetVisible(false);
  a.SetFocus();  // hidden: refused
  EXPECT_EQ(seen, "+a-a+b");
  EXPECT_EQ(form.ActiveControl(), &b);
}

TEST(FormLife, LoadRunsDesignThenLoadOnceAndUnloadStartsAfresh) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  TableForm f(loop);
  int loads = 0;
  f.Load = [&] {
    ++loads;
    EXPECT_EQ(f.table.Width(), 300);  // Design ran first
    f.Show();                         // showing inside Load does not load again
  };
  EXPECT_FALSE(f.Loaded());
  f.SetVisible(true);
  f.LoadForm();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(f.designs, 1);
  EXPECT_TRUE(f.Visible());

  f.table.SetWidth(5);
  f.SetTopMost(true);
  int cancel = 1;
  f.Unload = [&](int& c) { c = cancel; };
  EXPECT_FALSE(f.UnloadForm());
  EXPECT_TRUE(f.Loaded());
  EXPECT_TRUE(f.TopMost());  // a cancelled unload keeps the window as it was
  cancel = 0;
  EXPECT_TRUE(f.UnloadForm());
  EXPECT_FALSE(f.Loaded());
  EXPECT_FALSE(f.Visible());
  EXPECT_FALSE(f.TopMost());  // the topmost mark went with the window
  f.Show();
  EXPECT_EQ(f.designs, 2);
  EXPECT_EQ(f.table.Width(), 300);
}

TEST(FormLife, UnloadEndsWaitsOnTheFormsToken) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  Form f(loop);
  f.LoadForm();
  loop.AddTimer(100, [&] { f.UnloadForm(); });
  EXPECT_FALSE(WaitMs(loop, 2000, f.Token()));
  EXPECT_EQ(loop.NowMs(), 100);
}

TEST(FormLife, ResizeFiresOnSizeAndWindowStateChanges) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  Form f(loop);
  int resizes = 0;
  f.Resize = [&] { ++resizes; };
  f.LoadForm();
  f.Move(0, 0, 1024, 768);
  f.Move(10, 10);  // a move is not a resize
  f.SetWindowState(kMinimized);
  f.WindowStateFromView(kMinimized);
  f.WindowStateFromView(kNormal);
  f.Move(0, 0, 1040, 796);
  f.SetWindowState(7);  // not a window state
  EXPECT_EQ(resizes, 4);
  f.SetOpacity(300);
  EXPECT_EQ(f.Opacity(), 255);
}

// The desktop's close: a form with a CloseRequest handler decides (here it hides, as a board's
// close mark does, keeping what it shows); one without stays as it is, loaded and shown; an
// unloaded form has nothing to close.
TEST(FormLife, TheDesktopsCloseRunsTheCloseRequestElseNothing) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  TableForm f(loop);
  int unloads = 0;
  f.Unload = [&](int&) { ++unloads; };
  f.Show();
  f.table.SetWidth(5);
  f.CloseFromView();
  EXPECT_TRUE(f.Loaded());
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(unloads, 0);
  f.UnloadForm();

  int requests = 0;
  f.CloseRequest = [&] {
    ++requests;
    f.Hide();
  };
  f.CloseFromView();
  EXPECT_EQ(requests, 0);  // not loaded
  f.Show();
  f.table.SetWidth(5);
  f.CloseFromView();
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(f.Loaded());
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(f.table.Width(), 5);
}

TEST(FormLife, AnOwnerIsForgottenWithItsForm) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  Form owned(loop);
  {
    Form owner(loop);
    owned.SetOwner(&owner);
    owner.SetOwner(&owner);  // its own owner: none
    EXPECT_EQ(owned.Owner(), &owner);
    EXPECT_EQ(owner.Owner(), nullptr);
    owner.LoadForm();
    owner.UnloadForm();  // an unloaded owner still owns
    EXPECT_EQ(owned.Owner(), &owner);
  }
  EXPECT_EQ(owned.Owner(), nullptr);
}

// The view side: one Changed per real change, Removed when an element goes.
struct RecordingView : FormView {
  std::vector<Control*> changed, removed;
  int moves = 0;
  void Changed(Control* c) override { changed.push_back(c); }
  void Removed(Control* c) override { removed.push_back(c); }
  void StartMove() override { ++moves; }
};

class HandForm : public Form {
 public:
  using Form::Form;
  ControlArray<Image> cards{*this, "cardImage0"};
};

TEST(ControlArrayOnForm, UnloadInsideTheElementsOwnClickIsSafe) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  RecordingView view;  // outlives the form, which tells it of every control it drops
  HandForm f(loop);
  f.SetView(&view);
  f.cards.Add(0).Move(0, 0, 10, 10);
  f.Show();
  Image& k = f.cards.Load(3);
  k.Move(100, 0);
  k.SetVisible(true);
  std::vector<int> clicked;
  f.cards.MouseDown = [&](int index, int, int, double, double) {
    clicked.push_back(index);
    f.cards.Unload(index);
    EXPECT_EQ(view.removed.size(), 1u);
  };
  f.MouseDownAt(kLeftButton, 0, 105, 5);
  f.MouseUpAt(kLeftButton, 0, 105, 5);  // the element is gone: nothing more arrives
  EXPECT_EQ(clicked, (std::vector<int>{3}));
  EXPECT_FALSE(f.cards.Exists(3));
  EXPECT_EQ(view.removed, (std::vector<Control*>{&k}));
  EXPECT_EQ(f.HitTest(105, 5), nullptr);
  f.cards.Load(3);  // the index can be loaded again
  EXPECT_TRUE(f.cards.Exists(3));
}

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

class ProbeForm : public Form {
 public:
  using Form::Form;
  ControlArray<Probe> probes{*this, "probes"};
};

TEST(ControlArrayOnForm, AnUnloadedElementIsFreedOnlyAfterTheEventsThatMayUseIt) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  ProbeForm f(loop);
  bool destroyed = false;
  f.probes.Add(0).destroyed = &destroyed;
  f.Show();
  Probe& p = f.probes.Load(1);
  p.Move(0, 0, 10, 10);
  p.SetVisible(true);
  f.probes.MouseDown = [&](int index, int, int, double, double) {
    f.probes.Unload(index);
    EXPECT_FALSE(destroyed);  // the handler is still running inside it
  };
  f.MouseDownAt(kLeftButton, 0, 5, 5);
  EXPECT_TRUE(destroyed);

  // Outside any event of the form (a timer's handler) it waits for a later pass of the loop.
  destroyed = false;
  f.probes.Load(2);
  loop.AddTimer(10, [&] {
    if (f.probes.Exists(2)) f.probes.Unload(2);
    EXPECT_FALSE(destroyed);
  });
  loop.RunFor(10);
  EXPECT_FALSE(destroyed);
  loop.ProcessEvents();
  EXPECT_TRUE(destroyed);
}

TEST(ControlArrayOnForm, AnElementUnloadedDuringAWaitInAFormTimerOutlivesTheTick) {
  // The main loop's tick waits inside a handler (an animation); meanwhile another timer unloads
  // an element the tick is moving. The tick must still be able to touch it when the wait ends.
  PollLoop loop(PollLoop::Clock::kVirtual);
  ProbeForm f(loop);
  Timer tick(f);
  bool destroyed = false;
  f.probes.Add(0).destroyed = &destroyed;
  f.Show();
  Probe& moving = f.probes.Load(1);
  bool destroyedInTick = true;
  tick.OnTimer = [&] {
    tick.SetEnabled(false);
    WaitMs(loop, 100);
    destroyedInTick = destroyed;
    moving.SetLeft(moving.Left() + 10);  // a handler that outlived its control's unload
  };
  loop.AddTimer(70, [&] {
    if (f.probes.Exists(1)) f.probes.Unload(1);
  });
  tick.SetInterval(50);
  loop.RunFor(200);
  EXPECT_FALSE(destroyedInTick);
  EXPECT_TRUE(destroyed);
}

TEST(ControlArrayOnForm, ErrorsAreFatalAndFormUnloadDropsRunTimeElements) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  HandForm f(loop);
  EXPECT_THROW(f.cards.Load(1), FatalError);  // no element 0 to copy
  f.cards.Add(0);
  f.cards.Load(1);
  f.cards.Load(2);
  EXPECT_THROW(f.cards.Load(1), FatalError);
  EXPECT_THROW(f.cards.Unload(0), FatalError);
  EXPECT_THROW(f.cards[5], FatalError);
  f.LoadForm();
  f.UnloadForm();
  EXPECT_EQ(f.cards.Indexes(), (std::vector<int>{0}));
  loop.ProcessEvents();  // frees the unloaded elements
}

TEST(ControlArrayOnForm, ElementEventsCarryTheirIndex) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  HandForm f(loop);
  for (int i = 0; i < 3; ++i) f.cards.Add(i).Move(i * 20, 0, 10, 10);
  std::vector<int> moved;
  f.cards.MouseMove = [&](int index, int button, int, double, double) {
    EXPECT_EQ(button, 0);
    moved.push_back(index);
  };
  f.Show();
  for (double x : {5.0, 25.0, 45.0, 15.0}) f.MouseMoveAt(0, 0, x, 5);
  EXPECT_EQ(moved, (std::vector<int>{0, 1, 2}));
}

TEST(FormView, IsToldOfChangesAndOfDrags) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  RecordingView view;
  Form f(loop);
  f.SetView(&view);
  Label l(f);
  l.SetCaption("x");
  l.SetCaption("x");
  f.SetCaption("QuenbyPelmark");
  f.BeginDrag();
  EXPECT_EQ(view.changed, (std::vector<Control*>{&l, nullptr}));
  EXPECT_EQ(view.moves, 1);
}

}  // namespace
}  // namespace pelmark::toolkit
