#include "pictures/lzw_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pelmark::pictures::detail {
namespace {

constexpr int kMaxCodes = 4096;  // 12-bit codes
constexpr int kMaxCodeBits = 12;
constexpr int kMinCodeSize = 2;
constexpr int kMaxCodeSize = 11;
constexpr int kIndexLimit = 256;  // the strip holds one byte a pixel
constexpr std::size_t kChunk = 8;  // strings are copied this many bytes at a time

// Codes read low bit first from the data sub-blocks as they lie (a length byte, then that many
// bytes; a zero-length block or the span's end ends them), a word at a time inside a block.
class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  // -1 when fewer than `width` bits remain.
  int Read(int width) {
    if (bits_ < width) {
      Refill();
      if (bits_ < width) return -1;
    }
    const int code = static_cast<int>(acc_ & ((1u << width) - 1));
    acc_ >>= width;
    bits_ -= width;
    return code;
  }

 private:
  void Refill() {
    if (blockLeft_ >= 8) {
      // Eight bytes of this block are there: load them as one word and keep what fits. The
      // bits above the kept ones are the start of the next byte, which the next load ORs in
      // again at the same place.
      std::uint64_t word;
      std::memcpy(&word, p_, sizeof word);
      acc_ |= word << bits_;
      const int bytes = (63 - bits_) >> 3;
      p_ += bytes;
      blockLeft_ -= static_cast<std::size_t>(bytes);
      bits_ |= 56;
      return;
    }
    while (bits_ <= 56) {
      if (blockLeft_ == 0) {
        if (ended_ || p_ >= end_) return;
        const std::size_t declared = *p_++;
        blockLeft_ = std::min(declared, static_cast<std::size_t>(end_ - p_));
        if (blockLeft_ == 0) {
          ended_ = true;
          return;
        }
        continue;
      }
      acc_ |= static_cast<std::uint64_t>(*p_++) << bits_;
      bits_ += 8;
      --blockLeft_;
    }
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::size_t blockLeft_ = 0;  // bytes of the current block not yet loaded
  bool ended_ = false;
  std::uint64_t acc_ = 0;
  int bits_ = 0;
};

// Every byte value once, with room after the last for a whole-word read: the strings of the
// literal codes.
struct Literals {
  std::uint8_t bytes[256 + kChunk] = {};
  constexpr Literals() {
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  }
};
constexpr Literals kLiterals;

// Decodes into `out` (total cells, all zero on entry). Every string in the table but the
// literals is a run of the output already written: the previous string and the first byte after
// it. So an entry is just where its run starts and how long it is, and writing any string is one
// forward copy, a word at a time while there is room for the word.
void Decode(const std::uint8_t* data, std::size_t size, int minCodeSize, std::uint8_t* out, std::size_t total) {
  const std::uint8_t* start[kMaxCodes];
  std::uint16_t length[kMaxCodes];  // 0: no string (clear, end, or an index no byte can hold)
  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;
  const int literals = std::min(clearCode, kIndexLimit);
  for (int i = 0; i <= endCode; ++i) {
    start[i] = kLiterals.bytes + std::min(i, 255);
    length[i] = i < literals ? 1 : 0;
  }

  BitReader in(data, size);
  int codeSize = minCodeSize + 1;
  int avail = clearCode + 2;
  bool havePrev = false;
  std::size_t pos = 0;  // cells written
  const std::uint8_t* prev = out;  // where the previous string was written
  std::size_t prevLen = 0;
  std::size_t dirty = 0;  // end of the bytes written past pos by whole-word copies

  while (pos < total) {
    const int code = in.Read(codeSize);
    if (code < 0) break;  // data ended: keep what was decoded
    const std::uint8_t* from;
    std::size_t len;
    if (code < avail && length[code] != 0) {
      if (!havePrev && code >= clearCode) break;  // the first code after a clear must be a literal
      from = start[code];
      len = length[code];
    } else if (code == clearCode) {
      codeSize = minCodeSize + 1;
      avail = clearCode + 2;
      havePrev = false;
      continue;
    } else if (code == avail && havePrev && avail < kMaxCodes) {
      // The string just being defined: the previous string plus its own first byte, which the
      // copy of the previous string puts in place as it goes.
      from = prev;
      len = prevLen + 1;
    } else {
      break;  // the end code, or an invalid code: the image ends here
    }
    if (havePrev && avail < kMaxCodes) {
      start[avail] = prev;
      length[avail] = static_cast<std::uint16_t>(prevLen + 1);
      ++avail;
      if (avail == (1 << codeSize) && codeSize < kMaxCodeBits) ++codeSize;
    }
    std::uint8_t* dst = out + pos;
    const std::size_t room = total - pos;
    if (len <= kChunk && room >= kChunk) {
      std::uint64_t word;
      std::memcpy(&word, from, kChunk);
      std::memcpy(dst, &word, kChunk);
      dirty = std::max(dirty, pos + kChunk);
    } else if (room >= len + kChunk) {
      for (std::size_t i = 0; i < len; i += kChunk) {
        std::uint64_t word;
        std::memcpy(&word, from + i, kChunk);
        std::memcpy(dst + i, &word, kChunk);
      }
      dirty = std::max(dirty, pos + len + kChunk);
    } else {
      const std::size_t n = std::min(len, room);
      for (std::size_t i = 0; i < n; ++i) dst[i] = from[i];
    }
    if (from == prev && len == prevLen + 1 && len <= room) dst[prevLen] = prev[0];
    havePrev = true;
    prev = dst;
    prevLen = len;
    pos += std::min(len, room);
  }
  // Cells past the end of the data stay as they were (zero), also where a word copy overran.
  if (dirty > pos) std::memset(out + pos, 0, std::min(dirty, total) - pos);
}

}  // namespace

bool DecodeImageData(const std::uint8_t* data, std::size_t size, std::uint8_t* dst,
                     std::size_t stride, int width, int height, bool interlaced) {
  if (size < 1 || width <= 0 || height <= 0) return false;
  const int minCodeSize = data[0];
  if (minCodeSize < kMinCodeSize || minCodeSize > kMaxCodeSize) return false;

  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t total = w * static_cast<std::size_t>(height);
  if (!interlaced && stride == w) {
    Decode(data + 1, size - 1, minCodeSize, dst, total);
    return true;
  }
  // Rows in file order, then each put in its place: for an interlaced image the passes take
  // every 8th row from 0, every 8th from 4, every 4th from 2 and every 2nd from 1.
  std::vector<std::uint8_t> rows(total, 0);
  Decode(data + 1, size - 1, minCodeSize, rows.data(), total);
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  std::size_t r = 0;
  for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass) {
    const int from = interlaced ? kStart[pass] : 0;
    const int step = interlaced ? kStep[pass] : 1;
    for (int y = from; y < height; y += step) {
      std::memcpy(dst + static_cast<std::size_t>(y) * stride, rows.data() + r * w, w);
      ++r;
    }
  }
  return true;
}

}  // namespace pelmark::pictures::detail
