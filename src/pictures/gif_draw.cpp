// Drawing: a frame's colours applied to its indices, transparency, the canvas that keeps earlier
// frames for the disposal methods, scaling to the control and mirroring.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "pictures/gif_engine.h"

namespace pelmark::pictures {
namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kClear = 0x00000000u;  // transparent black: nothing drawn here yet

int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Source pixels of one blit: ARGB, alpha 0 where the target must stay as it is. Either a view
// of the canvas or a frame's colours held in `Own`.
struct Source {
  int W = 0;
  int H = 0;
  const std::uint32_t* Px = nullptr;
  std::vector<std::uint32_t> Own;
};

// Straight-alpha "over" of src onto dst.
std::uint32_t Over(std::uint32_t src, std::uint32_t dst) {
  const std::uint32_t sa = src >> 24;
  if (sa == 255) return src;
  if (sa == 0) return dst;
  const std::uint32_t da = dst >> 24;
  const std::uint32_t inv = 255 - sa;
  const std::uint32_t oa = sa + (da * inv + 127) / 255;
  if (oa == 0) return 0;
  std::uint32_t out = oa << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::uint32_t s = (src >> shift) & 0xFF;
    const std::uint32_t d = (dst >> shift) & 0xFF;
    const std::uint32_t premul = s * sa + (d * da * inv + 127) / 255;
    out |= std::min<std::uint32_t>(255, (premul + oa / 2) / oa) << shift;
  }
  return out;
}

// Copies src into rect of target pixel for pixel, clipped to the target and to `part` of the
// source (all of it when empty); `opaque` says every source pixel is opaque, or that the target
// is to take them as they are, so whole rows are copied.
void Blit(const Source& src, toolkit::Bitmap& target, DrawRect r, bool opaque = false, DrawRect part = {}) {
  const int w = std::min(r.W, src.W);
  const int h = std::min(r.H, src.H);
  int x0 = std::max(0, -r.X);
  int y0 = std::max(0, -r.Y);
  int x1 = std::min(w, target.Width - r.X);
  int y1 = std::min(h, target.Height - r.Y);
  if (part.W > 0 && part.H > 0) {
    x0 = std::max(x0, part.X);
    y0 = std::max(y0, part.Y);
    x1 = std::min(x1, part.X + part.W);
    y1 = std::min(y1, part.Y + part.H);
  }
  // Nothing of the row inside the target: forming a pointer past it would already be out of range.
  if (x1 <= x0) return;
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* s = src.Px + static_cast<std::size_t>(y) * src.W;
    std::uint32_t* d = &target.At(r.X + x0, r.Y + y);
    if (opaque) {
      std::copy(s + x0, s + x1, d);
      continue;
    }
    for (int x = x0; x < x1; ++x) d[x - x0] = (s[x] >> 24) != 0 ? s[x] : d[x - x0];
  }
}

// Clears rect of the target to transparent, clipped.
void ClearRect(toolkit::Bitmap& target, DrawRect r) {
  const int x0 = std::max(0, r.X), y0 = std::max(0, r.Y);
  const int x1 = std::min(target.Width, r.X + std::max(0, r.W));
  const int y1 = std::min(target.Height, r.Y + std::max(0, r.H));
  if (x1 <= x0) return;
  static_assert(kClear == 0);
  for (int y = y0; y < y1; ++y) {
    std::memset(&target.At(x0, y), 0, static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t));
  }
}

// Clears what of `old` lies outside `now`: the bands above, below, left and right of it.
void ClearOutside(toolkit::Bitmap& target, DrawRect old, DrawRect now) {
  if (now.W <= 0 || now.H <= 0 || now.X >= old.X + old.W || now.Y >= old.Y + old.H || now.X + now.W <= old.X ||
      now.Y + now.H <= old.Y) {
    ClearRect(target, old);
    return;
  }
  const int top = std::max(old.Y, now.Y), bottom = std::min(old.Y + old.H, now.Y + now.H);
  ClearRect(target, DrawRect{old.X, old.Y, old.W, top - old.Y});
  ClearRect(target, DrawRect{old.X, bottom, old.W, old.Y + old.H - bottom});
  ClearRect(target, DrawRect{old.X, top, now.X - old.X, bottom - top});
  ClearRect(target, DrawRect{now.X + now.W, top, old.X + old.W - (now.X + now.W), bottom - top});
}

