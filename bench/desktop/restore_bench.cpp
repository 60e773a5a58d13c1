// The table's restore with its windows up, as a player meets it. The real program (pelmark-hall,
// the client, pelmark-server) sits at the robots' table on an X server of its own under a window
// manager, 1280x1024, with five windows up over the table: the score board, the chat history,
// the settings, their dialect chooser, and its hint (the pointer left on a dialect's row). Each
// round starts all of it anew and does a few cycles of:
//   - the minimise: the table minimised as a task bar does (WM_CHANGE_STATE to Iconic, sent to
//     the root), timed to every one of the six windows off the screen (a build that leaves some
//     on the screen over the minimised table is said to, and that cycle has no figures);
//   - the restore: the table brought back as a task bar does (_NET_ACTIVE_WINDOW from a pager),
//     timed to the table on the screen again, to every one of the five on the screen again, and
//     to every one of the five on the screen and above the table in the window manager's
//     stacking (_NET_CLIENT_LIST_STACKING).
// Each is timed from sending the message. "On the screen" is the client window viewable (it and
// its frame mapped) and Normal by its WM_STATE, seen when the server's state is read again after
// the events that told of a change (window_watch.h): no polling. Between steps the windows are
// left to settle (no change for half a second).
//
// Rounds alternate between the builds of the client named on the command line, each round in
// another order; the server and the hall are this build's. Printed per window manager: the
// median and the minimum of each figure over every cycle of every round, for each build; the
// ratio of each build's median to the first build's (the baseline); and in how many rounds the
// build's median was later than the baseline's in the same round (paired).
// Goal: every window above the table no later than the baseline brought them (within 1.2x).
//
// Run: bench/desktop/restore [ROUNDS] builds this, the client, and a baseline client from a
// commit, then runs this with both. Directly:
//   build/bench/desktop/bench_desktop_restore [ROUNDS] [--cycles N] [--wm xfwm4,mutter] [NAME=CLIENT...]
// ROUNDS: program runs per build and window manager (default 5); N: cycles per run (default 4);
// NAME=CLIENT: a client binary under a name, the first the baseline. With none: the client named
// by PELMARK_BENCH_BASELINE ("baseline") where that is set, and this build's ("current").
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include <vector>

#include "desktop.h"
#include "fixture.h"
#include "process.h"
#include "sound/settings.h"
#include "window_watch.h"

namespace pelmark::bench {
namespace {

using e2e::Hex;
using e2e::Process;
using e2e::WindowId;

constexpr const char* kTableTitle = "PelmarkRestoreBench";
constexpr int kWindows = 5;
constexpr std::array<const char*, kWindows> kWindowNames = {"score board", "chat history", "settings",
                                                             "dialect chooser", "dialect hint"};
constexpr int kDialectRow = 2;
constexpr int kSettleMs = 10000;  // a minimise or a restore not done by then ends the run
constexpr int kQuietMs = 500;     // no change for this long: the windows have settled

struct Build {
  std::string name;
  std::string client;
};

// One cycle's figures in ms from what was sent; -1 where it was not reached.
struct Cycle {
  double minimised = -1;  // every one of the six off the screen
  int leftUp = 0;         // of the five, those left on the screen over the minimised table
  double tableUp = -1;
  double allUp = -1;
  double allAbove = -1;
  std::array<double, kWindows> up{-1, -1, -1, -1, -1};
};

struct RunFigures {
  std::string wm;
  int round = 0;
  int build = 0;
  std::vector<Cycle> cycles;
  std::string failure;  // why the run ended early, empty when it did not
};

// The median of `xs` (the mean of the middle two of an even count); -1 for none.
double Median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  const std::size_t n = xs.size();
  return n == 0 ? -1 : n % 2 == 1 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
}
double Min(const std::vector<double>& xs) { return xs.empty() ? -1 : *std::min_element(xs.begin(), xs.end()); }

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// One run of the program under one window manager, with one build of the client.
class RestoreRun : public e2e::Desktop {
 public:
  RestoreRun(const Build& build, int cycles, RunFigures& out) : build_(build), cycles_(cycles), out_(out) {}

  // The run's figures as it ends, each cycle as [minimise, and how many of the five it left on the
  // screen | the table, all five on the screen, all five above the table]; -1 for not reached.
  void TearDown() override {
    if (out_.failure.empty() && IsSkipped()) out_.failure = "skipped (a tool is missing)";
    if (out_.failure.empty() && HasFailure()) out_.failure = "did not come up";
    std::printf("%s %s round %d, load %s:", out_.wm.c_str(), build_.name.c_str(), out_.round, LoadAverage().c_str());
    for (const Cycle& c : out_.cycles) {
      const std::string left = c.leftUp > 0 ? ", " + std::to_string(c.leftUp) + " left up" : "";
      std::printf(" [%.1f%s | %.1f %.1f %.1f]", c.minimised, left.c_str(), c.tableUp, c.allUp, c.allAbove);
    }
    if (!out_.failure.empty()) std::printf(" ended early: %s", out_.failure.c_str());
    std::printf("\n");
    std::fflush(stdout);
  }

