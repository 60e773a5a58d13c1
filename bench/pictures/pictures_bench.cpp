// Decoding speed of our GIF engine against giflib's DGifSlurp on the same files, in one run:
// the larger files of the shared GIF test suite and a 500 x 461, 24-frame animation made here,
// the size of the hard-bomb animation. Prints, per set, how many times faster ours is.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "pictures/gif_engine.h"

namespace {

using pelmark::pictures::GifEngine;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The suite's files with the most pixels to decode, within our size caps and readable by giflib
// (it refuses max-codes, whose table stays full without a clear code).
std::vector<Bytes> SuiteFiles() {
  const char* names[] = {"255-codes", "4095-codes", "4095-codes-clear", "large-codes",
                         "high-color", "many-clears", "double-clears", "interlace", "all-blues"};
  std::vector<Bytes> files;
  for (const char* n : names) {
    Bytes b = ReadFile(std::string(PELMARK_TESTDATA) + "/gif-suite/" + n + ".gif");
    if (!b.empty()) files.push_back(std::move(b));
  }
  return files;
}

// A 24-frame 500 x 461 animation with a 256-colour table: rings that widen frame by frame over a
// speckled ground, written with our own encoder one frame at a time.
Bytes MakeAnimation() {
  constexpr int kW = 500, kH = 461, kFrames = 24;
  std::mt19937 rng(3);
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', kW & 0xFF, kW >> 8, kH & 0xFF, kH >> 8, 0xF7, 0, 0};
  for (int i = 0; i < 256; ++i) {
    gif.push_back(static_cast<std::uint8_t>(i));
    gif.push_back(static_cast<std::uint8_t>(255 - i));
    gif.push_back(static_cast<std::uint8_t>((i * 7) & 0xFF));
  }
  const std::uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  gif.insert(gif.end(), loop, loop + sizeof loop);
  for (int k = 0; k < kFrames; ++k) {
    GifEngine e;
    pelmark::pictures::GifFrameRec f;
    f.Width = kW;
    f.Height = kH;
    e.Frames = {f};
    e.Palettes.assign(1, {});
    e.Palettes[0].Count = 256;
    e.StripBitmap.Width = kW;
    e.StripBitmap.Height = kH;
    e.StripBitmap.Stride = kW;
    e.StripBitmap.Bits.resize(static_cast<std::size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const double d = std::hypot(x - kW / 2.0, y - kH / 2.0);
        int v = static_cast<int>(d / (2.0 + k)) % 32 * 8;
        if (rng() % 10 == 0) v = static_cast<int>(rng() & 0xFF);
        e.StripBitmap.Bits[static_cast<std::size_t>(y) * kW + x] = static_cast<std::uint8_t>(v);
      }
    }
    int first = 1;
    Bytes one = e.EncodeFrameAsGif(first);
    const std::uint8_t control[] = {0x21, 0xF9, 4, 0, 10, 0, 0, 0};
    gif.insert(gif.end(), control, control + sizeof control);
    // The frame's descriptor and data: after the header and table, without the trailer.
    gif.insert(gif.end(), one.begin() + 13 + 768, one.end() - 1);
  }
  gif.push_back(0x3B);
  return gif;
}

const std::vector<Bytes>& Set(int which) {
  static const std::vector<Bytes> suite = SuiteFiles();
  static const std::vector<Bytes> animation = {MakeAnimation()};
  return which == 0 ? suite : animation;
}

void BM_Ours(benchmark::State& state) {
  const auto& files = Set(static_cast<int>(state.range(0)));
  std::int64_t frames = 0;
  for (auto _ : state) {
    for (const Bytes& b : files) {
      GifEngine e;
      e.DelayAnimation = 0;
      e.GifData = b;
      const int n = e.LoadGifData();
      if (n == 0) state.SkipWithError("our decoder refused a file");
      frames += n;
      benchmark::DoNotOptimize(e.StripBitmap.Bits.data());
    }
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

struct MemoryInput {
  const Bytes* data;
  std::size_t pos;
};

int ReadMemory(GifFileType* f, GifByteType* buf, int n) {
  auto* in = static_cast<MemoryInput*>(f->UserData);
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), in->data->size() - in->pos);
  std::memcpy(buf, in->data->data() + in->pos, take);
  in->pos += take;
  return static_cast<int>(take);
}

void BM_Giflib(benchmark::State& state) {
  const auto& files = Set(static_cast<int>(state.range(0)));
  std::int64_t frames = 0;
  for (auto _ : state) {
    for (const Bytes& b : files) {
      MemoryInput in{&b, 0};
      int error = 0;
      GifFileType* f = DGifOpen(&in, ReadMemory, &error);
      if (f == nullptr || DGifSlurp(f) != GIF_OK) state.SkipWithError("giflib refused a file");
      if (f != nullptr) {
        frames += f->ImageCount;
        benchmark::DoNotOptimize(f->SavedImages);
        DGifCloseFile(f, &error);
      }
    }
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->ArgName("set")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Giflib)->Arg(0)->Arg(1)->ArgName("set")->Unit(benchmark::kMicrosecond);

// Prints the usual table, then giflib's time over ours for each set (above 1: ours is faster).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        times_[r.benchmark_name()] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const char* sets[] = {"suite files", "500 x 461, 24 frames"};
    for (int s = 0; s < 2; ++s) {
      const std::string suffix = "/set:" + std::to_string(s);
      const auto ours = times_.find("BM_Ours" + suffix);
      const auto theirs = times_.find("BM_Giflib" + suffix);
      if (ours == times_.end() || theirs == times_.end() || ours->second <= 0) continue;
      std::printf("giflib / ours, %s: %.2f (%s)\n", sets[s], theirs->second / ours->second,
                  theirs->second >= ours->second ? "ours at least as fast" : "ours slower");
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
