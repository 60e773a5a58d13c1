// A received frame: the relay's bytes read into a message, then into the stored frame, the
// remote view and its open zoom window; once in the model alone, and once more with the table and
// the zoom window as real Qt windows on an X server of the benchmark's own (Xvfb), each frame
// painted, sent to the server and drawn there before the next. "Drawn" is a round trip on the
// client's X connection after the frame went out: the server answers it only after it has carried
// out every request before it, and Xvfb draws into its screen as it carries one out, so the wait
// holds the server's whole work on the frame (its CPU is counted apart, from /proc). The frames
// are encoded beforehand, so that only the client's work and the server's are timed.
// OnScreen draws the views live (straight on the windows through shared memory, as the program
// does); OnScreenRepainted repaints them through Qt's backing store over the connection.
// Counters of the on-screen runs, per frame: client_cpu_us (all the client's threads),
// xserver_cpu_us, wait_drawn_us (the round trip), live_draws (views drawn live).
// Goal: well under 0.25 ms a frame, on the screen as well; the goal lines follow the runs.
// Without Xvfb the windows are Qt's offscreen ones, and the figure says so.
// Run: build/bench/video/bench_video
#include <QApplication>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "protocol/video_wire.h"
#include "shared/x_maps.h"
#include "toolkit/qt/form_widget.h"
#include "toolkit/qt/live_draw.h"
#include "toolkit/qt/qt_view.h"
#include "video/video_fixture.h"

