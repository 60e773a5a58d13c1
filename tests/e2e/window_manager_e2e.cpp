// The real program under real window managers, each on its own Xvfb. openbox, on a screen of 1024 x
// 768, where the bare table fills the screen and openbox raises it over every window not its own as
// soon as it has the focus, and on one of 1366 x 768, where the table is framed. Every window the
// table opens must stand above it in the window manager's stacking and belong to it (a transient of
// the table's window); a close request from the desktop (here wmctrl's) asks as the title bar's
// close does, in a hand and at an idle table, and the client goes on; on the reading chooser it
// cancels, and the turn can still be played. Then the window managers of the common desktops
// (openbox, xfwm4, mutter, kwin_x11) at the screen sizes of the window fit: each keeps every window
// where and as large as the program puts it, brings a minimised table back for a deal, and shows
// the leave notice of a kick while the table stays minimised; beside a desktop's panel (a dock
// window of the tests' own, dock_panel) the table and every control on it keep to the work area.
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/gbk.h"
#include "client/phase.h"
#include "common/card.h"
#include "fixture.h"
#include "hand/boards.h"
#include "hand/hand.h"
#include "pictures/loader.h"
#include "process.h"
#include "protocol/messages.h"
#include "resources/resource_table.h"
#include "sound/settings.h"
#include "support/table_window.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "desktop.h"

namespace pelmark::e2e {
namespace {

// The hall's caption for the table, to find its window by.
constexpr const char* kTableTitle = "PelmarkWmTable";

// A quick phrase of the player's own list: the number of one from another seat shows it in a
// bubble.
constexpr const char* kPhrases = "[Phrase1]\nnum=1\n1=Hello table\n";

// The middle of the exit dialog's confirm button (65 x 30 at 48, 124).
constexpr const char* kExitConfirm = "80 139";

// The script lines of a table the local player sits at (seat 1) with two others.
std::string SeatedScript() {
  return "expect 18 timeout=30000\n"
         "send 18 15=1 11=20\n"
         "send 20 6=1 226=1 168=\"e2e\"\n"
         "send 20 6=1 226=2 168=\"robot1\"\n"
         "send 20 6=1 226=4 168=\"robot2\"\n";
}

std::string Raw(const protocol::MessageBlock& m) { return "sendraw " + HexBlock(m) + "\n"; }

// The first quick phrase said by the left player (seat 2): a bubble over the table.
std::string PhraseFromTheLeft() {
  protocol::ChatMsg m;
  m.seatBit = 2;
  m.phraseList = 1;
  m.phraseNo = 1;
  m.text = "Hello table";
  return Raw(m.Build());
}

std::string DealToTheLocalPlayer() {
  protocol::DealMsg d;
  d.seatBit = 1;
  for (std::size_t k = 0; k < d.cards.size(); ++k) {
    d.cards[k] = static_cast<std::uint32_t>(((3 + k % 13) << 8) | (1u << (k / 13)));
  }
  return Raw(d.Build());
}

// The share of the picture's pixels above row `bottom` that the grab shows at the same place.
double Matching(const QImage& grab, const toolkit::Picture& picture, int bottom) {
  if (!picture || grab.isNull()) return 0;
  int same = 0, all = 0;
  for (int y = 0; y < std::min({bottom, picture->Height, grab.height()}); y += 2) {
    for (int x = 0; x < std::min(picture->Width, grab.width()); x += 2) {
      ++all;
      if ((grab.pixel(x, y) & 0xFFFFFFu) == (picture->At(x, y) & 0xFFFFFFu)) ++same;
    }
  }
  return all == 0 ? 0 : static_cast<double>(same) / all;
}

class UnderWindowManager : public Desktop, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    StartDesktop(Wm(), Screen());
    if (IsSkipped() || HasFatalFailure()) return;
    keepAs_ = "wm_" + Screen();
    std::ofstream(home_ + "/chat.ini") << kPhrases;
  }

  // The parameter is "[WM:]WIDTHxHEIGHT[/VARIANT]", openbox where it names no window manager.
  std::string Wm() const { return WindowManagerOf(GetParam()); }
  std::string Screen() const { return ScreenOf(GetParam()); }

  // The table window: the first window the client maps (the desktop's own, such as a panel,
  // named in `desktops_`, are not the client's).
  bool FindTable() {
    return Until([&] {
      const auto mapped = Ids(Xprop("-root _NET_CLIENT_LIST"));
      const auto first = std::find_if(mapped.begin(), mapped.end(), [&](WindowId id) { return desktops_.count(id) == 0; });
      if (first == mapped.end()) return false;
      table_ = *first;
      known_ = desktops_;
      known_.insert(table_);
      return true;
    }, 30000);
  }

  struct Shown {
    WindowId id = 0;
    std::string name;
    bool aboveTable = false;
    WindowId owner = 0;
  };
  // The client's windows mapped since the last look (or mapped again after they went), each
  // with its place against the table's in the window manager's stacking and its owner.
  std::vector<Shown> NewWindows() {
    const auto stack = Stacking();
    const auto table = std::find(stack.begin(), stack.end(), table_);
    std::vector<Shown> out;
    for (auto it = stack.begin(); it != stack.end(); ++it) {
      if (known_.count(*it) != 0) continue;
      out.push_back({*it, NameOf(*it), table != stack.end() && it > table, OwnerOf(*it)});
    }
    known_ = std::set<WindowId>(stack.begin(), stack.end());
    known_.insert(table_);
    return out;
  }
  // Does `act` and waits for the windows it maps.
  std::vector<Shown> Opens(const std::function<void()>& act) {
    NewWindows();
    act();
    std::vector<Shown> opened;
    Until([&] { return !(opened = NewWindows()).empty(); });
    return opened;
  }
  // Waits for a window named `name` to map, noting every other window that maps meanwhile. A
  // window seen by an earlier wait for another name counts: on a busy machine two windows may map
  // between two looks, and the later one is then already known when it is waited for.
  Shown WaitForWindow(const std::string& name, std::vector<Shown>* others = nullptr, int ms = kStepMs) {
    Shown found;
    Until([&] {
      for (const Shown& w : NewWindows()) {
        unclaimed_.push_back(w);
        if (others != nullptr) others->push_back(w);
      }
      const auto it = std::find_if(unclaimed_.begin(), unclaimed_.end(), [&](const Shown& w) { return w.name == name; });
      if (it == unclaimed_.end()) return false;
      found = *it;
      unclaimed_.erase(it);
      return true;
    }, ms);
    if (others != nullptr) {
      std::erase_if(*others, [&](const Shown& w) { return w.id == found.id; });
    }
    return found;
  }
  // Where and how large the program asked for the window to be (its size hints).
  Place AskedPlaceOf(WindowId id) const {
    const std::string hints = Xprop("-id " + Hex(id) + " WM_NORMAL_HINTS");
    Place p;
    const std::size_t location = hints.find("specified location: ");
    if (location != std::string::npos) std::sscanf(hints.c_str() + location, "specified location: %d, %d", &p.x, &p.y);
    const std::size_t size = hints.find("specified size: ");
    if (size != std::string::npos) std::sscanf(hints.c_str() + size, "specified size: %d by %d", &p.width, &p.height);
    return p;
  }
  // Waits for the window to stand where and as large as `want`; false with the last place seen.
  bool ReachesPlace(WindowId id, const Place& want, Place* seen) const {
    return Until([&] { return (*seen = PlaceOf(id)) == want; });
  }

