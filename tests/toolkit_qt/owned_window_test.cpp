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
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A minimise and a restore of the table are the window manager's, which takes the table's windows
// down and brings them back with it, at every depth: the program hides and shows none of them
// (shown again, each would be managed afresh), however the table went down, and each stays over
// the same owner. The model holds each as shown throughout.
TEST_F(OwnedWindows, TheProgramLeavesAMinimiseAndARestoreToTheWindowManager) {
  struct {
    const char* how;
    std::function<void(OwnedWindows&)> minimise;
    std::function<void(OwnedWindows&)> restore;
  } const cases[] = {
      {"the desktop's minimise", &OwnedWindows::MinimisedByTheDesktop, &OwnedWindows::RestoredByTheDesktop},
      {"the program's minimise and restore", [](OwnedWindows& t) { t.table.form.SetWindowState(kMinimized); },
       [](OwnedWindows& t) {
         t.table.form.SetWindowState(kNormal);
         QCoreApplication::sendPostedEvents();
       }},
      // The window manager minimises the table's transients with it, and Qt may read theirs first.
      {"the transients minimised first",
       [](OwnedWindows& t) {
         for (Window* w : {&t.hint, &t.chooser, &t.settings}) w->widget.setWindowState(Qt::WindowMinimized);
         t.MinimisedByTheDesktop();
       },
       &OwnedWindows::RestoredByTheDesktop},
  };
  const std::initializer_list<std::pair<Window*, Window*>> tree = {
      {&settings, &table}, {&chooser, &settings}, {&hint, &chooser}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ShowAll();
    Expect("shown", tree);
    std::vector<std::unique_ptr<Showings>> shown;
    for (Window* w : {&settings, &chooser, &hint}) shown.push_back(std::make_unique<Showings>(w->widget));
    c.minimise(*this);
    ASSERT_TRUE(table.widget.isMinimized());
    for (Window* w : {&settings, &chooser, &hint}) {
      EXPECT_TRUE(w->widget.isVisible()) << "the program put away the window at " << w->form.Left();
      EXPECT_TRUE(w->form.Visible());
    }
    c.restore(*this);
    for (const auto& s : shown) EXPECT_EQ(s->count, 0) << "the program showed a window again";
    // The window manager's restore of the transients, which Qt may read after the table's.
    for (Window* w : {&settings, &chooser, &hint}) {
      if (w->widget.isMinimized()) w->widget.setWindowState(Qt::WindowNoState);
    }
    Expect("restored", tree);
    for (Window* w : {&hint, &chooser, &settings}) w->form.Hide();
  }
}

// The settings put away while the chooser they opened stays up: the chooser belongs to the table
// from then on, the hint still to the chooser, through a minimise and a restore. The settings
// shown again take the chooser back.
TEST_F(OwnedWindows, TheChooserLeftAloneByTheSettingsBelongsToTheTable) {
  ShowAll();
  settings.form.Hide();
  Expect("the settings gone", {{&chooser, &table}, {&hint, &chooser}});
  MinimisedByTheDesktop();
  RestoredByTheDesktop();
  Expect("restored", {{&chooser, &table}, {&hint, &chooser}});
  settings.form.Show();
  Expect("the settings again", {{&settings, &table}, {&chooser, &settings}, {&hint, &chooser}});
}

// The settings shown again after the chooser they opened: the chooser and its hint stand over them
// again, though shown before their owner, and stay so through a minimise and a restore.
TEST_F(OwnedWindows, StandOverTheirOwnerWhateverOrderTheyWereShownIn) {
  ShowAll();
  settings.form.Hide();
  settings.form.Show();
  Expect("the settings shown again", {{&settings, &table}, {&chooser, &settings}, {&hint, &chooser}});
  MinimisedByTheDesktop();
  RestoredByTheDesktop();
  Expect("restored", {{&settings, &table}, {&chooser, &settings}, {&hint, &chooser}});
}

// A window shown while the table is minimised (the leave notice of a player short of coins) stands
// on its own, where the player sees it, without bringing the table back; once the table is back it
// is tied to it. What the program put away meanwhile stays away.
TEST_F(OwnedWindows, AWindowShownWhileTheTableIsAwayStandsOnItsOwnUntilItIsBack) {
  ShowAll();
  MinimisedByTheDesktop();
  hint.form.Hide();
  notice.form.Show();
  Expect("a notice over the minimised table", {{&settings, &table}, {&chooser, &settings}, {&notice, nullptr}});
  EXPECT_TRUE(table.widget.isMinimized()) << "the notice brought the table back";
  RestoredByTheDesktop();
  Expect("the table back", {{&settings, &table}, {&chooser, &settings}, {&notice, &table}});
}

// The program brings the table back and, in the same step, puts away the window that stood on its
// own meanwhile (the exit question, unloaded as the table comes back for a deal): that window is
// never shown again on its way out, which a window manager may map all the same; a window shown in
// that step stands over the table at once.
TEST_F(OwnedWindows, AWindowPutAwayInTheStepThatBringsTheTableBackIsNeverShown) {
  ShowAll();
  MinimisedByTheDesktop();
  notice.form.Show();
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

// Topmost is the window manager's above layer only for a window of no owner: for a window of the
// table, standing over it or on its own while it is away, the above layer would put it over every
// other program, and xfwm4 leaves a window there on the screen over its minimised owner.
TEST_F(OwnedWindows, OnlyAWindowOfNoOwnerIsPutInTheAboveLayer) {
  table.form.Show();
  notice.form.SetTopMost(true);
  const auto aboveLayer = [&] { return notice.widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint); };
  notice.form.Show();
  EXPECT_FALSE(aboveLayer()) << "over the table";
  notice.form.Hide();

  MinimisedByTheDesktop();
  notice.form.Show();
  Expect("over the minimised table", {{&notice, nullptr}});
  EXPECT_FALSE(aboveLayer()) << "on its own over the minimised table";
  RestoredByTheDesktop();
  Expect("tied to the table back", {{&notice, &table}});
  EXPECT_FALSE(aboveLayer()) << "tied to the table back";
  notice.form.Hide();

  notice.form.SetOwner(nullptr);
  notice.form.Show();
  EXPECT_TRUE(aboveLayer()) << "with no owner";
}

// A message box up over the table stays up for Qt through a minimise and a restore, over the table
// and still asking.
TEST_F(OwnedWindows, AMessageBoxGoesAndComesBackWithTheTableStillAsking) {
  table.form.Show();
  QtMessageBox service;
  service.SetOwner(&table.form);
  bool upThroughTheMinimise = false;
  bool backOverTheTable = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    MinimisedByTheDesktop();
    upThroughTheMinimise = box->isVisible() && QApplication::activeModalWidget() == box;
    RestoredByTheDesktop();
    backOverTheTable = box->isVisible() && box->windowHandle()->transientParent() == table.Handle() &&
                       QApplication::activeModalWidget() == box;
    box->button(QMessageBox::Cancel)->click();
  });
  EXPECT_EQ(service.Show("y", kOkCancel), kResultCancel);
  EXPECT_TRUE(upThroughTheMinimise);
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
