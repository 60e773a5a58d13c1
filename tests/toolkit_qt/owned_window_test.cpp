// Where the windows that belong to others stand, read on the windows themselves (offscreen): shown
// or not, and whose transient. The window manager's part (a minimise, a restore) is played by
// setting the window's state as the window system would report it.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "qt_app.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"
#include "toolkit/qt/form_widget.h"
#include "toolkit/qt/qt_view.h"

namespace pelmark::toolkit::qt {
namespace {

Form& Placed(Form& form, int at) {
  form.Move(at, at, 100, 60);
  form.SetShowInTaskbar(false);
  return form;
}

// A form and the window that shows it, at a place of its own.
struct Window {
  Window(EventLoop& loop, int at) : form(loop), widget(Placed(form, at), /*onScreen=*/false) {}
  Form form;
  FormWidget widget;

  QWindow* Transient() const { return widget.windowHandle() != nullptr ? widget.windowHandle()->transientParent() : nullptr; }
  QWindow* Handle() { return widget.windowHandle(); }
  bool Shown() const { return widget.isVisible() && !widget.isMinimized(); }
};

// The table, its settings, the dialect chooser the settings open and the chooser's hint: three
// owners deep. A notice belongs to the table beside them.
class OwnedWindows : public ::testing::Test {
 public:
  OwnedWindows() {
    table.form.Move(0, 0, 400, 300);
    table.form.SetShowInTaskbar(true);
    settings.form.SetOwner(&table.form);
    chooser.form.SetOwner(&settings.form);
    hint.form.SetOwner(&chooser.form);
    notice.form.SetOwner(&table.form);
  }

  void ShowAll() {
    for (Window* w : {&table, &settings, &chooser, &hint}) w->form.Show();
  }
  // As the window manager reports the player's minimise (the task bar's) and restore.
  void MinimisedByTheDesktop() { table.widget.setWindowState(Qt::WindowMinimized); }
  void RestoredByTheDesktop() { table.widget.setWindowState(Qt::WindowNoState); }

  // Each window the program holds as shown is up over the owner named, and the others are down.
  void Expect(const std::string& when, std::initializer_list<std::pair<Window*, Window*>> up) {
    SCOPED_TRACE(when);
    for (Window* w : {&settings, &chooser, &hint, &notice}) {
      const auto it = std::find_if(up.begin(), up.end(), [w](const auto& p) { return p.first == w; });
      if (it == up.end()) {
        EXPECT_FALSE(w->widget.isVisible()) << "a window at " << w->form.Left() << " is up";
        continue;
      }
      EXPECT_TRUE(w->Shown()) << "the window at " << w->form.Left() << " is not up";
      EXPECT_EQ(w->Transient(), it->second != nullptr ? it->second->Handle() : nullptr)
          << "the window at " << w->form.Left() << " stands over another";
    }
  }

