// The table's restore with its windows up, as a player meets it. The real program (pelmark-hall,
// the client, pelmark-server) sits at the robots' table on an X server of its own under a window
// manager, 1280x1024, with five windows up over the table: the score board, the chat history,
// the settings, their dialect chooser, and its hint (the pointer left on a dialect's row). Each
// round starts all of it anew and does a few cycles of:
//   - the minimise: the table minimised as a task bar does (WM_CHANGE_STATE to Iconic, sent to
//     the root), timed to every window's pixels gone from the screen, as a player sees it, and
//     beside that to every window and the table off the screen by the server's state (a build
//     that leaves some on the screen over the minimised table is said to: that minimise has no
//     figure, and its restore has less to bring back). The two differ: mutter takes the windows
//     off its next frame at once but may write their states only after painting it, and a
//     window its program unmaps is off in the server while its pixels stay until the window
//     manager redraws. The table's own figure is its server state: mutter shows it shrinking
//     for a while after it is minimised;
//   - the restore: the table brought back as a task bar does (_NET_ACTIVE_WINDOW from a pager),
//     timed to the table on the screen again, to every window on the screen again, and to every
//     window on the screen and above the table in the window manager's stacking
//     (_NET_CLIENT_LIST_STACKING). Once the windows have settled, whether they stand in the order
//     they stood before the minimise; and whether one was seen on the screen under the table
//     (the table up too) on its way back. Beside those, every window's pixels back on the
//     screen where it stood.
// Each is timed from sending the message, to the last moment the state became so: a window that
// rises above the table, sinks under it and rises again is above at its last rise, as the player
// sees it settle; and a state counts only once it has then held for kHoldMs (settle.h), so each
// watch runs until nothing has changed for that long. "On the screen" is the client window viewable (it and
// its frame mapped), Normal by its WM_STATE and not hidden by its _NET_WM_STATE, seen when the
// server's state is read again after the events that told of a change (window_watch.h): no
// polling. The pixels are a few points of each window, none under another window, read from the
// root before the minimise and about every millisecond after it (window_watch.h); where a
// window's points cannot tell (what shows there without it looks the same), its server state
// stands for its pixels, and a window's pixels are gone (or back) from the last time one of its
// points began to show something else (or its own pixel again).
//
// KWin runs twice: as kwin_x11, without its compositing (as the desktop tests run it), and as
// kwin_x11_composited, as it runs by default, compositing through OpenGL (Mesa's software
// rendering on Xvfb); that run fails unless KWin holds the compositing manager's selection.
//
// The floor each window manager sets is timed the same way: a bare X client (bare_family.cpp)
// whose table T has S over it, C over S and H over C, which the window manager alone takes down
// and brings back.
//
// Rounds alternate between the builds of the client named on the command line and the bare
// family, each round in another order; the server and the hall are this build's. Printed per
// window manager: the median and the minimum of each figure over every cycle of every round, for
// each build; the ratio of each build's median to the first build's (the baseline); in how many
// rounds the build's median was later than the baseline's in the same round (paired); and the
// goals (restore_goals.h) of every build but the baseline, its minimise (by the pixels) held to
// that of the build named by --minimise-as (this tree's, "current", unless said). It ends with 1
// when a goal is missed, or could not be judged for want of figures, or a run failed; with 0 when
// every goal holds.
//
// Run: bench/desktop/restore [ROUNDS] builds this, the client, and a baseline client from a
// commit, then runs this with both. Directly:
//   build/bench/desktop/bench_desktop_restore [ROUNDS] [--cycles N]
//       [--wm xfwm4,mutter,openbox,kwin_x11,kwin_x11_composited]
//                                             [--minimise-as NAME] [NAME=CLIENT...]
// ROUNDS: program runs per build and window manager (default 5); N: cycles per run (default 4);
// NAME=CLIENT: a client binary under a name, the first the baseline. With none: the client named
// by PELMARK_BENCH_BASELINE ("baseline") where that is set, and this build's ("current").
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "desktop.h"
#include "fixture.h"
#include "process.h"
#include "restore_goals.h"
#include "settle.h"
#include "sound/settings.h"
#include "window_watch.h"