// Where target pixel i of a stretched blit takes its source pixels: from `first` up to, not
// including, `last`, for a source `limit` pixels long scaled by the factor f (source per target).
using detail::Span;

Span SourceSpan(int i, double f, int limit) {
  const int first = static_cast<int>(i * f);
  const int last = std::max(first + 1, static_cast<int>(std::ceil((i + 1) * f)));
  return {first, std::min(last, limit)};
}

// The stretched pixel over the source pixels of the two spans: their average weighted by alpha
// (the smooth scaling of the stretched blit), 0 where nothing there is opaque.
template <class Sum>
std::uint32_t AverageOver(const Source& src, Span xs, Span ys) {
  Sum a = 0, rr = 0, gg = 0, bb = 0, count = 0;
  for (int sy = ys.first; sy < ys.last; ++sy) {
    const std::uint32_t* row = src.Px + static_cast<std::size_t>(sy) * src.W;
    for (int sx = xs.first; sx < xs.last; ++sx) {
      const std::uint32_t p = row[sx];
      const std::uint32_t pa = p >> 24;
      a += pa;
      rr += ((p >> 16) & 0xFF) * pa;
      gg += ((p >> 8) & 0xFF) * pa;
      bb += (p & 0xFF) * pa;
      ++count;
    }
  }
  if (a == 0) return 0;
  const std::uint32_t oa = static_cast<std::uint32_t>((a + count / 2) / count);
  if (oa == 0) return 0;
  return (oa << 24) | static_cast<std::uint32_t>((rr + a / 2) / a) << 16 |
         static_cast<std::uint32_t>((gg + a / 2) / a) << 8 | static_cast<std::uint32_t>((bb + a / 2) / a);
}

std::uint32_t AveragePixel(const Source& src, Span xs, Span ys) {
  const std::uint64_t count = static_cast<std::uint64_t>(xs.last - xs.first) * static_cast<std::uint64_t>(ys.last - ys.first);
  // One source pixel (most of an enlargement) is its own average: itself, or 0 where it is clear.
  if (count == 1) {
    const std::uint32_t p = src.Px[static_cast<std::size_t>(ys.first) * src.W + xs.first];
    return (p >> 24) == 0 ? 0 : p;
  }
  // The sums fit 32 bits up to 65,793 pixels (255 x 255 each), and 32-bit division is the
  // cheaper; the results are the same.
  if (count <= 65536) return AverageOver<std::uint32_t>(src, xs, ys);
  return AverageOver<std::uint64_t>(src, xs, ys);
}

