// libFuzzer target: any bytes through the GIF reader and the frame builder, the drawing of the
// first frames, and the re-encoder, whose output must decode back to the same indices.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pictures/gif_engine.h"

using pelmark::pictures::GifEngine;

namespace {

constexpr int kFramesPainted = 8;
// Sixteen paints of a picture of 512 x 332 with frames that restore the previous picture take
// most of a second under the sanitizers and the index checks; pictures up to this size are
// painted, larger ones only built and encoded.
constexpr std::int64_t kLargestPaintedPicture = 256 * 256;
// A tiny input may declare frames of 4,096 x 4,096, or small frames far out that widen the
// canvas; building those (within the engine's caps) costs tens to hundreds of milliseconds under
// the sanitizers, and on a busy machine past the one-second limit of a hang, so such inputs are
// only read, keeping the run on the paths where the bugs would be.
constexpr std::uint64_t kLargestBuiltStrip = 512u * 512u;

bool StripTooLargeToBuild(const std::uint8_t* data, std::size_t size) {
  GifEngine probe;
  probe.GifData.assign(data, data + size);
  if (probe.ReadGifFile() == 0) return false;
  std::uint64_t pixels = 0;
  for (const auto& f : probe.Frames) {
    pixels += static_cast<std::uint64_t>(f.Width) * static_cast<std::uint64_t>(f.Height);
  }
  return pixels > kLargestBuiltStrip ||
         static_cast<std::uint64_t>(probe.GifWidth) * static_cast<std::uint64_t>(probe.GifHeight) >
             kLargestBuiltStrip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (StripTooLargeToBuild(data, size)) return 0;
  GifEngine e;
  e.DelayAnimation = 0;
  // Let the input choose the mirroring, so flipped frames get drawn and encoded too.
  e.Mirrored = size > 0 ? data[size - 1] & 3 : 0;
  e.GifData.assign(data, data + size);
  e.Stretch = 4;
  const int n = e.LoadGifData();
  if (n == 0) return 0;

  // Pictures of a sensible size are drawn at their own size, then scaled into a small control,
  // which takes the smoothing path; each run starts again at frame 1 with an empty canvas. The
  // small controls keep their surface, as a control does, so only what changed is redrawn.
  if (static_cast<std::int64_t>(e.GifWidth) * e.GifHeight <= kLargestPaintedPicture) {
    pelmark::toolkit::Bitmap target(e.GifWidth, e.GifHeight, 0);
    for (int k = 1; k <= n && k <= kFramesPainted; ++k) {
      int frame = k;
      e.PaintFrame(frame, target);
    }
    e.Stretch = 2;
    int w = 37, h = 23;
    e.ComputeScale(w, h, e.DrawScaleX, e.DrawScaleY);
    pelmark::toolkit::Bitmap small(w, h, 0);
    for (int k = 1; k <= n && k <= kFramesPainted / 2; ++k) {
      int frame = k;
      e.PaintFrame(frame, small, true);
    }
    // Unscaled into a control smaller than the picture: frames partly or wholly outside it.
    e.Stretch = 0;
    w = 5;
    h = 3;
    e.ComputeScale(w, h, e.DrawScaleX, e.DrawScaleY);
    pelmark::toolkit::Bitmap clipped(w, h, 0);
    for (int k = 1; k <= n && k <= kFramesPainted / 2; ++k) {
      int frame = k;
      e.PaintFrame(frame, clipped, true);
    }
  }

  int first = 1;
  const auto gif = e.EncodeFrameAsGif(first);
  if (gif.empty()) std::abort();
  GifEngine back;
  back.DelayAnimation = 0;
  back.GifData = gif;
  if (back.LoadGifData() != 1) std::abort();
  const auto& f = e.Frame(1);
  const std::uint8_t* ours = e.FrameCells(1);
  const std::uint8_t* again = back.FrameCells(1);
  if (ours == nullptr || again == nullptr ||
      std::memcmp(again, ours, static_cast<std::size_t>(f.Width) * static_cast<std::size_t>(f.Height)) != 0) {
    std::abort();
  }
  return 0;
}