namespace pelmark::bench {
namespace {

using e2e::Hex;
using e2e::Process;
using e2e::WindowId;

constexpr const char* kTableTitle = "PelmarkRestoreBench";
constexpr std::array<const char*, 5> kTheFive = {"score board", "chat history", "settings", "dialect chooser",
                                                 "dialect hint"};
constexpr std::array<const char*, 3> kTheFamily = {"S", "C", "H"};
constexpr const char* kFamilyName = "bare family";
constexpr int kDialectRow = 2;
constexpr int kSettleMs = 10000;  // a minimise or a restore not done by then ends the run
constexpr int kQuietMs = 500;     // no change for this long: the windows stand ready for a cycle

struct Build {
  std::string name;
  std::string client;   // the client's binary, or the bare family's
  bool family = false;  // the bare family: no hall, no server, no table of the game
};

// One cycle's figures in ms from what was sent; -1 where it was not reached.
struct Cycle {
  double minimised = -1;      // every window and the table off the screen by the server's state
  double minimisedSeen = -1;  // every window's pixels gone from the screen
  int leftUp = 0;             // windows left on the screen over the minimised table
  double tableUp = -1;
  double allUp = -1;
  double allAbove = -1;
  double allBackSeen = -1;   // every window's pixels back on the screen
  std::vector<double> down;  // each window's own minimise by its state, the table's first
  std::vector<double> up;    // each window's own return by its state
  std::vector<double> gone;  // each window's pixels gone; -1 where its pixels cannot tell
  std::vector<double> back;  // each window's pixels back; -1 where its pixels cannot tell
  bool orderKept = false;    // settled after the restore in the order they stood before the minimise
  std::string orders;        // where it was not: the order before and after, bottom to top
  bool seenUnder = false;    // a window seen on the screen under the table, the table up
  int aboveRises = 0;        // how many times every window came to stand above the table
};

struct RunFigures {
  std::string wm;
  int round = 0;
  int build = 0;
  std::vector<Cycle> cycles;
  std::string failure;      // why the run ended early, empty when it did not
  bool composited = false;  // a compositing manager held the screen
};

double Min(const std::vector<double>& xs) { return xs.empty() ? -1 : *std::min_element(xs.begin(), xs.end()); }

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The desktop runs know KWin's X11 window manager as "kwin", composited as "kwin_composited".
std::string DesktopName(const std::string& wm) {
  return wm == "kwin_x11" ? "kwin" : wm == "kwin_x11_composited" ? "kwin_composited" : wm;
}

// One run under one window manager, of one build of the client or of the bare family.
class RestoreRun : public e2e::Desktop {
 public:
  RestoreRun(const Build& build, int cycles, RunFigures& out) : build_(build), cycles_(cycles), out_(out) {}

  // The run's figures as it ends, each cycle as [minimise by the pixels / by the server's state,
  // and how many windows it left on the screen | the table, every window on the screen, every
  // window above the table, every window's pixels back, and what was seen on the way: the order
  // lost, a window under the table, every window above it more than once]; -1 for not reached.
  void TearDown() override {
    if (out_.failure.empty() && IsSkipped()) out_.failure = "skipped (a tool is missing)";
    if (out_.failure.empty() && HasFailure()) out_.failure = "did not come up";
    std::printf("%s %s round %d, load %s:", out_.wm.c_str(), build_.name.c_str(), out_.round, LoadAverage().c_str());
    for (const Cycle& c : out_.cycles) {
      const std::string left = c.leftUp > 0 ? ", " + std::to_string(c.leftUp) + " left up" : "";
      const std::string rose = c.aboveRises > 1 ? " above " + std::to_string(c.aboveRises) + "x" : "";
      std::printf(" [%.1f/%.1f%s | %.1f %.1f %.1f %.1f%s%s%s]", c.minimisedSeen, c.minimised, left.c_str(),
                  c.tableUp, c.allUp, c.allAbove, c.allBackSeen,
                  c.orderKept ? "" : (" order lost (" + c.orders + ")").c_str(), c.seenUnder ? " under" : "",
                  rose.c_str());
    }
    if (!out_.failure.empty()) std::printf(" ended early: %s", out_.failure.c_str());
    std::printf("\n");
    std::fflush(stdout);
  }

