// The picture loader and the animated pictures as the table uses them, in one run:
// - LoadGifResource of a hand's 20 card faces at each screen scale (goal: 2 ms at most for the
//   20, without a cache);
// - one frame step (the tick, the composed frame, the change told to the view) of the clock 198
//   at 62 x 58 and of the task scroll 800 at 300 x 75;
// - 10 s of the clock and the landlord mark playing on the real-clock PollLoop, with a hidden
//   and a paused control beside them: frames shown against the frame rates, CPU used (goal:
//   0.1 % of a core at most) and the frames of the hidden and paused controls (goal: none);
// - the bytes each stored animation holds in a control once loaded.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <memory>
#include <vector>

#include "pictures/animated_picture.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "shared/cpu_use.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"

namespace {

using namespace pelmark;
using pictures::ucAniGIF_pmk;
using toolkit::PollLoop;

// Counts the changes the view is told of, per control, and takes each animated control's
// drawing as the real view does (its frame is composed when asked for).
struct CountingView : toolkit::FormView {
  void Changed(toolkit::Control* c) override {
    ++changes[c];
    if (c != nullptr && c->Kind() == toolkit::ControlKind::kCustom) benchmark::DoNotOptimize(c->Drawing());
  }
  std::map<const toolkit::Control*, int> changes;
};

class HandForm : public toolkit::Form {
 public:
  explicit HandForm(toolkit::EventLoop& loop) : Form(loop) {
    for (int i = 0; i < 20; ++i) cards.push_back(std::make_unique<toolkit::Image>(*this));
  }
  std::vector<std::unique_ptr<toolkit::Image>> cards;
};

// A hand of 20 faces: every filled picture code from 3 up, as the table draws them.
std::vector<int> HandNumbers(const pictures::PictureTables& t) {
  std::vector<int> numbers;
  for (int code = 3; code <= 63 && numbers.size() < 20; ++code) {
    const short n = pictures::PictureNumber(t.CardPics(code));
    if (n > 0) numbers.push_back(n);
  }
  return numbers;
}

void BM_LoadHandOfFaces(benchmark::State& state) {
  const float scale = state.range(0) == 0 ? 1.0f : 0.78125f;
  pictures::PictureTables tables;
  pictures::InitResourceTables(tables, scale);
  const std::vector<int> numbers = HandNumbers(tables);
  PollLoop loop(PollLoop::Clock::kVirtual);
  HandForm form(loop);
  int failed = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (pictures::LoadGifResource(numbers[i], "GIF", *form.cards[i]) != 1) ++failed;
    }
  }
  state.counters["faces"] = static_cast<double>(numbers.size());
  state.counters["failed"] = failed;
}
BENCHMARK(BM_LoadHandOfFaces)->Arg(0)->Arg(1)->ArgName("reduced")->Unit(benchmark::kMicrosecond);

class OneControl : public toolkit::Form {
 public:
  using Form::Form;
  ucAniGIF_pmk pic{*this};
};

void BM_FrameStep(benchmark::State& state) {
  const bool scroll = state.range(0) == 1;
  PollLoop loop(PollLoop::Clock::kVirtual);
  OneControl form(loop);
  CountingView view;
  form.SetView(&view);
  form.LoadForm();
  if (scroll) {
    form.pic.Move(0, 0, 300, 75);
    form.pic.SetStretch(2);
  } else {
    form.pic.Move(0, 0, 62, 58);
    form.pic.SetStretch(0);
  }
  const int number = scroll ? pictures::kTaskScrollPic : pictures::kClockPic;
  if (!form.pic.LoadAnimatedGIF_Array(pictures::LoadResData(number, "GIF"))) {
    state.SkipWithError("the picture did not load");
    return;
  }
  const int before = view.changes[&form.pic];
  for (auto _ : state) {
    loop.RunFor(form.pic.Engine().FrameInterval(form.pic.Engine().CurrentFrame));
  }
  state.counters["changes_per_step"] =
      static_cast<double>(view.changes[&form.pic] - before) / static_cast<double>(state.iterations());
  form.SetView(nullptr);
}
BENCHMARK(BM_FrameStep)->Arg(0)->Arg(1)->ArgName("scroll")->Unit(benchmark::kMicrosecond);

class TableForm : public toolkit::Form {
 public:
  using Form::Form;
  ucAniGIF_pmk Time_Img{*this};
  ucAniGIF_pmk UcDiZhu{*this};
  ucAniGIF_pmk bombPlayer{*this};
  ucAniGIF_pmk paused{*this};
};

