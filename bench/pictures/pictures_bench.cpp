// Our GIF engine against giflib on the same files, in one run.
//
// Load: our LoadGifData (every frame decoded) against giflib's DGifSlurp.
// Load + compose: the same, then every frame composed in order with its disposal: ours through
// PaintFrame, giflib's through a plain compositor that keeps one 32-bit canvas (what a program
// using giflib writes itself). Our paint target is a one-pixel control, so only the composition
// is timed, not the copy onto a control (the paint cases below time that).
// Paint cases: one PaintFrame of the next frame of a playing animation, unscaled and into a
// 200 x 200 control: 4,096 one-pixel frames along the diagonal of a 4096 x 4096 picture, and the
// 380-frame animation.
//
// Every file is made here: the larger files of the shared GIF test suite are read in place, the
// rest are written by a plain LZW encoder (gif_writer.h). After the table the run prints, per
// file, ours / giflib for the load, ours / (giflib + compositor) for load + compose (below 1:
// ours is faster), and the memory the loaded engine holds per frame.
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

#include "gif_writer.h"
#include "pictures/gif_engine.h"

namespace {

using pelmark::bench::Bytes;
using pelmark::bench::GifWriter;
using pelmark::pictures::GifEngine;
using pelmark::toolkit::Bitmap;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint32_t> Palette(int seed) {
  std::vector<std::uint32_t> colors(256);
  for (int i = 0; i < 256; ++i) {
    colors[static_cast<std::size_t>(i)] = (static_cast<std::uint32_t>(i) << 16) |
                                          (static_cast<std::uint32_t>((i * 7 + seed) & 0xFF) << 8) |
                                          static_cast<std::uint32_t>((255 - i) ^ seed);
  }
  return colors;
}

// A photograph-like still: smooth shading broken by error-diffusion noise, few long runs (the
// size of the familiar harvesters picture).
Bytes MakePhoto() {
  constexpr int kW = 1165, kH = 859;
  std::mt19937 rng(11);
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double v = 96 + 60 * std::sin(x * 0.013) * std::cos(y * 0.021) + 40 * std::sin((x + y) * 0.004);
      px[static_cast<std::size_t>(y) * kW + x] = static_cast<std::uint8_t>(std::clamp(v + static_cast<int>(rng() % 9) - 4.0, 0.0, 255.0));
    }
  }
  return GifWriter(kW, kH, 8, Palette(1)).Image(0, 0, kW, kH, px).Done();
}

// A 1000 x 1000 still of flat bands and gradients: long runs, long codes.
Bytes MakeFlatStill() {
  constexpr int kW = 1000, kH = 1000;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      px[static_cast<std::size_t>(y) * kW + x] = static_cast<std::uint8_t>(((x / 40) * 16 + y / 50) & 0xFF);
    }
  }
  return GifWriter(kW, kH, 8, Palette(2)).Image(0, 0, kW, kH, px).Done();
}

// Rings that widen frame by frame over a speckled ground, `frames` full frames of w x h.
Bytes MakeRings(int kW, int kH, int frames) {
  std::mt19937 rng(3);
  GifWriter g(kW, kH, 8, Palette(3));
  g.Loop(0);
  for (int k = 0; k < frames; ++k) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const double d = std::hypot(x - kW / 2.0, y - kH / 2.0);
        int v = static_cast<int>(d / (2.0 + k)) % 32 * 8;
        if (rng() % 10 == 0) v = static_cast<int>(rng() & 0xFF);
        px[static_cast<std::size_t>(y) * kW + x] = static_cast<std::uint8_t>(v);
      }
    }
    g.Control(10, 0).Image(0, 0, kW, kH, px);
  }
  return g.Done();
}

// An optimised animation of 380 frames of 472 x 298: a full first frame, then only the changed
// rectangle of each frame with unchanged pixels transparent (about 12,000 pixels a frame).
Bytes MakeDeltaAnimation() {
  constexpr int kW = 472, kH = 298, kFrames = 380;
  std::mt19937 rng(5);
  GifWriter g(kW, kH, 8, Palette(4));
  g.Loop(0);
  std::vector<std::uint8_t> full(static_cast<std::size_t>(kW) * kH);
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>((i / 7 + i / kW) % 200);
  g.Control(4, 1).Image(0, 0, kW, kH, full);
  for (int k = 1; k < kFrames; ++k) {
    const int w = 90 + static_cast<int>(rng() % 80);
    const int h = 60 + static_cast<int>(rng() % 80);
    const int left = static_cast<int>(rng() % (kW - w));
    const int top = static_cast<int>(rng() % (kH - h));
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool changed = ((x + k) / 6 + (y + k) / 5) % 3 == 0 || rng() % 8 == 0;
        px[static_cast<std::size_t>(y) * w + x] = changed ? static_cast<std::uint8_t>(rng() % 200) : 255;
      }
    }
    g.Control(4, (k % 50 == 0) ? 2 : 1, 255).Image(left, top, w, h, px);
  }
  return g.Done();
}

