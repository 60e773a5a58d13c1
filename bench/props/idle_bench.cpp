// The real program idle at a full table, logged in, with props off and with the stand-in plug-in
// running (started by pelmark-hall against pelmark-server with props on, on an X server of its
// own when Xvfb is there, else Qt's offscreen platform), and once more with props off and no
// camera; beside them, in the same run on the same X server, a bare Qt window program with one
// 50 ms timer (the floor of the client's 50 ms main loop). Over the measuring time (30 s unless
// given in seconds as the first argument), after a settling time: wake-ups per second (context
// switches of all the client's threads, and of its main thread alone), its CPU time as a share of
// one core, and its RSS and PSS at the end.
// Goals of the idle table with no camera (the default where the machine has none): wake-ups at
// most 1.1 times the bare program's, under 0.5 % of a core, RSS at most twice the bare program's,
// neither GStreamer nor the web engine mapped (each is loaded at its first use).
// With props on: at most 21 wake-ups a second, under 0.5 % of a core, PSS under 60 MiB.
// Then hands (20 unless given as the second argument; 0 skips them), no camera, turns of 2 s
// that the client's clocks play out: the first 3 s of the first deal (goal: at most 100
// wake-ups a second), the rest of that hand (goal: at most twice the idle table's wake-ups) and
// RSS after the last settlement (goal: at most 1.2 times the idle table's RSS in the same run).
// Run: build/bench/props/bench_props_idle [seconds] [hands]; PELMARK_BENCH_CLIENT=PATH measures
// another build of the client.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shared/proc_stats.h"
#include "shared/x_maps.h"
#include "process.h"
#include "support/temp_folder.h"