namespace {

using namespace pelmark;

constexpr double kGoalMs = 0.25;
bool g_onX = false;  // the windows are on Xvfb, not Qt's offscreen platform
pid_t g_xserver = -1;

// CPU time so far, in ns: of this process (all its threads) and of the X server.
std::int64_t ProcessCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}
std::int64_t ServerCpuNs() {
  if (g_xserver <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(g_xserver) + "/schedstat");
  std::int64_t ns = 0;
  in >> ns;
  return ns;
}
std::int64_t WallNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Waits until the X server has done everything sent to it so far: the frame is drawn there.
void SyncWithServer() {
  if (!g_onX) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* conn = x11->connection();
  std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

void ReceiveFrames(benchmark::State& state, bool onScreen, bool live = true) {
  toolkit::qt::UseLiveDrawing(live);
  video::testing::VideoClient v;
  v.link().UserCount = 2;
  v.link().ids[1] = "bob";
  v.link().states[1] = 15;
  std::vector<std::shared_ptr<void>> windows;
  if (onScreen) {
    v.c.MainForm->Show();
    windows.push_back(toolkit::qt::AttachView(*v.c.MainForm));
  }
  video::OnPeerFrame(v.c, 1, video::testing::SolidFrame(1));  // the view opens
  video::ToolButton(v.c, 5);                                   // and its zoom window
  if (onScreen) {
    windows.push_back(toolkit::qt::AttachView(*v.c.frm_Remote1));
    QApplication::processEvents();
    SyncWithServer();
    QApplication::processEvents();
  }
  protocol::VideoMessageReader reader;
  // The relay's bytes of frames of their own shades, made beforehand: each one new to the view
  // and painted again, and only the client's work timed.
  std::vector<std::vector<std::uint8_t>> wires;
  for (int shade = 1; shade <= 64; ++shade) {
    wires.push_back(protocol::EncodeVideoMessage(protocol::VideoMessage{
        protocol::video::kPeerFrame, "bob", 0, video::testing::SolidFrame(static_cast<std::uint8_t>(shade))}));
  }
  std::size_t next = 0;
  std::int64_t syncNs = 0;
  const std::int64_t cpu0 = ProcessCpuNs(), server0 = ServerCpuNs();
  for (auto _ : state) {
    const std::vector<std::uint8_t>& wire = wires[next++ % wires.size()];
    for (protocol::VideoMessage& got : reader.Feed(wire)) video::OnPeerFrame(v.c, 1, got.frame);
    if (onScreen) {
      QApplication::processEvents();  // the paint, and the window sent to the server
      const std::int64_t t0 = WallNs();
      SyncWithServer();
      syncNs += WallNs() - t0;
    }
  }
  if (onScreen) {
    const double n = static_cast<double>(state.iterations()) * 1000.0;
    state.counters["client_cpu_us"] = static_cast<double>(ProcessCpuNs() - cpu0) / n;
    state.counters["xserver_cpu_us"] = static_cast<double>(ServerCpuNs() - server0) / n;
    state.counters["wait_drawn_us"] = static_cast<double>(syncNs) / n;
    std::uint64_t liveDraws = 0;
    for (const auto& w : windows) liveDraws += static_cast<toolkit::qt::FormWidget*>(w.get())->LiveDraws();
    state.counters["live_draws"] = static_cast<double>(liveDraws) / static_cast<double>(state.iterations());
  }
  if (!v.c.frm_Remote1->tamlin1.Drawing()) state.SkipWithError("the zoom window drew nothing");
  windows.clear();
}

void BM_ReceivedFrameToViewAndZoom(benchmark::State& state) { ReceiveFrames(state, false); }
BENCHMARK(BM_ReceivedFrameToViewAndZoom)->Unit(benchmark::kMicrosecond);

void BM_ReceivedFrameOnScreen(benchmark::State& state) { ReceiveFrames(state, true); }
BENCHMARK(BM_ReceivedFrameOnScreen)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same with every frame repainted through Qt's backing store and sent over the connection.
void BM_ReceivedFrameOnScreenRepainted(benchmark::State& state) { ReceiveFrames(state, true, false); }
BENCHMARK(BM_ReceivedFrameOnScreenRepainted)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReadFrame(benchmark::State& state) {
  const platform::FrameBytes f = video::testing::SolidFrame(3);
  for (auto _ : state) benchmark::DoNotOptimize(platform::ReadFrame(f));
}
BENCHMARK(BM_ReadFrame);

// Keeps each run's time per frame in ms, for the goal lines at the end.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // On the screen the X server's drawing is another process's time: the wall clock counts it.
      const bool onScreen = r.benchmark_name().find("OnScreen") != std::string::npos;
      ms[r.benchmark_name()] = (onScreen ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime()) / 1000.0;
    }
  }
  std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<e2e::Process> xvfb;
  if (std::system("command -v Xvfb >/dev/null 2>&1") == 0) {
    // Neither the programs it starts nor Qt here start a session bus through the X server.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", pelmark::e2e::kNoSessionBusAddress, 1);
    xvfb = std::make_unique<e2e::Process>(e2e::XvfbArgs("1280x1024x24"));
    const std::string display = e2e::XvfbDisplay(*xvfb, 15000);
    if (!display.empty()) {
      ::setenv("DISPLAY", display.c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      g_onX = true;
      g_xserver = xvfb->Pid();
    }
  }
  if (!g_onX) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // As the program draws its windows: through the X connection, without shared memory.
  ::setenv("QT_XCB_NO_MITSHM", "1", 0);
  QApplication app(argc, argv);
  toolkit::qt::UseQtTextMetrics();
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto goal = [&](const char* what, const std::string& name) {
    const auto it = reporter.ms.find(name);
    if (it == reporter.ms.end()) return;
    std::printf("goal: %s %.4f ms a frame, well under %.2f ms: %s\n", what, it->second, kGoalMs,
                it->second < kGoalMs ? "met" : "not met");
  };
  goal("a received frame in the model", "BM_ReceivedFrameToViewAndZoom");
  goal(g_onX ? "a received frame drawn on the X server (Xvfb)" : "a received frame painted (offscreen, no X server)",
       "BM_ReceivedFrameOnScreen/real_time");
  goal(g_onX ? "a received frame repainted through Qt and drawn on the X server (Xvfb)"
             : "a received frame repainted through Qt (offscreen, no X server)",
       "BM_ReceivedFrameOnScreenRepainted/real_time");
  benchmark::Shutdown();
  return 0;
}