// The part of a blit's rect that lands on a target of the given size, in the rect's pixels;
// empty when none of it does.
DrawRect WindowOnTarget(DrawRect r, int targetW, int targetH) {
  const int x0 = std::max(0, -r.X);
  const int y0 = std::max(0, -r.Y);
  const int x1 = std::min(r.W, targetW - r.X);
  const int y1 = std::min(r.H, targetH - r.Y);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// The window of src scaled to the rect's size, row by row: what a stretched blit lays over the
// target, 0 where nothing shows.
void StretchWindow(const Source& src, DrawRect r, DrawRect window, std::vector<std::uint32_t>& out) {
  out.assign(static_cast<std::size_t>(window.W) * static_cast<std::size_t>(window.H), 0u);
  if (src.W <= 0 || src.H <= 0) return;
  const double fx = static_cast<double>(src.W) / r.W;
  const double fy = static_cast<double>(src.H) / r.H;
  std::vector<Span> columns(static_cast<std::size_t>(window.W));
  for (int i = 0; i < window.W; ++i) columns[static_cast<std::size_t>(i)] = SourceSpan(window.X + i, fx, src.W);
  std::uint32_t* px = out.data();
  for (int j = 0; j < window.H; ++j) {
    const Span ys = SourceSpan(window.Y + j, fy, src.H);
    for (int i = 0; i < window.W; ++i) *px++ = AveragePixel(src, columns[static_cast<std::size_t>(i)], ys);
  }
}

// Lays the stretched window over the target at the rect, as the stretched blit lays its pixels;
// `opaque` says every pixel of the window is, so whole rows are copied.
void LayStretched(const std::vector<std::uint32_t>& pixels, DrawRect window, bool opaque, toolkit::Bitmap& target,
                  DrawRect r) {
  const std::uint32_t* px = pixels.data();
  for (int j = 0; j < window.H; ++j, px += window.W) {
    std::uint32_t* d = &target.At(r.X + window.X, r.Y + window.Y + j);
    if (opaque) {
      std::copy(px, px + window.W, d);
      continue;
    }
    for (int i = 0; i < window.W; ++i) {
      const std::uint32_t p = px[i];
      if ((p >> 24) == 255) {
        d[i] = p;
      } else if (p != 0) {
        d[i] = Over(p, d[i]);
      }
    }
  }
}

DrawRect Union(DrawRect a, DrawRect b) {
  if (a.W <= 0 || a.H <= 0) return b;
  if (b.W <= 0 || b.H <= 0) return a;
  const int x0 = std::min(a.X, b.X), y0 = std::min(a.Y, b.Y);
  const int x1 = std::max(a.X + a.W, b.X + b.W), y1 = std::max(a.Y + a.H, b.Y + b.H);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The first index i in [0, n) whose span ends after `from`, and the past-last one whose span
// starts before `to`: the target pixels that take any source pixel of [from, to).
void TargetRange(const std::vector<Span>& spans, int from, int to, int& first, int& last) {
  const int n = static_cast<int>(spans.size());
  first = 0;
  while (first < n && spans[static_cast<std::size_t>(first)].last <= from) ++first;
  last = first;
  while (last < n && spans[static_cast<std::size_t>(last)].first < to) ++last;
}

void FlipInPlace(std::uint32_t* base, std::size_t stride, int w, int h, bool horizontal,
                 bool vertical) {
  if (horizontal) {
    for (int y = 0; y < h; ++y) std::reverse(base + y * stride, base + y * stride + w);
  }
  if (vertical) {
    for (int y = 0; y < h / 2; ++y) {
      std::swap_ranges(base + y * stride, base + y * stride + w, base + (h - 1 - y) * stride);
    }
  }
}

}  // namespace

const std::array<std::uint32_t, 256>& GifEngine::LoadPalette(int row) {
  if (row != LoadedPalette) {
    LoadedPalette = row;
    loadedColors_.fill(kOpaque);
    if (row >= 0 && static_cast<std::size_t>(row) < Palettes.size()) {
      // Indices past the table's real size stay black, as the zero-filled entries are.
      const ColorTable& t = Palettes[static_cast<std::size_t>(row)];
      for (std::size_t i = 0; i < 256; ++i) loadedColors_[i] = kOpaque | t.Colors[i];
    }
  }
  return loadedColors_;
}

void GifEngine::ComputeScale(int& width, int& height, float& scaleX, float& scaleY) const {
  if (CurrentFrame == 0 || GifWidth <= 0 || GifHeight <= 0) return;
  switch (Stretch) {
    case 0:
      scaleX = scaleY = 1.0f;
      width = std::min(width, static_cast<int>(GifWidth));
      height = std::min(height, static_cast<int>(GifHeight));
      break;
    case 4:
      width = GifWidth;
      height = GifHeight;
      scaleX = scaleY = 1.0f;
      break;
    case 1:
    case 2:
    case 3: {
      scaleX = static_cast<float>(width) / static_cast<float>(GifWidth);
      scaleY = static_cast<float>(height) / static_cast<float>(GifHeight);
      if (Stretch == 2) break;
      float s = std::min(scaleX, scaleY);
      if (Stretch == 3 && scaleX > 1.0f && scaleY > 1.0f) s = 1.0f;
      scaleX = scaleY = s;
      width = RoundHalfEven(static_cast<double>(GifWidth) * s);
      height = RoundHalfEven(static_cast<double>(GifHeight) * s);
      break;
    }
    default:
      break;
  }
}

bool GifEngine::PaintFrame(int& frame, toolkit::Bitmap& target, bool kept, bool clear) {
  if (frame == 0 || frame < 1 || frame > FrameTotal()) return false;
  const bool stretch = DrawScaleX != 1.0f || DrawScaleY != 1.0f;
  const GifFrameRec& f = Frame(frame);
  const bool direct = CanvasBitmap.Empty();
  const DrawRect rect =
      direct ? DrawRect{RoundHalfEven(f.Left * static_cast<double>(DrawScaleX)),
                        RoundHalfEven(f.Top * static_cast<double>(DrawScaleY)),
                        RoundHalfEven(f.Width * static_cast<double>(DrawScaleX)),
                        RoundHalfEven(f.Height * static_cast<double>(DrawScaleY))}
             : DrawRect{0, 0, RoundHalfEven(GifWidth * static_cast<double>(DrawScaleX)),
                        RoundHalfEven(GifHeight * static_cast<double>(DrawScaleY))};
  // A kept surface holds the last paint when it has the shape the engine left it in.
  bool incremental = false;
  if (kept) {
    incremental = shownKnown_ && shownDirect_ == direct && shownStretch_ == stretch &&
                  shownWidth_ == target.Width && shownHeight_ == target.Height &&
                  (direct || (shownRect_.W == rect.W && shownRect_.H == rect.H));
    if (!incremental) std::memset(target.Pixels.data(), 0, target.Pixels.size() * sizeof(std::uint32_t));
  }
  auto remember = [&] {
    shownKnown_ = kept;
    shownDirect_ = direct;
    shownStretch_ = stretch;
    shownWidth_ = target.Width;
    shownHeight_ = target.Height;
    shownRect_ = rect;
  };
  if (direct) {
    // Every frame is disposed to the background. On a surface known to be transparent but for
    // the last frame, the part of the last one's area the new one leaves is cleared and the new
    // one is written whole over its own, transparent pixels included: what drawing it over the
    // cleared area gives, with each pixel written once.
    if (incremental) ClearOutside(target, shownRect_, rect);
    DrawCells(frame, target, stretch, rect, kept || clear);
    remember();
    return true;
  }
  SavedArea saved;
  DisposeFrame(frame, false, saved);
  DrawFrame(frame, CanvasBitmap, false, DrawRect{f.Left, f.Top, f.Width, f.Height});
  if (rect.W >= 1 && rect.H >= 1) ShowCanvas(target, stretch, rect, incremental);
  remember();
  if (f.Disposal == 2 || f.Disposal == 3) DisposeFrame(frame, true, saved);
  return true;
}

void GifEngine::LayOnCanvas(int frame) {
  if (CanvasBitmap.Empty() || frame < 1 || frame > FrameTotal()) return;
  const GifFrameRec& f = Frame(frame);
  SavedArea saved;
  DisposeFrame(frame, false, saved);
  DrawFrame(frame, CanvasBitmap, false, DrawRect{f.Left, f.Top, f.Width, f.Height});
  if (f.Disposal == 2 || f.Disposal == 3) DisposeFrame(frame, true, saved);
}

void GifEngine::DrawFrame(int number, toolkit::Bitmap& target, bool stretch, DrawRect rect) {
  if (rect.W < 1 || rect.H < 1) return;
  if (number < 0) {
    if (!CanvasBitmap.Empty()) ShowCanvas(target, stretch, rect);
    shownKnown_ = false;  // the changes listed for a kept surface went to this target
    return;
  }
  DrawCells(number, target, stretch, rect, false);
}

void GifEngine::DrawCells(int number, toolkit::Bitmap& target, bool stretch, DrawRect rect, bool ontoClear) {
  if (rect.W < 1 || rect.H < 1) return;
  if (&target == &CanvasBitmap) CanvasChanged(rect, true);
  const std::uint8_t* cells = std::as_const(*this).FrameCells(number);
  if (cells == nullptr) {
    if (ontoClear) ClearRect(target, rect);  // nothing drawn: the rect stays transparent
    return;
  }
  const GifFrameRec& f = Frame(number);
  const auto& colors = LoadPalette(f.PaletteNo);
  Source src;
  src.W = f.Width;
  src.H = f.Height;
  const bool transparent = f.Transparent != 0;
  const std::uint8_t key = f.TransIndex;
  if (!stretch && ontoClear) {
    // A transparent cell leaves the target transparent: its colour is the clear one, and every
    // cell is a plain look-up.
    std::array<std::uint32_t, 256> shown = colors;
    if (transparent) shown[key] = kClear;
    const std::uint32_t* lookup = shown.data();
    const int x0 = std::max(0, -rect.X);
    const int y0 = std::max(0, -rect.Y);
    const int x1 = std::min(std::min(rect.W, src.W), target.Width - rect.X);
    const int y1 = std::min(std::min(rect.H, src.H), target.Height - rect.Y);
    if (x1 <= x0) return;
    const int n = x1 - x0;
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* row = cells + static_cast<std::size_t>(y) * src.W + x0;
      std::uint32_t* out = &target.At(rect.X + x0, rect.Y + y);
      for (int x = 0; x < n; ++x) out[x] = lookup[row[x]];
    }
    return;
  }
  if (!stretch) {
    // Straight from the indices to the target, clipped.
    const int x0 = std::max(0, -rect.X);
    const int y0 = std::max(0, -rect.Y);
    const int x1 = std::min(std::min(rect.W, src.W), target.Width - rect.X);
    const int y1 = std::min(std::min(rect.H, src.H), target.Height - rect.Y);
    if (x1 <= x0) return;
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* row = cells + static_cast<std::size_t>(y) * src.W + x0;
      std::uint32_t* out = &target.At(rect.X + x0, rect.Y + y);
      const int n = x1 - x0;
      if (transparent) {
        for (int x = 0; x < n; ++x) {
          if (row[x] != key) out[x] = colors[row[x]];
        }
      } else {
        for (int x = 0; x < n; ++x) out[x] = colors[row[x]];
      }
    }
    return;
  }
  const ScaledFrame& scaled = StretchedFrame(number, target.Width, target.Height, rect);
  // Over a transparent rect every stretched pixel lands as it is (a pixel over a clear one stays
  // itself): whole rows are copied.
  LayStretched(scaled.Pixels, scaled.Window, scaled.Opaque || ontoClear, target, rect);
}

