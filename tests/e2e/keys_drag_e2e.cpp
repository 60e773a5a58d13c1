// The real program under the window managers of the common desktops, played by the keyboard and
// the mouse as a player does: the table's keys reach it whenever its window is active and the
// chat box does not hold the focus, whatever window was opened and put away over it; the dialect
// hint stands beside its row above the chooser; a colour switch leaves the table's corner as it
// was; and a board dragged follows the mouse, also when it opens again after a drag, and also
// where the program is drawn at twice the scale.
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "chat/chat.h"
#include "chat/forms.h"
#include "fixture.h"
#include "hand/boards.h"
#include "process.h"
#include "sound/settings.h"
#include "support/table_window.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "desktop.h"

namespace pelmark::e2e {
namespace {

constexpr const char* kTableTitle = "PelmarkKeysTable";

std::string Rgb(QRgb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
  return buf;
}

// What differs between two grabs of one part of a window: how many pixels, the box that holds
// them, and the colours of a few of them before and after; or that a grab failed or the sizes
// differ.
std::string CornerDifference(const QImage& before, const QImage& after) {
  if (before.isNull() || after.isNull()) {
    return std::string("no picture ") + (before.isNull() ? "before" : "after");
  }
  if (before.size() != after.size()) {
    return "the sizes differ: " + std::to_string(before.width()) + "x" + std::to_string(before.height()) + " before, " +
           std::to_string(after.width()) + "x" + std::to_string(after.height()) + " after";
  }
  int differing = 0;
  int left = before.width(), top = before.height(), right = -1, bottom = -1;
  std::vector<std::pair<int, int>> points;
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      if (before.pixel(x, y) == after.pixel(x, y)) continue;
      ++differing;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      points.emplace_back(x, y);
    }
  }
  if (differing == 0) return "no pixel differs";
  std::ostringstream out;
  out << differing << " of " << before.width() * before.height() << " pixels differ, within " << right - left + 1
      << "x" << bottom - top + 1 << " at " << left << "," << top << "; before -> after:";
  // The first, the middle and the last of them.
  for (const std::size_t k : {std::size_t{0}, points.size() / 2, points.size() - 1}) {
    const auto [x, y] = points[k];
    out << " (" << x << "," << y << ") " << Rgb(before.pixel(x, y)) << " -> " << Rgb(after.pixel(x, y));
  }
  return out.str();
}

// The real program at the stand-in server's robots' table, under a window manager on a screen of
// its own. The parameter is "[WM:]WIDTHxHEIGHT[@SCALE[dpi]][/VARIANT]": the window manager,
// openbox where it names none; the screen; the device pixels to one of the program's, 1 where it
// names none, given by QT_SCALE_FACTOR, or with "dpi" by the X server's Xft.dpi as a desktop sets
// it; and a variant of the run.
class AtTheTable : public Desktop, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    StartDesktop(Wm(), Screen(), Scale());
    if (IsSkipped() || HasFatalFailure()) return;
    keepAs_ = "keys_" + Wm() + "_" + Sized() + Variant();
    if (Sized().ends_with("dpi")) ScaleByDpi();
  }

  std::string Wm() const { return WindowManagerOf(GetParam()); }
  // "WIDTHxHEIGHT[@SCALE[dpi]]".
  std::string Sized() const { return ScreenOf(GetParam()); }
  std::string Screen() const { return Sized().substr(0, Sized().find('@')); }
  int Scale() const {
    const std::size_t at = Sized().find('@');
    return at == std::string::npos ? 1 : std::stoi(Sized().substr(at + 1));
  }
  std::string Variant() const {
    const std::size_t slash = GetParam().find('/');
    return slash == std::string::npos ? std::string() : GetParam().substr(slash);
  }
  int ScreenWidth() const { return std::stoi(Screen()); }
  int ScreenHeight() const { return std::stoi(Screen().substr(Screen().find('x') + 1)); }

  // The hall starts the real program at the table of the server's robots; the table's window is
  // found, and active.
  void AtTheRobotsTable() {
    server_ = std::make_unique<Process>(ServerArgs());
    const int port = ServerPort(*server_);
    ASSERT_GT(port, 0) << server_->Log();
    hall_ = std::make_unique<Process>(Hall(port, {"--custom-titles", "--table-title", kTableTitle}), Env());
    ASSERT_TRUE(hall_->WaitFor("hall window: minimised", 30000)) << hall_->Log();
    ASSERT_TRUE(server_->WaitFor("726f626f7432", kStepMs)) << server_->Log();
    ASSERT_TRUE(Until([&] { return (table_ = Named(kTableTitle)) != 0; }, 30000))
        << hall_->Log() << Xprop("-root _NET_CLIENT_LIST");
    ASSERT_TRUE(TableBroughtUp()) << "the table " << Hex(table_);
  }

  // Clicks `button` in the table's window and waits for a window named `name` to map; 0 when none did.
  // Each call clicks a little aside of the last, so that two clicks never make a double click.
  WindowId OpenFromTheTable(const toolkit::Control& button, const std::string& name) {
    ClickOnTheTable(button);
    WindowId w = 0;
    Until([&] { return (w = Named(name)) != 0; });
    return w;
  }

  // Clicks `button` in the table's window, a little aside of the last click.
  void ClickOnTheTable(const toolkit::Control& button) {
    const int dx = (clicks_++ % 2) == 0 ? -4 : 4;
    ClickIn(table_, Middle(button, dx));
  }

  std::unique_ptr<Process> server_;
  std::unique_ptr<Process> hall_;
  int clicks_ = 0;
};

// ---- The table's keys ----

class TableKeys : public AtTheTable {
 protected:
  // With the table's window active again, Esc shows the exit question and a second Esc puts it
  // away.
  void EscShowsAndHidesTheExitQuestion(const std::string& after) {
    SCOPED_TRACE(after);
    EXPECT_TRUE(Until([&] { return Active() == table_; })) << Hex(Active()) << " is active, not the table";
    Xdo("key Escape");
    WindowId question = 0;
    EXPECT_TRUE(Until([&] { return (question = Named("退出")) != 0; }))
        << "Esc did not ask, " << after << "; the keys were on " << Xdo("getwindowfocus") << " (the table is "
        << table_ << "), " << Hex(Active()) << " active";
    if (question == 0) return;
    EXPECT_FALSE(MarkedAsWantingAttention(question)) << "the question wants attention, " << after;
    // The window manager would give it the focus as it maps it, and say so a moment later.
    EXPECT_FALSE(Until([&] { return Active() != table_; }, 1000)) << "the question took the keys, " << after;
    Keep("asked " + after);
    Xdo("key Escape");
    EXPECT_TRUE(Until([&] { return !Mapped(question); })) << "a second Esc left the question up, " << after;
  }
};