namespace {

using pelmark::bench::Children;
using pelmark::bench::ProcessTotals;
using pelmark::bench::RssKiB;
using pelmark::bench::ThreadTotals;
using pelmark::bench::TreePssKiB;
using pelmark::e2e::Have;
using pelmark::e2e::NowMs;
using pelmark::e2e::Output;
using pelmark::e2e::Process;

constexpr int kSettleMs = 3000;

// The client measured: the build's, or another build of it named by PELMARK_BENCH_CLIENT, so that
// a baseline and a change are measured in the same run.
std::string ClientExe() {
  const char* other = std::getenv("PELMARK_BENCH_CLIENT");
  return other != nullptr && *other != '\0' ? other : PELMARK_CLIENT_EXE;
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " / " + five;
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Reads what the children wrote for `ms`: a child whose output is not read blocks once its pipe
// is full (Xvfb writes a screenful of keyboard warnings at each reset).
void PumpAll(const std::vector<Process*>& children, int ms) {
  const std::int64_t end = NowMs() + ms;
  do {
    for (Process* p : children) {
      if (p != nullptr) p->Pump(0);
    }
    ::usleep(50 * 1000);
  } while (NowMs() < end);
}

struct Figures {
  bool ok = false;
  double wakeUps = 0;      // all threads, per second
  double mainWakeUps = 0;  // the main thread, per second
  double cpuPercent = 0;   // of one core
  double pssMiB = 0;
  double rssMiB = 0;
  std::size_t threads = 0;
  std::string perThread;  // each thread's wake-ups per second, by name, busiest first
  std::string heavy;  // the heavy libraries mapped at the end, by name; empty for none
  bool sound = false;  // SDL2 mapped (the sound device)
};

// Of the libraries the client loads only when first needed, those an idle table without a camera
// that shows no page maps now: GStreamer (the first capture) and the web engine (the first page).
// SDL2 (the sound device) is left out: the table's music is its first sound.
std::string HeavyLibrariesMapped(const std::string& maps) {
  std::string found;
  for (const char* name : {"libgstreamer", "libQt6WebEngine"}) {
    if (maps.find(name) == std::string::npos) continue;
    found += found.empty() ? "" : ", ";
    found += name;
  }
  return found;
}

// The wake-ups of each thread between two readings, per second: "name n/s" for every thread
// that woke, busiest first.
std::string PerThread(const std::vector<std::pair<int, pelmark::bench::NamedThread>>& before,
                      const std::vector<std::pair<int, pelmark::bench::NamedThread>>& after, int mainTid,
                      double secs) {
  std::vector<std::pair<double, std::string>> rows;
  for (const auto& [tid, now] : after) {
    std::uint64_t from = 0;
    for (const auto& [t, then] : before) {
      if (t == tid) from = then.totals.switches;
    }
    const double rate = static_cast<double>(now.totals.switches - from) / secs;
    if (rate >= 0.05) rows.emplace_back(rate, (tid == mainTid ? std::string("main ") : std::string()) + now.name);
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string out;
  for (const auto& [rate, name] : rows) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s%s %.1f", out.empty() ? "" : ", ", name.c_str(), rate);
    out += buf;
  }
  return out;
}

// Wake-ups and CPU of the process over `seconds`, its memory at the end.
void Sample(int pid, const std::vector<Process*>& pumped, int seconds, Figures& f) {
  const auto threads0 = pelmark::bench::ThreadsOf(pid);
  const ThreadTotals all0 = ProcessTotals(pid), main0 = ProcessTotals(pid, true);
  const std::int64_t t0 = NowMs();
  PumpAll(pumped, seconds * 1000);
  const ThreadTotals all1 = ProcessTotals(pid), main1 = ProcessTotals(pid, true);
  const double secs = static_cast<double>(NowMs() - t0) / 1000.0;
  f.perThread = PerThread(threads0, pelmark::bench::ThreadsOf(pid), pid, secs);
  f.wakeUps = static_cast<double>(all1.switches - all0.switches) / secs;
  f.mainWakeUps = static_cast<double>(main1.switches - main0.switches) / secs;
  f.cpuPercent = 100.0 * static_cast<double>(all1.cpuNs - all0.cpuNs) / 1e9 / secs;
  f.pssMiB = static_cast<double>(TreePssKiB(pid)) / 1024.0;
  f.rssMiB = static_cast<double>(RssKiB(pid)) / 1024.0;
  const std::string maps = Read("/proc/" + std::to_string(pid) + "/maps");
  f.heavy = HeavyLibrariesMapped(maps);
  f.sound = maps.find("libSDL2-2.0") != std::string::npos;
  std::error_code ec;
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    ++f.threads;
  }
}

std::vector<std::string> DisplayEnv(const std::string& display) {
  if (display.empty()) return {"QT_QPA_PLATFORM=offscreen"};
  return {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};
}

// The baseline: the bare Qt window program with its one 50 ms timer, measured as the client is.
Figures MeasureBare(Process* xvfb, const std::string& display, int seconds) {
  Figures f;
  Process bare({PELMARK_BARE_QT_EXE, "50"}, DisplayEnv(display));
  PumpAll({&bare, xvfb}, kSettleMs);
  Sample(bare.Pid(), {&bare, xvfb}, seconds, f);
  f.ok = f.threads > 0;
  return f;
}

Figures Measure(bool props, bool camera, Process* xvfb, const std::string& display, int seconds) {
  Figures f;
  pelmark::support::TempFolder dirs;
  const std::string home = dirs.Path().string() + "/home", run = dirs.Path().string() + "/run";
  const std::string tools = home + "/plugin/tools";
  std::filesystem::create_directories(tools);
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  const std::string callLog = dirs.Path().string() + "/calls.log";
  // Without a camera the own pane shows no live preview: what is left is the table's own cost.
  if (!camera) std::ofstream(home + "/pelmark.ini") << "[pelmark]\nCameraSource=none\n";
  if (props) {
    for (const std::string& d : {home, home + "/plugin", tools}) ::chmod(d.c_str(), 0755);
    const std::string lib = tools + "/libpelmark_props.so";
    std::filesystem::copy_file(PELMARK_PROPS_PLUGIN, lib);
    ::chmod(lib.c_str(), 0644);
    std::ofstream(tools + "/props.script") << "score now\n";
  }
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--robot-delay", "0", "--props"});
  if (!server.WaitFor("port ", 15000) || !server.WaitFor("\n", 15000)) return f;
  const int port = std::atoi(server.Log().c_str() + server.Log().find("port ") + 5);
  std::vector<std::string> env = {"PELMARK_HOME=" + home, "XDG_RUNTIME_DIR=" + run, "PELMARK_PROPS_LOG=" + callLog};
  for (const std::string& e : DisplayEnv(display)) env.push_back(e);
  Process hall({PELMARK_HALL_EXE, "--client", ClientExe(), "--account", "bench", "--password", "pw",
                "--port", std::to_string(port), "--props", props ? "1" : "0"},
               env);
  const std::int64_t up = NowMs() + 30000;
  while (hall.Log().find("hall window: minimised") == std::string::npos && NowMs() < up) {
    PumpAll({&hall, &server, xvfb}, 100);
  }
  if (hall.Log().find("hall window: minimised") == std::string::npos) {
    std::fprintf(stderr, "%s", hall.Log().c_str());
    return f;
  }
  if (props) {
    // The plug-in told of all three players: it runs at a full table.
    const std::int64_t end = NowMs() + 15000;
    while (CountOf(Read(callLog), "SetUserinfo ") < 3 && NowMs() < end) PumpAll({&hall, &server, xvfb}, 100);
    if (CountOf(Read(callLog), "SetUserinfo ") < 3) {
      std::fprintf(stderr, "%s%s", hall.Log().c_str(), Read(callLog).c_str());
      return f;
    }
  }
  PumpAll({&hall, &server, xvfb}, kSettleMs);
  const std::vector<int> kids = Children(hall.Pid());
  if (kids.empty()) return f;
  const int client = kids.front();

  Sample(client, {&hall, &server, xvfb}, seconds, f);
  if (f.threads == 0 || (props && CountOf(Read(callLog), "InitExit") != 0)) {
    // The client or its plug-in must still run at the end.
    std::fprintf(stderr, "%s%s", hall.Log().c_str(), Read(callLog).c_str());
    return f;
  }
  f.ok = true;
  return f;
}

// Server messages of `type` sent to the client so far (pelmark-server --verbose: "out" lines,
// the type in byte 3).
int Sent(const std::string& log, int type) {
  int n = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("out ", 0) != 0) continue;
    const std::size_t hex = line.find(' ', 4);
    if (hex == std::string::npos || line.size() < hex + 9) continue;
    if (std::stoi(line.substr(hex + 7, 2), nullptr, 16) == type) ++n;
  }
  return n;
}