  // Above the table, and belonging to `owner` (the table where it names none).
  void ExpectAboveTheTable(const Shown& w, const std::string& what, WindowId owner = 0) {
    EXPECT_TRUE(w.aboveTable) << what << " (" << w.name << ") is beneath the table: "
                              << Xprop("-root _NET_CLIENT_LIST_STACKING");
    if (owner == 0) owner = table_;
    EXPECT_EQ(w.owner, owner) << what << " (" << w.name << ") does not belong to " << Hex(owner) << " (the table "
                              << Hex(table_) << ")";
    Keep(what);
  }

  // The hall, started with `hallArgs`, starts the real program against a scripted server playing
  // `steps` (kept in the run's folder as `name`); the table window found.
  void AtAScriptedTable(const std::string& name, const std::string& steps, std::unique_ptr<Process>& server,
                        std::unique_ptr<Process>& hall,
                        const std::vector<std::string>& hallArgs = {"--custom-titles", "--table-title", kTableTitle}) {
    const std::string script = base_ + "/" + name;
    std::ofstream(script) << steps;
    server = std::make_unique<Process>(std::vector<std::string>{PELMARK_SERVER_EXE, "--port", "0", "--script", script});
    const int port = ServerPort(*server);
    ASSERT_GT(port, 0) << server->Log();
    hall = std::make_unique<Process>(Hall(port, hallArgs), Env());
    ASSERT_TRUE(FindTable()) << hall->Log();
  }
  // The hall starts the real program at the table of `server`'s robots; its table window found.
  void AtTheRobotsTable(Process& server, std::unique_ptr<Process>& hall) {
    const int port = ServerPort(server);
    ASSERT_GT(port, 0) << server.Log();
    hall = std::make_unique<Process>(Hall(port, {"--custom-titles", "--table-title", kTableTitle}), Env());
    ASSERT_TRUE(hall->WaitFor("hall window: minimised", 30000)) << hall->Log();
    ASSERT_TRUE(server.WaitFor("726f626f7432", kStepMs)) << server.Log();
    ASSERT_TRUE(FindTable());
    ASSERT_EQ(NameOf(table_), kTableTitle);
    // The program has asked for its table back (the hall went down for it); the window manager
    // maps it a moment later.
    ASSERT_TRUE(TableBroughtUp(kStartMs));
  }


  // The grab of one window as it stands on the screen.
  QImage GrabOf(WindowId id) const {
    const std::string file = base_ + "/grab.png";
    std::filesystem::remove(file);
    Output("import -display " + display_ + " -window " + Hex(id) + " " + file + " 2>/dev/null");
    return QImage(QString::fromStdString(file));
  }

  std::set<WindowId> known_;
  std::set<WindowId> desktops_;  // the desktop's own windows, mapped before the client's
  std::vector<Shown> unclaimed_;  // seen while waiting for another window, not yet waited for
};

// Against the stand-in server's robots at an idle table: each window a button or the pointer
// opens from the table stands above it and belongs to it.
TEST_P(UnderWindowManager, WindowsOpenedFromTheTableStandAboveIt) {
  Process server(ServerArgs());
  std::unique_ptr<Process> hall;
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable(server, hall));

  table::MainForm& f = Table();
  struct Step {
    std::string what;
    std::function<void()> open;
  };
  const std::vector<Step> steps = {
      {"score board", [&] { ClickIn(table_, Middle(f.AnNiu[5])); }},
      {"hero board", [&] { ClickIn(table_, Middle(f.AnNiu[6])); }},
      {"exit dialog", [&] { ClickIn(table_, Middle(f.AnNiu[8])); }},
      {"chat history", [&] { ClickIn(table_, Middle(f.AnNiu[1])); }},
      {"quick phrases", [&] { ClickIn(table_, Middle(f.imgword1)); }},
      {"player pop-up", [&] { PointAt(table_, Middle(f.Tou[1])); }},
      {"settings", [&] { ClickIn(table_, Middle(f.AnNiu[3])); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto opened = Opens(step.open);
    ASSERT_FALSE(opened.empty()) << step.what << " did not open";
    for (const Shown& w : opened) ExpectAboveTheTable(w, step.what);
    if (step.what == "settings") {
      // Its first row opens the dialect chooser, over the table too, and belonging to the settings.
      sound::VosSet& settings = sound::SettingsDialog(layout_->c);
      settings.LoadForm();
      const auto chooser = Opens([&] { ClickIn(opened.front().id, Middle(settings.Command2[sound::kRowDialect])); });
      ASSERT_FALSE(chooser.empty()) << "the dialect chooser did not open";
      for (const Shown& w : chooser) ExpectAboveTheTable(w, "dialect chooser", opened.front().id);
    }
    // A click on the felt puts the pop-ups away (the pop-up goes as the pointer leaves), but not
    // the exit question: it stays until its own buttons or a second press of 退出 answer it.
    ClickIn(table_, Felt());
    if (step.what == "exit dialog") {
      hall->Pump(500);
      for (const Shown& w : opened) EXPECT_TRUE(Mapped(w.id)) << "a click on the table put the question away";
      ClickIn(table_, Middle(f.AnNiu[8]));
    }
    EXPECT_TRUE(Until([&] {
      return std::none_of(opened.begin(), opened.end(), [&](const Shown& w) { return Mapped(w.id); });
    })) << Xprop("-root _NET_CLIENT_LIST_STACKING");
  }
  hall->Pump(0);
  EXPECT_EQ(CountOf(hall->Log(), "the client ended"), 0) << hall->Log();
}

// The desktop's close of a board puts it away as its own close mark does, and only it. Minimised
// by the window manager (a task bar's minimise), the table takes its windows off the screen with
// it and brings them back; a window put away by the desktop stays away through the next minimise
// and restore, opens as usual afterwards, and the table stays.
class BoardOverTheTable : public UnderWindowManager {};

TEST_P(BoardOverTheTable, ClosesAndMinimisesAsTheDesktopSays) {
  Process server(ServerArgs());
  std::unique_ptr<Process> hall;
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable(server, hall));
  // Each click on the score button lies a little aside of the last, so that two never make a
  // double click.
  const auto scoreButton = [&](int dx) { return Middle(Table().AnNiu[5], dx); };
  const auto both = [&](WindowId w, const std::string& state) {
    return Until([&] { return StateOf(table_) == state && StateOf(w) == state; });
  };
  const auto minimised = [&](WindowId w) {
    Xdo("windowminimize " + std::to_string(table_));
    return Until([&] { return StateOf(table_) == "Iconic" && !SeenOnTheScreen(w); });
  };

  const auto board = Opens([&] { ClickIn(table_, scoreButton(-10)); });
  ASSERT_EQ(board.size(), 1u);
  Output("DISPLAY=" + display_ + " wmctrl -i -c " + Hex(board.front().id));
  EXPECT_TRUE(Until([&] { return !Mapped(board.front().id); }));
  EXPECT_TRUE(Mapped(table_));

  const auto shown = Opens([&] { ClickIn(table_, scoreButton(10)); });
  ASSERT_EQ(shown.size(), 1u);
  const WindowId w = shown.front().id;
  for (const char* round : {"first", "second"}) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(minimised(w)) << StateOf(table_) << " " << StateOf(w) << ", mapped " << Mapped(w);
    Output("DISPLAY=" + display_ + " wmctrl -i -a " + Hex(table_));
    EXPECT_TRUE(both(w, "Normal")) << StateOf(table_) << " " << StateOf(w);
    EXPECT_TRUE(Until([&] { return StacksAbove(w, table_); })) << Xprop("-root _NET_CLIENT_LIST_STACKING");
  }
  Output("DISPLAY=" + display_ + " wmctrl -i -c " + Hex(w));
  EXPECT_TRUE(Until([&] { return !Mapped(w); }));
  EXPECT_TRUE(minimised(w)) << StateOf(table_) << " " << StateOf(w);
  Output("DISPLAY=" + display_ + " wmctrl -i -a " + Hex(table_));
  EXPECT_TRUE(Until([&] { return StateOf(table_) == "Normal"; }));
  EXPECT_FALSE(Until([&] { return Mapped(w); }, 1500)) << "the board put away came back with the table";
  const auto again = Opens([&] { ClickIn(table_, scoreButton(-10)); });
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(both(again.front().id, "Normal")) << StateOf(table_) << " " << StateOf(again.front().id);
  hall->Pump(0);
  EXPECT_EQ(CountOf(hall->Log(), "the client ended"), 0) << hall->Log();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, BoardOverTheTable,
                         ::testing::Values("openbox:1024x768", "openbox:1366x768", "xfwm4:1024x768", "mutter:1366x768",
                                           "kwin:1366x768"),
                         ParamName);

