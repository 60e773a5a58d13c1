// The first pass over a GIF: its block structure, without decoding any image data.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "pictures/gif_engine.h"

namespace pelmark::pictures {
namespace {

constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kApplicationLabel = 0xFF;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::size_t kSignatureSize = 6;
constexpr std::size_t kScreenPackedOffset = 10;
constexpr std::size_t kFirstBlockOffset = 13;
constexpr std::size_t kControlBlockSize = 7;  // introducer to transparent index, terminator next

// A read position over the GIF data whose every read is checked; a failed read reads nothing.
class Cursor {
 public:
  explicit Cursor(const std::vector<std::uint8_t>& data) : data_(data) {}
  std::size_t pos = 0;

  bool ReadByte(std::uint8_t& out) {
    if (pos >= data_.size()) return false;
    out = data_[pos++];
    return true;
  }
  bool ReadWord(std::uint16_t& out) {
    if (pos >= data_.size() || data_.size() - pos < 2) return false;
    out = static_cast<std::uint16_t>(data_[pos] | (data_[pos + 1] << 8));
    pos += 2;
    return true;
  }
  // Reads n bytes, or, when they are not all there, gives n zero bytes and stays put.
  std::vector<std::uint8_t> ReadBytes(std::size_t n) {
    std::vector<std::uint8_t> out(n, 0);
    if (pos <= data_.size() && data_.size() - pos >= n) {
      std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos), n, out.begin());
      pos += n;
    }
    return out;
  }
  bool ReadPalette(ColorTable& row, int bits) {
    const std::size_t entries = std::size_t{1} << bits;
    if (pos > data_.size() || data_.size() - pos < 3 * entries) return false;
    row = ColorTable{};
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint8_t* p = data_.data() + pos + 3 * i;
      row.Colors[i] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    row.Count = static_cast<std::uint32_t>(entries);
    pos += 3 * entries;
    return true;
  }
  // Skips a chain of data sub-blocks and the zero-length block after it.
  void SkipBlocks() {
    while (pos < data_.size() && data_[pos] != 0) pos += std::size_t{data_[pos]} + 1;
    pos += 1;
  }

 private:
  const std::vector<std::uint8_t>& data_;
};

