// The screenshots' table painted offscreen at both scales, in one run:
// - a full repaint of the window;
// - the same without the three real Qt widgets (list lines and chat box), what the view paints;
// - the background alone (the window's table picture and frame, no control);
// - the repaint after one frame of the clock Time_Img: only the region the view marked.
// Goals: a full repaint at most 4 times the background alone, a clock frame at most a tenth of
// a full repaint. The ratios are printed after the runs.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "table/fixture.h"
#include "table/scene.h"
#include "toolkit/qt/form_widget.h"
#include "toolkit/qt/qt_view.h"

namespace {

using namespace pelmark;
using table::testing::Screen;
using table::testing::TableClient;

struct Table {
  explicit Table(int width, int height) : t(Screen(width, height)) {
    table::testing::SetUpScene(t.c);
    widget = std::make_unique<toolkit::qt::FormWidget>(t.f(), /*onScreen=*/false);
    image = QImage(widget->size(), QImage::Format_ARGB32_Premultiplied);
  }
  TableClient t;
  std::unique_ptr<toolkit::qt::FormWidget> widget;
  QImage image;
};

// The table for a screen width; without `hosted`, its three real Qt widgets (the two system
// message lines and the chat box) are hidden, leaving what the view paints itself.
// Emptied before the Qt application goes.
std::map<std::pair<int, bool>, std::unique_ptr<Table>> tables;

Table& TableAt(int width, bool hosted = true) {
  auto& slot = tables[{width, hosted}];
  if (!slot) {
    slot = std::make_unique<Table>(width, width == 1280 ? 1024 : 600);
    if (!hosted) {
      table::MainForm& f = *slot->t.c.MainForm;
      f.Sysmsg[0].SetVisible(false);
      f.Sysmsg[1].SetVisible(false);
      f.Chat.SetVisible(false);
    }
  }
  return *slot;
}

void BM_FullRepaint(benchmark::State& state) {
  Table& t = TableAt(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    t.widget->render(&t.image);
    benchmark::DoNotOptimize(t.image.constBits());
  }
}

void BM_PaintedControls(benchmark::State& state) {
  Table& t = TableAt(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    t.widget->render(&t.image);
    benchmark::DoNotOptimize(t.image.constBits());
  }
}

void BM_BackgroundAlone(benchmark::State& state) {
  Table& t = TableAt(static_cast<int>(state.range(0)));
  // A bare window with the same size, table picture and frame, and nothing on it.
  toolkit::Form bare(t.t.t->loop);
  bare.Move(0, 0, t.t.c.MainForm->Width(), t.t.c.MainForm->Height());
  toolkit::PictureBox felt(bare);
  const table::MainForm& f = *t.t.c.MainForm;
  felt.Move(f.Pic1.Left(), f.Pic1.Top(), f.Pic1.Width(), f.Pic1.Height());
  felt.SetPicture(f.Pic1.GetPicture());
  if (!f.Canvas().Empty()) {
    bare.PaintPicture(std::make_shared<toolkit::Bitmap>(f.Canvas()), 0, 0, f.Width(), f.Height());
  }
  toolkit::qt::FormWidget widget(bare, false);
  bare.Show();
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    widget.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_ClockFrame(benchmark::State& state) {
  Table& t = TableAt(static_cast<int>(state.range(0)));
  auto& clock = t.t.c.MainForm->Time_Img;
  t.widget->render(&t.image);
  double pixels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clock.SetAction(3);  // the next frame, then paused: what a clock tick changes
    const QRegion dirty = t.widget->DirtyRegion();
    for (const QRect& r : dirty) pixels += r.width() * r.height();
    state.ResumeTiming();
    t.widget->render(&t.image, QPoint(), dirty);
    benchmark::DoNotOptimize(t.image.constBits());
  }
  state.counters["pixels"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_FullRepaint)->Arg(1280)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintedControls)->Arg(1280)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackgroundAlone)->Arg(1280)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClockFrame)->Arg(1280)->Arg(800)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration, to print the goals' ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  toolkit::qt::UseQtTextMetrics();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* size : {"1280", "800"}) {
    const double full = reporter.times[std::string("BM_FullRepaint/") + size];
    const double painted = reporter.times[std::string("BM_PaintedControls/") + size];
    const double bare = reporter.times[std::string("BM_BackgroundAlone/") + size];
    const double clock = reporter.times[std::string("BM_ClockFrame/") + size];
    if (full <= 0 || bare <= 0) continue;
    std::printf("screen %s (CPU time): full repaint / background alone = %.2f (goal <= 4: %s), "
                "without the three Qt widgets %.2f; clock frame / full repaint = %.4f "
                "(goal <= 0.1: %s)\n",
                size, full / bare, full / bare <= 4 ? "met" : "not met", painted / bare, clock / full,
                clock / full <= 0.1 ? "met" : "not met");
  }
  std::fflush(stdout);
  tables.clear();
  benchmark::Shutdown();
  return 0;
}