// Against a scripted server, the windows a hand and the server open: a quick phrase's bubble,
// the score board after the settlement, and at the close of the table the hero board and the
// leave notice.
TEST_P(UnderWindowManager, WindowsOfAHandStandAboveTheTable) {
  protocol::HandOverMsg settlement;
  for (std::size_t i = 0; i < protocol::handover::kEntries; ++i) {
    settlement.entries[i].seatBit = static_cast<std::uint8_t>(1u << i);
    settlement.entries[i].level = 1;
    settlement.entries[i].scoreMagnitude = 100;
    settlement.entries[i].scoreSign = i == 0 ? 1 : 0;
  }
  protocol::KickMsg kick;
  kick.text = "closed";
  std::unique_ptr<Process> server, hall;
  ASSERT_NO_FATAL_FAILURE(AtAScriptedTable("hand.txt",
                                           SeatedScript() + DealToTheLocalPlayer() + PhraseFromTheLeft() +
                                               "wait 3000\n" + Raw(settlement.Build()) + "wait 5000\n" +
                                               Raw(kick.Build()) + "wait 120000\n",
                                           server, hall));

  // In the order the hand shows them: each window's caption, and what it is.
  const std::pair<const char*, const char*> windows[] = {{"speakbox", "bubble"},
                                                         {"战绩板", "score board after the hand"},
                                                         {"英雄榜", "hero board at the close"},
                                                         {"退出", "leave notice"}};
  std::vector<Shown> seen;
  for (const auto& [caption, what] : windows) {
    const Shown w = WaitForWindow(caption, &seen, 60000);
    if (w.id == 0) {
      hall->Pump(0);
      std::string mapped;
      for (const WindowId id : Stacking()) mapped += " " + NameOf(id) + "(" + StateOf(id) + ")";
      FAIL() << what << " did not show; the table is " << StateOf(table_) << ", mapped:" << mapped << "\n"
             << hall->Log() << server->Log();
    }
    ExpectAboveTheTable(w, what);
  }
  for (const Shown& w : seen) ExpectAboveTheTable(w, "also shown");
}

// The local player's hand with the nines wild: the wild nine of hearts, the diamonds 8 7 6 5 and
// twelve cards above them, so that the wild card sorts to the left end and the four diamonds to
// the right end of the row.
protocol::DealMsg WildNineDeal() {
  protocol::DealMsg d;
  d.seatBit = 1;
  const auto wild = static_cast<std::uint32_t>(MakeCard(9, 4, true, 26));
  d.wildCard = wild;
  d.wildCount = 1;
  d.wildCards[0] = wild;
  std::size_t k = 0;
  d.cards[k++] = wild;
  for (int rank = 8; rank >= 5; --rank) d.cards[k++] = static_cast<std::uint32_t>(MakeCard(rank, 1, false, 4 * (rank - 3)));
  for (int rank = 10; rank <= 15; ++rank) {
    for (int suit : {1, 3}) d.cards[k++] = static_cast<std::uint32_t>(MakeCard(rank, 1 << suit, false, 4 * (rank - 3) + suit));
  }
  return d;
}

// The local player leads: the right seat passed and the trick is over.
protocol::PlayStateMsg LocalLead() {
  protocol::PlayStateMsg m;
  m.seatBit = 4;
  m.nextSeat = 1;
  m.trickOver = 1;
  m.turnSecs = 120;
  return m;
}

// The desktop's close of the reading chooser cancels it: the table takes clicks again, the raised
// cards stay, and the play opens the chooser once more; a reading chosen goes to the server.
TEST_P(UnderWindowManager, TheReadingChooserClosedFromTheDesktopLeavesTheTurnPlayable) {
  std::unique_ptr<Process> server, hall;
  ASSERT_NO_FATAL_FAILURE(AtAScriptedTable("reading.txt",
                                           SeatedScript() + Raw(WildNineDeal().Build()) + Raw(LocalLead().Build()) +
                                               PhraseFromTheLeft() + "expect 7 timeout=120000\n",
                                           server, hall));
  // The phrase comes after the lead: its bubble says the turn is open.
  ASSERT_NE(WaitForWindow("speakbox", nullptr, 60000).id, 0u) << hall->Log() << server->Log();

  // Where the hand and the play button lie: the same deal and lead on the laid-out table.
  Client& c = layout_->c;
  c.custom[0].SeatBit = 1;
  hand::WireEvents(c);  // the deal's flights
  client::SetPhase(c, client::Phase::Seated);
  hand::OnDeal(c, WildNineDeal());
  hand::OnPlayState(c, LocalLead());
  ASSERT_TRUE(c.hand.MyTurn);
  const table::MainForm& f = Table();
  const SeatRec& own = c.custom[0];
  ASSERT_EQ(own.CardCount, 17);
  // The wild card and the four diamonds, each pressed on the strip of it that shows left of the
  // next card; apart in time, so that no two presses make a double click.
  int raised = 0;
  for (int k = 0; k < own.CardCount; ++k) {
    const CardCode code = own.Cards[static_cast<std::size_t>(k)].Code;
    if (!IsWild(code) && SuitBit(code) != 1) continue;
    const toolkit::Control& card = f.cardImage0[own.Cards[static_cast<std::size_t>(k)].ImageIndex];
    ClickIn(table_, std::to_string(static_cast<int>(card.FormLeft() + 6)) + " " +
                        std::to_string(static_cast<int>(card.FormTop() + card.Height() / 2)));
    hall->Pump(600);
    ++raised;
  }
  ASSERT_EQ(raised, 5);
  const std::string play = Middle(f.Operation[0]);
  const auto chooser = Opens([&] { ClickIn(table_, play); });
  ASSERT_EQ(chooser.size(), 1u) << "the reading chooser did not open alone: " << Xprop("-root _NET_CLIENT_LIST_STACKING");
  ExpectAboveTheTable(chooser.front(), "reading chooser");

  Output("DISPLAY=" + display_ + " wmctrl -i -c " + Hex(chooser.front().id));
  EXPECT_TRUE(Until([&] { return !Mapped(chooser.front().id); })) << "the chooser stayed";
  hall->Pump(600);
  const auto again = Opens([&] { ClickIn(table_, play); });
  ASSERT_EQ(again.size(), 1u) << "the table took no click after the chooser went";
  // The first reading's label, the middle of its 245 x 24 at (16, 40).
  EXPECT_TRUE(ClickUntil(again.front().id, "138 52", "the first reading", [&] { return !Mapped(again.front().id); }));
  EXPECT_EQ(server->Wait(kStepMs), 0) << server->Log();  // the play came
  hall->Pump(0);
  EXPECT_EQ(CountOf(hall->Log(), "the client ended"), 0) << hall->Log();
}