TEST_P(TableKeys, EscAsksWheneverTheTableIsActive) {
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
  table::MainForm& f = Table();

  EscShowsAndHidesTheExitQuestion("on a fresh table");

  ClickIn(table_, Felt());
  EscShowsAndHidesTheExitQuestion("after a click on the felt");

  // Each closed by a click on its `close`, the first click on it, or by the desktop where it names
  // none.
  struct Closed {
    std::string what;
    const toolkit::Control* opener;
    std::string name;
    const toolkit::Control* close;
  };
  hand::ScoreForm& score = hand::Score(layout_->c);
  hand::HeroForm& hero = hand::Hero(layout_->c);
  chat::PhraseForm& phrases = chat::huifu(layout_->c);
  sound::VosSet& settings = sound::SettingsDialog(layout_->c);
  settings.LoadForm();
  const std::vector<Closed> cases = {
      {"the score board's close mark", &f.AnNiu[5], "战绩板", &score.Image1[0]},
      {"the hero board's close mark", &f.AnNiu[6], "英雄榜", &hero.Image1[0]},
      {"the quick phrases' close", &f.imgword1, phrases.Caption(), &phrases.Label1},
      {"the settings' cancel", &f.AnNiu[3], settings.Caption(), &settings.Command1[1]},
      {"the desktop's close of a board", &f.AnNiu[5], "战绩板", nullptr},
  };
  for (const Closed& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowId w = OpenFromTheTable(*c.opener, c.name);
    ASSERT_NE(w, 0u) << c.name << " did not open";
    EXPECT_FALSE(MarkedAsWantingAttention(w)) << c.name << " wants attention over the active table";
    if (c.close != nullptr) {
      EXPECT_TRUE(ClickUntil(w, Middle(*c.close), c.what, [&] { return !Mapped(w); })) << c.what << " left it up";
    } else {
      Output("DISPLAY=" + display_ + " wmctrl -i -c " + Hex(w));
      EXPECT_TRUE(Until([&] { return !Mapped(w); })) << c.what << " left it up";
    }
    EscShowsAndHidesTheExitQuestion("after " + c.what);
  }

  // With the chat history just opened over it, the table keeps the keys.
  chat::TalkForm& history = chat::Talk(layout_->c);
  const WindowId talk = OpenFromTheTable(f.AnNiu[1], history.Caption());
  ASSERT_NE(talk, 0u) << "the chat history did not open";
  EXPECT_FALSE(MarkedAsWantingAttention(talk)) << "the chat history wants attention over the active table";
  EscShowsAndHidesTheExitQuestion("with the chat history just opened");
  ClickOnTheTable(f.AnNiu[1]);  // its button again puts it away
  EXPECT_TRUE(Until([&] { return !Mapped(talk); })) << "the chat history stayed up";

  // The question 退出 asks leaves the keys with the table too: Esc puts it away.
  const WindowId asked = OpenFromTheTable(f.AnNiu[8], "退出");
  ASSERT_NE(asked, 0u) << "退出 did not ask";
  EXPECT_FALSE(MarkedAsWantingAttention(asked)) << "the question 退出 asked wants attention";
  EXPECT_TRUE(Until([&] { return Active() == table_; })) << Hex(Active()) << " is active, not the table";
  Xdo("key Escape");
  EXPECT_TRUE(Until([&] { return !Mapped(asked); })) << "Esc left the question 退出 asked up";

  // The question the player clicked, and so made active, goes with Esc too.
  EXPECT_TRUE(Until([&] { return Active() == table_; })) << Hex(Active()) << " is active, not the table";
  Xdo("key Escape");
  WindowId question = 0;
  ASSERT_TRUE(Until([&] { return (question = Named("退出")) != 0; })) << "Esc did not ask";
  EXPECT_TRUE(ClickUntil(question, "20 20", "the question", [&] { return Active() == question; }))
      << "the question was not made active";
  Xdo("key Escape");
  EXPECT_TRUE(Until([&] { return !Mapped(question); })) << "Esc in the question left it up";

  // The boss key still takes the table down.
  Xdo("key F1");
  EXPECT_TRUE(Until([&] { return StateOf(table_) == "Iconic"; })) << StateOf(table_);
  hall_->Pump(0);
  EXPECT_EQ(CountOf(hall_->Log(), "the client ended"), 0) << hall_->Log();
}

// Esc pressed while the table is minimised asks as ever: the question stands on its own, and a
// second Esc puts it away, the table still minimised. The player brings the table back, and Esc
// asks again: the question, shown over the table this time, leaves it the keys.
TEST_P(TableKeys, EscAsksOverTheTableBroughtBackAfterTheQuestionStoodOnItsOwn) {
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
  ASSERT_TRUE(MinimiseTheTable());
  // The keys reach the minimised table as a desktop's key bindings would send them.
  const std::string escToTheTable = "key --window " + std::to_string(table_) + " Escape";
  Xdo(escToTheTable);
  WindowId question = 0;
  ASSERT_TRUE(Until([&] { return (question = Named("退出")) != 0; })) << "Esc to the minimised table did not ask";
  EXPECT_EQ(OwnerOf(question), 0u) << "the question over the minimised table belongs to it";
  Xdo(escToTheTable);
  ASSERT_TRUE(Until([&] { return !Mapped(question); })) << "a second Esc left the question up";
  ASSERT_EQ(StateOf(table_), "Iconic") << "the question brought the table back";

  Output("DISPLAY=" + display_ + " wmctrl -i -a " + Hex(table_));
  ASSERT_TRUE(Until([&] { return StateOf(table_) == "Normal"; })) << StateOf(table_);
  EscShowsAndHidesTheExitQuestion("over the table brought back");
  EscShowsAndHidesTheExitQuestion("once more");
  hall_->Pump(0);
  EXPECT_EQ(CountOf(hall_->Log(), "the client ended"), 0) << hall_->Log();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, TableKeys,
                         ::testing::Values("openbox:1024x768", "openbox:1366x768", "xfwm4:1024x768", "xfwm4:1366x768",
                                           "mutter:1366x768", "kwin:1366x768"),
                         ParamName);

// ---- The dialect hint ----

