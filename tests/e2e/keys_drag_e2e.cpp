// The real program under openbox, played by the keyboard and the mouse as a player does: the
// table's keys reach it whenever its window is active and the chat box does not hold the focus,
// whatever window was opened and put away over it; and a board dragged follows the mouse, also
// when it opens again after a drag.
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
#include "x_windows.h"

namespace pelmark::e2e {
namespace {

constexpr const char* kTableTitle = "PelmarkKeysTable";

// The real program at the stand-in server's robots' table, under openbox on a screen of its own.
class AtTheTable : public RealProgram, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xprop", "xdotool", "wmctrl", "xwininfo"}) {
      if (!Have(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps)";
    }
    StartX(GetParam() + "x24");
    if (HasFatalFailure()) return;
    const std::string wmHome = base_ + "/wm";
    std::filesystem::create_directories(wmHome);
    wm_ = std::make_unique<Process>(
        std::vector<std::string>{"openbox", "--sm-disable"},
        std::vector<std::string>{"DISPLAY=" + display_, "HOME=" + wmHome, "XDG_CONFIG_HOME=" + wmHome,
                                 "XDG_CACHE_HOME=" + wmHome, "XDG_DATA_HOME=" + wmHome});
    ASSERT_TRUE(Until([&] { return !Ids(Xprop("-root _NET_SUPPORTING_WM_CHECK")).empty(); }, kStartMs))
        << wm_->Log();

    // Where the table's controls and the boards' lie on this screen, as the program lays them out.
    support::TestClientOptions screen;
    screen.screenWidth = std::stoi(GetParam());
    screen.screenHeight = std::stoi(GetParam().substr(GetParam().find('x') + 1));
    layout_ = std::make_unique<support::TestClient>(screen);
    support::LayOutTableWindow(layout_->c);
  }

  std::string Xprop(const std::string& args) const {
    return Output("xprop -display " + display_ + " " + args + " 2>/dev/null");
  }
  std::vector<WindowId> Stacking() const { return Ids(Xprop("-root _NET_CLIENT_LIST_STACKING")); }
  bool Mapped(WindowId id) const {
    const auto stack = Stacking();
    return std::find(stack.begin(), stack.end(), id) != stack.end();
  }
  WindowId Active() const {
    const auto ids = Ids(Xprop("-root _NET_ACTIVE_WINDOW"));
    return ids.empty() ? 0 : ids.front();
  }
  std::string NameOf(WindowId id) const {
    const std::string line = Xprop("-id " + Hex(id) + " _NET_WM_NAME");
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    return open == std::string::npos || close <= open ? std::string() : line.substr(open + 1, close - open - 1);
  }
  std::string StateOf(WindowId id) const {
    const std::string line = Xprop("-id " + Hex(id) + " WM_STATE");
    for (const char* state : {"Normal", "Iconic", "Withdrawn"}) {
      if (line.find(std::string("window state: ") + state) != std::string::npos) return state;
    }
    return {};
  }
  // The mapped window named `name`, 0 for none.
  WindowId Named(const std::string& name) const {
    for (WindowId id : Stacking()) {
      if (NameOf(id) == name) return id;
    }
    return 0;
  }
  // Where a window's top left corner is on the screen.
  std::pair<int, int> PlaceOf(WindowId id) const {
    const std::string info = Output("xwininfo -display " + display_ + " -id " + Hex(id) + " 2>/dev/null");
    int x = -1, y = -1;
    const std::size_t ax = info.find("Absolute upper-left X:");
    const std::size_t ay = info.find("Absolute upper-left Y:");
    if (ax != std::string::npos) std::sscanf(info.c_str() + ax, "Absolute upper-left X: %d", &x);
    if (ay != std::string::npos) std::sscanf(info.c_str() + ay, "Absolute upper-left Y: %d", &y);
    return {x, y};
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

  // The middle of a control in its window's pixels, shifted by (dx, dy).
  static std::string Middle(const toolkit::Control& c, int dx = 0, int dy = 0) {
    return std::to_string(static_cast<int>(c.FormLeft() + c.Width() / 2) + dx) + " " +
           std::to_string(static_cast<int>(c.FormTop() + c.Height() / 2) + dy);
  }
  // With PELMARK_PNG_DIR set, the screen as it stands, to look at.
  void Keep(const std::string& what) const {
    const char* dir = std::getenv("PELMARK_PNG_DIR");
    if (dir == nullptr || *dir == '\0') return;
    std::string file = what;
    for (char& ch : file) {
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    Output("import -display " + display_ + " -window root " + std::string(dir) + "/keys_" + GetParam() + "_" + file +
           ".png 2>/dev/null");
  }
  void ClickIn(WindowId w, const std::string& at) const {
    Xdo("mousemove --window " + std::to_string(w) + " " + at + " click 1");
  }
  table::MainForm& Table() const { return *layout_->c.MainForm; }
  // A point of the bare felt left of where the boards open.
  std::string Felt() const {
    const auto& pic = Table().Pic1;
    return std::to_string(static_cast<int>(pic.FormLeft() + 150)) + " " +
           std::to_string(static_cast<int>(pic.FormTop() + 470));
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

  std::unique_ptr<Process> wm_;
  std::unique_ptr<Process> server_;
  std::unique_ptr<Process> hall_;
  std::unique_ptr<support::TestClient> layout_;
  WindowId table_ = 0;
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

INSTANTIATE_TEST_SUITE_P(Screens, TableKeys, ::testing::Values("1024x768", "1366x768"),
                         [](const auto& info) { return "S" + info.param; });

// ---- Dragging the boards ----

class BoardDrag : public AtTheTable {
 protected:
  static constexpr int kShowings = 4;

  // Presses on the board's background at (x, y) of it and moves the pointer by (dx, dy) in
  // steps; the board's place before and after, the button still held.
  std::pair<std::pair<int, int>, std::pair<int, int>> Drag(WindowId w, int x, int y, int dx, int dy) {
    Xdo("mousemove --window " + std::to_string(w) + " " + std::to_string(x) + " " + std::to_string(y));
    const auto before = PlaceOf(w);
    Xdo("mousedown 1");
    Xdo("mousemove_relative --sync " + std::to_string(dx / 2) + " " + std::to_string(dy / 2));
    Xdo("mousemove_relative --sync " + std::to_string(dx - dx / 2) + " " + std::to_string(dy - dy / 2));
    std::pair<int, int> after;
    Until([&] { return (after = PlaceOf(w)) == std::pair{before.first + dx, before.second + dy}; }, 5000);
    Xdo("mouseup 1");
    return {before, after};
  }
};

TEST_P(BoardDrag, ABoardOpenedAgainFollowsTheMouse) {
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
  table::MainForm& f = Table();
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
      const auto [from, to] = Drag(w, 200, 8, 5, 3);
      EXPECT_EQ(to, std::pair(from.first + 5, from.second + 3)) << "it did not follow the mouse";
      Keep(b.what + " dragged " + std::to_string(shown));
      ClickIn(w, Middle(*b.close));
      ASSERT_TRUE(Until([&] { return !Mapped(w); }));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, BoardDrag, ::testing::Values("1366x768", "1280x1024"),
                         [](const auto& info) { return "S" + info.param; });

}  // namespace
}  // namespace pelmark::e2e
