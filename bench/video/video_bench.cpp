// A received frame: the relay's bytes read into a message, then into the stored frame, the
// remote view and its open zoom window; once in the model alone, and once more with the table and
// the zoom window as real Qt windows on an X server of the benchmark's own (Xvfb), each frame
// painted, sent to the server and drawn there before the next (a round trip after the paint).
// Goal: well under 0.25 ms a frame, on the screen as well; the goal lines follow the runs.
// Without Xvfb the windows are Qt's offscreen ones, and the figure says so.
// Run: build/bench/video/bench_video
#include <QApplication>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "protocol/video_wire.h"
#include "shared/x_maps.h"
#include "toolkit/qt/qt_view.h"
#include "video/video_fixture.h"

namespace {

using namespace pelmark;

constexpr double kGoalMs = 0.25;
bool g_onX = false;  // the windows are on Xvfb, not Qt's offscreen platform

// Waits until the X server has done everything sent to it so far: the frame is drawn there.
void SyncWithServer() {
  if (!g_onX) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* conn = x11->connection();
  std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

void ReceiveFrames(benchmark::State& state, bool onScreen) {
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
  std::uint8_t shade = 0;
  for (auto _ : state) {
    // A frame of its own each time, so that every one is new to the view and painted again.
    protocol::VideoMessage m{protocol::video::kPeerFrame, "bob", 0, video::testing::SolidFrame(++shade)};
    state.PauseTiming();
    const std::vector<std::uint8_t> wire = protocol::EncodeVideoMessage(m);
    state.ResumeTiming();
    for (protocol::VideoMessage& got : reader.Feed(wire)) video::OnPeerFrame(v.c, 1, got.frame);
    if (onScreen) {
      QApplication::processEvents();  // the paint, and the window sent to the server
      SyncWithServer();
    }
  }
  if (!v.c.frm_Remote1->tamlin1.Drawing()) state.SkipWithError("the zoom window drew nothing");
  windows.clear();
}

void BM_ReceivedFrameToViewAndZoom(benchmark::State& state) { ReceiveFrames(state, false); }
BENCHMARK(BM_ReceivedFrameToViewAndZoom)->Unit(benchmark::kMicrosecond);

void BM_ReceivedFrameOnScreen(benchmark::State& state) { ReceiveFrames(state, true); }
BENCHMARK(BM_ReceivedFrameOnScreen)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
    xvfb = std::make_unique<e2e::Process>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    const std::string display = bench::XvfbDisplay(*xvfb, 15000);
    if (!display.empty()) {
      ::setenv("DISPLAY", display.c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      g_onX = true;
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
  benchmark::Shutdown();
  return 0;
}