struct HandFigures {
  bool ok = false;
  Figures idle, deal, hand;
  int hands = 0;
  double rssAfterMiB = 0;
};

constexpr int kDealMsg = 1, kHandOverMsg = 9;

// The client at a full table with no camera, idle for `seconds`, then through `hands` hands. The
// first Ready is a click on the button (xdotool); the client's ready clock declares the later ones.
HandFigures MeasureHands(Process* xvfb, const std::string& display, int seconds, int hands) {
  HandFigures h;
  pelmark::support::TempFolder dirs;
  const std::string home = dirs.Path().string() + "/home", run = dirs.Path().string() + "/run";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  std::ofstream(home + "/pelmark.ini") << "[pelmark]\nCameraSource=none\n";
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--robot-delay", "0", "--turn-time", "2", "--verbose"});
  const int port = server.Announced("port ", 15000);
  if (port <= 0) return h;
  std::vector<std::string> env = {"PELMARK_HOME=" + home, "XDG_RUNTIME_DIR=" + run};
  for (const std::string& e : DisplayEnv(display)) env.push_back(e);
  Process hall({PELMARK_HALL_EXE, "--client", ClientExe(), "--account", "bench", "--password", "pw", "--port",
                std::to_string(port)},
               env);
  const std::vector<Process*> all = {&hall, &server, xvfb};
  const std::int64_t up = NowMs() + 30000;
  while (hall.Log().find("hall window: minimised") == std::string::npos && NowMs() < up) PumpAll(all, 100);
  PumpAll(all, kSettleMs);
  const std::vector<int> kids = Children(hall.Pid());
  if (kids.empty()) return h;
  const int client = kids.front();
  Sample(client, all, seconds, h.idle);

  // Ready: the button's middle on the table (716 + 30, 705 + 15), under the window's painted
  // title band (20) and edge (8).
  const std::string xdo = "DISPLAY=" + display + " xdotool ";
  const std::string id = Output(xdo + "search --onlyvisible --pid " + std::to_string(client) + " 2>/dev/null");
  if (id.empty()) return h;
  const std::string window = id.substr(0, id.find('\n'));
  const std::int64_t readyBy = NowMs() + 20000;
  while (Sent(server.Log(), kDealMsg) == 0 && NowMs() < readyBy) {
    Output(xdo + "mousemove --window " + window + " 754 740 click 1 2>/dev/null");
    PumpAll(all, 1000);
  }
  if (Sent(server.Log(), kDealMsg) == 0) {
    std::fprintf(stderr, "bench_props_idle: no deal after Ready\n%s", hall.Log().c_str());
    return h;
  }
  Sample(client, all, 3, h.deal);
  // The rest of the first hand, up to 20 s of it.
  const auto threads0 = pelmark::bench::ThreadsOf(client);
  const ThreadTotals t0 = ProcessTotals(client);
  const std::int64_t from = NowMs();
  while (Sent(server.Log(), kHandOverMsg) == 0 && NowMs() < from + 20000) PumpAll(all, 100);
  const ThreadTotals t1 = ProcessTotals(client);
  const double secs = static_cast<double>(NowMs() - from) / 1000.0;
  h.hand.perThread = PerThread(threads0, pelmark::bench::ThreadsOf(client), client, secs);
  h.hand.wakeUps = static_cast<double>(t1.switches - t0.switches) / secs;
  h.hand.cpuPercent = 100.0 * static_cast<double>(t1.cpuNs - t0.cpuNs) / 1e9 / secs;

  const std::int64_t until = NowMs() + static_cast<std::int64_t>(hands) * 120000;
  while (Sent(server.Log(), kHandOverMsg) < hands && NowMs() < until) {
    PumpAll(all, 1000);
    if (Children(hall.Pid()).empty()) break;
  }
  h.hands = Sent(server.Log(), kHandOverMsg);
  PumpAll(all, kSettleMs);
  h.rssAfterMiB = static_cast<double>(RssKiB(client)) / 1024.0;
  h.ok = h.rssAfterMiB > 0 && h.hands >= hands;
  if (!h.ok) std::fprintf(stderr, "bench_props_idle: %d hands of %d\n%s", h.hands, hands, hall.Log().c_str());
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 30;
  const int hands = argc >= 3 ? std::max(0, std::atoi(argv[2])) : 20;
  std::unique_ptr<Process> xvfb;
  std::string display;
  if (Have("Xvfb")) {
    xvfb = std::make_unique<Process>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    display = pelmark::bench::XvfbDisplay(*xvfb, 15000);
  }
  std::printf("the real program idle at a full table for %d s on %s, load average (1 / 5 min) %s\nclient %s\n",
              seconds, display.empty() ? "Qt's offscreen platform" : ("Xvfb " + display).c_str(), LoadAverage().c_str(),
              ClientExe().c_str());
  const auto print = [](const char* name, const Figures& f) {
    std::printf("%s: %.1f wake-ups/s (main thread %.1f, %zu threads), CPU %.2f %% of a core, RSS %.1f MiB, PSS %.1f MiB\n",
                name, f.wakeUps, f.mainWakeUps, f.threads, f.cpuPercent, f.rssMiB, f.pssMiB);
  };
  const Figures bare = MeasureBare(xvfb.get(), display, seconds);
  if (!bare.ok) {
    std::fprintf(stderr, "bench_props_idle: the bare Qt program did not come up\n");
    return 1;
  }
  print("bare Qt window, one 50 ms timer", bare);
  struct Run {
    bool props;
    bool camera;
    const char* name;
  };
  for (const Run r : {Run{false, true, "props off, camera as set (automatic)"}, Run{true, true, "props on"},
                      Run{false, false, "props off, no camera"}}) {
    // Mesa's GLX under Xvfb now and then crashes a program in its QApplication start, before
    // any of ours runs: such a run is tried again.
    Figures f;
    for (int attempt = 0; attempt < 3 && !f.ok; ++attempt) f = Measure(r.props, r.camera, xvfb.get(), display, seconds);
    if (!f.ok) {
      std::fprintf(stderr, "bench_props_idle: the run with %s did not come up\n", r.name);
      return 1;
    }
    print(r.name, f);
    if (r.props) {
      const bool met = f.wakeUps <= 21.0 && f.cpuPercent < 0.5 && f.pssMiB < 60.0;
      std::printf("  goal with props on: at most 21 wake-ups/s, under 0.5 %% of a core, PSS under 60 MiB: %s\n",
                  met ? "met" : "not met");
    } else if (!r.camera) {
      const auto goal = [](const char* what, double figure, double limit, const char* unit) {
        std::printf("  goal: %s %.2f%s, at most %.2f%s: %s\n", what, figure, unit, limit, unit,
                    figure <= limit ? "met" : "not met");
      };
      goal("wake-ups/s (1.1x the bare program's)", f.wakeUps, 1.1 * bare.wakeUps, "");
      goal("CPU", f.cpuPercent, 0.5, " % of a core");
      goal("RSS (2.0x the bare window's)", f.rssMiB, 2.0 * bare.rssMiB, " MiB");
      std::printf("  goal: no camera or web engine library mapped: %s: %s (SDL2, for the music: %s)\n",
                  f.heavy.empty() ? "none" : f.heavy.c_str(), f.heavy.empty() ? "met" : "not met",
                  f.sound ? "mapped" : "not mapped");
      std::printf("  ratios to the bare program: wake-ups %.2fx, CPU %.1fx, RSS %.2fx\n", f.wakeUps / bare.wakeUps,
                  f.cpuPercent / std::max(bare.cpuPercent, 0.001), f.rssMiB / bare.rssMiB);
    }
  }
  if (hands > 0) {
    const HandFigures h = MeasureHands(xvfb.get(), display, seconds, hands);
    if (!h.ok) return 1;
    std::printf("hands, no camera, turns of 2 s: idle before them %.1f wake-ups/s, CPU %.2f %%, RSS %.1f MiB\n",
                h.idle.wakeUps, h.idle.cpuPercent, h.idle.rssMiB);
    std::printf("    (by thread: %s)\n", h.idle.perThread.c_str());
    const auto goal = [](const char* what, double figure, double limit) {
      std::printf("  goal: %s %.1f, at most %.1f: %s\n", what, figure, limit, figure <= limit ? "met" : "not met");
    };
    goal("the deal's first 3 s, wake-ups/s", h.deal.wakeUps, 100);
    std::printf("    (main thread %.1f wake-ups/s; CPU %.2f %% of a core)\n", h.deal.mainWakeUps, h.deal.cpuPercent);
    std::printf("    (by thread: %s)\n", h.deal.perThread.c_str());
    goal("the rest of the first hand, wake-ups/s (2x idle)", h.hand.wakeUps, 2 * h.idle.wakeUps);
    std::printf("    (CPU %.2f %% of a core; by thread: %s)\n", h.hand.cpuPercent, h.hand.perThread.c_str());
    goal(("RSS after " + std::to_string(h.hands) + " hands, MiB (1.2x idle)").c_str(), h.rssAfterMiB,
         1.2 * h.idle.rssMiB);
  }
  std::printf("load average at the end %s\n", LoadAverage().c_str());
  return 0;
}