namespace {
// A bound on the stretched frames one engine keeps, far above a table's animations at any
// screen size; frames past it are stretched at every paint as before.
constexpr std::size_t kMaxScaledFrameBytes = std::size_t{32} << 20;
}  // namespace

const GifEngine::ScaledFrame& GifEngine::StretchedFrame(int number, int surfaceW, int surfaceH, DrawRect rect) {
  const GifFrameRec& f = Frame(number);
  if (surfaceW != scaledFramesW_ || surfaceH != scaledFramesH_ ||
      scaledFrames_.size() != static_cast<std::size_t>(FrameTotal())) {
    ForgetScaledFrames();
    scaledFramesW_ = surfaceW;
    scaledFramesH_ = surfaceH;
    scaledFrames_.resize(static_cast<std::size_t>(FrameTotal()));
  }
  ScaledFrame& kept = scaledFrames_[static_cast<std::size_t>(number - 1)];
  const bool transparent = f.Transparent != 0;
  if (kept.Held && kept.Rect.X == rect.X && kept.Rect.Y == rect.Y && kept.Rect.W == rect.W &&
      kept.Rect.H == rect.H && kept.SourceW == f.Width && kept.SourceH == f.Height &&
      kept.PaletteNo == f.PaletteNo && kept.Transparent == transparent && kept.TransIndex == f.TransIndex) {
    return kept;
  }
  if (kept.Held) {
    scaledFrameBytes_ -= kept.Pixels.size() * sizeof(std::uint32_t);
    kept = ScaledFrame{};
  }
  const DrawRect window = WindowOnTarget(rect, surfaceW, surfaceH);
  const std::size_t bytes =
      static_cast<std::size_t>(window.W) * static_cast<std::size_t>(window.H) * sizeof(std::uint32_t);
  const bool keep = scaledFrameBytes_ + bytes <= kMaxScaledFrameBytes;
  ScaledFrame& out = keep ? kept : scaledScratch_;
  out.Rect = rect;
  out.SourceW = f.Width;
  out.SourceH = f.Height;
  out.PaletteNo = f.PaletteNo;
  out.Transparent = transparent;
  out.TransIndex = f.TransIndex;
  out.Window = window;

  // The frame's colours, transparent pixels clear, then stretched.
  const std::uint8_t* cells = std::as_const(*this).FrameCells(number);
  const auto& colors = LoadPalette(f.PaletteNo);
  Source src;
  src.W = f.Width;
  src.H = f.Height;
  src.Own.resize(static_cast<std::size_t>(src.W) * static_cast<std::size_t>(src.H));
  const std::uint8_t key = f.TransIndex;
  for (int y = 0; y < src.H; ++y) {
    const std::uint8_t* row = cells + static_cast<std::size_t>(y) * src.W;
    std::uint32_t* px = src.Own.data() + static_cast<std::size_t>(y) * src.W;
    for (int x = 0; x < src.W; ++x) {
      const std::uint8_t idx = row[x];
      px[x] = (transparent && idx == key) ? kClear : colors[idx];
    }
  }
  src.Px = src.Own.data();
  StretchWindow(src, rect, window, out.Pixels);
  out.Opaque = std::all_of(out.Pixels.begin(), out.Pixels.end(), [](std::uint32_t p) { return (p >> 24) == 255; });
  out.Held = keep;
  if (keep) scaledFrameBytes_ += bytes;
  return out;
}