// The first repro file: 68 frames of 1000 x 1000 whose data holds a few codes each.
Bytes MakeManyFullFrames() {
  GifWriter g(1000, 1000, 1, {0, 0xFFFFFF});
  const Bytes image = {0x2C, 0, 0, 0, 0, 0xE8, 0x03, 0xE8, 0x03, 0, 0x02, 0x02, 0x4C, 0x01, 0x00};
  for (int k = 0; k < 68; ++k) g.Raw(image);
  return g.Done();
}

// The second repro file: one 1000 x 1000 frame, then 70 full-width bands of 10 rows, each
// frame only the band that changed (the delta frames Pillow writes).
Bytes MakeBands() {
  constexpr int kW = 1000, kH = 1000;
  std::mt19937 rng(7);
  GifWriter g(kW, kH, 8, Palette(5));
  g.Loop(0);
  std::vector<std::uint8_t> full(static_cast<std::size_t>(kW) * kH);
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>((i % kW) / 8 + (i / kW) / 8);
  g.Control(5, 1).Image(0, 0, kW, kH, full);
  for (int k = 0; k < 70; ++k) {
    std::vector<std::uint8_t> band(static_cast<std::size_t>(kW) * 10);
    for (std::size_t i = 0; i < band.size(); ++i) band[i] = static_cast<std::uint8_t>(((i % kW) / 20 + k * 3 + rng() % 3) & 0xFF);
    g.Control(5, 1).Image(0, (k * 14) % (kH - 10), kW, 10, band);
  }
  return g.Done();
}

// 4,096 frames of one pixel each along the diagonal of a 4096 x 4096 picture.
Bytes MakeDots() {
  GifWriter g(4096, 4096, 2, {0, 0xFF0000, 0x00FF00, 0x0000FF});
  g.Loop(0);
  for (int k = 0; k < 4096; ++k) {
    g.Control(2, 1).Image(k, k, 1, 1, {static_cast<std::uint8_t>(1 + k % 3)}, 2);
  }
  return g.Done();
}

struct File {
  std::string Name;
  std::vector<Bytes> Parts;  // the suite's set counts as one file
};

const std::vector<File>& Files() {
  static const std::vector<File> files = [] {
    std::vector<File> out;
    File suite{"suite files", {}};
    for (const char* n : {"255-codes", "4095-codes", "4095-codes-clear", "large-codes", "high-color",
                          "many-clears", "double-clears", "interlace", "all-blues"}) {
      Bytes b = ReadFile(std::string(PELMARK_TESTDATA) + "/gif-suite/" + n + ".gif");
      if (!b.empty()) suite.Parts.push_back(std::move(b));
    }
    out.push_back(std::move(suite));
    out.push_back({"photo 1165x859", {MakePhoto()}});
    out.push_back({"flat still 1000x1000", {MakeFlatStill()}});
    out.push_back({"rings 500x461 x24", {MakeRings(500, 461, 24)}});
    out.push_back({"rings 1000x1000 x10", {MakeRings(1000, 1000, 10)}});
    out.push_back({"delta 472x298 x380", {MakeDeltaAnimation()}});
    out.push_back({"68 frames 1000x1000", {MakeManyFullFrames()}});
    out.push_back({"bands 1000x1000 +70", {MakeBands()}});
    return out;
  }();
  return files;
}

// Painted only: its load is mostly the 64 MiB canvas a picture of that size needs, which
// giflib, composing nothing, never makes.
const Bytes& Dots() {
  static const Bytes dots = MakeDots();
  return dots;
}

// ---- Ours ----

int LoadOurs(GifEngine& e, const Bytes& b) {
  e.DelayAnimation = 0;
  e.Stretch = 0;
  e.ControlWidth = 1;
  e.ControlHeight = 1;
  e.GifData = b;
  return e.LoadGifData();
}

