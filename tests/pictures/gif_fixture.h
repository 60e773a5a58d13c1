// Hand-made GIF bytes for the tests: every field written explicitly, the image data with an
// encoder that sends only literal codes (a clear code before the code width would grow), so a
// test knows exactly which bytes the reader and the decoder see.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace pelmark::pictures::testing {

using Bytes = std::vector<std::uint8_t>;

class GifBytes {
 public:
  // Header, logical screen and, when tableBits is 1 to 8, a global table of 2^tableBits entries
  // whose entry i is colour (i, 2i, 3i) unless colours are given.
  explicit GifBytes(int screenW = 1, int screenH = 1, int tableBits = 1,
                    const std::string& signature = "GIF89a") {
    for (char ch : signature) b.push_back(static_cast<std::uint8_t>(ch));
    Word(screenW);
    Word(screenH);
    if (tableBits > 0) {
      b.push_back(static_cast<std::uint8_t>(0x80 | (tableBits - 1)));
    } else {
      b.push_back(0);
    }
    b.push_back(0);
    b.push_back(0);
    if (tableBits > 0) Table(tableBits);
  }

  GifBytes& Word(int v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    return *this;
  }
  GifBytes& Raw(std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  GifBytes& Table(int bits) {
    for (int i = 0; i < (1 << bits); ++i) {
      b.push_back(static_cast<std::uint8_t>(i));
      b.push_back(static_cast<std::uint8_t>(2 * i));
      b.push_back(static_cast<std::uint8_t>(3 * i));
    }
    return *this;
  }
  // Graphic control extension: delay in hundredths, disposal 0-7, transparent index or -1.
  GifBytes& Control(int delay, int disposal = 0, int transIndex = -1) {
    Raw({0x21, 0xF9, 0x04});
    b.push_back(static_cast<std::uint8_t>((disposal << 2) | (transIndex >= 0 ? 1 : 0)));
    Word(delay);
    b.push_back(static_cast<std::uint8_t>(transIndex >= 0 ? transIndex : 0));
    b.push_back(0);
    return *this;
  }
  GifBytes& Netscape(int count, const std::string& id = "NETSCAPE2.0", int subSize = 3) {
    Raw({0x21, 0xFF, static_cast<int>(id.size())});
    for (char ch : id) b.push_back(static_cast<std::uint8_t>(ch));
    b.push_back(static_cast<std::uint8_t>(subSize));
    b.push_back(1);
    for (int i = 1; i < subSize; ++i) b.push_back(static_cast<std::uint8_t>(i == 1 ? count & 0xFF : (count >> 8) & 0xFF));
    b.push_back(0);
    return *this;
  }
  GifBytes& Comment(const std::string& text) {
    Raw({0x21, 0xFE, static_cast<int>(text.size())});
    for (char ch : text) b.push_back(static_cast<std::uint8_t>(ch));
    b.push_back(0);
    return *this;
  }
  // Image descriptor with the given pixels (row by row, file order), optional local table.
  GifBytes& Image(int left, int top, int w, int h, const std::vector<int>& pixels,
                  int localTableBits = 0, bool interlaced = false, int minCodeSize = 0) {
    b.push_back(0x2C);
    Word(left);
    Word(top);
    Word(w);
    Word(h);
    int packed = interlaced ? 0x40 : 0;
    if (localTableBits > 0) packed |= 0x80 | (localTableBits - 1);
    b.push_back(static_cast<std::uint8_t>(packed));
    if (localTableBits > 0) Table(localTableBits);
    int maxIndex = 1;
    for (int p : pixels) maxIndex = std::max(maxIndex, p);
    int m = minCodeSize;
    if (m == 0) {
      m = 2;
      while ((1 << m) <= maxIndex) ++m;
    }
    Data(m, pixels);
    return *this;
  }
  // LZW data of literal codes only, in sub-blocks, with the terminator.
  GifBytes& Data(int m, const std::vector<int>& pixels, bool endCode = true) {
    b.push_back(static_cast<std::uint8_t>(m));
    std::vector<std::uint8_t> packed;
    std::uint32_t acc = 0;
    int bits = 0;
    const int width = m + 1;
    auto put = [&](int code) {
      acc |= static_cast<std::uint32_t>(code) << bits;
      bits += width;
      while (bits >= 8) {
        packed.push_back(static_cast<std::uint8_t>(acc & 0xFF));
        acc >>= 8;
        bits -= 8;
      }
    };
    const int clear = 1 << m;
    int run = 0;
    put(clear);
    for (int p : pixels) {
      if (run == clear - 2) {
        put(clear);
        run = 0;
      }
      put(p);
      ++run;
    }
    if (endCode) put(clear + 1);
    if (bits > 0) packed.push_back(static_cast<std::uint8_t>(acc & 0xFF));
    for (std::size_t i = 0; i < packed.size(); i += 255) {
      std::size_t n = std::min<std::size_t>(255, packed.size() - i);
      b.push_back(static_cast<std::uint8_t>(n));
      b.insert(b.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
               packed.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    b.push_back(0);
    return *this;
  }
  GifBytes& Trailer() {
    b.push_back(0x3B);
    return *this;
  }
  Bytes Done() const { return b; }

  Bytes b;
};

// Colour i of a fixture table as the engine draws it.
inline std::uint32_t FixtureColour(int i) {
  return 0xFF000000u | (static_cast<std::uint32_t>(i & 0xFF) << 16) |
         (static_cast<std::uint32_t>((2 * i) & 0xFF) << 8) | static_cast<std::uint32_t>((3 * i) & 0xFF);
}

}  // namespace pelmark::pictures::testing