// Settings, 方言: the chooser opens beside the table; the pointer goes from one dialect to the next
// and the hint "双击选择方言" shows at each, beside its row as the chooser's place gives it, kept on
// the screen, and above the chooser. The "/dragged" variant drags the table by its title band
// first, far across a wide screen: the chooser and the hint go with it.
class DialectHint : public AtTheTable {
 protected:
  void SetUp() override {
    AtTheTable::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The shipped list of dialects, for the program and for the layout read here.
    const std::string list = std::string(PELMARK_RUNTIME_DIR) + "/dialect.ini";
    std::filesystem::copy_file(list, home_ + "/dialect.ini");
    std::filesystem::copy_file(list, layout_->c.home->File("dialect.ini"),
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Drags the table by its title band by about (dx, dy) as a player does; its place once it has
  // settled. The window manager takes the move over from the press, which the program answers
  // in its own time: on a busy machine a step of the pointer made before that is not followed,
  // so the place is read, not assumed.
  Place DragTheTable(int dx, int dy) {
    const Place from = PlaceOf(table_);
    PointAt(table_, Middle(Table().LbMove));
    Xdo("mousedown 1");
    for (int step = 1; step <= 4; ++step) {
      Xdo("mousemove_relative --sync " + std::to_string(dx / 4) + " " + std::to_string(dy / 4));
    }
    Place at = from, last;
    Until([&] {
      last = at;
      at = PlaceOf(table_);
      return at != from && at == last;
    });
    Xdo("mouseup 1");
    return PlaceOf(table_);
  }
};

TEST_P(DialectHint, StandsAboveTheChooserBesideEachRow) {
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
  Place table = PlaceOf(table_);
  if (Variant() == "/dragged") {
    // Far across the wide screen: beyond where a screen of the table's own width would end.
    table = DragTheTable(1500 - table.x, 200 - table.y);
    ASSERT_GE(table.x, 1040) << "the drag did not take the table across the screen: " << table;
    ASSERT_GE(table.y, 100) << "the drag did not take the table down: " << table;
  }
  Keep("table");

  // Where the chooser stands beside a table at the screen's corner, as the program places it.
  Client& model = layout_->c;
  sound::SettingsRowClick(model, sound::kRowDialect);
  const sound::FrmDialect& modelChooser = *model.FrmDialect;
  ASSERT_TRUE(modelChooser.Visible());

  sound::VosSet& settings = sound::SettingsDialog(model);
  const WindowId dialog = OpenFromTheTable(Table().AnNiu[3], settings.Caption());
  ASSERT_NE(dialog, 0u) << "the settings did not open";
  const WindowId chooser = NewWindowFrom([&] { ClickIn(dialog, Middle(settings.Command2[sound::kRowDialect])); });
  ASSERT_NE(chooser, 0u) << "the dialect chooser did not open";
  EXPECT_FALSE(MarkedAsWantingAttention(dialog)) << "the settings want attention";
  EXPECT_FALSE(MarkedAsWantingAttention(chooser)) << "the chooser wants attention";
  const Place at = PlaceOf(chooser);
  EXPECT_NEAR(at.x, table.x + modelChooser.Left(), 1) << "the chooser is not beside the table";
  EXPECT_NEAR(at.y, table.y + modelChooser.Top(), 1) << "the chooser is not beside the table";

  // 粤语, 山东话, 湖南话, 四川话; then the chooser's own background, which puts the hint away, and
  // 山东话 again: shown anew, away from where it went.
  const int rows[] = {1, 6, 8, 2, -1, 6};
  const int hintWidth = static_cast<int>(sound::DialectHintWindow(model).Width());
  const int hintHeight = static_cast<int>(sound::DialectHintWindow(model).Height());
  WindowId hint = 0;
  int showing = 0;
  for (const int row : rows) {
    if (row < 0) {
      PointAt(chooser, "60 5");
      if (hint != 0) {
        EXPECT_TRUE(Until([&] { return !Mapped(hint); })) << "the chooser's background left the hint up";
      }
      continue;
    }
    ++showing;
    SCOPED_TRACE("showing " + std::to_string(showing) + ", row " + std::to_string(row));
    const toolkit::Label& label = model.FrmDialect->Lbl_dialect[row % 9];
    const auto hover = [&] { PointAt(chooser, Middle(label)); };
    if (hint == 0) {
      hint = NewWindowFrom(hover);
      ASSERT_NE(hint, 0u) << "no hint showed";
    } else {
      hover();
    }
    // Beside the row, from the chooser's place on the screen, and kept on the screen.
    const double left = at.x + 1700 / 15.0;
    const double top = at.y + (350 + 450 * (row % 9)) / 15.0;
    const double keptLeft = std::clamp(left, 0.0, static_cast<double>(ScreenWidth() - hintWidth));
    const double keptTop = std::clamp(top, 0.0, static_cast<double>(ScreenHeight() - hintHeight));
    Place seen;
    const bool placed = Until([&] {
      seen = PlaceOf(hint);
      return Mapped(hint) && std::abs(seen.x - keptLeft) <= 1 && std::abs(seen.y - keptTop) <= 1 &&
             StacksAbove(hint, chooser);
    });
    EXPECT_TRUE(placed) << "the hint stands " << seen << ", wanted " << keptLeft << "," << keptTop << " by the chooser at "
                        << at << "; mapped " << Mapped(hint) << ", above the chooser " << StacksAbove(hint, chooser)
                        << "; stacking " << Xprop("-root _NET_CLIENT_LIST_STACKING") << " (chooser " << Hex(chooser)
                        << ", hint " << Hex(hint) << "); " << Xprop("-id " + Hex(hint) + " _NET_WM_STATE");
    EXPECT_FALSE(WantsAttention(hint)) << "the hint wants attention";
    EXPECT_FALSE(WantsAttention(chooser)) << "the chooser wants attention";
    Keep("hint " + std::to_string(showing));
  }
  hall_->Pump(0);
  EXPECT_EQ(CountOf(hall_->Log(), "the client ended"), 0) << hall_->Log();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DialectHint,
                         ::testing::Values("openbox:1366x768", "xfwm4:1366x768", "mutter:1366x768", "kwin:1366x768",
                                           "openbox:1024x768", "openbox:3286x1080/dragged"),
                         ParamName);

// The settings put away while the dialect chooser they opened stays up: by 方言 pressed again,
// by the title bar's minimise, by the task bar's and by the boss key's button. The chooser stays usable
// above the table, goes with the table when it is minimised and comes back with it, without
// bringing it back, and no window is marked as wanting attention. The hint goes and comes back
// with them, and once the table is back the screen shows the hint where the program holds it
// shown: the pointer on a row has it above the chooser, on the chooser's background has it gone.
class DialectChooserAlone : public DialectHint {
 protected:
  // The settings are up, or come up at 方言, and their dialect row opens the chooser.
  WindowId OpenTheChooser() {
    sound::VosSet& settings = sound::SettingsDialog(layout_->c);
    WindowId dialog = Named(settings.Caption());
    if (dialog == 0) dialog = OpenFromTheTable(Table().AnNiu[3], settings.Caption());
    if (dialog == 0) {
      ADD_FAILURE() << "the settings did not open";
      return 0;
    }
    const WindowId chooser = NewWindowFrom([&] { ClickIn(dialog, Middle(settings.Command2[sound::kRowDialect])); });
    EXPECT_NE(chooser, 0u) << "the dialect chooser did not open";
    return chooser;
  }

  // The chooser is on the screen above the table, and neither is marked as wanting attention.
  void UpAboveTheTable(WindowId chooser, const std::string& when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(Until([&] { return SeenOnTheScreen(chooser) && StacksAbove(chooser, table_); }))
        << "the chooser is " << StateOf(chooser) << ", viewable " << Viewable(chooser) << ", above the table "
        << StacksAbove(chooser, table_)
        << "; stacking " << Xprop("-root _NET_CLIENT_LIST_STACKING") << " (table " << Hex(table_) << ", chooser "
        << Hex(chooser) << ", its owner " << Hex(OwnerOf(chooser)) << ")";
    EXPECT_FALSE(MarkedAsWantingAttention(chooser)) << "the chooser wants attention";
    EXPECT_FALSE(WantsAttention(table_)) << "the table wants attention";
    Keep(when);
  }

  // The table is minimised and stays so, and none of `windows`, its own, is left on the screen
  // over it or comes back there; none of them is marked as wanting attention.
  void DownWithTheTable(const std::vector<std::pair<std::string, WindowId>>& windows, const std::string& how) {
    ASSERT_TRUE(Until([&] { return StateOf(table_) == "Iconic"; })) << "the table is " << StateOf(table_);
    const auto seen = [&](WindowId w) {
      return StateOf(w) + ", viewable " + std::to_string(Viewable(w)) + ", its owner " + Hex(OwnerOf(w)) + ", " +
             Xprop("-id " + Hex(w) + " _NET_WM_STATE");
    };
    std::vector<bool> down;
    for (const auto& [what, w] : windows) {
      down.push_back(Until([&] { return !SeenOnTheScreen(w); }));
      EXPECT_TRUE(down.back()) << what << " stayed on the screen over the minimised table: " << seen(w);
    }
    EXPECT_FALSE(Until([&] { return StateOf(table_) != "Iconic"; }, 1500)) << "the table came back on its own";
    for (std::size_t k = 0; k < windows.size(); ++k) {
      const auto& [what, w] = windows[k];
      if (down[k]) {
        EXPECT_FALSE(SeenOnTheScreen(w)) << what << " came back on the screen over the minimised table: " << seen(w);
      }
      EXPECT_FALSE(WantsAttention(w)) << what << " wants attention";
    }
    EXPECT_FALSE(WantsAttention(table_)) << "the table wants attention";
    Keep("minimised by " + how);
  }

  // The player brings the table back as a task bar does.
  void BringTheTableBack() {
    Output("DISPLAY=" + display_ + " wmctrl -i -a " + Hex(table_));
    ASSERT_TRUE(Until([&] { return StateOf(table_) == "Normal"; })) << "brought back, the table is " << StateOf(table_);
  }

  // `minimise` takes the table down with the chooser up: the chooser goes with it, the table stays
  // down, and the table brought back has the chooser above it again.
  void GoesAndComesBackWithTheTable(WindowId chooser, const std::string& how, const std::function<void()>& minimise) {
    SCOPED_TRACE(how);
    minimise();
    ASSERT_NO_FATAL_FAILURE(DownWithTheTable({{"the chooser", chooser}}, how));
    ASSERT_NO_FATAL_FAILURE(BringTheTableBack());
    UpAboveTheTable(chooser, "the table brought back after " + how);
  }

  // The pointer on the chooser's row `row` has the hint up above the chooser, also where the
  // program held it as shown there already. The hint's window is kept in `hint_`.
  bool HintUpAt(WindowId chooser, int row) {
    const toolkit::Label& label = sound::DialectChooser(layout_->c).Lbl_dialect[row];
    const auto hover = [&] { PointAt(chooser, Middle(label)); };
    if (hint_ == 0) {
      hint_ = NewWindowFrom(hover);
      EXPECT_NE(hint_, 0u) << "no hint showed at row " << row;
      if (hint_ == 0) return false;
    } else {
      hover();
    }
    const bool up = Until([&] { return SeenOnTheScreen(hint_) && StacksAbove(hint_, chooser); });
    EXPECT_TRUE(up) << "the pointer on row " << row << " has no hint above the chooser: the hint " << Hex(hint_)
                    << " is " << StateOf(hint_) << ", viewable " << Viewable(hint_) << ", above the chooser "
                    << StacksAbove(hint_, chooser) << ", its owner " << Hex(OwnerOf(hint_)) << "; stacking "
                    << Xprop("-root _NET_CLIENT_LIST_STACKING") << " (table " << Hex(table_) << ", chooser "
                    << Hex(chooser) << ")";
    EXPECT_FALSE(WantsAttention(hint_)) << "the hint wants attention";
    return up;
  }

  // The screen and the program agree on the hint: the pointer on the row shows it above the
  // chooser, and on the chooser's background puts it away.
  void HintFollowsThePointer(WindowId chooser, int row, const std::string& when) {
    SCOPED_TRACE(when);
    if (!HintUpAt(chooser, row)) return;
    Keep("hint " + when);
    PointAt(chooser, "60 5");
    EXPECT_TRUE(Until([&] { return !SeenOnTheScreen(hint_); }))
        << "the chooser's background left the hint on the screen: " << StateOf(hint_);
  }

  WindowId hint_ = 0;
};

TEST_P(DialectChooserAlone, StaysWithTheTableWhenTheSettingsGo) {
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
  sound::VosSet& settings = sound::SettingsDialog(layout_->c);
  const sound::FrmDialect& model = sound::DialectChooser(layout_->c);
  const auto row = [&](int i) { return Middle(model.Lbl_dialect[i]); };

  WindowId chooser = OpenTheChooser();
  ASSERT_NE(chooser, 0u);
  ClickOnTheTable(Table().AnNiu[3]);
  ASSERT_TRUE(Until([&] { return Named(settings.Caption()) == 0; })) << "方言 left the settings up";
  UpAboveTheTable(chooser, "the settings put away by 方言");
  // Still the player's: its hint shows above it.
  const WindowId hint = NewWindowFrom([&] { PointAt(chooser, row(1)); });
  ASSERT_NE(hint, 0u) << "no hint showed";
  EXPECT_TRUE(Until([&] { return StacksAbove(hint, chooser); })) << Xprop("-root _NET_CLIENT_LIST_STACKING");
  EXPECT_FALSE(MarkedAsWantingAttention(hint)) << "the hint wants attention";

  // 方言 a third time: the settings again, the chooser still up.
  ASSERT_NE(OpenFromTheTable(Table().AnNiu[3], settings.Caption()), 0u) << "the settings did not open again";
  UpAboveTheTable(chooser, "the settings shown again");
  EXPECT_FALSE(WantsAttention(Named(settings.Caption()))) << "the settings want attention";

  // Put away again, the chooser still chooses: a double click puts it away.
  ClickOnTheTable(Table().AnNiu[3]);
  ASSERT_TRUE(Until([&] { return Named(settings.Caption()) == 0; })) << "方言 left the settings up";
  DoubleClickIn(chooser, row(2));
  EXPECT_TRUE(Until([&] { return !Mapped(chooser); })) << "a double click left the chooser up";

  // The title bar's minimise puts the settings away and takes the table down.
  chooser = OpenTheChooser();
  ASSERT_NE(chooser, 0u);
  GoesAndComesBackWithTheTable(chooser, "the title bar", [&] { ClickOnTheTable(Table().ImgMin[0]); });
  // The task bar's, with the settings up again.
  ASSERT_NE(OpenFromTheTable(Table().AnNiu[3], settings.Caption()), 0u) << "the settings did not open again";
  GoesAndComesBackWithTheTable(chooser, "the task bar", [&] { Xdo("windowminimize " + std::to_string(table_)); });
  // The boss key's tool button, with the settings up again: it puts the settings away and takes
  // the table down, the chooser left up (the table's own F1 puts the chooser away too).
  if (Named(settings.Caption()) == 0) {
    ASSERT_NE(OpenFromTheTable(Table().AnNiu[3], settings.Caption()), 0u) << "the settings did not open again";
  }
  GoesAndComesBackWithTheTable(chooser, "the boss key's button", [&] { ClickOnTheTable(Table().AnNiu[4]); });

  // A click on the table puts it away.
  ClickIn(table_, Felt());
  EXPECT_TRUE(Until([&] { return !Mapped(chooser); })) << "a click on the table left the chooser up";
  hall_->Pump(0);
  EXPECT_EQ(CountOf(hall_->Log(), "the client ended"), 0) << hall_->Log();
}

// The hint up beside its row over the settings, the pointer goes straight from the row to the
// table's title band and minimises the table there: the settings go, and the chooser and the hint
// go with the table. Brought back, the chooser stands above it again and the hint is the
// pointer's: on the same row it shows, above the chooser.
TEST_P(DialectChooserAlone, HintGoesWithTheTableMinimisedFromItsRow) {
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
  sound::VosSet& settings = sound::SettingsDialog(layout_->c);
  constexpr int kRow = 2;
  const WindowId chooser = OpenTheChooser();
  ASSERT_NE(chooser, 0u);
  ASSERT_TRUE(HintUpAt(chooser, kRow));
  Keep("hint before the minimise");
  ASSERT_TRUE(ClickUntil(table_, Middle(Table().ImgMin[0]), "the title band's minimise",
                         [&] { return StateOf(table_) == "Iconic"; }));
  ASSERT_NO_FATAL_FAILURE(DownWithTheTable({{"the chooser", chooser}, {"the hint", hint_}}, "the title band"));
  ASSERT_NO_FATAL_FAILURE(BringTheTableBack());
  UpAboveTheTable(chooser, "the table brought back");
  EXPECT_EQ(Named(settings.Caption()), 0u) << "the settings came back with the table";
  HintFollowsThePointer(chooser, kRow, "the table brought back");

  ClickIn(table_, Felt());
  EXPECT_TRUE(Until([&] { return !Mapped(chooser); })) << "a click on the table left the chooser up";
  hall_->Pump(0);
  EXPECT_EQ(CountOf(hall_->Log(), "the client ended"), 0) << hall_->Log();
}

// The chooser left alone by 方言, which put the settings away after the chooser was up, then the
// table minimised each way a player minimises it: the chooser goes with the table and comes back
// above it, still the player's. Opened anew each round: shown again with the table, the chooser
// would be tied to it from its map.
TEST_P(DialectChooserAlone, LeftAloneGoesWithTheTableHoweverMinimised) {
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
  sound::VosSet& settings = sound::SettingsDialog(layout_->c);
  const std::pair<std::string, std::function<void()>> ways[] = {
      {"the task bar", [&] { Xdo("windowminimize " + std::to_string(table_)); }},
      {"the boss key's button", [&] { ClickOnTheTable(Table().AnNiu[4]); }},
      {"the title band", [&] { ClickOnTheTable(Table().ImgMin[0]); }},
  };
  for (const auto& [how, minimise] : ways) {
    SCOPED_TRACE(how);
    const WindowId chooser = OpenTheChooser();
    ASSERT_NE(chooser, 0u);
    ClickOnTheTable(Table().AnNiu[3]);
    ASSERT_TRUE(Until([&] { return Named(settings.Caption()) == 0; })) << "方言 left the settings up";
    UpAboveTheTable(chooser, "left alone before " + how);
    ASSERT_NO_FATAL_FAILURE(GoesAndComesBackWithTheTable(chooser, how, minimise));
    EXPECT_EQ(Named(settings.Caption()), 0u) << "the settings came back with the table";
    HintFollowsThePointer(chooser, 2, "the table brought back after " + how);
    // A click on the table puts it away, for the next round.
    ClickIn(table_, Felt());
    ASSERT_TRUE(Until([&] { return !Mapped(chooser); })) << "a click on the table left the chooser up";
  }
  hall_->Pump(0);
  EXPECT_EQ(CountOf(hall_->Log(), "the client ended"), 0) << hall_->Log();
}

// The hint up on its row while 方言 puts the settings away: the chooser is tied to the table now,
// the hint still to the chooser. The table minimised then, each way a player minimises it, takes
// the chooser and the hint with it; brought back, it has them above it again. (Openbox left the
// hint on the screen over the minimised table: its owner was tied anew while it was up.)
TEST_P(DialectChooserAlone, HintUpAsTheChooserIsTiedAnewGoesWithTheTable) {
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
  sound::VosSet& settings = sound::SettingsDialog(layout_->c);
  constexpr int kRow = 2;
  const std::pair<std::string, std::function<void()>> ways[] = {
      {"the task bar", [&] { Xdo("windowminimize " + std::to_string(table_)); }},
      {"the title band", [&] { ClickOnTheTable(Table().ImgMin[0]); }},
  };
  for (const auto& [how, minimise] : ways) {
    SCOPED_TRACE(how);
    hint_ = 0;
    const WindowId chooser = OpenTheChooser();
    ASSERT_NE(chooser, 0u);
    ASSERT_TRUE(HintUpAt(chooser, kRow));
    ClickOnTheTable(Table().AnNiu[3]);
    ASSERT_TRUE(Until([&] { return Named(settings.Caption()) == 0; })) << "方言 left the settings up";
    ASSERT_TRUE(Until([&] { return OwnerOf(chooser) == table_; }))
        << "the chooser belongs to " << Hex(OwnerOf(chooser)) << ", not to the table " << Hex(table_);
    ASSERT_TRUE(SeenOnTheScreen(hint_) && StacksAbove(hint_, chooser))
        << "the hint went with the settings: " << StateOf(hint_) << ", viewable " << Viewable(hint_);
    Keep("hint up, the chooser tied anew before " + how);
    minimise();
    ASSERT_NO_FATAL_FAILURE(DownWithTheTable({{"the chooser", chooser}, {"the hint", hint_}}, how));
    ASSERT_NO_FATAL_FAILURE(BringTheTableBack());
    UpAboveTheTable(chooser, "the table brought back after " + how);
    EXPECT_EQ(Named(settings.Caption()), 0u) << "the settings came back with the table";
    HintFollowsThePointer(chooser, kRow, "the table brought back after " + how);
    // A click on the table puts the chooser away, for the next round.
    ClickIn(table_, Felt());
    ASSERT_TRUE(Until([&] { return !Mapped(chooser); })) << "a click on the table left the chooser up";
  }
  hall_->Pump(0);
  EXPECT_EQ(CountOf(hall_->Log(), "the client ended"), 0) << hall_->Log();
}

// Tall enough for the table's title band, which holds its minimise.
INSTANTIATE_TEST_SUITE_P(WindowManagers, DialectChooserAlone,
                         ::testing::Values("openbox:1280x1024", "xfwm4:1280x1024", "mutter:1280x1024", "kwin:1280x1024"),
                         ParamName);

// Every window the table opens, and those they open in turn (the settings, their dialect chooser
// and its hint), up at once as the table is minimised: by the task bar, by the title band's
// minimise, by the boss key F1 or by its button 隐藏 ("/taskbar", "/title", "/f1", "/hide"), beside
// a desktop's panel where the parameter names one ("/EDGE:PIXELS"). None stays on the screen over
// the minimised table, none asks for attention, and once the table is back none stays minimised:
// each is up above the table or put away, the table holds the keys, and after the task bar's
// minimise every window up before is up again.
class MinimisedWithItsWindows : public DialectChooserAlone {
 protected:
  void SetUp() override {
    DialectChooserAlone::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string variant = Variant();
    const std::size_t colon = variant.find(':');
    if (colon == std::string::npos) return;
    // A panel: mapped and its strip taken before the program starts, the table laid out in the
    // rest of the screen as the program lays it out there.
    const std::size_t slash = variant.rfind('/', colon);
    const std::string edge = variant.substr(slash + 1, colon - slash - 1);
    const int pixels = std::stoi(variant.substr(colon + 1));
    panel_ = std::make_unique<Process>(std::vector<std::string>{PELMARK_DOCK_PANEL_EXE, edge, std::to_string(pixels)},
                                       std::vector<std::string>{"DISPLAY=" + display_});
    ASSERT_TRUE(panel_->WaitFor("panel mapped", kStartMs)) << panel_->Log();
    const int across = edge == "left" || edge == "right" ? pixels : 0;
    const int down = edge == "top" || edge == "bottom" ? pixels : 0;
    const platform::Area want{edge == "left" ? pixels : 0, edge == "top" ? pixels : 0, ScreenWidth() - across,
                              ScreenHeight() - down};
    platform::Area area;
    ASSERT_TRUE(Until([&] { return (area = WorkArea()) == want; }, kStartMs))
        << Wm() << " leaves " << area << " to windows, not " << want;
    const int scale = Scale();
    LayOutTable(ScreenWidth() / scale, ScreenHeight() / scale,
                {want.left / scale, want.top / scale, want.width / scale, want.height / scale});
    std::filesystem::copy_file(std::string(PELMARK_RUNTIME_DIR) + "/dialect.ini", layout_->c.home->File("dialect.ini"),
                               std::filesystem::copy_options::overwrite_existing);
    for (const WindowId id : Ids(Xprop("-root _NET_CLIENT_LIST"))) desktops_.insert(id);
  }

  bool Way(const std::string& way) const { return Variant().find("/" + way) != std::string::npos; }

  // The program's windows the window manager manages now, the table aside.
  std::vector<WindowId> OwnWindows() const {
    std::vector<WindowId> own;
    for (const WindowId id : Ids(Xprop("-root _NET_CLIENT_LIST"))) {
      if (id != table_ && desktops_.count(id) == 0) own.push_back(id);
    }
    return own;
  }
  std::vector<WindowId> SeenOnes() const {
    std::vector<WindowId> seen;
    for (const WindowId id : OwnWindows()) {
      if (SeenOnTheScreen(id)) seen.push_back(id);
    }
    return seen;
  }
  std::string Described(WindowId id) const {
    return Hex(id) + " \"" + NameOf(id) + "\" " + StateOf(id) + ", viewable " + std::to_string(Viewable(id)) +
           ", its owner " + Hex(OwnerOf(id)) + ", " + Xprop("-id " + Hex(id) + " _NET_WM_STATE");
  }

  std::unique_ptr<Process> panel_;
  std::set<WindowId> desktops_;
};

TEST_P(MinimisedWithItsWindows, NoneStaysUpOverTheTableNorDownAfterIt) {
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
  table::MainForm& f = Table();
  // The boards, the chat history, the quick phrases and the exit question, then the settings, their
  // chooser and its hint, which the pointer leaves up on its row.
  for (const toolkit::Image* button : {&f.AnNiu[5], &f.AnNiu[6], &f.AnNiu[1], &f.imgword1, &f.AnNiu[8]}) {
    const WindowId opened = NewWindowFrom([&] { ClickOnTheTable(*button); });
    EXPECT_NE(opened, 0u) << "the button " << button->Name << "(" << button->Index() << ") opened nothing";
  }
  const WindowId chooser = OpenTheChooser();
  ASSERT_NE(chooser, 0u);
  ASSERT_TRUE(HintUpAt(chooser, 2));
  const std::vector<WindowId> before = SeenOnes();
  std::string listed;
  for (const WindowId id : before) listed += "\n  " + Described(id);
  SCOPED_TRACE("up before the minimise:" + listed);
  for (const WindowId w : {chooser, hint_, Named(sound::SettingsDialog(layout_->c).Caption())}) {
    EXPECT_NE(std::find(before.begin(), before.end(), w), before.end()) << Described(w) << " is not up";
  }
  for (const WindowId id : before) EXPECT_FALSE(WantsAttention(id)) << Described(id) << " wants attention";
  // None is in the window manager's above layer, over every other program (topmost stands above the
  // table's other windows only), and none is a window of its own to a task bar or a pager.
  for (const WindowId id : before) {
    const std::string states = Xprop("-id " + Hex(id) + " _NET_WM_STATE");
    EXPECT_EQ(states.find("_NET_WM_STATE_ABOVE"), std::string::npos) << Described(id);
    EXPECT_NE(states.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << Described(id);
    EXPECT_NE(states.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << Described(id);
  }
  // The order they stand in, the lowest first, as the window manager stacks them.
  const auto standing = [&] {
    std::vector<WindowId> order;
    for (const WindowId id : Stacking()) {
      if (std::find(before.begin(), before.end(), id) != before.end()) order.push_back(id);
    }
    return order;
  };
  const std::vector<WindowId> stood = standing();
  Keep("all up");

  if (Way("taskbar")) {
    Xdo("windowminimize " + std::to_string(table_));
  } else if (Way("title")) {
    ASSERT_TRUE(ClickUntil(table_, Middle(f.ImgMin[0]), "the title band's minimise",
                           [&] { return StateOf(table_) == "Iconic"; }));
  } else if (Way("hide")) {
    ASSERT_TRUE(ClickUntil(table_, Middle(f.AnNiu[4]), "隐藏", [&] { return StateOf(table_) == "Iconic"; }));
  } else {
    // The boss key of the table: the keys go back to it as the player's click on its title would
    // give them (the settings clicked last hold them).
    Output("DISPLAY=" + display_ + " wmctrl -i -a " + Hex(table_));
    ASSERT_TRUE(Until([&] { return Active() == table_; })) << Hex(Active()) << " is active, not the table";
    Xdo("key F1");
  }
  std::vector<std::pair<std::string, WindowId>> windows;
  for (const WindowId id : before) windows.emplace_back(NameOf(id) + " " + Hex(id), id);
  ASSERT_NO_FATAL_FAILURE(DownWithTheTable(windows, Variant()));
  for (const WindowId id : SeenOnes()) ADD_FAILURE() << Described(id) << " is on the screen over the minimised table";

  ASSERT_NO_FATAL_FAILURE(BringTheTableBack());
  EXPECT_TRUE(Until([&] { return Active() == table_; })) << Hex(Active()) << " is active, not the table";
  if (Way("taskbar")) {
    // The program held each as shown: each is up again.
    for (const WindowId id : before) {
      EXPECT_TRUE(Until([&] { return SeenOnTheScreen(id); })) << Described(id) << " did not come back with the table";
    }
    // The hint the program holds on its row stands above the chooser again, and they all stand in
    // the order they stood.
    EXPECT_TRUE(HintUpAt(chooser, 2));
    std::vector<WindowId> now;
    EXPECT_TRUE(Until([&] { return (now = standing()) == stood; })) << [&] {
      std::string both = "stood:";
      for (const WindowId id : stood) both += " " + NameOf(id);
      both += "; now:";
      for (const WindowId id : now) both += " " + NameOf(id);
      return both;
    }();
  }
  // None stays minimised, and each that is up stands above the table.
  EXPECT_FALSE(Until([&] {
    const auto own = OwnWindows();
    return std::any_of(own.begin(), own.end(), [&](WindowId id) { return StateOf(id) == "Iconic"; });
  }, 1500)) << "a window stayed minimised with the table back";
  for (const WindowId id : OwnWindows()) {
    EXPECT_NE(StateOf(id), "Iconic") << Described(id) << " stayed minimised";
    if (!SeenOnTheScreen(id)) continue;
    EXPECT_TRUE(Until([&] { return StacksAbove(id, table_); }))
        << Described(id) << " is beneath the table: " << Xprop("-root _NET_CLIENT_LIST_STACKING");
    EXPECT_FALSE(WantsAttention(id)) << Described(id) << " wants attention";
  }
  EXPECT_FALSE(WantsAttention(table_)) << "the table wants attention";
  Keep("back");
  hall_->Pump(0);
  EXPECT_EQ(CountOf(hall_->Log(), "the client ended"), 0) << hall_->Log();
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagersAndWays, MinimisedWithItsWindows,
    ::testing::ValuesIn([] {
      std::vector<std::string> cases;
      for (const char* wm : {"openbox", "xfwm4", "mutter", "kwin"}) {
        for (const char* way : {"taskbar", "title", "f1", "hide"}) cases.push_back(std::string(wm) + ":1280x1024/" + way);
      }
      // Other screens: no title band at 800x600 and 1024x768, a panel beside the table, twice the
      // scale. Beside a panel the table keeps its full size here: at the reduced scale the boards
      // stand over the bottom row of buttons, and the run could not open the rest through them.
      for (const char* other : {"xfwm4:800x600/taskbar", "mutter:1024x768/f1", "openbox:1366x900/taskbar/bottom:30",
                                "kwin:1280x1024/title/bottom:44", "mutter:1280x800/taskbar/top:32",
                                "mutter:2560x2048@2/title", "kwin:2048x1536@2/f1", "xfwm4:2560x1600@2/taskbar/top:56"}) {
        cases.push_back(other);
      }
      return cases;
    }()),
    ParamName);

// The score board, the chat history, the settings, their dialect chooser and its hint up over the
// table, as a player leaves them: after each of a few minimises and restores by a task bar they
// settle in the order they stood in before the first. KWin brings the lowest of them back in the reverse order
// and makes a restack above a sibling a raise of the window and all its owners; openbox raises
// them one at a time, each a stacking of its own, so that an order read on the way looks wrong.
class TheOrderKept : public MinimisedWithItsWindows {};

TEST_P(TheOrderKept, AfterEveryRestore) {
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
  table::MainForm& f = Table();
  for (const toolkit::Image* button : {&f.AnNiu[5], &f.AnNiu[1]}) {
    EXPECT_NE(NewWindowFrom([&] { ClickOnTheTable(*button); }), 0u) << "the button " << button->Index() << " opened nothing";
  }
  const WindowId chooser = OpenTheChooser();
  ASSERT_NE(chooser, 0u);
  ASSERT_TRUE(HintUpAt(chooser, 2));
  const std::vector<WindowId> up = SeenOnes();
  ASSERT_EQ(up.size(), 5u);
  // The order of those on the screen, the lowest first, as the window manager stacks them.
  const auto standing = [&] {
    std::vector<WindowId> order;
    for (const WindowId id : Stacking()) {
      if (std::find(up.begin(), up.end(), id) != up.end() && SeenOnTheScreen(id)) order.push_back(id);
    }
    return order;
  };
  const auto names = [&](const std::vector<WindowId>& order) {
    std::string listed;
    for (const WindowId id : order) listed += " " + NameOf(id) + " " + Hex(id);
    return listed;
  };
  std::vector<WindowId> stood;
  ASSERT_TRUE(Until([&] { return (stood = standing()).size() == up.size(); }));
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle) + ", stood:" + names(stood));
    Xdo("windowminimize " + std::to_string(table_));
    ASSERT_TRUE(Until([&] { return StateOf(table_) == "Iconic" && SeenOnes().empty(); }))
        << "left on the screen:" << names(SeenOnes());
    ASSERT_NO_FATAL_FAILURE(BringTheTableBack());
    std::vector<WindowId> now;
    const auto kept = [&] { return (now = standing()) == stood; };
    EXPECT_TRUE(Until(kept) && !Until([&] { return !kept(); }, 1000)) << "now:" << names(now);
    Keep("back " + std::to_string(cycle));
  }
}

INSTANTIATE_TEST_SUITE_P(WindowManagersAndWays, TheOrderKept,
                         ::testing::Values("openbox:1280x1024/taskbar", "xfwm4:1280x1024/taskbar",
                                           "mutter:1280x1024/taskbar", "kwin:1280x1024/taskbar"),
                         ParamName);

// ---- The table's colour ----

// Settings, 牌桌颜色, then 确定 or 取消, as a player does, on screens where the window has no title
// band: the table's top-left corner is drawn as before (no title, no close mark over the left
// player's picture), and a click where the close mark would stand asks nothing.
class TableColour : public AtTheTable {
 protected:
  // The table window's top-left corner as it stands on the screen.
  QImage Corner() const {
    const std::string file = base_ + "/corner.png";
    std::filesystem::remove(file);
    Output("import -display " + display_ + " -window " + Hex(table_) + " -crop 300x40+0+0 " + file + " 2>/dev/null");
    return QImage(QString::fromStdString(file));
  }