// A message box over the table: the watch's end, when a player leaves the watched table.
TEST_P(UnderWindowManager, AMessageBoxStandsAboveTheTable) {
  std::unique_ptr<Process> server, hall;
  ASSERT_NO_FATAL_FAILURE(AtAScriptedTable("watch.txt", SeatedScript() + "send 21 16=\"robot1\"\nwait 120000\n", server,
                                           hall, {"--watch", "1"}));
  std::vector<Shown> seen;
  const Shown box = WaitForWindow("pelmark", &seen, 60000);
  ASSERT_NE(box.id, 0u) << hall->Log() << server->Log();
  ExpectAboveTheTable(box, "message box");
  // Its OK ends the watch, and the client with it.
  Xdo("key --window " + std::to_string(box.id) + " Return");
  EXPECT_TRUE(hall->WaitFor("the client ended with code 0", kStepMs)) << hall->Log();
}

// A second copy started from the same folder while the table is up says so in its warning, which
// the player must see and answer: it stands above the table with the focus, and keeps both while
// the table goes on (a hand dealt, which brings the table to the front), also where the table
// fills the screen and a window manager raises it over every window not its own while it has the
// focus (openbox). Its OK ends that copy; the table goes on.
class AnotherCopy : public UnderWindowManager {};

TEST_P(AnotherCopy, ItsWarningStandsAboveTheTableWithTheFocus) {
  std::unique_ptr<Process> server, hall;
  ASSERT_NO_FATAL_FAILURE(AtAScriptedTable(
      "second.txt", SeatedScript() + "hold\n" + DealToTheLocalPlayer() + PhraseFromTheLeft() + "wait 120000\n", server,
      hall));
  ASSERT_TRUE(TableBroughtUp(60000)) << hall->Log();
  // The player is at the table: it has the focus, and the last click was his.
  ASSERT_TRUE(ClickUntil(table_, Felt(), "the felt", [&] { return Active() == table_; }));

  const std::string port = std::to_string(ServerPort(*server));
  Process second({PELMARK_CLIENT_EXE, "e2e$pw$127.0.0.1$" + port + "$$0$$0$$$0$Quenby山庄$$0$0$"}, Env());
  std::vector<Shown> seen;
  const Shown warning = WaitForWindow("警告", &seen, 60000);
  ASSERT_NE(warning.id, 0u) << second.Log();
  const auto upWithTheFocus = [&] {
    const auto stack = Stacking();
    const auto table = std::find(stack.begin(), stack.end(), table_);
    const auto box = std::find(stack.begin(), stack.end(), warning.id);
    return box != stack.end() && table != stack.end() && box > table && Active() == warning.id;
  };
  const auto where = [&] {
    std::string stacking = Xprop("-root _NET_CLIENT_LIST_STACKING");
    std::erase(stacking, '\n');
    return "the warning " + Hex(warning.id) + ", the table " + Hex(table_) + ": " + stacking + ", " +
           Hex(Active()) + " (" + NameOf(Active()) + ") has the focus";
  };
  EXPECT_TRUE(Until(upWithTheFocus)) << where();
  // The hand is dealt, and the left player's phrase after it shows the table has taken it in.
  ASSERT_TRUE(server->Command("")) << server->Error();
  ASSERT_NE(WaitForWindow("speakbox", &seen, 60000).id, 0u) << hall->Log() << server->Log();
  EXPECT_TRUE(Until(upWithTheFocus)) << "after the deal: " << where();
  Keep(Wm() + " warning");
  // Its OK ends the second copy with the code of another copy running; the first stays.
  Xdo("key --window " + std::to_string(warning.id) + " Return");
  EXPECT_EQ(second.Wait(kStepMs), 2) << second.Log();
  hall->Pump(0);
  EXPECT_EQ(CountOf(hall->Log(), "the client ended"), 0) << hall->Log();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, AnotherCopy,
                         ::testing::Values("openbox:1024x768", "openbox:1280x1024", "mutter:1024x768",
                                           "xfwm4:1024x768", "kwin:1024x768"),
                         [](const auto& info) { return LettersAndDigits(info.param); });

INSTANTIATE_TEST_SUITE_P(Screens, UnderWindowManager, ::testing::Values("1024x768", "1366x768"),
                         [](const auto& info) { return "S" + info.param; });

// ---- The table under the common desktops' window managers ----

// Each window manager at each screen size of the window fit: the table full size at the
// screen's width and height up to 1024 x 768 (reduced scale at 800 x 600), framed and 1040 wide
// beyond. Every case checks all of it:
// - a deal brings the table, started minimised, back exactly where and as large as the window fit
//   places it: no window manager maximises it, cuts it down or moves it;
// - 战绩 and 退出 open above the table, belonging to it, where the program puts them;
// - minimised as a task bar does, the table comes back for the next deal, at its place again;
// - minimised again, a kick shows the leave notice on the screen and the table stays minimised.
class OnTheDesktop : public UnderWindowManager {
 protected:
  Place Fitted() const {
    const table::MainForm& f = Table();
    return {static_cast<int>(f.Left()), static_cast<int>(f.Top()), static_cast<int>(f.Width()),
            static_cast<int>(f.Height())};
  }

  // A window of the program stands where and as large as the program asked.
  void ExpectWhereAsked(const Shown& w, const std::string& what) {
    const Place asked = AskedPlaceOf(w.id);
    ASSERT_GT(asked.width, 0) << what << ": no size asked for";
    Place seen;
    EXPECT_TRUE(ReachesPlace(w.id, asked, &seen)) << what << " (" << w.name << ") stands " << seen << ", asked "
                                                  << asked;
  }
};