  void TestBody() override {
    StartDesktop(out_.wm, "1280x1024");
    if (IsSkipped() || HasFatalFailure()) return;
    // The shipped dialects, for the program and for the layout read here.
    std::filesystem::copy_file(PELMARK_DIALECTS, home_ + "/dialect.ini");
    std::filesystem::copy_file(PELMARK_DIALECTS, layout_->c.home->File("dialect.ini"),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_NO_FATAL_FAILURE(AtTheRobotsTable());
    ASSERT_NO_FATAL_FAILURE(OpenTheFive());

    WindowWatch watch(display_);
    ASSERT_TRUE(watch.Ok()) << "cannot watch " << display_;
    watch.Follow(table_);
    for (const WindowId w : five_) watch.Follow(w);
    const auto allAbove = [&] {
      return std::all_of(five_.begin(), five_.end(), [&](WindowId w) { return watch.Up(w) && watch.Above(w, table_); });
    };
    const auto allBack = [&] { return watch.Up(table_) && allAbove(); };
    const auto allAway = [&] {
      return watch.Away(table_) && std::all_of(five_.begin(), five_.end(), [&](WindowId w) { return watch.Away(w); });
    };
    ASSERT_TRUE(Settled(watch, allBack)) << "the five never stood above the table: " << Seen(watch);

    for (int k = 0; k < cycles_; ++k) {
      Cycle c;
      // The minimise, to all six away. A build that leaves a window on the screen over the
      // minimised table never gets there: its cycle goes on once the table is away and the
      // windows have settled, and counts what was left up.
      const double minimised = watch.Minimise(table_);
      for (;;) {
        const double at = watch.Step(kQuietMs);
        if (at >= 0 && allAway()) {
          c.minimised = at - minimised;
          break;
        }
        if ((at < 0 && watch.Away(table_)) || PreciseNowMs() > minimised + kSettleMs) break;
      }
      if (!Settled(watch, [&] { return watch.Away(table_); })) {
        out_.failure = "cycle " + std::to_string(k + 1) + ": the minimise left " + Seen(watch);
        out_.cycles.push_back(c);
        return;
      }
      c.leftUp = static_cast<int>(std::count_if(five_.begin(), five_.end(), [&](WindowId w) { return watch.Up(w); }));
      const double restored = watch.Activate(table_);
      const double end = restored + kSettleMs;
      for (double at; (c.tableUp < 0 || c.allAbove < 0) &&
                      (at = watch.Step(static_cast<int>(end - PreciseNowMs()))) >= 0;) {
        if (c.tableUp < 0 && watch.Up(table_)) c.tableUp = at - restored;
        for (int w = 0; w < kWindows; ++w) {
          if (c.up[w] < 0 && watch.Up(five_[w])) c.up[w] = at - restored;
        }
        if (c.allAbove < 0 && allAbove()) c.allAbove = at - restored;
      }
      if (std::all_of(c.up.begin(), c.up.end(), [](double t) { return t >= 0; })) {
        c.allUp = *std::max_element(c.up.begin(), c.up.end());
      }
      out_.cycles.push_back(c);
      if (c.tableUp < 0 || c.allAbove < 0 || !Settled(watch, allBack)) {
        out_.failure = "cycle " + std::to_string(k + 1) + ": the restore left " + Seen(watch);
        return;
      }
    }
  }

 private:
  // `done` holds once the windows have settled: no change for kQuietMs.
  static bool Settled(WindowWatch& watch, const std::function<bool()>& done) {
    return watch.Quiet(kQuietMs, kSettleMs) && done();
  }

  // Each window as the watch sees it.
  std::string Seen(const WindowWatch& watch) const {
    std::string out = "the table " + State(watch, table_);
    for (int w = 0; w < kWindows; ++w) out += std::string(", the ") + kWindowNames[w] + " " + State(watch, five_[w]);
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
    ASSERT_TRUE(Until([&] { return Active() == table_; })) << Hex(Active()) << " is active, not the table";
  }

  // The score board and the chat history by their buttons, the settings by theirs, the chooser by
  // the settings' dialect row, and the hint by the pointer left on a row of the chooser.
  void OpenTheFive() {
    table::MainForm& f = Table();
    five_[0] = Opened([&] { ClickOnTheTable(f.AnNiu[5]); }, kWindowNames[0]);
    five_[1] = Opened([&] { ClickOnTheTable(f.AnNiu[1]); }, kWindowNames[1]);
    five_[2] = Opened([&] { ClickOnTheTable(f.AnNiu[3]); }, kWindowNames[2]);
    ASSERT_FALSE(HasFailure());
    sound::VosSet& settings = sound::SettingsDialog(layout_->c);
    five_[3] = Opened([&] { ClickIn(five_[2], Middle(settings.Command2[sound::kRowDialect])); }, kWindowNames[3]);
    ASSERT_FALSE(HasFailure());
    const toolkit::Label& row = sound::DialectChooser(layout_->c).Lbl_dialect[kDialectRow];
    five_[4] = Opened([&] { Xdo("mousemove --window " + std::to_string(five_[3]) + " " + Middle(row)); },
                      kWindowNames[4]);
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
  std::array<WindowId, kWindows> five_{};
  int clicks_ = 0;
};

struct Options {
  int rounds = 5;
  int cycles = 4;
  std::vector<std::string> wms = {"xfwm4", "mutter"};
  std::vector<Build> builds;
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
      for (std::string wm; std::getline(list, wm, ',');) o.wms.push_back(wm);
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
  for (const Build& b : o.builds) {
    if (!std::filesystem::is_regular_file(b.client)) {
      std::fprintf(stderr, "bench_desktop_restore: no client %s (%s)\n", b.client.c_str(), b.name.c_str());
      return {};
    }
  }
  return o;
}

// One figure of every cycle of `runs` that reached it. A restore after a minimise that left windows
// on the screen brings back less than the others: its figures are left out.
std::vector<double> Figures(const std::vector<const RunFigures*>& runs, double Cycle::*figure) {
  std::vector<double> out;
  for (const RunFigures* r : runs) {
    for (const Cycle& c : r->cycles) {
      if (c.*figure >= 0 && (figure == &Cycle::minimised || c.leftUp == 0)) out.push_back(c.*figure);
    }
  }
  return out;
}

// "median (min)" of `xs`, with their count where `counted`; "-" for none.
std::string Cell(const std::vector<double>& xs, bool counted) {
  if (xs.empty()) return "-";
  char cell[64];
  std::snprintf(cell, sizeof cell, "%.1f (%.1f)", Median(xs), Min(xs));
  return counted ? std::string(cell) + " n=" + std::to_string(xs.size()) : cell;
}

void Report(const Options& o, const std::deque<RunFigures>& runs) {
  const std::pair<const char*, double Cycle::*> figures[] = {
      {"minimise: all six off the screen", &Cycle::minimised},
      {"restore: the table on the screen", &Cycle::tableUp},
      {"restore: all five on the screen", &Cycle::allUp},
      {"restore: all five above the table", &Cycle::allAbove},
  };
  const std::size_t builds = o.builds.size();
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
    std::printf("\n%s: median (min) in ms over every cycle; paired: rounds in which the build was later than %s\n",
                wm.c_str(), o.builds[0].name.c_str());
    std::printf("  %-36s", "");
    for (const Build& b : o.builds) std::printf(" %22s", b.name.c_str());
    std::printf("\n");
    for (const auto& [label, figure] : figures) {
      std::printf("  %-36s", label);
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
    // Each window's own return, to see which ones come late.
    for (int w = 0; w < kWindows; ++w) {
      std::printf("  %-36s", ("  " + std::string(kWindowNames[w]) + " on the screen").c_str());
      for (std::size_t b = 0; b < builds; ++b) {
        std::vector<double> xs;
        for (const RunFigures* r : of[b]) {
          for (const Cycle& c : r->cycles) {
            if (c.up[w] >= 0 && c.leftUp == 0) xs.push_back(c.up[w]);
          }
        }
        std::printf(" %22s", Cell(xs, false).c_str());
      }
      std::printf("\n");
    }
    for (std::size_t b = 0; b < builds; ++b) {
      int failed = 0, cycles = 0, leftUp = 0;
      for (const RunFigures* r : of[b]) {
        failed += r->failure.empty() ? 0 : 1;
        for (const Cycle& c : r->cycles) {
          ++cycles;
          leftUp += c.leftUp > 0 ? 1 : 0;
        }
      }
      const double above = Median(Figures(of[b], &Cycle::allAbove));
      std::printf("  %s: %zu runs, %d ended early; windows left on the screen over the minimised table in %d of %d"
                  " cycles", o.builds[b].name.c_str(), of[b].size(), failed, leftUp, cycles);
      if (b > 0) {
        const double base = Median(Figures(of[0], &Cycle::allAbove));
        std::printf("; goal, all five above the table within 1.2x %s: %s", o.builds[0].name.c_str(),
                    above >= 0 && base > 0 && above <= 1.2 * base ? "met" : "not met");
      }
      std::printf("\n");
    }
  }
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
  std::printf("restore with five windows up at 1280x1024: %d rounds x %d cycles under", o.rounds, o.cycles);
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
        const std::string name = wm + "_" + o.builds[build].name + "_round" + std::to_string(round);
        ::testing::RegisterTest("Restore", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [&o, &run, build]() -> ::testing::Test* {
                                  return new RestoreRun(o.builds[build], o.cycles, run);
                                });
      }
    }
  }
  const int failed = RUN_ALL_TESTS();
  Report(o, runs);
  std::printf("load average at the end %s\n", LoadAverage().c_str());
  return failed == 0 ? 0 : 1;
}