  // Both corners of a run whose corner changed, and the whole screen as it stands, kept as
  // files to look at: in PELMARK_PNG_DIR when it is set, else in a folder of their own left in
  // the temporary directory. Where they are, and what differs between them.
  std::string KeepCorners(const QImage& before, const QImage& after) const {
    std::string dir;
    if (const char* set = std::getenv("PELMARK_PNG_DIR"); set != nullptr && *set != '\0') {
      dir = set;
    } else {
      std::string pattern = (std::filesystem::temp_directory_path() / "pelmark-corner-XXXXXX").string();
      if (::mkdtemp(pattern.data()) != nullptr) dir = pattern;
    }
    const std::string stem = dir + "/" + LettersAndDigits(keepAs_) + "_corner_";
    if (!dir.empty()) {
      before.save(QString::fromStdString(stem + "before.png"), "PNG");
      after.save(QString::fromStdString(stem + "after.png"), "PNG");
      Output("import -display " + display_ + " -window root " + stem + "screen.png 2>/dev/null");
    }
    std::ostringstream out;
    out << CornerDifference(before, after) << "; kept as " << stem << "{before,after,screen}.png; the table "
        << Hex(table_) << " stands " << PlaceOf(table_) << ", stacking " << Xprop("-root _NET_CLIENT_LIST_STACKING");
    return out.str();
  }
};

TEST_P(TableColour, LeavesNoTitleOverTheTablesCorner) {
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
  table::MainForm& f = Table();
  sound::VosSet& settings = sound::SettingsDialog(layout_->c);
  settings.LoadForm();
  // Let the table settle: its corner reads the same twice in a row.
  QImage before;
  ASSERT_TRUE(Until([&] {
    const QImage now = Corner();
    const bool same = !now.isNull() && now == before;
    before = now;
    return same;
  })) << "the table's corner never settled";

  // Blue kept with 确定, green again kept with 确定, blue undone with 取消.
  for (const int button : {0, 0, 1}) {
    SCOPED_TRACE(button == 0 ? "确定" : "取消");
    const WindowId dialog = OpenFromTheTable(f.AnNiu[3], settings.Caption());
    ASSERT_NE(dialog, 0u) << "the settings did not open";
    // The row switches the table's colour at once: its click is taken once that shows.
    const QImage unswitched = Corner();
    ASSERT_TRUE(ClickUntil(dialog, Middle(settings.Command2[sound::kRowColour]), "the colour row", [&] {
      const QImage now = Corner();
      return !now.isNull() && now != unswitched;
    })) << "the colour row left the table's corner as it was: " << CornerDifference(unswitched, Corner());
    ASSERT_TRUE(ClickUntil(dialog, Middle(settings.Command1[button]), button == 0 ? "确定" : "取消",
                           [&] { return !Mapped(dialog); }))
        << "the settings stayed up";
    Keep(std::string("colour ") + (button == 0 ? "ok" : "cancel"));
  }
  QImage after;
  if (!Until([&] { return (after = Corner()) == before; })) {
    ADD_FAILURE() << "the table's corner is drawn otherwise after the colour switches: " << KeepCorners(before, after);
  }

  // Where the close mark stands on a framed window's band: a click there asks nothing.
  ClickIn(table_, "8 9");
  EXPECT_FALSE(Until([&] { return Named("退出") != 0; }, 2000)) << "a click on the table's corner asked to leave";
  hall_->Pump(0);
  EXPECT_EQ(CountOf(hall_->Log(), "the client ended"), 0) << hall_->Log();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, TableColour,
                         ::testing::Values("openbox:1024x768", "openbox:800x600", "openbox:1366x768", "xfwm4:1024x768",
                                           "mutter:1024x768", "kwin:1024x768"),
                         ParamName);

// ---- Dragging the boards ----

class BoardDrag : public AtTheTable {
 protected:
  static constexpr int kShowings = 4;