TEST_P(OnTheDesktop, KeepsTheTableWhereTheFitPutsItAndComesBackForADeal) {
  protocol::KickMsg kick;
  kick.text = "closed";
  std::unique_ptr<Process> server, hall;
  ASSERT_NO_FATAL_FAILURE(AtAScriptedTable("desktop.txt",
                                           SeatedScript() + DealToTheLocalPlayer() + "hold\n" + DealToTheLocalPlayer() +
                                               "hold\n" + Raw(kick.Build()) + "wait 120000\n",
                                           server, hall));
  const std::string trace = "the table under " + Wm() + " at " + Screen();
  SCOPED_TRACE(trace);

  // The deal brings the table back at its fitted place.
  Place seen;
  EXPECT_TRUE(TableBroughtUp(60000)) << hall->Log();
  EXPECT_TRUE(ReachesPlace(table_, Fitted(), &seen)) << "the table stands " << seen << ", fitted " << Fitted();
  Keep(Wm() + " table");

  table::MainForm& f = Table();
  for (const auto& [button, what] : {std::pair{&f.AnNiu[5], "score board"}, std::pair{&f.AnNiu[8], "exit dialog"}}) {
    const auto opened = Opens([&] { ClickIn(table_, Middle(*button, -10)); });
    ASSERT_EQ(opened.size(), 1u) << what;
    ExpectAboveTheTable(opened.front(), Wm() + " " + what);
    ExpectWhereAsked(opened.front(), what);
    ClickIn(table_, Middle(*button, 10));  // the same button puts it away
    EXPECT_TRUE(Until([&] { return !Mapped(opened.front().id); })) << what;
  }
  EXPECT_TRUE(ReachesPlace(table_, Fitted(), &seen)) << "the table stands " << seen << ", fitted " << Fitted();

  // Minimised from the desktop, it comes back for the next deal, at its place.
  ASSERT_TRUE(MinimiseTheTable());
  ASSERT_TRUE(server->Command("")) << server->Error();
  EXPECT_TRUE(Until([&] { return StateOf(table_) == "Normal"; })) << "the deal left the table " << StateOf(table_);
  EXPECT_TRUE(ReachesPlace(table_, Fitted(), &seen)) << "the table stands " << seen << ", fitted " << Fitted();

  // Minimised again: a kick shows its leave notice, and the table stays minimised.
  ASSERT_TRUE(MinimiseTheTable());
  ASSERT_TRUE(server->Command("")) << server->Error();
  std::vector<Shown> others;
  const Shown notice = WaitForWindow("退出", &others, 60000);
  ASSERT_NE(notice.id, 0u) << "no leave notice\n" << hall->Log() << server->Log();
  EXPECT_TRUE(Until([&] { return StateOf(notice.id) == "Normal"; })) << "the notice is " << StateOf(notice.id);
  ExpectWhereAsked(notice, "leave notice");
  Keep(Wm() + " leave notice");
  EXPECT_FALSE(Until([&] { return StateOf(table_) != "Iconic"; }, 2000)) << "the notice brought the table back";
  EXPECT_EQ(StateOf(notice.id), "Normal");
  hall->Pump(0);
  EXPECT_EQ(CountOf(hall->Log(), "the client ended"), 0) << hall->Log();
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagersAndScreens, OnTheDesktop,
    ::testing::ValuesIn([] {
      std::vector<std::string> cases;
      for (const char* wm : {"openbox", "xfwm4", "mutter", "kwin"}) {
        for (const char* screen : {"800x600", "1024x768", "1280x720", "1366x768"}) {
          cases.push_back(std::string(wm) + ":" + screen);
        }
      }
      return cases;
    }()),
    [](const auto& info) {
      std::string name = info.param;
      name[name.find(':')] = '_';
      return name;
    });

// A pager, a task bar or a desktop script asks the window manager to make the table full screen
// and then no longer (KWin does; the others refuse a window of a fixed size): the table's window
// and its layout stay the program's. The window is back at its fitted place and size, and a board
// opened afterwards is centred over the table, as the layout places it.
class FullScreenRequest : public OnTheDesktop {};

TEST_P(FullScreenRequest, LeavesTheTableAsFitted) {
  Process server(ServerArgs());
  std::unique_ptr<Process> hall;
  ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable(server, hall));
  SCOPED_TRACE("the table under " + Wm() + " at " + Screen());
  Place seen;
  ASSERT_TRUE(ReachesPlace(table_, Fitted(), &seen)) << "the table stands " << seen << ", fitted " << Fitted();

  const auto fullScreen = [&] {
    return Xprop("-id " + Hex(table_) + " _NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
  };
  Output("DISPLAY=" + display_ + " wmctrl -i -r " + Hex(table_) + " -b add,fullscreen");
  // A window manager that takes the request makes the window full screen at once; one that
  // refuses it does nothing to be waited for.
  Until([&] { return fullScreen() || PlaceOf(table_) != Fitted(); }, 2000);
  Keep(Wm() + " full screen asked");
  Output("DISPLAY=" + display_ + " wmctrl -i -r " + Hex(table_) + " -b remove,fullscreen");
  EXPECT_TRUE(ReachesPlace(table_, Fitted(), &seen)) << "the table stands " << seen << ", fitted " << Fitted();
  EXPECT_FALSE(fullScreen());
  Keep(Wm() + " full screen no longer");

  // The score board, centred over the table as the layout has it.
  hand::ScoreForm& layoutBoard = hand::Score(layout_->c);
  hand::ShowCentred(layout_->c, layoutBoard);
  const Place centred{static_cast<int>(layoutBoard.Left()), static_cast<int>(layoutBoard.Top()),
                      static_cast<int>(layoutBoard.Width()), static_cast<int>(layoutBoard.Height())};
  const auto opened = Opens([&] { ClickIn(table_, Middle(Table().AnNiu[5])); });
  ASSERT_EQ(opened.size(), 1u);
  ExpectAboveTheTable(opened.front(), Wm() + " score board after full screen");
  EXPECT_TRUE(ReachesPlace(opened.front().id, centred, &seen)) << "the score board stands " << seen << ", centred "
                                                               << centred;
  hall->Pump(0);
  EXPECT_EQ(CountOf(hall->Log(), "the client ended"), 0) << hall->Log();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FullScreenRequest,
                         ::testing::Values("openbox:1280x1024", "xfwm4:1280x1024", "mutter:1280x1024",
                                           "kwin:1280x1024"),
                         [](const auto& info) { return info.param.substr(0, info.param.find(':')); });

// ---- The table beside a desktop's panel ----

// Each window manager with the panel of its desktop (GNOME's top bar under mutter, KDE's bottom
// panel under KWin, Xfce's under xfwm4, one at the bottom under openbox), mapped and its strip
// taken before the program starts, at the screen sizes where the table once reached under it.
// After the first deal the table window and every control on it lie in the work area; 战绩 in the
// bottom row opens its board there, and a line typed into the chat box reaches the server.
class WithAPanel : public OnTheDesktop {
 protected:
  // The parameter's "/EDGE:PIXELS".
  std::string Edge() const {
    const std::string panel = GetParam().substr(GetParam().find('/') + 1);
    return panel.substr(0, panel.find(':'));
  }
  int Pixels() const { return std::stoi(GetParam().substr(GetParam().rfind(':') + 1)); }

