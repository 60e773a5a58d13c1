/*
 * Converts between packed 24-bit BGR pixel rows and an uncompressed BMP in memory. WriteFrame
 * writes a file header and a 40-byte info header in little-endian order and stores the rows bottom
 * first. ReadFrame accepts only single-plane, uncompressed 24-bit files whose stated file size and
 * pixel-data size match the bytes exactly, read either bottom-up or top-down. It turns them into
 * opaque 32-bit pixels.
 */
#include "platform/frame.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace pelmark::platform {

namespace {

// Little-endian: the low byte comes first.
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// For example, 0x12345678 is written as 78 56 34 12.
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t Get16(const std::uint8_t* p) { return p[0] | (static_cast<std::uint32_t>(p[1]) << 8); }

std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16) |
         (static_cast<std::uint32_t>(p[3]) << 24);
}

// BMP rows are padded to a multiple of four bytes.
std::size_t RowBytes(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }

}  // namespace

FrameBytes WriteFrame(int width, int height, const std::uint8_t* bgr, std::size_t stride) {
  // A size out of range gives empty bytes.
  if (width < 1 || height < 1 || width > kMaxFrameWidth || height > kMaxFrameHeight) return {};
  const std::size_t row = RowBytes(width);
  const std::size_t size = kBmpHeaderBytes + row * static_cast<std::size_t>(height);
  // The buffer is zero-filled, so row padding and the header fields not written here, such as
  // compression at offset 30, stay zero.
  FrameBytes out(size, 0);
  std::uint8_t* h = out.data();
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<std::uint32_t>(size));
  Put32(h + 10, static_cast<std::uint32_t>(kBmpHeaderBytes));
  Put32(h + 14, 40);
  Put32(h + 18, static_cast<std::uint32_t>(width));
  Put32(h + 22, static_cast<std::uint32_t>(height));  // positive: bottom row first
  Put16(h + 26, 1);
  Put16(h + 28, 24);
  Put32(h + 34, static_cast<std::uint32_t>(row * static_cast<std::size_t>(height)));
  Put32(h + 38, 2835);  // 72 dpi
  Put32(h + 42, 2835);
  for (int y = 0; y < height; ++y) {
    // Source rows run top first, `stride` bytes apart, and only width × 3 bytes of each row are
    // used.
    const std::uint8_t* src = bgr + static_cast<std::size_t>(y) * stride;
    std::uint8_t* dst = h + kBmpHeaderBytes + static_cast<std::size_t>(height - 1 - y) * row;
    std::copy(src, src + static_cast<std::size_t>(width) * 3, dst);
  }
  return out;
}

base::SharedBitmap ReadFrame(std::span<const std::uint8_t> b) {
  if (b.size() < kBmpHeaderBytes || b[0] != 'B' || b[1] != 'M') return nullptr;
  // The stated file size must equal the span's size exactly.
  if (Get32(&b[2]) != b.size()) return nullptr;
  const std::uint32_t offset = Get32(&b[10]);
  const std::uint32_t infoSize = Get32(&b[14]);
  // The pixel data must start after both headers and inside the span.
  if (infoSize < 40 || offset < 14 + infoSize || offset > b.size()) return nullptr;
  const auto width = static_cast<std::int32_t>(Get32(&b[18]));
  const auto rawHeight = static_cast<std::int32_t>(Get32(&b[22]));
  // The file must have one plane, 24 bits per pixel and compression 0 (uncompressed).
  if (Get16(&b[26]) != 1 || Get16(&b[28]) != 24 || Get32(&b[30]) != 0) return nullptr;
  if (width < 1 || width > kMaxFrameWidth) return nullptr;
  // A negative height means the rows are stored top first; a height of zero is rejected.
  if (rawHeight == 0 || rawHeight < -kMaxFrameHeight || rawHeight > kMaxFrameHeight) return nullptr;
  const int height = std::abs(rawHeight);
  const std::size_t row = RowBytes(width);
  // The data from the offset to the end must be exactly `height` padded rows. For example, width 5
  // and height 2 need 16 × 2 = 32 bytes.
  if (b.size() - offset != row * static_cast<std::size_t>(height)) return nullptr;
  auto pic = std::make_shared<base::Bitmap>(width, height);
  std::uint32_t* out = pic->Pixels.data();
  for (int y = 0; y < height; ++y) {
    // Maps output row y to its row in the file: for a bottom-up file with height 4, row 0 is read
    // from file row 3.
    const int fileRow = rawHeight > 0 ? height - 1 - y : y;
    const std::uint8_t* p = b.data() + offset + static_cast<std::size_t>(fileRow) * row;
    // Each pixel is stored as blue, green, red and is packed as 0xAARRGGBB with alpha FF.
    for (int x = 0; x < width; ++x, p += 3) {
      *out++ = 0xFF000000u | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
    }
  }
  pic->Opaque = true;  // a BMP of 24 bits has no alpha
  return pic;
}

}  // namespace pelmark::platform
