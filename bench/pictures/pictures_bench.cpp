// Our GIF engine against giflib and Wuffs on the same files, in one run.
//
// Load: our LoadGifData (every frame decoded) against giflib's DGifSlurp.
// Load + compose: the same, then every frame composed in order with its disposal: ours through
// PaintFrame, giflib's through a plain compositor that keeps one 32-bit canvas (what a program
// using giflib writes itself), Wuffs' by its own decoder, which decodes each frame straight onto
// one canvas (its load and its load + compose are the same run). Our paint target is a
// one-pixel control, so only the composition is timed, not the copy onto a control (the paint
// cases below time that). Goal: ours at most 0.7 x giflib's and 2.0 x Wuffs' time on every file.
// Paint cases: one PaintFrame of the next frame of a playing animation, unscaled and into a
// 200 x 200 control: 4,096 one-pixel frames along the diagonal of a 4096 x 4096 picture, and the
// 380-frame animation.
//
// Every file is made here: the larger files of the shared GIF test suite are read in place, the
// rest are written by a plain LZW encoder (gif_writer.h). After the table the run prints, per
// file, ours / giflib and ours / Wuffs for the load and for load + compose (below 1: ours is
// faster) with the goals met or not, and the memory the loaded engine holds per frame.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "pictures/gif_engine.h"
#include "wuffs_gif.h"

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

// ---- Wuffs ----

// Wuffs decodes and composes in one pass: each frame is decoded straight onto one BGRA canvas of
// the logical screen, after the previous frame's disposal. It keeps no frames, so its load and its
// load + compose are the same run.
bool Ok(wuffs_base__status s) { return wuffs_base__status__is_ok(&s); }

bool ComposeWuffs(const Bytes& b) {
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<wuffs_gif__decoder, Free> dec(wuffs_gif__decoder__alloc());
  if (!dec) return false;
  wuffs_base__io_buffer src = wuffs_base__ptr_u8__reader(const_cast<std::uint8_t*>(b.data()), b.size(), true);
  wuffs_base__image_config ic{};
  if (!Ok(wuffs_gif__decoder__decode_image_config(dec.get(), &ic, &src))) return false;
  const std::uint32_t w = wuffs_base__pixel_config__width(&ic.pixcfg);
  const std::uint32_t h = wuffs_base__pixel_config__height(&ic.pixcfg);
  wuffs_base__pixel_config__set(&ic.pixcfg, WUFFS_BASE__PIXEL_FORMAT__BGRA_NONPREMUL, WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, w, h);
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(w) * h * 4, 0);
  std::vector<std::uint8_t> work(wuffs_gif__decoder__workbuf_len(dec.get()).max_incl);
  std::vector<std::uint8_t> saved;
  wuffs_base__pixel_buffer pb{};
  if (!Ok(wuffs_base__pixel_buffer__set_from_slice(&pb, &ic.pixcfg,
                                                   wuffs_base__make_slice_u8(canvas.data(), canvas.size())))) {
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  wuffs_base__rect_ie_u32 last{};
  wuffs_base__animation_disposal lastDisposal = WUFFS_BASE__ANIMATION_DISPOSAL__NONE;
  auto rows = [&](wuffs_base__rect_ie_u32 r, auto fn) {
    const std::uint32_t x1 = std::min(r.max_excl_x, w), y1 = std::min(r.max_excl_y, h);
    if (r.min_incl_x >= x1) return;
    for (std::uint32_t y = r.min_incl_y; y < y1; ++y) fn(canvas.data() + y * stride + r.min_incl_x * 4, (x1 - r.min_incl_x) * 4);
  };
  for (int frames = 0;; ++frames) {
    wuffs_base__frame_config fc{};
    const wuffs_base__status s = wuffs_gif__decoder__decode_frame_config(dec.get(), &fc, &src);
    if (s.repr == wuffs_base__note__end_of_data) return frames > 0;
    if (!Ok(s)) return false;
    if (lastDisposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_BACKGROUND) {
      rows(last, [](std::uint8_t* p, std::size_t n) { std::memset(p, 0, n); });
    } else if (lastDisposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_PREVIOUS) {
      std::size_t at = 0;
      rows(last, [&](std::uint8_t* p, std::size_t n) { std::memcpy(p, saved.data() + at, n); at += n; });
    }
    last = wuffs_base__frame_config__bounds(&fc);
    lastDisposal = wuffs_base__frame_config__disposal(&fc);
    if (lastDisposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_PREVIOUS) {
      saved.clear();
      rows(last, [&](std::uint8_t* p, std::size_t n) { saved.insert(saved.end(), p, p + n); });
    }
    const wuffs_base__pixel_blend blend = wuffs_base__frame_config__overwrite_instead_of_blend(&fc)
                                              ? WUFFS_BASE__PIXEL_BLEND__SRC
                                              : WUFFS_BASE__PIXEL_BLEND__SRC_OVER;
    const wuffs_base__status d = wuffs_gif__decoder__decode_frame(
        dec.get(), &pb, &src, blend, wuffs_base__make_slice_u8(work.data(), work.size()), nullptr);
    benchmark::DoNotOptimize(canvas.data());
    if (!Ok(d)) return frames > 0;
  }
}