  // Every control the table shows whose part on the screen, in the table window at `at`, reaches
  // out of `area`. The window shows only what lies inside it: a control the layout lets stick out
  // of the window's edge (the props' own picture, by a pixel or two) is cut there on any screen.
  static void ControlsOutside(const toolkit::Container& in, const Place& at, const platform::Area& area,
                              std::vector<std::string>& out) {
    for (const toolkit::Control* control : in.Children()) {
      if (!control->ReallyVisible() || control->Width() <= 0 || control->Height() <= 0) continue;
      const double left = std::max<double>(at.x, at.x + control->FormLeft());
      const double top = std::max<double>(at.y, at.y + control->FormTop());
      const double right = std::min<double>(at.x + at.width, at.x + control->FormLeft() + control->Width());
      const double bottom = std::min<double>(at.y + at.height, at.y + control->FormTop() + control->Height());
      if (left < area.left || top < area.top || right > area.left + area.width || bottom > area.top + area.height) {
        std::ostringstream where;
        where << (control->Name.empty() ? "?" : control->Name) << "(" << control->Index() << ") "
              << control->Width() << "x" << control->Height() << " at " << left << "," << top;
        out.push_back(where.str());
      }
      if (const auto* box = dynamic_cast<const toolkit::PictureBox*>(control)) ControlsOutside(*box, at, area, out);
    }
  }
};

TEST_P(WithAPanel, TheTableAndEveryControlLieInTheWorkAreaAndTheChatBoxTakesALine) {
  const int width = std::stoi(Screen());
  const int height = std::stoi(Screen().substr(Screen().find('x') + 1));
  const int n = Pixels();
  const platform::Area want{Edge() == "left" ? n : 0, Edge() == "top" ? n : 0,
                            width - (Edge() == "left" || Edge() == "right" ? n : 0),
                            height - (Edge() == "top" || Edge() == "bottom" ? n : 0)};
  const std::string trace = "the table under " + Wm() + " at " + Screen() + ", a panel at the " + Edge() + " of " +
                            std::to_string(n);
  SCOPED_TRACE(trace);
  keepAs_ = "panel_" + Screen() + "_" + Edge();
  Process panel({PELMARK_DOCK_PANEL_EXE, Edge(), std::to_string(n)}, {"DISPLAY=" + display_});
  ASSERT_TRUE(panel.WaitFor("panel mapped", kStartMs)) << panel.Log();
  platform::Area area;
  ASSERT_TRUE(Until([&] { return (area = WorkArea()) == want; }, kStartMs))
      << Wm() << " leaves " << area << " to windows, not " << want << ": " << Xprop("-root _NET_WORKAREA");
  LayOutTable(width, height, want);
  for (const WindowId id : Ids(Xprop("-root _NET_CLIENT_LIST"))) desktops_.insert(id);

  // The line as the server gets it, in GBK: the speaker's nickname (none: the script gives the
  // player none), the client's "said" and the line.
  const std::string line = "over the panel";
  std::string hex;
  for (const unsigned char ch : base::ToGbk("说道： " + line)) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", ch);
    hex += two;
  }
  std::unique_ptr<Process> server, hall;
  ASSERT_NO_FATAL_FAILURE(AtAScriptedTable(
      "panel.txt", SeatedScript() + DealToTheLocalPlayer() + "expect 19 9=0 16:" + hex + " timeout=120000\n", server,
      hall));

  Place seen;
  ASSERT_TRUE(TableBroughtUp(60000)) << hall->Log();
  EXPECT_TRUE(ReachesPlace(table_, Fitted(), &seen)) << "the table stands " << seen << ", fitted " << Fitted();
  EXPECT_GE(seen.x, want.left);
  EXPECT_GE(seen.y, want.top);
  EXPECT_LE(seen.x + seen.width, want.left + want.width) << seen;
  EXPECT_LE(seen.y + seen.height, want.top + want.height) << seen;
  std::vector<std::string> outside;
  ControlsOutside(Table(), seen, want, outside);
  EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);

  // 战绩, in the row the panel once covered, opens its board over the table in the work area.
  table::MainForm& f = Table();
  const auto opened = Opens([&] { ClickIn(table_, Middle(f.AnNiu[5], -10)); });
  ASSERT_EQ(opened.size(), 1u) << "战绩 opened no board";
  ExpectAboveTheTable(opened.front(), Wm() + " score board");
  ExpectWhereAsked(opened.front(), "score board");
  const Place board = PlaceOf(opened.front().id);
  EXPECT_TRUE(board.x >= want.left && board.y >= want.top && board.x + board.width <= want.left + want.width &&
              board.y + board.height <= want.top + want.height)
      << "the board stands " << board;
  // Closed from the desktop: at the reduced scale the board lies over the button.
  Output("DISPLAY=" + display_ + " wmctrl -i -c " + Hex(opened.front().id));
  EXPECT_TRUE(Until([&] { return !Mapped(opened.front().id); }));

  // A line typed into the chat box and sent with Enter reaches the server.
  // The keys come once the table has the focus, where a window manager that holds a first click
  // until it has focused the window puts it: typed before, they reach no chat box.
  ASSERT_TRUE(ClickUntil(table_, Middle(f.Chat), "the chat box", [&] { return Active() == table_; }));
  Xdo("type --delay 30 '" + line + "'");
  Xdo("key Return");
  EXPECT_EQ(server->Wait(kStepMs), 0) << "the line did not come\n" << server->Log() << hall->Log();
  // Taken last: mutter shows a window only some time after it maps it.
  Keep(Wm() + " table");
}

INSTANTIATE_TEST_SUITE_P(
    DesktopsAndScreens, WithAPanel,
    ::testing::ValuesIn([] {
      std::vector<std::string> cases;
      for (const char* wm : {"mutter:%s/top:32", "kwin:%s/bottom:44", "xfwm4:%s/top:28", "openbox:%s/bottom:30"}) {
        for (const char* screen : {"1366x768", "1280x800", "1024x768"}) {
          char name[64];
          std::snprintf(name, sizeof name, wm, screen);
          cases.push_back(name);
        }
      }
      return cases;
    }()),
    [](const auto& info) { return LettersAndDigits(info.param); });

// The windows the table shows while it stays minimised, under each window manager: they show,
// and the table stays minimised.
class WhileMinimised : public UnderWindowManager {
 protected:
  // The real program seated at a scripted table, which the third player's arrival brought on the
  // screen; minimised as a task bar does, and then the server plays `steps`.
  void AtTheTable(const std::string& steps, std::unique_ptr<Process>& server, std::unique_ptr<Process>& hall,
                  const std::vector<std::string>& hallArgs) {
    ASSERT_NO_FATAL_FAILURE(
        AtAScriptedTable("minimised.txt", SeatedScript() + "hold\n" + steps, server, hall, hallArgs));
    ASSERT_TRUE(TableBroughtUp(60000)) << hall->Log();
    ASSERT_TRUE(MinimiseTheTable());
    ASSERT_TRUE(server->Command("")) << server->Error();
  }

  // The window named `name` shows (Normal) while the table stays Iconic.
  Shown ShowsOverTheMinimisedTable(const std::string& name, const std::string& what, Process& hall) {
    const Shown w = WaitForWindow(name, nullptr, 60000);
    EXPECT_NE(w.id, 0u) << "no " << what << "\n" << hall.Log();
    if (w.id == 0) return w;
    EXPECT_TRUE(Until([&] { return StateOf(w.id) == "Normal"; })) << what << " is " << StateOf(w.id);
    EXPECT_EQ(StateOf(table_), "Iconic") << what << " brought the table back";
    Keep(Wm() + " " + what);
    return w;
  }
};

