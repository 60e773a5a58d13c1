// The client at rest with the video on, against pelmark-server and its relay over loopback, the
// client in-process on the real clock (the main loop's poll, no window system):
//
// - Idle at the table, camera `none`, not yet dealt: the client's idle goals, at most 21
//   wake-ups a second (1.05 x the 50 ms tick's 20) and under 0.5% of a core; PSS under 60 MiB.
// - In a hand with both links to the other two players up: camera `test` (GStreamer's pattern,
//   10 frames a second to each link) against camera `none` in the same state. Goal: at most 10
//   more wake-ups a second of the loop's thread, under 2% of a core for the whole process,
//   GStreamer's threads included.
//
// The other two players run in a second process (this program again, with --peers), so that
// only the measured client's threads are counted. Run: build/bench/video/bench_video_idle
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "connection/command_line.h"
#include "e2e/process.h"
#include "session/session.h"
#include "shared/cpu_use.h"
#include "support/fake_services.h"
#include "shared/proc_stats.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "video/relay_link.h"
#include "video/video.h"

namespace {

using namespace pelmark;
using e2e::NowMs;
using e2e::Process;

constexpr int kIdleSeconds = 30;
constexpr int kHandSeconds = 15;
constexpr int kStartMs = 20000;

// Wake-ups of one thread, or of every thread of the process (tid 0): its voluntary context
// switches. The involuntary ones are the scheduler's and follow the machine's load, not ours.
std::uint64_t Wakeups(pid_t tid = 0) { return bench::CountContextSwitches(tid).voluntary; }

using bench::CpuSeconds;

double PssMiB() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string key;
  double kb = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> kb;
      break;
    }
  }
  return kb / 1024.0;
}

std::string Line(const std::string& account, int port) {
  return account + "$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$0$$$0$0$";
}

// A player on the real clock with the real camera and relay link, at the table.
std::unique_ptr<support::TestClient> Join(const std::string& name, const std::string& camera, int port,
                                          int videoPort) {
  auto t = std::make_unique<support::TestClient>(support::TestClientOptions{.realNetwork = true});
  t->settings->videoPort = std::to_string(videoPort);
  t->settings->cameraSource = camera;
  t->c.video = video::MakeVideoDevices(t->loop, *t->settings, PELMARK_CAMERA_MODULE);
  session::Start(t->c, connection::ParseCommandLine(Line(name, port)));
  t->c.MainForm->Show();
  return t;
}

bool Sees(Client& c, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    if (c.custom[1].name != n && c.custom[2].name != n) return false;
  }
  return true;
}

// Ready, clicked at the button's centre.
void ClickReady(Client& c) {
  table::MainForm& f = *c.MainForm;
  const toolkit::Image& ready = f.AnNiu[2];
  const double x = ready.FormLeft() + ready.Width() / 2;
  const double y = ready.FormTop() + ready.Height() / 2;
  f.MouseDownAt(toolkit::kLeftButton, 0, x, y);
  f.MouseUpAt(toolkit::kLeftButton, 0, x, y);
}

std::string ThisProgram() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  path.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return path;
}

// The peers' process: bob and carol (camera `none`) join, get ready once they see the measured
// player, and stay at the table until killed.
int RunPeers(int port, int videoPort) {
  std::deque<std::unique_ptr<support::TestClient>> peers;
  const std::vector<std::string> names = {"bob", "carol"};
  for (const std::string& name : names) peers.push_back(Join(name, "none", port, videoPort));
  bool ready = false;
  for (;;) {
    for (auto& t : peers) t->loop.RunFor(5);
    if (!ready && Sees(peers[0]->c, {"alice", "carol"}) && Sees(peers[1]->c, {"alice", "bob"})) {
      for (auto& t : peers) ClickReady(t->c);
      ready = true;
      std::printf("peers ready\n");
      std::fflush(stdout);
    }
  }
}

struct Table {
  Table() {
    server = std::make_unique<Process>(std::vector<std::string>{
        PELMARK_SERVER_EXE, "--port", "0", "--video-port", "0", "--seed", "2", "--robot-delay", "0",
        "--turn-time", "30"});
    port = server->Announced("port ", kStartMs);
    videoPort = server->Announced("video port ", kStartMs);
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  }
  template <class Done>
  bool RunUntil(support::TestClient& t, Done done, int ms = kStartMs) {
    const std::int64_t end = NowMs() + ms;
    while (!done() && NowMs() < end && !t.c.Ended()) {
      t.loop.RunFor(20);
      server->Pump(0);
      if (peers) peers->Pump(0);
    }
    return done();
  }
  support::TempFolder runtime;
  std::unique_ptr<Process> server;
  std::unique_ptr<Process> peers;
  int port = 0;
  int videoPort = 0;
};

struct Figures {
  double loopWakeups, allWakeups, cpuPercent;
};

