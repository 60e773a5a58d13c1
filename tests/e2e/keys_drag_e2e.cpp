// The real program under openbox, played by the keyboard and the mouse as a player does: the
// table's keys reach it whenever its window is active and the chat box does not hold the focus,
// whatever window was opened and put away over it; and a board dragged follows the mouse, also
// when it opens again after a drag, and also where the program is drawn at twice the scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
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

// The parameter is "WIDTHxHEIGHT[@SCALE[dpi]]": the screen, and the device pixels to one of the
// program's, 1 where it names none; given by QT_SCALE_FACTOR, or with "dpi" by the X server's
// Xft.dpi as a desktop sets it.
std::string ScreenOf(const std::string& param) { return param.substr(0, param.find('@')); }
int ScaleOf(const std::string& param) {
  const std::size_t at = param.find('@');
  return at == std::string::npos ? 1 : std::stoi(param.substr(at + 1));
}
bool ByDpi(const std::string& param) { return param.ends_with("dpi"); }
std::string ParamName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = "S" + info.param;
  for (char& ch : name) {
    if (ch == '@') ch = 'x';
  }
  return name;
}

// The real program at the stand-in server's robots' table, under openbox on a screen of its own.
class AtTheTable : public Desktop, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    StartDesktop("openbox", ScreenOf(GetParam()), ScaleOf(GetParam()));
    if (IsSkipped() || HasFatalFailure()) return;
    keepAs_ = "keys_" + GetParam();
    if (ByDpi(GetParam())) ScaleByDpi();
  }

  // The mapped window named `name`, 0 for none.
  WindowId Named(const std::string& name) const {
    for (WindowId id : Stacking()) {
      if (NameOf(id) == name) return id;
    }
    return 0;
  }

  // The hall starts the real program at the table of the server's robots; the table's window is
  // found, and active.
  void AtTheRobotsTable() {
    server_ = std::make_unique<Process>(ServerArgs());
    const int port = ServerPort(*server_);
    ASSERT_GT(port, 0) << server_->Log();
    hall_ = std::make_unique<Process>(Hall(port, {"--custom-titles", "--table-title", kTableTitle}), Env());
    ASSERT_TRUE(hall_->WaitFor("hall window: minimised", 30000)) << hall_->Log();
    ASSERT_TRUE(server_->WaitFor("726f626f7432", kStepMs)) << server_->Log();
    ASSERT_TRUE(Until([&] { return (table_ = Named(kTableTitle)) != 0; }, 30000)) << hall_->Log();
    ASSERT_TRUE(Until([&] { return Active() == table_; })) << Hex(Active()) << " " << Hex(table_);
  }

  // Clicks `button` in the table's window and waits for a window named `name` to map; 0 when none did.
  // Each call clicks a little aside of the last, so that two clicks never make a double click.
  WindowId OpenFromTheTable(const toolkit::Control& button, const std::string& name) {
    const int dx = (clicks_++ % 2) == 0 ? -4 : 4;
    ClickIn(table_, Middle(button, dx));
    WindowId w = 0;
    Until([&] { return (w = Named(name)) != 0; });
    return w;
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
    EXPECT_TRUE(Until([&] { return (question = Named("退出")) != 0; })) << "Esc did not ask, " << after;
    if (question == 0) return;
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

  struct Closed {
    std::string what;
    const toolkit::Control* opener;
    std::string name;
    std::function<void(WindowId)> close;
  };
  hand::ScoreForm& score = hand::Score(layout_->c);
  hand::HeroForm& hero = hand::Hero(layout_->c);
  chat::PhraseForm& phrases = chat::huifu(layout_->c);
  sound::VosSet& settings = sound::SettingsDialog(layout_->c);
  settings.LoadForm();
  const std::vector<Closed> cases = {
      {"the score board's close mark", &f.AnNiu[5], "战绩板", [&](WindowId w) { ClickIn(w, Middle(score.Image1[0])); }},
      {"the hero board's close mark", &f.AnNiu[6], "英雄榜", [&](WindowId w) { ClickIn(w, Middle(hero.Image1[0])); }},
      {"the quick phrases' close", &f.imgword1, phrases.Caption(), [&](WindowId w) { ClickIn(w, Middle(phrases.Label1)); }},
      {"the settings' cancel", &f.AnNiu[3], settings.Caption(), [&](WindowId w) { ClickIn(w, Middle(settings.Command1[1])); }},
      {"the desktop's close of a board", &f.AnNiu[5], "战绩板",
       [&](WindowId w) { Output("DISPLAY=" + display_ + " wmctrl -i -c " + Hex(w)); }},
  };
  for (const Closed& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowId w = OpenFromTheTable(*c.opener, c.name);
    ASSERT_NE(w, 0u) << c.name << " did not open";
    c.close(w);
    EXPECT_TRUE(Until([&] { return !Mapped(w); })) << c.what << " left it up";
    EscShowsAndHidesTheExitQuestion("after " + c.what);
  }

  // The boss key still takes the table down.
  Xdo("key F1");
  EXPECT_TRUE(Until([&] { return StateOf(table_) == "Iconic"; })) << StateOf(table_);
  hall_->Pump(0);
  EXPECT_EQ(CountOf(hall_->Log(), "the client ended"), 0) << hall_->Log();
}

INSTANTIATE_TEST_SUITE_P(Screens, TableKeys, ::testing::Values("1024x768", "1366x768"), ParamName);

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
      ClickIn(w, Middle(*b.close));
      ASSERT_TRUE(Until([&] { return !Mapped(w); }));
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