// Short of coins: the score board and the leave notice.
TEST_P(WhileMinimised, TheScoreBoardAndTheNoticeOfAPlayerShortOfCoinsShow) {
  std::unique_ptr<Process> server, hall;
  ASSERT_NO_FATAL_FAILURE(AtTheTable("send 16 6=1 15=3\nwait 120000\n", server, hall,
                                     {"--custom-titles", "--table-title", kTableTitle}));
  const Shown board = ShowsOverTheMinimisedTable("战绩板", "score board", *hall);
  const Shown notice = ShowsOverTheMinimisedTable("退出", "leave notice", *hall);
  ASSERT_NE(notice.id, 0u);
  EXPECT_FALSE(Until([&] { return StateOf(table_) != "Iconic"; }, 2000)) << "the table came back";

  // The player brings the table back: the notice stands above it, and belongs to it again.
  Output("DISPLAY=" + display_ + " wmctrl -i -a " + Hex(table_));
  ASSERT_TRUE(Until([&] { return StateOf(table_) == "Normal"; })) << StateOf(table_);
  const auto tiedAbove = [&](WindowId id) {
    const auto stack = Stacking();
    const auto table = std::find(stack.begin(), stack.end(), table_);
    const auto it = std::find(stack.begin(), stack.end(), id);
    return table != stack.end() && it != stack.end() && it > table && OwnerOf(id) == table_ &&
           StateOf(id) == "Normal";
  };
  EXPECT_TRUE(Until([&] { return tiedAbove(notice.id); }))
      << "the notice is " << StateOf(notice.id) << ", belongs to " << Hex(OwnerOf(notice.id)) << " not "
      << Hex(table_) << "; stacking " << Xprop("-root _NET_CLIENT_LIST_STACKING");
  // The windows keep the order they were shown in: the notice, shown last, is not hidden under
  // an empty score board.
  const auto aboveTheBoard = [&] {
    const auto stack = Stacking();
    const auto it = std::find(stack.begin(), stack.end(), notice.id);
    const auto below = std::find(stack.begin(), stack.end(), board.id);
    return it != stack.end() && below != stack.end() && it > below;
  };
  EXPECT_TRUE(Until(aboveTheBoard)) << "stacking " << Xprop("-root _NET_CLIENT_LIST_STACKING") << "; board "
                                    << Hex(board.id) << ", notice " << Hex(notice.id);
  Keep(Wm() + " leave notice over the table brought back");

  // Tied to the table now, they go with it when it is minimised again: neither stays on the screen
  // over it. The notice, shown last, is given the keys as it is tied back: the minimise waits for
  // that, which would otherwise bring the table back.
  const auto said = [&](WindowId id) {
    return Hex(id) + " (" + NameOf(id) + ", " + StateOf(id) + ", owner " + Hex(OwnerOf(id)) + ", " +
           Xprop("-id " + Hex(id) + " _NET_WM_STATE") + ")";
  };
  EXPECT_TRUE(Until([&] { return Active() == notice.id; }))
      << said(Active()) << " is active, not the notice " << said(notice.id) << "; the board " << said(board.id)
      << ", the table " << said(table_) << "; stacking " << Xprop("-root _NET_CLIENT_LIST_STACKING");
  Xdo("windowminimize " + std::to_string(table_));
  ASSERT_TRUE(Until([&] { return StateOf(table_) == "Iconic"; })) << "minimised, the table stays " << StateOf(table_);
  for (const auto& [what, id] : {std::pair{"the score board", board.id}, std::pair{"the notice", notice.id}}) {
    EXPECT_TRUE(Until([&] { return !SeenOnTheScreen(id); }))
        << what << " stayed on the screen over the minimised table: " << StateOf(id) << ", its owner "
        << Hex(OwnerOf(id)) << ", " << Xprop("-id " + Hex(id) + " _NET_WM_STATE");
  }
  EXPECT_FALSE(Until([&] { return StateOf(table_) != "Iconic"; }, 1500)) << "the table came back on its own";
  Keep(Wm() + " minimised again");
  hall->Pump(0);
  EXPECT_EQ(CountOf(hall->Log(), "the client ended"), 0) << hall->Log();
}

// Watching: the message box of the watch's end, which ends the client when answered. The player
// brings the table back: the box, modal, stands above it and belongs to it, and Return answers it.
TEST_P(WhileMinimised, TheWatchsEndShows) {
  std::unique_ptr<Process> server, hall;
  ASSERT_NO_FATAL_FAILURE(AtTheTable("send 21 16=\"robot1\"\nwait 120000\n", server, hall,
                                     {"--watch", "1"}));
  const Shown shown = ShowsOverTheMinimisedTable("pelmark", "watch's end", *hall);
  ASSERT_NE(shown.id, 0u);
  EXPECT_FALSE(Until([&] { return StateOf(table_) != "Iconic"; }, 2000)) << "the box brought the table back";

  Output("DISPLAY=" + display_ + " wmctrl -i -a " + Hex(table_));
  ASSERT_TRUE(Until([&] { return StateOf(table_) == "Normal"; })) << StateOf(table_);
  // Tied to the table again, the box may be a window made afresh: it is found by its name.
  WindowId box = 0;
  const auto tiedAbove = [&] {
    const auto stack = Stacking();
    const auto table = std::find(stack.begin(), stack.end(), table_);
    box = 0;
    for (auto it = table; it != stack.end(); ++it) {
      if (NameOf(*it) == "pelmark") box = *it;
    }
    return table != stack.end() && box != 0 && OwnerOf(box) == table_ && StateOf(box) == "Normal";
  };
  EXPECT_TRUE(Until(tiedAbove)) << "the box " << Hex(box) << " is not above the table " << Hex(table_)
                                << " and its own: stacking " << Xprop("-root _NET_CLIENT_LIST_STACKING");
  Keep(Wm() + " watch's end over the table brought back");
  Xdo("key --window " + std::to_string(box != 0 ? box : shown.id) + " Return");
  EXPECT_TRUE(hall->WaitFor("the client ended with code 0", kStepMs)) << hall->Log();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, WhileMinimised,
                         ::testing::Values("openbox:1024x768", "xfwm4:1024x768", "mutter:1024x768", "kwin:1024x768"),
                         [](const auto& info) { return info.param.substr(0, info.param.find(':')); });

// ---- A Wayland session ----

// A Wayland session with an X display beside it, as a Wayland desktop runs XWayland (here
// weston's headless compositor beside Xvfb), and no platform chosen: the table is an X window,
// whose place the program sets, not a Wayland one the compositor places.
class OnAWaylandSession : public RealProgram {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "weston", "xdotool"}) {
      if (!Have(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps)";
    }
    RealProgram::SetUp();
    if (HasFatalFailure()) return;
    weston_ = std::make_unique<Process>(
        std::vector<std::string>{"weston", "--backend=headless-backend.so", "--socket=" + std::string(kSocket),
                                 "--idle-time=0"},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=", "DISPLAY="});
    // It serves once its socket is there.
    ASSERT_TRUE(Until([&] { return std::filesystem::exists(runtime_ + "/" + kSocket); }, kStartMs)) << weston_->Log();
  }

  static constexpr const char* kSocket = "pelmark-wayland";
  std::unique_ptr<Process> weston_;
};