  void TestBody() override {
    StartDesktop(DesktopName(out_.wm), "1280x1024");
    if (IsSkipped() || HasFatalFailure()) return;
    if (build_.family) {
      ASSERT_NO_FATAL_FAILURE(TheBareFamily());
    } else {
      // The shipped dialects, for the program and for the layout read here.
      std::filesystem::copy_file(PELMARK_DIALECTS, home_ + "/dialect.ini");
      std::filesystem::copy_file(PELMARK_DIALECTS, layout_->c.home->File("dialect.ini"),
                                 std::filesystem::copy_options::overwrite_existing);
      ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
      ASSERT_NO_FATAL_FAILURE(OpenTheFive());
    }

    WindowWatch watch(display_);
    ASSERT_TRUE(watch.Ok()) << "cannot watch " << display_;
    out_.composited = watch.Composited();
    if (out_.wm == "kwin_x11_composited" && !out_.composited) {
      out_.failure = "KWin does not composite (no owner of _NET_WM_CM_S0)";
      return;
    }
    watch.Follow(table_);
    for (const WindowId w : windows_) watch.Follow(w);
    std::vector<std::uint32_t> all = {static_cast<std::uint32_t>(table_)};
    all.insert(all.end(), windows_.begin(), windows_.end());
    const auto allAbove = [&] {
      return std::all_of(windows_.begin(), windows_.end(),
                         [&](WindowId w) { return watch.Up(w) && watch.Above(w, table_); });
    };
    const auto allBack = [&] { return watch.Up(table_) && allAbove(); };
    const auto allAway = [&] {
      return watch.Away(table_) &&
             std::all_of(windows_.begin(), windows_.end(), [&](WindowId w) { return watch.Away(w); });
    };
    const auto anyUnder = [&] {
      return watch.Up(table_) && std::any_of(windows_.begin(), windows_.end(),
                                             [&](WindowId w) { return watch.Up(w) && watch.Above(table_, w); });
    };
    ASSERT_TRUE(Settled(watch, allBack)) << "the windows never stood above the table: " << Seen(watch);

    for (int k = 0; k < cycles_; ++k) {
      Cycle c;
      c.up.assign(windows_.size(), -1);
      c.down.assign(all.size(), -1);
      c.gone.assign(windows_.size(), -1);
      c.back.assign(windows_.size(), -1);
      const std::vector<std::uint32_t> stood = watch.Order(all);
      watch.MarkPixels({windows_.begin(), windows_.end()});
      // The minimise, to all away. A build that leaves a window on the screen over the minimised
      // table never gets there: its cycle goes on once the table is away and the windows have
      // settled, and counts what was left up.
      const double minimised = watch.Minimise(table_);
      bool settled = false;
      {
        std::vector<Reached> down(all.size());
        Reached everyAway;
        settled = Watch(watch, minimised, [&](double at) {
          for (std::size_t w = 0; w < all.size(); ++w) down[w].See(watch.Away(all[w]), at);
          everyAway.See(allAway(), at);
        });
        const double now = PreciseNowMs();
        for (std::size_t w = 0; w < all.size(); ++w) c.down[w] = Since(down[w].At(now), minimised);
        c.minimised = Since(everyAway.At(now), minimised);
        if (!settled) c.minimised = -1;
      }
      if (!settled || !watch.Away(table_)) {
        out_.failure = "cycle " + std::to_string(k + 1) + ": the minimise left " + Seen(watch);
        out_.cycles.push_back(c);
        return;
      }
      c.leftUp =
          static_cast<int>(std::count_if(windows_.begin(), windows_.end(), [&](WindowId w) { return watch.Up(w); }));
      watch.LeftAway();
      c.minimisedSeen = Latest(watch, c.down, minimised, &WindowWatch::PixelsGone, c.gone);
      const double restored = watch.Activate(table_);
      // A window may rise above the table, sink under it and rise again, or move among the others,
      // before they settle: watched until nothing has changed for kHoldMs.
      bool back = false;
      {
        std::vector<Reached> up(windows_.size());
        Reached tableUp, everyAbove;
        back = Watch(watch, restored, [&](double at) {
          tableUp.See(watch.Up(table_), at);
          for (std::size_t w = 0; w < windows_.size(); ++w) up[w].See(watch.Up(windows_[w]), at);
          everyAbove.See(allAbove(), at);
          c.seenUnder = c.seenUnder || anyUnder();
        });
        back = back && allBack();
        const double now = PreciseNowMs();
        c.tableUp = Since(tableUp.At(now), restored);
        for (std::size_t w = 0; w < windows_.size(); ++w) c.up[w] = Since(up[w].At(now), restored);
        c.allAbove = Since(everyAbove.At(now), restored);
        c.aboveRises = everyAbove.Rises();
      }
      if (std::all_of(c.up.begin(), c.up.end(), [](double t) { return t >= 0; })) {
        c.allUp = *std::max_element(c.up.begin(), c.up.end());
      }
      std::vector<double> upAfterTable(1, c.tableUp);
      upAfterTable.insert(upAfterTable.end(), c.up.begin(), c.up.end());
      c.allBackSeen = Latest(watch, upAfterTable, restored, &WindowWatch::PixelsBack, c.back);
      watch.DropPixels();
      c.orderKept = back && watch.Order(all) == stood;
      if (!c.orderKept) c.orders = Names(stood) + " before, " + Names(watch.Order(all)) + " after";
      out_.cycles.push_back(c);
      if (c.tableUp < 0 || c.allAbove < 0 || !back) {
        out_.failure = "cycle " + std::to_string(k + 1) + ": the restore left " + Seen(watch);
        return;
      }
    }
  }