  // Where the pointer is on the screen.
  std::pair<int, int> Pointer() const {
    const std::string at = Xdo("getmouselocation");
    return {NumberAfter(at, "x:"), NumberAfter(at, "y:")};
  }

  struct Dragged {
    Place before;    // where the board stood at the press
    Place followed;  // where it stands when it has moved as far as the pointer since the press
    Place after;     // where it stands once it is there, or after a while
    int early = 0;   // pixels the pointer moved on each axis before the board began to move
  };
  // Presses on the board's background at `at` (the screen's pixels from its corner) and drags it
  // by (dx, dy) or a little more, the button still held at the end. The window manager takes the
  // pointer a moment after the press, and moves made before that may move nothing: the pointer
  // goes a pixel at a time until the board moves, then the rest of the way.
  Dragged Drag(WindowId w, const std::string& at, int dx, int dy) {
    Xdo("mousemove --sync --window " + std::to_string(w) + " " + at);
    Dragged d;
    d.before = PlaceOf(w);
    const auto [fromX, fromY] = Pointer();
    Xdo("mousedown 1");
    int nudges = 0;
    Until([&] {
      if (PlaceOf(w) != d.before) return true;
      Xdo("mousemove_relative --sync 1 1");
      ++nudges;
      return false;
    });
    // The last one moved it; those before may have come before the window manager looked.
    d.early = std::max(0, nudges - 1);
    Xdo("mousemove_relative --sync " + std::to_string(dx) + " " + std::to_string(dy));
    const auto [toX, toY] = Pointer();
    d.followed = {d.before.x + toX - fromX, d.before.y + toY - fromY, d.before.width, d.before.height};
    Until([&] { return Follows(d.after = PlaceOf(w), d); }, 5000);
    Xdo("mouseup 1");
    return d;
  }

