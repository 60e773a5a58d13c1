#include "pictures/lzw_decoder.h"

#include <algorithm>
#include <cstring>

namespace pelmark::pictures::detail {
namespace {

constexpr int kMaxCodes = 4096;  // 12-bit codes
constexpr int kMaxCodeBits = 12;
constexpr int kMinCodeSize = 2;
constexpr int kMaxCodeSize = 11;
constexpr int kIndexLimit = 256;  // the strip holds one byte a pixel

// Reads the data sub-blocks as one stream of bytes; a zero-length block or the span's end ends it.
class BlockReader {
 public:
  BlockReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // -1 at the end of the image data.
  int Next() {
    if (pos_ == blockEnd_) {
      if (pos_ >= size_) return -1;
      std::size_t len = data_[pos_++];
      if (len == 0) return -1;
      blockEnd_ = std::min(pos_ + len, size_);
      if (pos_ == blockEnd_) return -1;
    }
    return data_[pos_++];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t blockEnd_ = 0;
};

// Walks the frame's rows in file order (de-interlacing when asked) and takes the decoded pixels.
class RowWriter {
 public:
  RowWriter(std::uint8_t* dst, std::size_t stride, int width, int height, bool interlaced)
      : dst_(dst), stride_(stride), width_(width), height_(height), interlaced_(interlaced) {
    remaining_ = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    row_ = dst_;
  }
  bool Done() const { return remaining_ == 0; }

  // Writes the string of `code` (its characters found backwards through prefix/suffix).
  void Emit(int code, const std::uint16_t* prefix, const std::uint8_t* suffix,
            const std::uint16_t* length) {
    std::uint32_t len = length[code];
    if (len <= static_cast<std::uint32_t>(width_ - x_) && len <= remaining_) {
      std::uint8_t* p = row_ + x_ + len - 1;
      int c = code;
      for (std::uint32_t i = 0; i < len; ++i) {
        *p-- = suffix[c];
        c = prefix[c];
      }
      Advance(len);
      return;
    }
    // Crosses a row end (or the frame's end): unpack first, then copy row by row.
    std::uint8_t* p = scratch_ + len - 1;
    int c = code;
    for (std::uint32_t i = 0; i < len; ++i) {
      *p-- = suffix[c];
      c = prefix[c];
    }
    std::uint32_t done = 0;
    while (done < len && remaining_ != 0) {
      std::uint32_t n = std::min<std::uint32_t>(len - done, static_cast<std::uint32_t>(width_ - x_));
      if (n > remaining_) n = static_cast<std::uint32_t>(remaining_);
      std::memcpy(row_ + x_, scratch_ + done, n);
      done += n;
      Advance(n);
    }
  }

 private:
  void Advance(std::uint32_t n) {
    remaining_ -= n;
    x_ += static_cast<int>(n);
    if (x_ < width_) return;
    x_ = 0;
    if (remaining_ == 0) return;
    if (!interlaced_) {
      ++y_;
    } else {
      // Passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
      static constexpr int kStart[4] = {0, 4, 2, 1};
      static constexpr int kStep[4] = {8, 8, 4, 2};
      y_ += kStep[pass_];
      while (y_ >= height_ && pass_ < 3) {
        ++pass_;
        y_ = kStart[pass_];
      }
      if (y_ >= height_) {  // cannot happen while pixels remain; keep writes inside the frame
        remaining_ = 0;
        return;
      }
    }
    row_ = dst_ + static_cast<std::size_t>(y_) * stride_;
  }

  std::uint8_t* dst_;
  std::size_t stride_;
  int width_;
  int height_;
  bool interlaced_;
  std::uint64_t remaining_ = 0;
  std::uint8_t* row_;
  int x_ = 0;
  int y_ = 0;
  int pass_ = 0;
  std::uint8_t scratch_[kMaxCodes];
};

}  // namespace

bool DecodeImageData(const std::uint8_t* data, std::size_t size, std::uint8_t* dst,
                     std::size_t stride, int width, int height, bool interlaced) {
  if (size < 1 || width <= 0 || height <= 0) return false;
  const int minCodeSize = data[0];
  if (minCodeSize < kMinCodeSize || minCodeSize > kMaxCodeSize) return false;

  std::uint16_t prefix[kMaxCodes];
  std::uint8_t suffix[kMaxCodes];
  std::uint8_t first[kMaxCodes];
  std::uint16_t length[kMaxCodes];
  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;
  const int literals = std::min(clearCode, kIndexLimit);
  for (int i = 0; i < literals; ++i) {
    prefix[i] = 0;
    suffix[i] = static_cast<std::uint8_t>(i);
    first[i] = static_cast<std::uint8_t>(i);
    length[i] = 1;
  }

  BlockReader in(data + 1, size - 1);
  RowWriter out(dst, stride, width, height, interlaced);
  int codeSize = minCodeSize + 1;
  int codeMask = (1 << codeSize) - 1;
  int avail = clearCode + 2;
  int prev = -1;
  std::uint32_t acc = 0;
  int bits = 0;

  while (!out.Done()) {
    while (bits < codeSize) {
      int b = in.Next();
      if (b < 0) return true;  // data ended: keep what was decoded
      acc |= static_cast<std::uint32_t>(b) << bits;
      bits += 8;
    }
    const int code = static_cast<int>(acc & static_cast<std::uint32_t>(codeMask));
    acc >>= codeSize;
    bits -= codeSize;

    if (code == clearCode) {
      codeSize = minCodeSize + 1;
      codeMask = (1 << codeSize) - 1;
      avail = clearCode + 2;
      prev = -1;
      continue;
    }
    if (code == endCode) break;

    if (prev < 0) {
      // The first code after a clear must be a literal the strip can hold.
      if (code >= literals) break;
      out.Emit(code, prefix, suffix, length);
      prev = code;
      continue;
    }

    if (code < avail) {
      if (code >= literals && code < clearCode) break;  // an index no byte can hold
      if (avail < kMaxCodes) {
        prefix[avail] = static_cast<std::uint16_t>(prev);
        suffix[avail] = first[code];
        first[avail] = first[prev];
        length[avail] = static_cast<std::uint16_t>(length[prev] + 1);
        ++avail;
      }
      out.Emit(code, prefix, suffix, length);
    } else if (code == avail && avail < kMaxCodes) {
      // The string just being defined: the previous string plus its own first character.
      prefix[avail] = static_cast<std::uint16_t>(prev);
      suffix[avail] = first[prev];
      first[avail] = first[prev];
      length[avail] = static_cast<std::uint16_t>(length[prev] + 1);
      ++avail;
      out.Emit(code, prefix, suffix, length);
    } else {
      break;  // invalid code: the image ends here
    }
    if (avail == (1 << codeSize) && codeSize < kMaxCodeBits) {
      ++codeSize;
      codeMask = (1 << codeSize) - 1;
    }
    prev = code;
  }
  return true;
}

}  // namespace pelmark::pictures::detail