void ComposeOurs(GifEngine& e, int n) {
  // With a canvas the composition happens on it and a one-pixel target takes the copy; without
  // one (every frame disposed to the background, or a single frame) the frame is drawn straight
  // onto the target, which then needs the picture's size.
  Bitmap target = e.CanvasBitmap.Empty() ? Bitmap(e.GifWidth, e.GifHeight, 0) : Bitmap(1, 1, 0);
  for (int k = 1; k <= n; ++k) {
    int frame = k;
    e.PaintFrame(frame, target);
  }
  benchmark::DoNotOptimize(target.Pixels.data());
}

void BM_LoadOurs(benchmark::State& state, const File* file) {
  for (auto _ : state) {
    for (const Bytes& b : file->Parts) {
      GifEngine e;
      if (LoadOurs(e, b) == 0) {
        state.SkipWithError("our engine refused the file");
        return;
      }
    }
  }
}

void BM_ComposeOurs(benchmark::State& state, const File* file) {
  for (auto _ : state) {
    for (const Bytes& b : file->Parts) {
      GifEngine e;
      const int n = LoadOurs(e, b);
      if (n == 0) {
        state.SkipWithError("our engine refused the file");
        return;
      }
      ComposeOurs(e, n);
    }
  }
}

// ---- giflib and a plain compositor ----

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

GifFileType* Slurp(const Bytes& b) {
  MemoryInput in{&b, 0};
  int error = 0;
  GifFileType* f = DGifOpen(&in, ReadMemory, &error);
  if (f == nullptr) return nullptr;
  if (DGifSlurp(f) != GIF_OK) {
    DGifCloseFile(f, &error);
    return nullptr;
  }
  return f;
}

// Keeps one canvas of the logical screen and lays every frame on it in order, with the
// transparent index and the three disposal methods.
void ComposeGiflib(GifFileType* f) {
  const int w = f->SWidth, h = f->SHeight;
  std::vector<std::uint32_t> canvas(static_cast<std::size_t>(w) * h, 0);
  std::vector<std::uint32_t> saved;
  std::uint32_t colors[256];
  for (int i = 0; i < f->ImageCount; ++i) {
    const SavedImage& img = f->SavedImages[i];
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(f, i, &gcb);
    const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : f->SColorMap;
    std::fill(colors, colors + 256, 0xFF000000u);
    for (int c = 0; map != nullptr && c < map->ColorCount && c < 256; ++c) {
      const GifColorType& k = map->Colors[c];
      colors[c] = 0xFF000000u | (static_cast<std::uint32_t>(k.Red) << 16) | (static_cast<std::uint32_t>(k.Green) << 8) | k.Blue;
    }
    const int left = img.ImageDesc.Left, top = img.ImageDesc.Top;
    const int x1 = std::min(w, left + img.ImageDesc.Width), y1 = std::min(h, top + img.ImageDesc.Height);
    if (i == 0) std::fill(canvas.begin(), canvas.end(), 0u);
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      saved.clear();
      for (int y = top; y < y1; ++y) saved.insert(saved.end(), &canvas[static_cast<std::size_t>(y) * w + left], &canvas[static_cast<std::size_t>(y) * w + x1]);
    }
    for (int y = top; y < y1; ++y) {
      const GifByteType* src = img.RasterBits + static_cast<std::size_t>(y - top) * img.ImageDesc.Width;
      std::uint32_t* dst = &canvas[static_cast<std::size_t>(y) * w];
      for (int x = left; x < x1; ++x) {
        const int idx = src[x - left];
        if (idx != gcb.TransparentColor) dst[x] = colors[idx];
      }
    }
    benchmark::DoNotOptimize(canvas.data());
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = top; y < y1; ++y) std::fill(&canvas[static_cast<std::size_t>(y) * w + left], &canvas[static_cast<std::size_t>(y) * w + x1], 0u);
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      for (int y = top; y < y1; ++y) std::copy_n(&saved[static_cast<std::size_t>(y - top) * (x1 - left)], x1 - left, &canvas[static_cast<std::size_t>(y) * w + left]);
    }
  }
}

void BM_LoadGiflib(benchmark::State& state, const File* file) {
  for (auto _ : state) {
    for (const Bytes& b : file->Parts) {
      GifFileType* f = Slurp(b);
      if (f == nullptr) {
        state.SkipWithError("giflib refused the file");
        return;
      }
      int error = 0;
      DGifCloseFile(f, &error);
    }
  }
}