void GifEngine::ForgetScaledFrames() {
  scaledFrames_.clear();
  scaledFrames_.shrink_to_fit();
  scaledScratch_ = ScaledFrame{};
  scaledFramesW_ = 0;
  scaledFramesH_ = 0;
  scaledFrameBytes_ = 0;
}

void GifEngine::ShowCanvas(toolkit::Bitmap& target, bool stretch, DrawRect rect, bool incremental) {
  // Without a mask every canvas pixel is opaque (black where nothing was drawn), and so is every
  // stretched pixel made from them: whole rows are copied.
  const bool opaque = !HasMask;
  Source src;
  src.W = CanvasBitmap.Width;
  src.H = CanvasBitmap.Height;
  src.Px = CanvasBitmap.Pixels.data();
  if (!stretch) {
    if (!incremental) {
      Blit(src, target, rect, opaque);
    } else {
      // A canvas pixel is opaque or wholly clear, and the surface held the last show: a changed
      // part is copied as it is, which is what laying it over a cleared surface gives.
      for (const DrawRect& c : canvasChanges_) Blit(src, target, rect, true, c);
    }
    // The changes are shown; a stretched copy kept from an earlier scale would miss them.
    canvasChanges_.clear();
    scaledValid_ = false;
    return;
  }
  // Only the part of the stretched canvas that lands on the target is made, and it is kept:
  // later paints compute again only the pixels that take a changed canvas pixel, each exactly
  // as a stretch of the whole canvas computes it.
  const int x0 = std::max(0, -rect.X);
  const int y0 = std::max(0, -rect.Y);
  const int x1 = std::min(rect.W, target.Width - rect.X);
  const int y1 = std::min(rect.H, target.Height - rect.Y);
  if (x1 <= x0 || y1 <= y0) return;
  const DrawRect window{x0, y0, x1 - x0, y1 - y0};
  const double fx = static_cast<double>(src.W) / rect.W;
  const double fy = static_cast<double>(src.H) / rect.H;
  auto rescale = [&](int i0, int i1, int j0, int j1) {
    for (int j = j0; j < j1; ++j) {
      const Span ys = scaledRows_[static_cast<std::size_t>(j)];
      std::uint32_t* out = &scaled_.At(0, j);
      for (int i = i0; i < i1; ++i) out[i] = AveragePixel(src, scaledColumns_[static_cast<std::size_t>(i)], ys);
    }
  };
  const bool sameShape = scaledSize_.W == rect.W && scaledSize_.H == rect.H && scaledWindow_.X == window.X &&
                         scaledWindow_.Y == window.Y && scaledWindow_.W == window.W && scaledWindow_.H == window.H;
  // The parts of scaled_ made again, in its own pixels; all of it when it was made afresh.
  std::vector<DrawRect>& redone = scaledRedone_;
  redone.clear();
  if (!scaledValid_ || !sameShape) {
    if (scaled_.Width != window.W || scaled_.Height != window.H) scaled_ = toolkit::Bitmap(window.W, window.H, 0);
    scaledColumns_.resize(static_cast<std::size_t>(window.W));
    for (int i = 0; i < window.W; ++i) scaledColumns_[static_cast<std::size_t>(i)] = SourceSpan(x0 + i, fx, src.W);
    scaledRows_.resize(static_cast<std::size_t>(window.H));
    for (int j = 0; j < window.H; ++j) scaledRows_[static_cast<std::size_t>(j)] = SourceSpan(y0 + j, fy, src.H);
    rescale(0, window.W, 0, window.H);
    redone.push_back(DrawRect{0, 0, window.W, window.H});
    scaledSize_ = DrawRect{0, 0, rect.W, rect.H};
    scaledWindow_ = window;
    scaledValid_ = true;
  } else {
    for (const DrawRect& c : canvasChanges_) {
      int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
      TargetRange(scaledColumns_, c.X, c.X + c.W, i0, i1);
      TargetRange(scaledRows_, c.Y, c.Y + c.H, j0, j1);
      rescale(i0, i1, j0, j1);
      if (i1 > i0 && j1 > j0) redone.push_back(DrawRect{i0, j0, i1 - i0, j1 - j0});
    }
  }
  canvasChanges_.clear();

  if (incremental) {
    // The surface held the last show: the pixels made again are copied as they are, which is
    // what laying them over a cleared surface gives (a pixel over a clear one stays itself).
    Source part;
    part.W = window.W;
    part.H = window.H;
    part.Px = scaled_.Pixels.data();
    const DrawRect at{rect.X + x0, rect.Y + y0, window.W, window.H};
    for (const DrawRect& c : redone) Blit(part, target, at, true, c);
    return;
  }
  // Laid over the target as the stretched blit lays its pixels.
  for (int j = 0; j < window.H; ++j) {
    const std::uint32_t* from = &scaled_.At(0, j);
    std::uint32_t* d = &target.At(rect.X + x0, rect.Y + y0 + j);
    if (opaque) {
      std::copy(from, from + window.W, d);
      continue;
    }
    // A row of only opaque and empty pixels (the usual case) needs no blending.
    bool partial = false;
    for (int i = 0; i < window.W; ++i) partial |= (from[i] >> 24) - 1u < 254u;
    if (!partial) {
      for (int i = 0; i < window.W; ++i) d[i] = from[i] != 0 ? from[i] : d[i];
      continue;
    }
    for (int i = 0; i < window.W; ++i) {
      if (from[i] != 0) d[i] = Over(from[i], d[i]);
    }
  }
}

