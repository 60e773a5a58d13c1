// libFuzzer target: any bytes through the GIF reader and the frame builder, the drawing of the
// first frames, and the re-encoder, whose output must decode back to the same indices.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pictures/gif_engine.h"

using pelmark::pictures::GifEngine;

namespace {

constexpr int kFramesPainted = 8;
constexpr std::int64_t kLargestPaintedPicture = 512 * 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  GifEngine e;
  e.DelayAnimation = 0;
  // Let the input choose the mirroring, so flipped frames get drawn and encoded too.
  e.Mirrored = size > 0 ? data[size - 1] & 3 : 0;
  e.GifData.assign(data, data + size);
  e.Stretch = 4;
  const int n = e.LoadGifData();
  if (n == 0) return 0;

  // Large pictures are drawn scaled down into a small control, small ones at their own size.
  pelmark::toolkit::Bitmap target;
  if (static_cast<std::int64_t>(e.GifWidth) * e.GifHeight <= kLargestPaintedPicture) {
    target = pelmark::toolkit::Bitmap(e.GifWidth, e.GifHeight, 0);
  } else {
    e.Stretch = 1;
    int w = 64, h = 64;
    e.ComputeScale(w, h, e.DrawScaleX, e.DrawScaleY);
    target = pelmark::toolkit::Bitmap(64, 64, 0);
  }
  for (int k = 1; k <= n && k <= kFramesPainted; ++k) {
    int frame = k;
    e.PaintFrame(frame, target);
  }

  int first = 1;
  const auto gif = e.EncodeFrameAsGif(first);
  if (gif.empty()) std::abort();
  GifEngine back;
  back.DelayAnimation = 0;
  back.GifData = gif;
  if (back.LoadGifData() != 1) std::abort();
  const auto& f = e.Frame(1);
  for (int y = 0; y < f.Height; ++y) {
    if (std::memcmp(back.StripBitmap.Row(y), e.StripBitmap.Row(y) + f.StripX,
                    static_cast<std::size_t>(f.Width)) != 0) {
      std::abort();
    }
  }
  return 0;
}