bool EqualsIgnoringCase(const std::vector<std::uint8_t>& bytes, std::string_view text) {
  if (bytes.size() != text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(bytes[i]) != std::tolower(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

int GifEngine::ReadGifFile() {
  FrameSpans.assign(10, FrameSpan{});
  Frames.clear();
  Cursor cur(GifData);
  int n = 0;
  bool globalTable = false;
  GifFrameRec rec;

  const auto signature = cur.ReadBytes(kSignatureSize);
  if (!EqualsIgnoringCase(signature, "gif89a") && !EqualsIgnoringCase(signature, "gif87a")) {
    return 0;
  }

  // A cut or damaged file ends the walk; the frames kept so far stand.
  [&] {
    cur.pos = kScreenPackedOffset;
    std::uint8_t packed = 0;
    if (!cur.ReadByte(packed)) return;
    cur.pos = kFirstBlockOffset;
    if (packed & 0x80) {
      PaletteCount = 0;
      Palettes.resize(1);
      if (!cur.ReadPalette(Palettes[0], (packed & 7) + 1)) return;
      globalTable = true;
    }

    for (;;) {
      std::uint8_t c = 0;
      if (!cur.ReadByte(c)) return;
      if (c == 0x00) continue;  // stray zero bytes between blocks
      if (c == kExtensionIntroducer) {
        std::uint8_t label = 0;
        if (!cur.ReadByte(label)) return;
        if (label == kApplicationLabel) {
          std::uint8_t size = 0;
          if (!cur.ReadByte(size)) return;
          const auto id = cur.ReadBytes(size);
          if (EqualsIgnoringCase(id, "NETSCAPE2.0")) {
            std::uint8_t subSize = 0;
            if (!cur.ReadByte(subSize)) return;
            if (subSize == 3) {
              cur.pos += 1;  // the sub-block id
              std::uint16_t count = 0;
              if (!cur.ReadWord(count)) return;
              loops = count;
            } else {
              cur.pos -= 1;
            }
          }
          cur.SkipBlocks();
        } else if (label == kGraphicControlLabel) {
          rec = GifFrameRec{};
          rec.StripX = static_cast<std::int32_t>(cur.pos - 2);
          std::uint8_t blockSize = 0;
          std::uint8_t p = 0;
          std::uint16_t delay = 0;
          if (!cur.ReadByte(blockSize) || !cur.ReadByte(p)) return;
          // Only the two low bits of the three-bit disposal field count; "restore to previous"
          // before any frame has nothing to restore.
          rec.Disposal = static_cast<std::uint8_t>((p >> 2) & 3);
          if (rec.Disposal == 3 && n == 0) rec.Disposal = 0;
          if (!cur.ReadWord(delay)) return;
          rec.Delay = static_cast<std::int32_t>(delay) * 10;
          rec.Transparent = p & 1;
          if (rec.Transparent == 1) {
            if (!cur.ReadByte(rec.TransIndex)) return;
          } else {
            cur.pos = static_cast<std::size_t>(rec.StripX) + kControlBlockSize;
          }
          cur.SkipBlocks();
        } else {
          cur.SkipBlocks();
        }
      } else if (c == kImageSeparator) {
        const std::size_t start = cur.pos - 1;
        if (FrameSpans.size() < static_cast<std::size_t>(n) + 1) FrameSpans.resize(n + 1);
        FrameSpans[n].Start = static_cast<std::uint32_t>(start);
        if (rec.StripX == 0) rec.StripX = static_cast<std::int32_t>(start);
        std::uint16_t left = 0, top = 0, width = 0, height = 0;
        if (!cur.ReadWord(left) || !cur.ReadWord(top) || !cur.ReadWord(width) ||
            !cur.ReadWord(height)) {
          return;
        }
        rec.Left = left;
        rec.Top = top;
        rec.Width = width;
        rec.Height = height;
        std::uint8_t q = 0;
        if (!cur.ReadByte(q)) return;
        if (q & 0x80) {
          rec.PaletteNo = PaletteCount + 1;
          if (Palettes.size() < static_cast<std::size_t>(rec.PaletteNo) + 1) {
            Palettes.resize(static_cast<std::size_t>(rec.PaletteNo) + 1);
          }
          if (!cur.ReadPalette(Palettes[static_cast<std::size_t>(rec.PaletteNo)], (q & 7) + 1)) {
            return;
          }
          PaletteCount = rec.PaletteNo;
        } else if (!globalTable) {
          n = -1;  // an image with no colour table at all refuses the whole file
          return;
        }
        std::uint8_t minCodeSize = 0;
        if (!cur.ReadByte(minCodeSize)) return;
        cur.SkipBlocks();

        const std::size_t end = std::min(cur.pos, GifData.size());
        const std::uint32_t length = static_cast<std::uint32_t>(end - start);
        FrameSpans[n].Length = length;
        // Too short to hold a descriptor, or nothing to show: the image is dropped.
        if (length >= 3 && rec.Width > 0 && rec.Height > 0) {
          if (n >= kMaxGifFrames || rec.Width > kMaxGifSide || rec.Height > kMaxGifSide ||
              rec.Left + rec.Width > kMaxGifSide || rec.Top + rec.Height > kMaxGifSide) {
            n = -1;  // beyond the caps the load fails
            return;
          }
          ++n;
          Frames.push_back(rec);
          if (FrameSpans.size() <= static_cast<std::size_t>(n)) FrameSpans.resize(n + 5);
          GifWidth = std::max(GifWidth, rec.Left + rec.Width);
          GifHeight = std::max(GifHeight, rec.Top + rec.Height);
        } else if (rec.PaletteNo != 0) {
          // No frame will use the dropped image's table; keeping it would let a file of tiny
          // empty images make the reader hold a kilobyte for every few bytes read.
          Palettes.pop_back();
          PaletteCount = rec.PaletteNo - 1;
        }
        rec = GifFrameRec{};
      } else {
        return;  // the trailer, or anything that is not a block
      }
    }
  }();

  if (n < 0) {
    Frames.clear();
    return 0;
  }
  return n;
}

}  // namespace pelmark::pictures