void GifEngine::CanvasChanged(DrawRect r, bool drawn) {
  auto clamp = [](std::int64_t v, int limit) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, limit)); };
  const int x0 = clamp(r.X, CanvasBitmap.Width);
  const int y0 = clamp(r.Y, CanvasBitmap.Height);
  const int x1 = clamp(std::int64_t{r.X} + std::max(r.W, 0), CanvasBitmap.Width);
  const int y1 = clamp(std::int64_t{r.Y} + std::max(r.H, 0), CanvasBitmap.Height);
  if (x1 <= x0 || y1 <= y0) return;
  const DrawRect clipped{x0, y0, x1 - x0, y1 - y0};
  if (drawn) drawnBounds_ = Union(drawnBounds_, clipped);
  if (!scaledValid_ && !shownKnown_) return;
  canvasChanges_.push_back(clipped);
  // Many small changes (a paint skipped now and then) are merged into one rectangle.
  constexpr std::size_t kMaxChanges = 16;
  if (canvasChanges_.size() > kMaxChanges) {
    DrawRect all;
    for (const DrawRect& c : canvasChanges_) all = Union(all, c);
    canvasChanges_.assign(1, all);
  }
}

void GifEngine::ForgetScaledCanvas() {
  scaledValid_ = false;
  shownKnown_ = false;
  canvasChanges_.clear();
}