 private:
  // `at` from `from`; -1 where `at` is (not reached).
  static double Since(double at, double from) { return at < 0 ? -1 : at - from; }

  // Watches the windows from `from` (when the message left) until nothing has changed for
  // kHoldMs, calling `seen` with the state as read at once and after each change: false when
  // changes still came kSettleMs after `from`.
  static bool Watch(WindowWatch& watch, double from, const std::function<void(double)>& seen) {
    double last = PreciseNowMs();
    seen(last);
    for (;;) {
      const double now = PreciseNowMs();
      if (now - last >= kHoldMs) return true;
      if (now >= from + kSettleMs) return false;
      // Step's wait is whole milliseconds and may end up to one early: one more, and the hold is
      // checked again on the clock.
      const double wait = std::min(last + kHoldMs, from + kSettleMs) - now;
      const double at = watch.Step(static_cast<int>(std::ceil(wait)) + 1);
      if (at >= 0) {
        seen(at);
        last = at;
      }
    }
  }

  // The latest of the windows' times by their pixels, from `from`, each put in `seen` (-1 where
  // the window's pixels cannot tell), and the time by its state (`byState`, the table's first)
  // where they cannot; -1 when a window got there by neither.
  double Latest(const WindowWatch& watch, const std::vector<double>& byState, double from,
                double (WindowWatch::*pixels)(std::uint32_t) const, std::vector<double>& seen) const {
    double latest = -1;
    bool every = true;
    for (std::size_t w = 0; w < windows_.size(); ++w) {
      const double at = (watch.*pixels)(windows_[w]);
      const bool telling = watch.TellingPoints(windows_[w]) > 0;
      seen[w] = telling && at >= 0 ? at - from : -1;
      const double t = telling ? seen[w] : byState[w + 1];
      every = every && t >= 0;
      latest = std::max(latest, t);
    }
    return every ? latest : -1;
  }

  // `done` holds once the windows have settled: no change for kQuietMs.
  static bool Settled(WindowWatch& watch, const std::function<bool()>& done) {
    return watch.Quiet(kQuietMs, kSettleMs) && done();
  }

  // The windows' names, in the order given, separated by ">" (bottom to top).
  std::string Names(const std::vector<std::uint32_t>& order) const {
    std::string out;
    for (const std::uint32_t w : order) {
      const auto at = std::find(windows_.begin(), windows_.end(), w);
      out += (out.empty() ? "" : " > ") + (at == windows_.end() ? std::string("table") : names_[at - windows_.begin()]);
    }
    return out;
  }