void BM_ComposeGiflib(benchmark::State& state, const File* file) {
  for (auto _ : state) {
    for (const Bytes& b : file->Parts) {
      GifFileType* f = Slurp(b);
      if (f == nullptr) {
        state.SkipWithError("giflib refused the file");
        return;
      }
      ComposeGiflib(f);
      int error = 0;
      DGifCloseFile(f, &error);
    }
  }
}

// ---- Paint cases ----

// One iteration paints the next frame of the animation into the target, as a playing control.
void BM_Paint(benchmark::State& state, const Bytes* file, int controlSide) {
  GifEngine e;
  e.DelayAnimation = 0;
  e.Stretch = controlSide > 0 ? 1 : 4;
  e.ControlWidth = controlSide;
  e.ControlHeight = controlSide;
  e.GifData = *file;
  const int n = e.LoadGifData();
  if (n == 0) {
    state.SkipWithError("our engine refused the file");
    return;
  }
  const int side = controlSide > 0 ? controlSide : 0;
  Bitmap target(side > 0 ? side : e.GifWidth, side > 0 ? side : e.GifHeight, 0xFF808080u);
  int k = 0;
  for (auto _ : state) {
    int frame = k % n + 1;
    e.PaintFrame(frame, target);
    ++k;
  }
  benchmark::DoNotOptimize(target.Pixels.data());
}

// ---- Report ----

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-24s %14s %22s\n", "file", "load ours/gl", "compose ours/(gl+c)");
    for (const File& f : Files()) {
      std::printf("%-24s %14s %22s\n", f.Name.c_str(), Ratio("Load/ours/" + f.Name, "Load/giflib/" + f.Name).c_str(),
                  Ratio("Compose/ours/" + f.Name, "Compose/giflib/" + f.Name).c_str());
    }
    std::printf("\nmemory held after the load (frame pixels at one byte each; strip = decoded indices)\n");
    std::printf("%-24s %12s %12s %10s %12s %14s\n", "file", "frame px", "strip bytes", "strip/px", "canvas", "other/frame");
    std::vector<File> all = Files();
    all.push_back({"dots 4096x4096 x4096", {Dots()}});
    for (const File& f : all) {
      std::uint64_t pixels = 0, strip = 0, canvas = 0, other = 0, frames = 0;
      for (const Bytes& b : f.Parts) {
        GifEngine e;
        if (LoadOurs(e, b) == 0) continue;
        for (const auto& r : e.Frames) pixels += static_cast<std::uint64_t>(r.Width) * static_cast<std::uint64_t>(r.Height);
        strip += e.StripBitmap.Bits.capacity();
        canvas += e.CanvasBitmap.Pixels.capacity() * 4;
        other += e.Frames.capacity() * sizeof(e.Frames[0]) + e.Palettes.capacity() * sizeof(e.Palettes[0]);
        frames += e.Frames.size();
      }
      if (frames == 0) {
        std::printf("%-24s refused\n", f.Name.c_str());
        continue;
      }
      std::printf("%-24s %12llu %12llu %10.3f %12llu %14.1f\n", f.Name.c_str(), static_cast<unsigned long long>(pixels),
                  static_cast<unsigned long long>(strip), static_cast<double>(strip) / static_cast<double>(pixels),
                  static_cast<unsigned long long>(canvas), static_cast<double>(other) / static_cast<double>(frames));
    }
  }

 private:
  std::string Ratio(const std::string& ours, const std::string& theirs) const {
    const auto a = times_.find(ours), b = times_.find(theirs);
    if (a == times_.end()) return "ours refused";
    if (b == times_.end() || b->second <= 0) return "giflib refused";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", a->second / b->second);
    return buf;
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const File& f : Files()) {
    benchmark::RegisterBenchmark(("Load/ours/" + f.Name).c_str(), BM_LoadOurs, &f)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Load/giflib/" + f.Name).c_str(), BM_LoadGiflib, &f)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Compose/ours/" + f.Name).c_str(), BM_ComposeOurs, &f)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Compose/giflib/" + f.Name).c_str(), BM_ComposeGiflib, &f)->Unit(benchmark::kMillisecond);
  }
  const Bytes* dots = &Dots();
  const Bytes* delta = &Files()[5].Parts[0];
  benchmark::RegisterBenchmark("Paint/dots 4096x4096 unscaled", BM_Paint, dots, 0)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Paint/dots 4096x4096 into 200x200", BM_Paint, dots, 200)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Paint/delta 472x298 unscaled", BM_Paint, delta, 0)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Paint/delta 472x298 into 200x200", BM_Paint, delta, 200)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
