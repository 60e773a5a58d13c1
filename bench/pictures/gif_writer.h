// The benchmark's own GIF writer: a plain LZW compressor (clear code when the table fills) and a
// builder for headers, control blocks and images, so every benchmark file is made in the run
// instead of being kept as a binary.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pelmark::bench {

using Bytes = std::vector<std::uint8_t>;

class GifWriter {
 public:
  // Header and logical screen with a global table of 2^bits entries from `colors` (0xRRGGBB).
  GifWriter(int width, int height, int bits, const std::vector<std::uint32_t>& colors) {
    out = {'G', 'I', 'F', '8', '9', 'a'};
    Word(width);
    Word(height);
    out.push_back(static_cast<std::uint8_t>(bits > 0 ? 0x80 | (bits - 1) : 0));
    out.push_back(0);
    out.push_back(0);
    if (bits > 0) Table(bits, colors);
  }

  GifWriter& Loop(int count) {
    const std::uint8_t block[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                                  3,    1,    static_cast<std::uint8_t>(count & 0xFF),
                                  static_cast<std::uint8_t>(count >> 8), 0};
    out.insert(out.end(), block, block + sizeof block);
    return *this;
  }
  // Graphic control block: delay in hundredths, disposal, transparent index or -1.
  GifWriter& Control(int delay, int disposal, int transIndex = -1) {
    const std::uint8_t block[] = {0x21, 0xF9, 4,
                                  static_cast<std::uint8_t>((disposal << 2) | (transIndex >= 0 ? 1 : 0)),
                                  static_cast<std::uint8_t>(delay & 0xFF),
                                  static_cast<std::uint8_t>(delay >> 8),
                                  static_cast<std::uint8_t>(transIndex >= 0 ? transIndex : 0), 0};
    out.insert(out.end(), block, block + sizeof block);
    return *this;
  }
  // An image of w x h indices (row by row) compressed at the given minimum code size.
  GifWriter& Image(int left, int top, int w, int h, const std::vector<std::uint8_t>& pixels,
                   int minCodeSize = 8) {
    out.push_back(0x2C);
    Word(left);
    Word(top);
    Word(w);
    Word(h);
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(minCodeSize));
    Compress(pixels, minCodeSize);
    return *this;
  }
  GifWriter& Raw(const Bytes& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Bytes Done() {
    out.push_back(0x3B);
    return out;
  }

  Bytes out;

 private:
  void Word(int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  void Table(int bits, const std::vector<std::uint32_t>& colors) {
    for (int i = 0; i < (1 << bits); ++i) {
      const std::uint32_t c = i < static_cast<int>(colors.size()) ? colors[static_cast<std::size_t>(i)] : 0;
      out.push_back(static_cast<std::uint8_t>(c >> 16));
      out.push_back(static_cast<std::uint8_t>(c >> 8));
      out.push_back(static_cast<std::uint8_t>(c));
    }
  }

  void Compress(const std::vector<std::uint8_t>& pixels, int m) {
    const int clear = 1 << m;
    Bytes packed;
    std::uint32_t acc = 0;
    int bits = 0;
    int width = m + 1;
    auto put = [&](int code) {
      acc |= static_cast<std::uint32_t>(code) << bits;
      bits += width;
      while (bits >= 8) {
        packed.push_back(static_cast<std::uint8_t>(acc));
        acc >>= 8;
        bits -= 8;
      }
    };
    // child[prefix << 8 | c]: the code of prefix + c, 0 when not defined yet.
    std::vector<std::uint16_t> child(4096u << 8, 0);
    std::vector<std::uint32_t> used;
    int next = clear + 2;
    put(clear);
    int prefix = -1;
    for (std::uint8_t c : pixels) {
      if (prefix < 0) {
        prefix = c;
        continue;
      }
      const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | c;
      if (child[key] != 0) {
        prefix = child[key];
        continue;
      }
      put(prefix);
      if (next < 4096) {
        child[key] = static_cast<std::uint16_t>(next);
        used.push_back(key);
        if (next == (1 << width) && width < 12) ++width;
        ++next;
      } else {
        put(clear);
        for (std::uint32_t k : used) child[k] = 0;
        used.clear();
        width = m + 1;
        next = clear + 2;
      }
      prefix = c;
    }
    if (prefix >= 0) {
      put(prefix);
      // A decoder adds an entry for this code too before it reads the end code.
      if (next < 4096 && next == (1 << width) && width < 12) ++width;
    }
    put(clear + 1);
    if (bits > 0) packed.push_back(static_cast<std::uint8_t>(acc));
    for (std::size_t i = 0; i < packed.size(); i += 255) {
      const std::size_t n = std::min<std::size_t>(255, packed.size() - i);
      out.push_back(static_cast<std::uint8_t>(n));
      out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
                 packed.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    out.push_back(0);
  }
};

}  // namespace pelmark::bench
