// The client's start as a player meets it, in processes: pelmark-hall started against
// pelmark-server on an X server of its own (Xvfb), timed from starting the hall to the client's
// window mapped and to the server receiving the login; beside it, in the same run and by the same
// method, a bare Qt window program from its start to its window mapped. Goal: the window mapped
// and the login sent within twice the bare program's time plus the four ticks (200 ms) the login
// waits for. Rounds alternate between the two; min and median are given.
// Run: build/bench/session/bench_session_start [rounds]; PELMARK_BENCH_CLIENT=PATH measures another
// build of the client; PELMARK_BENCH_PLATFORM=LIST gives the client that QT_QPA_PLATFORM instead
// of xcb (empty: none, the client's own choice).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "shared/proc_stats.h"
#include "shared/x_maps.h"
#include "support/temp_folder.h"

namespace {

using pelmark::bench::Children;
using pelmark::bench::MapWatch;
using pelmark::e2e::NowMs;
using pelmark::e2e::Process;

constexpr int kGiveUpMs = 20000;
constexpr double kLoginTicksMs = 4 * 50;

struct Round {
  double bareMapped = -1;
  double mapped = -1;
  double login = -1;
};

// The client measured: the build's, or another build of it named by PELMARK_BENCH_CLIENT, so that
// a baseline and a change are measured in the same run.
std::string ClientExe() {
  const char* other = std::getenv("PELMARK_BENCH_CLIENT");
  return other != nullptr && *other != '\0' ? other : PELMARK_CLIENT_EXE;
}

// The QT_QPA_PLATFORM the client is started with.
std::string ClientPlatform() {
  const char* given = std::getenv("PELMARK_BENCH_PLATFORM");
  return std::string("QT_QPA_PLATFORM=") + (given != nullptr ? given : "xcb");
}

// Start to the window mapped of a bare Qt program.
double BareStart(MapWatch& watch, Process& xvfb, const std::string& display) {
  const std::int64_t t0 = NowMs();
  Process bare({PELMARK_BARE_QT_EXE}, {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
  const std::int64_t end = t0 + kGiveUpMs;
  while (NowMs() < end) {
    watch.Poll(1);
    bare.Pump(0);
    xvfb.Pump(0);
    const MapWatch::Mapped m = watch.FirstOf(bare.Pid(), t0);
    if (m.atMs != 0) return static_cast<double>(m.atMs - t0);
  }
  std::fprintf(stderr, "%s", bare.Log().c_str());
  return -1;
}

// Start of the hall to the client's window mapped and the login received by the server.
void ClientStart(MapWatch& watch, Process& xvfb, const std::string& display, Round& r) {
  pelmark::support::TempFolder dirs;
  const std::string home = dirs.Path().string() + "/home", run = dirs.Path().string() + "/run";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--robot-delay", "0", "--verbose"});
  const int port = server.Announced("port ", 15000);
  if (port <= 0) return;
  server.Pump(100);
  const std::size_t logFrom = server.Log().size();
  const std::int64_t t0 = NowMs();
  Process hall({PELMARK_HALL_EXE, "--trace", "--client", ClientExe(), "--account", "bench", "--password", "pw",
                "--port", std::to_string(port)},
               {"PELMARK_HOME=" + home, "XDG_RUNTIME_DIR=" + run, "DISPLAY=" + display, ClientPlatform()});
  int client = 0;
  const std::int64_t end = t0 + kGiveUpMs;
  while ((r.mapped < 0 || r.login < 0) && NowMs() < end) {
    watch.Poll(1);
    server.Pump(0);
    hall.Pump(0);
    xvfb.Pump(0);
    if (client == 0) {
      const std::vector<int> kids = Children(hall.Pid());
      if (!kids.empty()) client = kids.front();
    }
    if (r.mapped < 0 && client != 0) {
      const MapWatch::Mapped m = watch.FirstOf(client, t0);
      if (m.atMs != 0) r.mapped = static_cast<double>(m.atMs - t0);
    }
    if (r.login < 0 && server.Log().find("\nin  ", logFrom - 1) != std::string::npos) {
      r.login = static_cast<double>(NowMs() - t0);
    }
  }
  if (r.mapped < 0 || r.login < 0) std::fprintf(stderr, "%s%s", hall.Log().c_str(), server.Log().c_str());
}

double Min(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " / " + five;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 7;
  // Neither the programs it starts nor Qt here start a session bus through the X server.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", pelmark::e2e::kNoSessionBusAddress, 1);
  Process xvfb(pelmark::e2e::XvfbArgs("1280x1024x24"));
  const std::string display = pelmark::e2e::XvfbDisplay(xvfb, 15000);
  if (display.empty()) {
    std::fprintf(stderr, "bench_session_start: Xvfb did not start\n");
    return 1;
  }
  MapWatch watch(display);
  if (!watch.Ok()) {
    std::fprintf(stderr, "bench_session_start: cannot watch %s\n", display.c_str());
    return 1;
  }
  std::printf("start as processes on Xvfb %s, %d rounds, load average (1 / 5 min) %s\nclient %s, %s\n",
              display.c_str(), rounds, LoadAverage().c_str(), ClientExe().c_str(), ClientPlatform().c_str());
  std::vector<double> bare, mapped, login, both;
  for (int i = 0; i < rounds; ++i) {
    Round r;
    // Xvfb's output is read all along: a full pipe would stop it.
    r.bareMapped = BareStart(watch, xvfb, display);
    ClientStart(watch, xvfb, display, r);
    if (r.bareMapped < 0 || r.mapped < 0 || r.login < 0) {
      std::fprintf(stderr, "bench_session_start: round %d did not come up\n", i + 1);
      return 1;
    }
    std::printf("round %d: bare window mapped %.0f ms; client window mapped %.0f ms, login received %.0f ms\n",
                i + 1, r.bareMapped, r.mapped, r.login);
    bare.push_back(r.bareMapped);
    mapped.push_back(r.mapped);
    login.push_back(r.login);
    both.push_back(std::max(r.mapped, r.login));
  }
  std::printf("bare Qt window, start to mapped: min %.0f ms, median %.0f ms\n", Min(bare), Median(bare));
  std::printf("client, start of the hall to its window mapped: min %.0f ms, median %.0f ms (%.1fx the bare median)\n",
              Min(mapped), Median(mapped), Median(mapped) / Median(bare));
  std::printf("client, start of the hall to the login received: min %.0f ms, median %.0f ms (%.1fx)\n", Min(login),
              Median(login), Median(login) / Median(bare));
  const double goal = 2 * Median(bare) + kLoginTicksMs;
  const double figure = Median(both);
  std::printf("goal: window mapped and login sent within 2x the bare program + 200 ms = %.0f ms; median %.0f ms: %s\n",
              goal, figure, figure <= goal ? "met" : "not met");
  std::printf("load average at the end %s\n", LoadAverage().c_str());
  return 0;
}