void GifEngine::DisposeFrame(int frame, bool after, SavedArea& saved) {
  if (CanvasBitmap.Empty() || frame < 1 || frame > FrameTotal()) return;
  const GifFrameRec& f = Frame(frame);
  // The frame's area on the canvas, clipped to it.
  const int x0 = std::clamp(f.Left, 0, CanvasBitmap.Width);
  const int y0 = std::clamp(f.Top, 0, CanvasBitmap.Height);
  const int x1 = std::clamp(f.Left + f.Width, 0, CanvasBitmap.Width);
  const int y1 = std::clamp(f.Top + f.Height, 0, CanvasBitmap.Height);
  const std::uint32_t background = HasMask ? kClear : kOpaque;
  if (after) {
    if (f.Disposal == 2) {
      for (int y = y0; y < y1; ++y) {
        std::fill(&CanvasBitmap.At(x0, y), &CanvasBitmap.At(x0, y) + (x1 - x0), background);
      }
      CanvasChanged(DrawRect{x0, y0, x1 - x0, y1 - y0}, false);
    } else if (f.Disposal == 3 && !saved.Pixels.empty()) {
      const DrawRect& a = saved.Area;
      CanvasChanged(a, true);
      for (int y = 0; y < a.H; ++y) {
        std::copy_n(saved.Pixels.data() + static_cast<std::size_t>(y) * a.W, a.W,
                    &CanvasBitmap.At(a.X, a.Y + y));
      }
    }
    return;
  }
  // Every time frame 1 comes round the canvas starts empty; outside the drawn bounds it is.
  if (frame == 1) {
    const DrawRect& d = drawnBounds_;
    for (int y = d.Y; y < d.Y + d.H; ++y) {
      std::fill(&CanvasBitmap.At(d.X, y), &CanvasBitmap.At(d.X, y) + d.W, background);
    }
    CanvasChanged(d, false);
    drawnBounds_ = DrawRect{};
  }
  if (f.Disposal == 3 && x1 > x0 && y1 > y0) {
    saved.Area = DrawRect{x0, y0, x1 - x0, y1 - y0};
    saved.Pixels.resize(static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(y1 - y0));
    for (int y = y0; y < y1; ++y) {
      std::copy_n(&CanvasBitmap.At(x0, y), x1 - x0,
                  saved.Pixels.data() + static_cast<std::size_t>(y - y0) * (x1 - x0));
    }
  }
  LoadedPalette = -1;
}