  // Each window as the watch sees it.
  std::string Seen(const WindowWatch& watch) const {
    std::string out = "the table " + State(watch, table_);
    for (std::size_t w = 0; w < windows_.size(); ++w) out += ", " + names_[w] + " " + State(watch, windows_[w]);
    return out + "; stacking " + Xprop("-root _NET_CLIENT_LIST_STACKING");
  }
  std::string State(const WindowWatch& watch, WindowId w) const {
    std::string s = Hex(w) + (watch.Up(w) ? " up" : " away");
    if (w != table_ && watch.Up(w)) s += watch.Above(w, table_) ? " above the table" : " beneath the table";
    return s;
  }

  // Does `act`, then waits for a new window of the program; 0 when none came.
  WindowId Opened(const std::function<void()>& act, const std::string& what) {
    const WindowId found = NewWindowFrom(act);
    EXPECT_NE(found, 0u) << "the " << what << " did not open; stacking " << Xprop("-root _NET_CLIENT_LIST_STACKING");
    return found;
  }

  // The bare family up, its table T and the windows over it named on its output.
  void TheBareFamily() {
    family_ = std::make_unique<Process>(std::vector<std::string>{build_.client}, Env());
    ASSERT_TRUE(family_->WaitFor("family ", 30000)) << family_->Log();
    const std::size_t from = family_->Log().find("family ");
    ASSERT_TRUE(family_->WaitFor("\n", e2e::kStepMs, from)) << family_->Log();
    std::istringstream line(family_->Log().substr(from + 7));
    std::map<std::string, WindowId> named;
    for (std::string word; line >> word && word.find('=') != std::string::npos;) {
      named[word.substr(0, word.find('='))] = std::stoul(word.substr(word.find('=') + 1), nullptr, 16);
    }
    table_ = named["T"];
    for (const char* name : kTheFamily) {
      windows_.push_back(named[name]);
      names_.emplace_back(name);
    }
    ASSERT_NE(table_, 0u) << family_->Log();
  }

  // The hall starts the client at the robots' table; the table is up and holds the keys.
  void AtTheRobotsTable() {
    server_ = std::make_unique<Process>(ServerArgs());
    const int port = e2e::ServerPort(*server_);
    ASSERT_GT(port, 0) << server_->Log();
    hall_ = std::make_unique<Process>(
        std::vector<std::string>{PELMARK_HALL_EXE, "--trace", "--client", build_.client, "--account", "bench", "--password", "pw",
                                 "--port", std::to_string(port), "--custom-titles", "--table-title", kTableTitle},
        Env());
    ASSERT_TRUE(hall_->WaitFor("hall window: minimised", 30000)) << hall_->Log();
    ASSERT_TRUE(server_->WaitFor("726f626f7432", e2e::kStepMs)) << server_->Log();
    ASSERT_TRUE(Until([&] { return (table_ = Named(kTableTitle)) != 0; }, 30000))
        << hall_->Log() << Xprop("-root _NET_CLIENT_LIST");
    ASSERT_TRUE(TableBroughtUp()) << "the table " << Hex(table_);
  }

  // The score board and the chat history by their buttons, the settings by theirs, the chooser by
  // the settings' dialect row, and the hint by the pointer left on a row of the chooser.
  void OpenTheFive() {
    table::MainForm& f = Table();
    names_.assign(kTheFive.begin(), kTheFive.end());
    windows_.push_back(Opened([&] { ClickOnTheTable(f.AnNiu[5]); }, kTheFive[0]));
    windows_.push_back(Opened([&] { ClickOnTheTable(f.AnNiu[1]); }, kTheFive[1]));
    windows_.push_back(Opened([&] { ClickOnTheTable(f.AnNiu[3]); }, kTheFive[2]));
    ASSERT_FALSE(HasFailure());
    sound::VosSet& settings = sound::SettingsDialog(layout_->c);
    windows_.push_back(
        Opened([&] { ClickIn(windows_[2], Middle(settings.Command2[sound::kRowDialect])); }, kTheFive[3]));
    ASSERT_FALSE(HasFailure());
    const toolkit::Label& row = sound::DialectChooser(layout_->c).Lbl_dialect[kDialectRow];
    windows_.push_back(Opened([&] { PointAt(windows_[3], Middle(row)); }, kTheFive[4]));
    ASSERT_FALSE(HasFailure());
  }