void BM_TenSecondsOfPlay(benchmark::State& state) {
  constexpr int kRunMs = 10000;
  const bool play = state.range(0) == 1;
  for (auto _ : state) {
    PollLoop loop(PollLoop::Clock::kReal);
    TableForm form(loop);
    CountingView view;
    form.SetView(&view);
    form.LoadForm();
    form.Time_Img.Move(418, 416, 62, 58);
    form.Time_Img.SetStretch(0);
    form.UcDiZhu.SetStretch(4);
    form.bombPlayer.SetStretch(4);
    // Without play, the same loop with nothing loaded: what the loop costs by itself.
    if (play) {
    form.Time_Img.LoadAnimatedGIF_Array(pictures::LoadResData(pictures::kClockPic, "GIF"));
    form.UcDiZhu.LoadAnimatedGIF_Array(pictures::LoadResData(pictures::kLandlordManPic, "GIF"));
    form.bombPlayer.LoadAnimatedGIF_Array(pictures::LoadResData(pictures::kHardBombPic, "GIF"));
    form.bombPlayer.SetVisible(false);
    form.paused.LoadAnimatedGIF_Array(pictures::LoadResData(pictures::kClockPic, "GIF"));
    form.paused.SetAction(2);
    }
    view.changes.clear();
    // The loop alone waking at the same rates, for comparison.
    int bareTicks = 0;
    if (state.range(0) == 2) {
      loop.AddTimer(500, [&] { ++bareTicks; });
      loop.AddTimer(400, [&] { ++bareTicks; });
    }

    const bench::CpuUse use = bench::MeasureCpu(loop, [&] { loop.RunFor(kRunMs); });

    state.counters["clock_frames"] = view.changes[&form.Time_Img];
    state.counters["clock_expected"] = kRunMs / form.Time_Img.Engine().FrameInterval(1);
    state.counters["landlord_frames"] = view.changes[&form.UcDiZhu];
    state.counters["landlord_expected"] = kRunMs / form.UcDiZhu.Engine().FrameInterval(1);
    state.counters["hidden_frames"] = view.changes[&form.bombPlayer];
    state.counters["paused_frames"] = view.changes[&form.paused];
    state.counters["cpu_percent_of_core"] = use.PercentOfCore();
    if (bareTicks > 0) state.counters["bare_ticks"] = bareTicks;
    if (play) {
      constexpr double kGoalPercent = 0.1;
      const bool met = use.PercentOfCore() <= kGoalPercent && view.changes[&form.bombPlayer] == 0 &&
                       view.changes[&form.paused] == 0;
      state.SetLabel(std::string("goal: <= 0.1 % of a core, no frame hidden or paused: ") + (met ? "met" : "not met"));
    }
    form.SetView(nullptr);
  }
}
BENCHMARK(BM_TenSecondsOfPlay)->Arg(0)->Arg(1)->Arg(2)->ArgName("play")->Iterations(1)->Unit(benchmark::kSecond);

// What a loaded control keeps: the frame strip, the canvas, colour tables, the frame table, any
// GIF bytes still held and the composed frame.
double BytesHeld(const pictures::AnimatedPicture& p) {
  const pictures::GifEngine& e = p.Engine();
  double bytes = static_cast<double>(e.StripBitmap.Bits.capacity());
  bytes += static_cast<double>(e.CanvasBitmap.Pixels.capacity() * sizeof(std::uint32_t));
  bytes += static_cast<double>(e.Palettes.capacity() * sizeof(pictures::ColorTable));
  bytes += static_cast<double>(e.Frames.capacity() * sizeof(pictures::GifFrameRec));
  bytes += static_cast<double>(e.FrameSpans.capacity() * sizeof(pictures::FrameSpan));
  bytes += static_cast<double>(e.GifData.capacity());
  if (const auto d = p.Drawing()) bytes += static_cast<double>(d->Pixels.capacity() * 4);
  return bytes;
}

void BM_LoadAndBytesHeld(benchmark::State& state) {
  const int number = static_cast<int>(state.range(0));
  const auto gif = pictures::LoadResData(number, "GIF");
  PollLoop loop(PollLoop::Clock::kVirtual);
  OneControl form(loop);
  form.LoadForm();
  form.pic.SetStretch(4);
  for (auto _ : state) form.pic.LoadAnimatedGIF_Array(gif);
  state.counters["frames"] = form.pic.FrameCount();
  state.counters["file_bytes"] = static_cast<double>(gif.size());
  state.counters["bytes_held"] = BytesHeld(form.pic);
}
BENCHMARK(BM_LoadAndBytesHeld)
    ->Arg(pictures::kClockPic)
    ->Arg(pictures::kLandlordManPic)
    ->Arg(pictures::kHardBombPic)
    ->Arg(pictures::kRocketPic)
    ->Arg(pictures::kTaskScrollPic)
    ->ArgName("picture")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