void BM_ComposeWuffs(benchmark::State& state, const File* file) {
  for (auto _ : state) {
    for (const Bytes& b : file->Parts) {
      if (!ComposeWuffs(b)) {
        state.SkipWithError("Wuffs refused the file");
        return;
      }
    }
  }
}

// ---- Paint cases ----

// One iteration paints the next frame of the animation into the target, as a playing control
// does: on the surface it painted last, which the engine redraws only where the frame changed.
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
  Bitmap target(side > 0 ? side : e.GifWidth, side > 0 ? side : e.GifHeight, 0);
  int k = 0;
  for (auto _ : state) {
    int frame = k % n + 1;
    e.PaintFrame(frame, target, true);
    ++k;
  }
  benchmark::DoNotOptimize(target.Pixels.data());
}

// ---- Memory of a long stream ----

long StatusKiB(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

// One 16 x 16 frame whose LZW data is 100 MB of clear codes in 255-byte sub-blocks. The load
// holds the file once (the engine's copy); decoding reads the sub-blocks where they lie, so its
// peak above that is small. Goal: under 10 MiB above the memory held before the load.
void ReportLongStreamPeak() {
  constexpr std::size_t kStream = 100u * 1000u * 1000u;
  constexpr double kGoalMiB = 10;
  Bytes gif = GifWriter(16, 16, 8, Palette(6)).Done();
  gif.pop_back();  // the trailer goes after the frame
  const Bytes descriptor = {0x2C, 0, 0, 0, 0, 16, 0, 16, 0, 0, 8};
  gif.insert(gif.end(), descriptor.begin(), descriptor.end());
  // Eight 9-bit clear codes (256) fill nine bytes exactly.
  std::uint8_t pattern[9] = {};
  for (int i = 0; i < 8; ++i) {
    const int bit = 9 * i + 8;
    pattern[bit / 8] = static_cast<std::uint8_t>(pattern[bit / 8] | (1u << (bit % 8)));
  }
  gif.reserve(gif.size() + kStream + kStream / 255 + 4);
  for (std::size_t done = 0; done < kStream;) {
    const std::size_t n = std::min<std::size_t>(255, kStream - done);
    gif.push_back(static_cast<std::uint8_t>(n));
    for (std::size_t i = 0; i < n; ++i) gif.push_back(pattern[(done + i) % 9]);
    done += n;
  }
  gif.push_back(0);
  gif.push_back(0x3B);

  GifEngine e;
  e.DelayAnimation = 0;
  e.Stretch = 4;
  e.GifData = std::move(gif);
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts again from now
  const long before = StatusKiB("VmRSS");
  const int frames = e.LoadGifData();
  const long peak = StatusKiB("VmHWM");
  const double mib = static_cast<double>(peak - before) / 1024.0;
  std::printf("\n100 MB LZW stream: %d frame, peak above the memory held before the load %.1f MiB "
              "(goal < %.0f MiB, no copy of the stream): %s\n",
              frames, mib, kGoalMiB, frames == 1 && before > 0 && mib < kGoalMiB ? "met" : "not met");
}

// ---- Report ----

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The ratios take each run's median when the runs are repeated, else its one figure.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Iteration && medians_.count(name) == 0) times_[name] = r.GetAdjustedCPUTime();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times_[name] = r.GetAdjustedCPUTime();
        medians_.insert(name);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Goals for composing every frame: at most 2.0 x Wuffs' time and 0.7 x giflib's, each file.
    constexpr double kComposeVsWuffs = 2.0;
    constexpr double kComposeVsGiflib = 0.7;
    // A frame's paint at most this many times the same frame's paint into a small control.
    constexpr double kPaintVsScaled = 2.0;
    std::printf("\nratios of CPU time (medians when the runs are repeated)\n");
    std::printf("%-24s %12s %12s %26s %26s\n", "file", "load ours/gl", "load ours/w",
                "compose ours/(gl+c)", "compose ours/wuffs");
    bool allMet = true;
    for (const File& f : Files()) {
      const double lg = Ratio("Load/ours/" + f.Name, "Load/giflib/" + f.Name);
      const double lw = Ratio("Load/ours/" + f.Name, "Compose/wuffs/" + f.Name);
      const double cg = Ratio("Compose/ours/" + f.Name, "Compose/giflib/" + f.Name);
      const double cw = Ratio("Compose/ours/" + f.Name, "Compose/wuffs/" + f.Name);
      // A file a peer refuses (the damaged repro file) has no figure to hold ours to.
      const bool oursRead = times_.count("Compose/ours/" + f.Name) != 0;
      allMet = allMet && oursRead && (cg == 0 || cg <= kComposeVsGiflib) && (cw == 0 || cw <= kComposeVsWuffs);
      std::printf("%-24s %12s %12s %26s %26s\n", f.Name.c_str(), Shown(lg).c_str(), Shown(lw).c_str(),
                  Judged(cg, kComposeVsGiflib).c_str(), Judged(cw, kComposeVsWuffs).c_str());
    }
    std::printf("compose goal (every file a peer reads, <= %.1f x giflib + compositor and <= %.1f x Wuffs): %s\n",
                kComposeVsGiflib, kComposeVsWuffs, allMet ? "met" : "not met");
    // A frame's paint costs its rectangle: the 1-pixel frames of the dots picture repaint what
    // they change at every scale, so the unscaled paint stays within a few times the scaled one.
    const auto dotsPlain = times_.find("Paint/dots 4096x4096 unscaled");
    const auto dotsScaled = times_.find("Paint/dots 4096x4096 into 200x200");
    if (dotsPlain != times_.end() && dotsScaled != times_.end() && dotsScaled->second > 0) {
      const double r = dotsPlain->second / dotsScaled->second;
      std::printf("one-pixel frame on 4096x4096, unscaled / into 200x200 = %.2f (goal <= %.1f): %s\n", r,
                  kPaintVsScaled, r <= kPaintVsScaled ? "met" : "not met");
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
  // Ours over theirs; 0 when either was refused (or not run).
  double Ratio(const std::string& ours, const std::string& theirs) const {
    const auto a = times_.find(ours), b = times_.find(theirs);
    if (a == times_.end() || b == times_.end() || b->second <= 0) return 0;
    return a->second / b->second;
  }
  static std::string Shown(double ratio) {
    if (ratio <= 0) return "refused";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", ratio);
    return buf;
  }
  static std::string Judged(double ratio, double goal) {
    if (ratio <= 0) return "refused";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f (<= %.1f %s)", ratio, goal, ratio <= goal ? "met" : "not met");
    return buf;
  }
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const File& f : Files()) {
    benchmark::RegisterBenchmark(("Load/ours/" + f.Name).c_str(), BM_LoadOurs, &f)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Load/giflib/" + f.Name).c_str(), BM_LoadGiflib, &f)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Compose/ours/" + f.Name).c_str(), BM_ComposeOurs, &f)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Compose/giflib/" + f.Name).c_str(), BM_ComposeGiflib, &f)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Compose/wuffs/" + f.Name).c_str(), BM_ComposeWuffs, &f)->Unit(benchmark::kMillisecond);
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
  ReportLongStreamPeak();
  benchmark::Shutdown();
  return 0;
}