  // A click on `button` of the table, a little aside of the last: two make no double click.
  void ClickOnTheTable(const toolkit::Control& button) {
    ClickIn(table_, Middle(button, (clicks_++ % 2) == 0 ? -4 : 4));
  }

  const Build& build_;
  int cycles_;
  RunFigures& out_;
  std::unique_ptr<Process> server_;
  std::unique_ptr<Process> hall_;
  std::unique_ptr<Process> family_;
  std::vector<WindowId> windows_;  // over the table, in the order they were opened
  std::vector<std::string> names_;
  int clicks_ = 0;
};

struct Options {
  int rounds = 5;
  int cycles = 4;
  std::vector<std::string> wms = {"xfwm4", "mutter", "openbox", "kwin_x11", "kwin_x11_composited"};
  std::vector<Build> builds;  // the baseline first, the bare family last
  std::string minimiseAs = "current";
};

// The command line past gtest's own flags; empty builds on a mistake.
Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cycles" && i + 1 < argc) {
      o.cycles = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--wm" && i + 1 < argc) {
      o.wms.clear();
      std::stringstream list(argv[++i]);
      for (std::string wm; std::getline(list, wm, ',');) {
        o.wms.push_back(wm == "kwin" ? "kwin_x11" : wm == "kwin_composited" ? "kwin_x11_composited" : wm);
      }
    } else if (arg == "--minimise-as" && i + 1 < argc) {
      o.minimiseAs = argv[++i];
    } else if (arg.find('=') != std::string::npos) {
      o.builds.push_back({arg.substr(0, arg.find('=')), arg.substr(arg.find('=') + 1)});
    } else if (std::atoi(arg.c_str()) > 0) {
      o.rounds = std::atoi(arg.c_str());
    } else {
      std::fprintf(stderr, "bench_desktop_restore: what is %s?\n", arg.c_str());
      return {};
    }
  }
  if (o.builds.empty()) {
    const char* baseline = std::getenv("PELMARK_BENCH_BASELINE");
    if (baseline != nullptr && *baseline != '\0') o.builds.push_back({"baseline", baseline});
    o.builds.push_back({"current", PELMARK_CLIENT_EXE});
  }
  o.builds.push_back({kFamilyName, PELMARK_BARE_FAMILY_EXE, true});
  for (const Build& b : o.builds) {
    if (!std::filesystem::is_regular_file(b.client)) {
      std::fprintf(stderr, "bench_desktop_restore: no client %s (%s)\n", b.client.c_str(), b.name.c_str());
      return {};
    }
  }
  return o;
}

// One figure of every cycle of `runs` that reached it.
std::vector<double> Figures(const std::vector<const RunFigures*>& runs, double Cycle::*figure) {
  std::vector<double> out;
  for (const RunFigures* r : runs) {
    for (const Cycle& c : r->cycles) {
      if (c.*figure >= 0) out.push_back(c.*figure);
    }
  }
  return out;
}

// What the runs of one build under one window manager did.
Tally Count(const std::vector<const RunFigures*>& runs) {
  Tally t;
  t.above = Figures(runs, &Cycle::allAbove);
  t.minimise = Figures(runs, &Cycle::minimisedSeen);
  t.minimiseByState = Figures(runs, &Cycle::minimised);
  for (const RunFigures* r : runs) {
    ++t.runs;
    t.endedEarly += r->failure.empty() ? 0 : 1;
    for (const Cycle& c : r->cycles) {
      ++t.cycles;
      t.leftUp += c.leftUp > 0 ? 1 : 0;
      t.orderKept += c.orderKept ? 1 : 0;
      t.seenUnder += c.seenUnder ? 1 : 0;
    }
  }
  return t;
}

// "median (min)" of `xs`, with their count where `counted`; "-" for none.
std::string Cell(const std::vector<double>& xs, bool counted) {
  if (xs.empty()) return "-";
  char cell[64];
  std::snprintf(cell, sizeof cell, "%.1f (%.1f)", Median(xs), Min(xs));
  return counted ? std::string(cell) + " n=" + std::to_string(xs.size()) : cell;
}