  // Where the board stands is where the pointer has taken it, short by no more than what the
  // pointer moved before the window manager took it.
  static bool Follows(const Place& p, const Dragged& d) {
    const int shortX = d.followed.x - p.x;
    const int shortY = d.followed.y - p.y;
    return shortX >= 0 && shortX <= d.early && shortY >= 0 && shortY <= d.early && p.width == d.followed.width &&
           p.height == d.followed.height;
  }
};

TEST_P(BoardDrag, ABoardOpenedAgainFollowsTheMouse) {
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
  table::MainForm& f = Table();
  // The table stands as the program fits it to the screen it sees, on the screen's pixels.
  const Place fitted{static_cast<int>(f.Left()) * scale_, static_cast<int>(f.Top()) * scale_,
                     static_cast<int>(f.Width()) * scale_, static_cast<int>(f.Height()) * scale_};
  Place table;
  EXPECT_TRUE(Until([&] { return (table = PlaceOf(table_)) == fitted; })) << "the table stands " << table
                                                                           << ", fitted " << fitted;
  Keep("table");
  hand::ScoreForm& score = hand::Score(layout_->c);
  hand::HeroForm& hero = hand::Hero(layout_->c);
  struct Board {
    std::string what;
    const toolkit::Control* opener;
    std::string name;
    const toolkit::Control* close;
  };
  const Board boards[] = {{"hero board", &f.AnNiu[6], "英雄榜", &hero.Image1[0]},
                          {"score board", &f.AnNiu[5], "战绩板", &score.Image1[0]}};
  for (const Board& b : boards) {
    // Each showing after the first puts the board back where the table centres it, away from
    // where the last drag left it. Its title band, left of the close mark, is its background.
    for (int shown = 1; shown <= kShowings; ++shown) {
      SCOPED_TRACE(b.what + ", showing " + std::to_string(shown));
      const WindowId w = OpenFromTheTable(*b.opener, b.name);
      ASSERT_NE(w, 0u) << b.name << " did not open";
      const Dragged d = Drag(w, OnScreen(200, 8), 3, 2);
      EXPECT_TRUE(Follows(d.after, d)) << "it stands " << d.after << ", not where the mouse took it, " << d.followed
                                       << " (less " << d.early << " early), from " << d.before;
      Keep(b.what + " dragged " + std::to_string(shown));
      ASSERT_TRUE(ClickUntil(w, Middle(*b.close), "its close mark", [&] { return !Mapped(w); }));
    }
  }
}

// At 1x, and on screens of twice as many pixels with the program drawn at 2x (by Qt's scale, or
// by the desktop's Xft.dpi), where the window manager moves the board by the screen's pixels and
// Qt places it by its own.
INSTANTIATE_TEST_SUITE_P(Screens, BoardDrag,
                         ::testing::Values("1366x768", "1280x1024", "2732x1536@2", "2048x1536@2", "2048x1536@2dpi"),
                         ParamName);

}  // namespace
}  // namespace pelmark::e2e