void GifEngine::MirrorFrames(int target, bool firstOnly, bool includeCanvas) {
  int begin = 1;
  if (FrameOneMirrored) {
    FrameOneMirrored = false;
    begin = 2;
  }
  if (Mirrored == target) return;
  ForgetScaledFrames();  // the frames' cells and places change
  const bool horizontal = ((Mirrored ^ target) & 1) != 0;
  const bool vertical = ((Mirrored ^ target) & 2) != 0;
  const int last = firstOnly ? std::min(1, FrameTotal()) : FrameTotal();
  for (int k = begin; k <= last; ++k) {
    GifFrameRec& f = Frame(k);
    if (horizontal) f.Left = GifWidth - f.Width - f.Left;
    if (vertical) f.Top = GifHeight - f.Height - f.Top;
    std::uint8_t* cells = FrameCells(k);
    if (cells == nullptr) continue;
    const std::size_t w = static_cast<std::size_t>(f.Width);
    for (int y = 0; horizontal && y < f.Height; ++y) {
      std::uint8_t* row = cells + static_cast<std::size_t>(y) * w;
      std::reverse(row, row + w);
    }
    for (int y = 0; vertical && y < f.Height / 2; ++y) {
      std::uint8_t* top = cells + static_cast<std::size_t>(y) * w;
      std::swap_ranges(top, top + w, cells + static_cast<std::size_t>(f.Height - 1 - y) * w);
    }
  }
  if (includeCanvas && !CanvasBitmap.Empty()) {
    FlipInPlace(CanvasBitmap.Pixels.data(), static_cast<std::size_t>(CanvasBitmap.Width),
                CanvasBitmap.Width, CanvasBitmap.Height, horizontal, vertical);
    DrawRect& d = drawnBounds_;
    if (d.W > 0 && d.H > 0) {
      if (horizontal) d.X = CanvasBitmap.Width - d.W - d.X;
      if (vertical) d.Y = CanvasBitmap.Height - d.H - d.Y;
    }
    ForgetScaledCanvas();
  }
}

}  // namespace pelmark::pictures