// The figures and the goals under each window manager; how many goals were missed in all.
int Report(const Options& o, const std::deque<RunFigures>& runs) {
  const std::pair<const char*, double Cycle::*> figures[] = {
      {"minimise: every window's pixels gone", &Cycle::minimisedSeen},
      {"minimise: all off by the server's state", &Cycle::minimised},
      {"restore: the table on the screen", &Cycle::tableUp},
      {"restore: every window on the screen", &Cycle::allUp},
      {"restore: every window above the table", &Cycle::allAbove},
      {"restore: every window's pixels back", &Cycle::allBackSeen},
  };
  const std::size_t builds = o.builds.size();
  int missed = 0;
  for (const std::string& wm : o.wms) {
    // The runs of each build, and of each round, under this window manager.
    std::vector<std::vector<const RunFigures*>> of(builds);
    std::map<int, std::vector<const RunFigures*>> byRound;
    for (const RunFigures& r : runs) {
      if (r.wm != wm) continue;
      of[r.build].push_back(&r);
      byRound[r.round].resize(builds, nullptr);
      byRound[r.round][r.build] = &r;
    }
    const auto composited = std::count_if(runs.begin(), runs.end(), [&](const RunFigures& r) {
      return r.wm == wm && r.composited;
    });
    std::printf("\n%s, composited in %d of its runs: median (min) in ms over every cycle, each state timed at its "
                "last rise held %.0f ms; paired: rounds in which the build was later than %s\n",
                wm.c_str(), static_cast<int>(composited), kHoldMs, o.builds[0].name.c_str());
    std::printf("  %-40s", "");
    for (const Build& b : o.builds) std::printf(" %22s", b.name.c_str());
    std::printf("\n");
    for (const auto& [label, figure] : figures) {
      std::printf("  %-40s", label);
      std::vector<double> medians;
      for (std::size_t b = 0; b < builds; ++b) {
        const std::vector<double> xs = Figures(of[b], figure);
        medians.push_back(Median(xs));
        std::printf(" %22s", Cell(xs, true).c_str());
      }
      for (std::size_t b = 1; b < builds; ++b) {
        int later = 0, paired = 0;
        for (const auto& [round, pair] : byRound) {
          if (pair[0] == nullptr || pair[b] == nullptr) continue;
          const double base = Median(Figures({pair[0]}, figure)), mine = Median(Figures({pair[b]}, figure));
          if (base < 0 || mine < 0) continue;
          ++paired;
          later += mine > base ? 1 : 0;
        }
        char ratio[32] = "-";
        if (medians[0] > 0 && medians[b] >= 0) std::snprintf(ratio, sizeof ratio, "%.2fx", medians[b] / medians[0]);
        std::printf("   %s %s, later in %d/%d", o.builds[b].name.c_str(), ratio, later, paired);
      }
      std::printf("\n");
    }
    const std::pair<const char*, int Tally::*> counts[] = {
        {"order kept (cycles)", &Tally::orderKept},
        {"a window under the table on its way", &Tally::seenUnder},
        {"left on the screen when minimised", &Tally::leftUp},
    };
    for (const auto& [label, count] : counts) {
      std::printf("  %-40s", label);
      for (std::size_t b = 0; b < builds; ++b) {
        const Tally t = Count(of[b]);
        std::printf(" %22s", (std::to_string(t.*count) + " of " + std::to_string(t.cycles)).c_str());
      }
      std::printf("\n");
    }
    // Each window's own minimise and return, to see which ones come late.
    for (std::size_t b = 0; b < builds; ++b) {
      std::vector<const char*> names = {"table"};
      if (o.builds[b].family) {
        names.insert(names.end(), kTheFamily.begin(), kTheFamily.end());
      } else {
        names.insert(names.end(), kTheFive.begin(), kTheFive.end());
      }
      // By the pixels: how many cycles each window's could tell.
      for (const auto& [what, times, from, counted] :
           {std::tuple{"each window off the screen by its state", &Cycle::down, std::size_t{0}, false},
            std::tuple{"each window's pixels gone", &Cycle::gone, std::size_t{1}, true},
            std::tuple{"each window on the screen by its state", &Cycle::up, std::size_t{1}, false},
            std::tuple{"each window's pixels back", &Cycle::back, std::size_t{1}, true}}) {
        std::printf("  %s, %s:", o.builds[b].name.c_str(), what);
        for (std::size_t w = from; w < names.size(); ++w) {
          std::vector<double> xs;
          for (const RunFigures* r : of[b]) {
            for (const Cycle& c : r->cycles) {
              const std::vector<double>& t = c.*times;
              if (w - from < t.size() && t[w - from] >= 0) xs.push_back(t[w - from]);
            }
          }
          std::printf("%s %s %s", w == from ? "" : ",", names[w], Cell(xs, counted).c_str());
        }
        std::printf("\n");
      }
      std::printf("  %s: %d runs, %d ended early\n", o.builds[b].name.c_str(), Count(of[b]).runs,
                  Count(of[b]).endedEarly);
    }
    // The goals of every build but the baseline and the bare family.
    std::vector<Tally> tallies;
    for (std::size_t b = 0; b < builds; ++b) tallies.push_back(Count(of[b]));
    const auto minimiseAs =
        std::find_if(o.builds.begin(), o.builds.end(), [&](const Build& b) { return b.name == o.minimiseAs; });
    const Named reference{o.minimiseAs,
                          minimiseAs == o.builds.end() ? nullptr : &tallies[minimiseAs - o.builds.begin()]};
    std::printf("  goals:\n");
    for (std::size_t b = 1; b + 1 < builds; ++b) {
      for (const Goal& g : Goals(wm, o.cycles, tallies[b], {o.builds[0].name, &tallies[0]}, tallies[builds - 1],
                                 o.builds[b].name == o.minimiseAs ? nullptr : &reference)) {
        std::printf("    %s: %s: %s\n", o.builds[b].name.c_str(), g.what.c_str(), g.met ? "met" : "NOT MET");
        missed += g.met ? 0 : 1;
      }
    }
  }
  return missed;
}

}  // namespace
}  // namespace pelmark::bench

