// A picture in memory: 32-bit ARGB pixels (0xAARRGGBB), row-major, top row first.
// Alpha 0 is transparent; it stands in for the platform's transparency mask. A plain pixel
// buffer, so that a decoder below the window toolkit (the video frames) can hand one out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelmark::base {

struct Bitmap {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;
  // Every pixel's alpha is 0xFF, as its maker knows (a video frame): a view may show it as it is,
  // without blending, and it hides whatever lies under it. False says only "not known".
  bool Opaque = false;

  Bitmap() = default;
  Bitmap(int width, int height, std::uint32_t fill = 0)
      : Width(width), Height(height),
        Pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

  bool Empty() const { return Width <= 0 || Height <= 0; }
  std::uint32_t& At(int x, int y) { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
  std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

// Pictures are shared and never changed once built: whoever holds one holds it by pointer.
using SharedBitmap = std::shared_ptr<const Bitmap>;

}  // namespace pelmark::base