// Measures `seconds` of the client's loop alone.
Figures Measure(support::TestClient& t, int seconds) {
  const pid_t self = ::getpid();
  const std::uint64_t loop0 = Wakeups(self), all0 = Wakeups();
  const double cpu0 = CpuSeconds();
  const std::int64_t wall0 = NowMs();
  t.loop.RunFor(seconds * 1000);
  const double wall = static_cast<double>(NowMs() - wall0) / 1000.0;
  return {static_cast<double>(Wakeups(self) - loop0) / wall,
          static_cast<double>(Wakeups() - all0) / wall, 100.0 * (CpuSeconds() - cpu0) / wall};
}

void Report(benchmark::State& state, const Figures& f) {
  state.counters["loop_wakeups_per_s"] = f.loopWakeups;
  state.counters["all_wakeups_per_s"] = f.allWakeups;
  state.counters["cpu_percent_of_core"] = f.cpuPercent;
}

void BM_IdleAtTableVideoOnNoCamera(benchmark::State& state) {
  for (auto _ : state) {
    Table table;
    if (table.port <= 0 || table.videoPort <= 0) {
      state.SkipWithError("pelmark-server did not start");
      return;
    }
    auto alice = Join("alice", "none", table.port, table.videoPort);
    if (!table.RunUntil(*alice, [&] { return alice->c.session.PlayerCount == 3; })) {
      state.SkipWithError("the table did not fill");
      return;
    }
    alice->loop.RunFor(1000);
    const Figures f = Measure(*alice, kIdleSeconds);
    const double pss = PssMiB();
    Report(state, f);
    state.counters["pss_mib"] = pss;
    std::printf("idle, video on, camera none: %.1f wake-ups/s (goal <= 21), %.2f%% of a core (goal < 0.5%%), "
                "PSS %.1f MiB (goal < 60)\n",
                f.allWakeups, f.cpuPercent, pss);
  }
}
BENCHMARK(BM_IdleAtTableVideoOnNoCamera)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// alice in a hand with both links up, with the camera named; the figures over kHandSeconds.
bool HandWithTwoLinks(benchmark::State& state, const std::string& camera, Figures& out) {
  Table table;
  if (table.port <= 0 || table.videoPort <= 0) {
    state.SkipWithError("pelmark-server did not start");
    return false;
  }
  auto alice = Join("alice", camera, table.port, table.videoPort);
  if (!table.RunUntil(*alice, [&] { return alice->c.session.PlayerCount == 3; })) {
    state.SkipWithError("the table did not fill");
    return false;
  }
  table.peers = std::make_unique<Process>(std::vector<std::string>{
      ThisProgram(), "--peers", std::to_string(table.port), std::to_string(table.videoPort)});
  if (!table.RunUntil(*alice, [&] { return Sees(alice->c, {"bob", "carol"}); })) {
    state.SkipWithError("the peers did not sit down");
    return false;
  }
  ClickReady(alice->c);
  platform::VideoLink& link = alice->c.video->link();
  const bool sending = camera != "none";
  const auto up = [&] {
    // Full or congested: frames go either way.
    return link.UserState(1) >= 10 && link.UserState(2) >= 10 && (!sending || !alice->c.vchat.OwnFrame.empty());
  };
  if (!table.RunUntil(*alice, up)) {
    state.SkipWithError("the links did not come up");
    return false;
  }
  table.RunUntil(*alice, [] { return false; }, 2000);
  out = Measure(*alice, kHandSeconds);
  if (!up()) state.SkipWithError("a link went down while measuring");
  return true;
}

// The loop's wake-ups with camera none, for the camera's share (-1 before that run).
double g_noCameraLoopWakeups = -1;

void BM_HandTwoLinksNoCamera(benchmark::State& state) {
  for (auto _ : state) {
    Figures f{};
    if (!HandWithTwoLinks(state, "none", f)) return;
    Report(state, f);
    g_noCameraLoopWakeups = f.loopWakeups;
    std::printf("two links, camera none: loop %.1f wake-ups/s, process %.1f, %.2f%% of a core\n", f.loopWakeups,
                f.allWakeups, f.cpuPercent);
  }
}
BENCHMARK(BM_HandTwoLinksNoCamera)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_HandTwoLinksTestCamera(benchmark::State& state) {
  for (auto _ : state) {
    Figures f{};
    if (!HandWithTwoLinks(state, "test", f)) return;
    Report(state, f);
    std::printf("two links, camera test: loop %.1f wake-ups/s, process %.1f (GStreamer's threads too), "
                "%.2f%% of a core (goal < 2%%)\n",
                f.loopWakeups, f.allWakeups, f.cpuPercent);
    if (g_noCameraLoopWakeups >= 0) {
      const double more = f.loopWakeups - g_noCameraLoopWakeups;
      state.counters["loop_wakeups_more_per_s"] = more;
      std::printf("the camera's share of the loop: %.1f more wake-ups/s than camera none (goal <= 10)\n", more);
    }
  }
}
BENCHMARK(BM_HandTwoLinksTestCamera)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peers") == 0) return RunPeers(std::atoi(argv[2]), std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