  QApplication& app = testing::App();
  PollLoop loop{PollLoop::Clock::kVirtual};
  Window table{loop, 0};
  Window settings{loop, 10};
  Window chooser{loop, 20};
  Window hint{loop, 30};
  Window notice{loop, 40};
};

// Every window up over the table goes with it, at every depth, and comes back over the same owner,
// however the table went down and came back; the model holds each as shown meanwhile.
TEST_F(OwnedWindows, GoWithTheTableAtEveryDepthAndComeBackWithIt) {
  struct {
    const char* how;
    std::function<void(OwnedWindows&)> minimise;
    std::function<void(OwnedWindows&)> restore;
  } const cases[] = {
      {"the desktop's minimise", &OwnedWindows::MinimisedByTheDesktop, &OwnedWindows::RestoredByTheDesktop},
      {"the program's minimise", [](OwnedWindows& t) { t.table.form.SetWindowState(kMinimized); },
       &OwnedWindows::RestoredByTheDesktop},
      // The window manager minimises the table's transients with it, and Qt may read theirs first.
      {"the transients minimised first",
       [](OwnedWindows& t) {
         for (Window* w : {&t.hint, &t.chooser, &t.settings}) w->widget.setWindowState(Qt::WindowMinimized);
         t.MinimisedByTheDesktop();
       },
       &OwnedWindows::RestoredByTheDesktop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ShowAll();
    Expect("shown", {{&settings, &table}, {&chooser, &settings}, {&hint, &chooser}});
    c.minimise(*this);
    ASSERT_TRUE(table.widget.isMinimized());
    Expect("minimised", {});
    for (Window* w : {&settings, &chooser, &hint}) EXPECT_TRUE(w->form.Visible());
    c.restore(*this);
    Expect("restored", {{&settings, &table}, {&chooser, &settings}, {&hint, &chooser}});
    for (Window* w : {&hint, &chooser, &settings}) w->form.Hide();
  }
}

// The settings put away while the chooser they opened stays up: the chooser belongs to the table
// from then on, the hint still to the chooser, and both go with the table and come back with it.
// The settings shown again take the chooser back.
TEST_F(OwnedWindows, TheChooserLeftAloneByTheSettingsGoesAndComesBackWithTheTable) {
  ShowAll();
  settings.form.Hide();
  Expect("the settings gone", {{&chooser, &table}, {&hint, &chooser}});
  MinimisedByTheDesktop();
  Expect("minimised", {});
  RestoredByTheDesktop();
  Expect("restored", {{&chooser, &table}, {&hint, &chooser}});

  // Gone by the program's own minimise (the title band's, the boss key's button), with the
  // settings put away in the same step.
  settings.form.Show();
  Expect("the settings again", {{&settings, &table}, {&chooser, &settings}, {&hint, &chooser}});
  settings.form.Hide();
  table.form.SetWindowState(kMinimized);
  Expect("minimised by the program", {});
  RestoredByTheDesktop();
  Expect("restored again", {{&chooser, &table}, {&hint, &chooser}});
}

// What the program puts away while its owner is down stays away when the owner comes back, and so
// do the windows it owns; what it shows meanwhile stands on its own and is tied to the owner back.
TEST_F(OwnedWindows, WhatTheProgramDoesMeanwhileIsWhatComesBack) {
  ShowAll();
  MinimisedByTheDesktop();
  hint.form.Hide();
  RestoredByTheDesktop();
  Expect("the hint put away meanwhile", {{&settings, &table}, {&chooser, &settings}});

  hint.form.Show();
  MinimisedByTheDesktop();
  chooser.form.Hide();
  RestoredByTheDesktop();
  // The hint's own owner went meanwhile: it belongs to the settings.
  Expect("the chooser put away meanwhile", {{&settings, &table}, {&hint, &settings}});
  hint.form.Hide();

  MinimisedByTheDesktop();
  notice.form.Show();
  Expect("a notice over the minimised table", {{&notice, nullptr}});
  EXPECT_TRUE(table.widget.isMinimized()) << "the notice brought the table back";
  RestoredByTheDesktop();
  Expect("the table back", {{&settings, &table}, {&notice, &table}});
}

// The settings shown again after the chooser they opened: the chooser and its hint still go with
// the table and come back with it, though shown before their owner.
TEST_F(OwnedWindows, GoAndComeBackWithTheTableWhateverOrderTheyWereShownIn) {
  ShowAll();
  settings.form.Hide();
  settings.form.Show();
  Expect("the settings shown again", {{&settings, &table}, {&chooser, &settings}, {&hint, &chooser}});
  MinimisedByTheDesktop();
  Expect("minimised", {});
  RestoredByTheDesktop();
  Expect("restored", {{&settings, &table}, {&chooser, &settings}, {&hint, &chooser}});
}

// Counts the times a window is shown.
class Showings : public QObject {
 public:
  explicit Showings(QWidget& w) { w.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) ++count;
    return false;
  }
};

// The program brings the table back and, in the same step, puts away a window that went with it
// (the exit question, unloaded as the table comes back for a deal): that window is never shown on
// its way out, which a window manager may map all the same; the others come back once that step
// is done, and a window shown in it stands over the table at once.
TEST_F(OwnedWindows, AWindowPutAwayInTheStepThatBringsTheTableBackIsNeverShown) {
  ShowAll();
  notice.form.Show();
  MinimisedByTheDesktop();
  Expect("minimised", {});
  Showings shown(notice.widget);

  table.form.SetWindowState(kNormal);
  notice.form.Hide();
  Window board(loop, 50);
  board.form.SetOwner(&table.form);
  board.form.Show();
  EXPECT_EQ(board.Transient(), table.Handle()) << "shown over the table brought back";
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();

  EXPECT_EQ(shown.count, 0) << "the window put away was shown";
  Expect("restored", {{&settings, &table}, {&chooser, &settings}, {&hint, &chooser}});
  EXPECT_TRUE(board.Shown());
}

// A message box up over the table goes with it and comes back over it, still waiting for its answer.
TEST_F(OwnedWindows, AMessageBoxGoesAndComesBackWithTheTableStillAsking) {
  table.form.Show();
  QtMessageBox service;
  service.SetOwner(&table.form);
  bool goneWithTheTable = false;
  bool backOverTheTable = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    MinimisedByTheDesktop();
    goneWithTheTable = !box->isVisible();
    RestoredByTheDesktop();
    backOverTheTable = box->isVisible() && box->windowHandle()->transientParent() == table.Handle() &&
                       QApplication::activeModalWidget() == box;
    box->button(QMessageBox::Cancel)->click();
  });
  EXPECT_EQ(service.Show("y", kOkCancel), kResultCancel);
  EXPECT_TRUE(goneWithTheTable);
  EXPECT_TRUE(backOverTheTable);
}

// Owners that name each other in a circle are no owners to wait on: each window still shows.
TEST_F(OwnedWindows, ACircleOfOwnersShowsItsWindows) {
  settings.form.SetOwner(&chooser.form);
  chooser.form.SetOwner(&settings.form);
  settings.form.Show();
  chooser.form.Show();
  EXPECT_TRUE(settings.Shown());
  EXPECT_TRUE(chooser.Shown());
  EXPECT_EQ(settings.Transient(), nullptr);
  EXPECT_EQ(chooser.Transient(), nullptr);
  chooser.form.Hide();
  settings.form.Hide();
  EXPECT_FALSE(settings.widget.isVisible());
  EXPECT_FALSE(chooser.widget.isVisible());
}

}  // namespace
}  // namespace pelmark::toolkit::qt
