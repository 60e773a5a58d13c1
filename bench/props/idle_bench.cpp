// The real program idle at a full table, logged in, with props off and with the stand-in plug-in
// running (started by pelmark-hall against pelmark-server with props on, on an X server of its
// own when Xvfb is there, else Qt's offscreen platform), and once more with props off and no
// camera (the own pane's live preview is the one thing that moves at an idle table, ten frames a
// second, and is measured apart from the table). Over the measuring time (30 s unless
// given in seconds as the first argument), after a settling time: wake-ups per second (context
// switches of all the client's threads, and of its main thread alone), its CPU time as a share of
// one core, and its PSS at the end. Goals, the idle table's: at most 1.05 times the 50 ms tick's
// 20 wake-ups a second, under 0.5 % of a core, PSS under 60 MiB.
// Run: build/bench/props/bench_props_idle [seconds]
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
#include "process.h"
#include "support/temp_folder.h"

namespace {

using pelmark::bench::Children;
using pelmark::bench::ProcessTotals;
using pelmark::bench::ThreadTotals;
using pelmark::bench::TreePssKiB;
using pelmark::e2e::NowMs;
using pelmark::e2e::Process;

constexpr int kSettleMs = 3000;

bool Have(const char* program) {
  const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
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
  std::size_t threads = 0;
};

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
  if (display.empty()) {
    env.push_back("QT_QPA_PLATFORM=offscreen");
  } else {
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
  }
  Process hall({PELMARK_HALL_EXE, "--client", PELMARK_CLIENT_EXE, "--account", "bench", "--password", "pw",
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

  const ThreadTotals all0 = ProcessTotals(client), main0 = ProcessTotals(client, true);
  const std::int64_t t0 = NowMs();
  PumpAll({&hall, &server, xvfb}, seconds * 1000);
  const ThreadTotals all1 = ProcessTotals(client), main1 = ProcessTotals(client, true);
  const double secs = static_cast<double>(NowMs() - t0) / 1000.0;
  f.wakeUps = static_cast<double>(all1.switches - all0.switches) / secs;
  f.mainWakeUps = static_cast<double>(main1.switches - main0.switches) / secs;
  f.cpuPercent = 100.0 * static_cast<double>(all1.cpuNs - all0.cpuNs) / 1e9 / secs;
  f.pssMiB = static_cast<double>(TreePssKiB(client)) / 1024.0;
  std::error_code ec;
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(client) + "/task", ec)) {
    ++f.threads;
  }
  if (f.threads == 0 || (props && CountOf(Read(callLog), "InitExit") != 0)) {
    // The client or its plug-in must still run at the end.
    std::fprintf(stderr, "%s%s", hall.Log().c_str(), Read(callLog).c_str());
    return f;
  }
  f.ok = true;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 30;
  std::unique_ptr<Process> xvfb;
  std::string display;
  if (Have("Xvfb")) {
    xvfb = std::make_unique<Process>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    if (xvfb->WaitFor("\n", 15000)) display = ":" + std::to_string(std::atoi(xvfb->Log().c_str()));
  }
  std::printf("the real program idle at a full table for %d s on %s\n", seconds,
              display.empty() ? "Qt's offscreen platform" : ("Xvfb " + display).c_str());
  bool met = true;
  struct Run {
    bool props;
    bool camera;
    const char* name;
  };
  for (const Run r : {Run{false, true, "props off"}, Run{true, true, "props on "}, Run{false, false, "no camera"}}) {
    // Mesa's GLX under Xvfb now and then crashes a program in its QApplication start, before
    // any of ours runs: such a run is tried again.
    Figures f;
    for (int attempt = 0; attempt < 3 && !f.ok; ++attempt) f = Measure(r.props, r.camera, xvfb.get(), display, seconds);
    if (!f.ok) {
      std::fprintf(stderr, "bench_props_idle: the run with %s did not come up\n", r.name);
      return 1;
    }
    std::printf("%s: %.1f wake-ups/s (main thread %.1f, %zu threads), CPU %.2f %% of a core, PSS %.1f MiB\n",
                r.name, f.wakeUps, f.mainWakeUps, f.threads, f.cpuPercent, f.pssMiB);
    if (r.props) met = f.wakeUps <= 21.0 && f.cpuPercent < 0.5 && f.pssMiB < 60.0;
  }
  std::printf("goals with props on (at most 21 wake-ups/s, under 0.5 %% of a core, PSS under 60 MiB): %s\n",
              met ? "met" : "not met");
  return 0;
}