TEST_F(OnAWaylandSession, TheTableIsAnXWindow) {
  Process server(ServerArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  std::vector<std::string> env = Env();
  std::erase_if(env, [](const std::string& e) { return e.starts_with("QT_QPA_PLATFORM="); });
  env.insert(env.end(), {"QT_QPA_PLATFORM=", "XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=" + std::string(kSocket)});
  Process hall(Hall(port, {"--custom-titles", "--table-title", kTableTitle}), env);
  ASSERT_TRUE(hall.WaitFor("client started", kStartMs)) << hall.Log();
  EXPECT_TRUE(Until([&] { return !Xdo("search --name " + std::string(kTableTitle)).empty(); }, 30000))
      << hall.Log() << weston_->Log();
  hall.Pump(0);
  EXPECT_EQ(CountOf(hall.Log(), "the client ended"), 0) << hall.Log();
}

// The program's choice of the X display is its own: a program the table starts (xdg-open, for
// the rules page of 规则) gets the session's environment as the table got it, so a browser it
// opens chooses its platform for itself. Here xdg-open is a stand-in that writes down what it
// was given.
TEST_F(OnAWaylandSession, ProgramsTheTableStartsGetTheSessionsEnvironment) {
  const std::string bin = base_ + "/bin";
  const std::string given = base_ + "/xdg-open.env";
  std::filesystem::create_directories(bin);
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nenv > \"" << given << ".part\"\nmv \"" << given << ".part\" \""
                                   << given << "\"\n";
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  // A web host makes 规则 open its rules page; nothing need answer there.
  std::ofstream(home_ + "/pelmark.ini") << "[pelmark]\nWebHost=127.0.0.1:9\n";
  const std::string script = base_ + "/table.txt";
  std::ofstream(script) << SeatedScript() << DealToTheLocalPlayer() << "wait 120000\n";
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  std::vector<std::string> env = Env();
  std::erase_if(env, [](const std::string& e) { return e.starts_with("QT_QPA_PLATFORM="); });
  const char* path = std::getenv("PATH");
  env.insert(env.end(), {"QT_QPA_PLATFORM=", "XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=" + std::string(kSocket),
                         "PATH=" + bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")});
  Process hall(Hall(port, {"--custom-titles", "--table-title", kTableTitle}), env);
  std::string id;
  ASSERT_TRUE(Until([&] { return !(id = Xdo("search --onlyvisible --name " + std::string(kTableTitle))).empty(); }, 30000))
      << hall.Log() << weston_->Log();
  id = id.substr(0, id.find('\n'));

  // The table on this 1280 x 1024 screen, as the program lays it out; no window manager moves it.
  support::TestClientOptions screen;
  screen.screenWidth = 1280;
  screen.screenHeight = 1024;
  support::TestClient layout(screen);
  support::LayOutTableWindow(layout.c);
  const toolkit::Control& rules = layout.c.MainForm->AnNiu[7];
  ASSERT_TRUE(Until([&] {
    if (std::filesystem::exists(given)) return true;
    Xdo("mousemove --window " + id + " " + std::to_string(static_cast<int>(rules.FormLeft() + rules.Width() / 2)) + " " +
        std::to_string(static_cast<int>(rules.FormTop() + rules.Height() / 2)) + " click 1");
    return Until([&] { return std::filesystem::exists(given); }, 3000);
  }, 60000)) << "规则 started no xdg-open\n" << hall.Log();

  std::ifstream in(given);
  std::set<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.insert(line);
  EXPECT_EQ(lines.count("QT_QPA_PLATFORM="), 1u) << "the platform the session named (none) was changed";
  EXPECT_EQ(lines.count("QT_QPA_PLATFORM=xcb"), 0u);
  EXPECT_EQ(lines.count("WAYLAND_DISPLAY=" + std::string(kSocket)), 1u);
  EXPECT_EQ(lines.count("XDG_SESSION_TYPE=wayland"), 1u);
  // Nor a switch the program gives Qt alone (its drawing without shared memory).
  for (const std::string& line : lines) EXPECT_FALSE(line.starts_with("QT_XCB_NO_MITSHM=")) << line;
  hall.Pump(0);
  EXPECT_EQ(CountOf(hall.Log(), "the client ended"), 0) << hall.Log();
}

// ---- The desktop's close of the table ----

// On the screen the table fills and on the one where it is framed. The left player's quick
// phrase, which comes after what the server sent before it, shows the table has taken that in:
// then the close request.
class DesktopClose : public UnderWindowManager {};

TEST_P(DesktopClose, AsksFirstAndConfirmingLeavesAsTheCloseButtonDoes) {
  const bool inHand = GetParam().ends_with("/hand");
  std::unique_ptr<Process> server, hall;
  ASSERT_NO_FATAL_FAILURE(AtAScriptedTable("close.txt",
                                           SeatedScript() + (inHand ? DealToTheLocalPlayer() : "") +
                                               PhraseFromTheLeft() + "expect 16 15=0 timeout=120000\n",
                                           server, hall));
  ASSERT_NE(WaitForWindow("speakbox", nullptr, 60000).id, 0u) << hall->Log() << server->Log();

  Output("DISPLAY=" + display_ + " wmctrl -i -c " + Hex(table_));
  Shown dialog;
  Until([&] {
    for (const Shown& w : NewWindows()) {
      if (w.name == "退出") dialog = w;
    }
    hall->Pump(0);
    return dialog.id != 0 || CountOf(hall->Log(), "the client ended") > 0;
  });
  hall->Pump(100);
  ASSERT_NE(dialog.id, 0u) << "no exit dialog; " << hall->Log();
  EXPECT_EQ(CountOf(hall->Log(), "the client ended"), 0) << hall->Log();
  ExpectAboveTheTable(dialog, inHand ? "exit dialog in a hand" : "exit dialog at an idle table");

  // The question for the table as it is: the game in progress, or whether to quit. The two
  // pictures share their frame and colours, three quarters of their pixels.
  const QImage shown = GrabOf(dialog.id);
  const double inHandPicture = Matching(shown, pictures::LayoutPicture(resources::layout::ExitInHand), 120);
  const double idlePicture = Matching(shown, pictures::LayoutPicture(resources::layout::ExitIdle), 120);
  EXPECT_GT(inHand ? inHandPicture : idlePicture, 0.98) << inHandPicture << " " << idlePicture;
  EXPECT_LT(inHand ? idlePicture : inHandPicture, 0.9) << inHandPicture << " " << idlePicture;

  // Confirming leaves the table and hands back to the hall; the client stays.
  const std::size_t mark = hall->Log().size();
  EXPECT_TRUE(ClickUntil(dialog.id, kExitConfirm, "the exit dialog's confirm",
                         [&] {
                           hall->Pump(0);
                           return hall->Log().find("SC_RESTORE", mark) != std::string::npos;
                         }))
      << hall->Log();
  EXPECT_EQ(server->Wait(kStepMs), 0) << server->Log();  // the leave came
  hall->Pump(500);
  EXPECT_EQ(CountOf(hall->Log(), "the client ended"), 0) << hall->Log();
}

INSTANTIATE_TEST_SUITE_P(IdleAndInAHand, DesktopClose,
                         ::testing::Values("1024x768/idle", "1024x768/hand", "1366x768/idle", "1366x768/hand"),
                         [](const auto& info) {
                           std::string name = "S" + info.param;
                           name[name.find('/')] = '_';
                           return name;
                         });

}  // namespace
}  // namespace pelmark::e2e