int main(int argc, char** argv) {
  using namespace pelmark::bench;
  // gtest says only what failed; each run's own line says the rest.
  GTEST_FLAG_SET(brief, true);
  ::testing::InitGoogleTest(&argc, argv);
  const Options o = Parse(argc, argv);
  if (o.builds.empty()) return 2;
  // No session bus for the programs it starts (the window managers get their own).
  ::setenv("DBUS_SESSION_BUS_ADDRESS", pelmark::e2e::kNoSessionBusAddress, 1);
  std::printf("restore with its windows up at 1280x1024: %d rounds x %d cycles under", o.rounds, o.cycles);
  for (const std::string& wm : o.wms) std::printf(" %s", wm.c_str());
  std::printf("; load average %s\n", LoadAverage().c_str());
  for (const Build& b : o.builds) std::printf("  %s: %s\n", b.name.c_str(), b.client.c_str());
  std::fflush(stdout);

  // Round r runs the builds in an order turned by r, so that none always goes first.
  std::deque<RunFigures> runs;
  for (int round = 1; round <= o.rounds; ++round) {
    for (const std::string& wm : o.wms) {
      for (std::size_t k = 0; k < o.builds.size(); ++k) {
        const int build = static_cast<int>((k + static_cast<std::size_t>(round)) % o.builds.size());
        RunFigures& run = runs.emplace_back();
        run.wm = wm;
        run.round = round;
        run.build = build;
        std::string name = wm + "_" + o.builds[build].name + "_round" + std::to_string(round);
        std::replace(name.begin(), name.end(), ' ', '_');
        ::testing::RegisterTest(
            "Restore", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
            [&o, &run, build]() -> ::testing::Test* { return new RestoreRun(o.builds[build], o.cycles, run); });
      }
    }
  }
  const int failed = RUN_ALL_TESTS();
  const int missed = Report(o, runs);
  std::printf("\nload average at the end %s\n", LoadAverage().c_str());
  std::printf("%s\n", missed == 0 ? "every goal met" : (std::to_string(missed) + " goals not met").c_str());
  return failed == 0 && missed == 0 ? 0 : 1;
}
