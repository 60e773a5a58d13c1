// Writing one frame out again as a GIF of its own, with the hashing LZW encoder GIF writers use.
#include <algorithm>
#include <cstring>

#include "pictures/gif_engine.h"

namespace pelmark::pictures {
namespace {

// Re-encodes one decoded frame from the engine's index strip as a standalone GIF89a sized to the
// frame. EncodeFrameAsGif writes the header, a 256-entry colour table from the frame's palette row
// and an optional transparency block. It then LZW-compresses the cells with an open-addressing
// hash table of (prefix, pixel) keys. GifCodeWriter packs each code low bit first at CodeWidth and
// cuts the bytes into length-prefixed sub-blocks; a final OutputCode(-1) flushes what is left.
constexpr int kMinCodeSize = 8;
constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kFirstCodeWidth = 9;
constexpr int kMaxCodes = 4096;
constexpr int kHashSize = 5003;
constexpr int kHashShift = 4;  // slot = (c x 16) xor prefix
constexpr std::size_t kHeaderAndTable = 13 + 768;

}  // namespace

void GifCodeWriter::OutputCode(int code) {
  if (code >= 0) {
    // New bits go above those already held, so the first code fills the lowest bits of the first
    // byte; BitsHeld stays below 8 between calls, so a 12-bit code fits the 32-bit accumulator.
    Accumulator |= static_cast<std::uint32_t>(code) << BitsHeld;
    BitsHeld += CodeWidth;
    while (BitsHeld >= 8) {
      Packet[static_cast<std::size_t>(PacketPos)] = static_cast<std::uint8_t>(Accumulator & 0xFF);
      Accumulator >>= 8;
      BitsHeld -= 8;
      // Packet[0] is the length byte: once data fills positions 1 to 254, the whole 255-byte array
      // goes out as a block of 254, and PacketPos wraps to 1.
      if (PacketPos == 254) {
        Packet[0] = 254;
        Out.insert(Out.end(), Packet.begin(), Packet.end());
        PacketPos = 0;
      }
      ++PacketPos;
    }
    return;
  }
  if (BitsHeld > 0) {
    Packet[static_cast<std::size_t>(PacketPos)] = static_cast<std::uint8_t>(Accumulator & 0xFF);
    ++PacketPos;
    Accumulator = 0;
    BitsHeld = 0;
  }
  if (PacketPos > 1) {
    Packet[0] = static_cast<std::uint8_t>(PacketPos - 1);
    Out.insert(Out.end(), Packet.begin(), Packet.begin() + PacketPos);
    PacketPos = 1;
  }
}

std::vector<std::uint8_t> GifEngine::EncodeFrameAsGif(int& frame) const {
  std::vector<std::uint8_t> out;
  const std::uint8_t* cells = FrameCells(frame);
  if (cells == nullptr) return out;
  const GifFrameRec& f = Frame(frame);
  out.reserve(static_cast<std::size_t>(f.Width) * static_cast<std::size_t>(f.Height) + 801);

  // Header and logical screen of the frame's own size, then a 256-entry global table.
  const char* signature = "GIF89a";
  out.insert(out.end(), signature, signature + 6);
  auto word = [&out](int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  };
  word(f.Width);
  word(f.Height);
  out.push_back(0x87);
  out.push_back(0);
  out.push_back(0);
  // Zero padding makes table entries past the palette's Count black, and the whole table black
  // when PaletteNo names no row.
  out.resize(kHeaderAndTable, 0);
  if (static_cast<std::size_t>(f.PaletteNo) < Palettes.size()) {
    const ColorTable& t = Palettes[static_cast<std::size_t>(f.PaletteNo)];
    const std::uint32_t count = std::min<std::uint32_t>(t.Count, 256);
    for (std::uint32_t i = 0; i < count; ++i) {
      out[13 + 3 * i] = static_cast<std::uint8_t>((t.Colors[i] >> 16) & 0xFF);
      out[14 + 3 * i] = static_cast<std::uint8_t>((t.Colors[i] >> 8) & 0xFF);
      out[15 + 3 * i] = static_cast<std::uint8_t>(t.Colors[i] & 0xFF);
    }
  }
  if (f.Transparent) {
    const std::uint8_t control[8] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, f.TransIndex, 0x00};
    out.insert(out.end(), control, control + 8);
  }
  out.push_back(0x2C);
  word(0);
  word(0);
  word(f.Width);
  word(f.Height);
  out.push_back(0);
  out.push_back(kMinCodeSize);

  std::vector<std::int32_t> keys(kHashSize, -1);
  std::vector<std::int32_t> codes(kHashSize, 0);
  GifCodeWriter w(out);
  w.CodeWidth = kFirstCodeWidth;
  int maxCode = (1 << kFirstCodeWidth) - 1;
  int freeCode = kFirstFreeCode;
  w.OutputCode(kClearCode);

  // The first cell seeds the prefix, so row 0 starts at x 1; FrameCells gave non-null only for a
  // frame of at least one cell.
  int prefix = cells[0];
  for (int y = 0; y < f.Height; ++y) {
    const std::uint8_t* row = cells + static_cast<std::size_t>(y) * static_cast<std::size_t>(f.Width);
    for (int x = (y == 0) ? 1 : 0; x < f.Width; ++x) {
      const int c = row[x];
      const std::int32_t key = (c << 12) + prefix;
      int slot = (c << kHashShift) ^ prefix;
      if (keys[static_cast<std::size_t>(slot)] == key) {
        prefix = codes[static_cast<std::size_t>(slot)];
        continue;
      }
      if (keys[static_cast<std::size_t>(slot)] >= 0) {
        // Each probe moves the slot forward by its first value modulo the table size: from slot
        // 100, subtracting 4903 and adding back 5003 gives 200, then 300.
        const int step = (slot == 0) ? 1 : kHashSize - slot;
        bool found = false;
        do {
          slot -= step;
          if (slot < 0) slot += kHashSize;
          if (keys[static_cast<std::size_t>(slot)] == key) {
            found = true;
            break;
          }
        } while (keys[static_cast<std::size_t>(slot)] > 0);
        if (found) {
          prefix = codes[static_cast<std::size_t>(slot)];
          continue;
        }
      }
      w.OutputCode(prefix);
      prefix = c;
      codes[static_cast<std::size_t>(slot)] = freeCode;
      keys[static_cast<std::size_t>(slot)] = key;
      // The width grows only after the code that filled it was written: freeCode 512 passes
      // maxCode 511, so later codes take 10 bits, up to 1023.
      if (freeCode > maxCode) {
        if (freeCode == kMaxCodes) {
          // The table is full: start again at 9 bits, the clear code at the width in force.
          w.OutputCode(kClearCode);
          std::fill(keys.begin(), keys.end(), -1);
          w.CodeWidth = kFirstCodeWidth;
          // This is 257 so that the increment below leaves 258, the first code after the clear and
          // end codes.
          freeCode = kEndCode;
        } else {
          ++w.CodeWidth;
        }
        maxCode = (1 << w.CodeWidth) - 1;
      }
      ++freeCode;
    }
  }
  // The pending string goes out, then the end code, then the flush; the zero-length block ends the
  // image data, and 0x3B ends the file.
  w.OutputCode(prefix);
  w.OutputCode(kEndCode);
  w.OutputCode(-1);
  out.push_back(0x00);
  out.push_back(0x3B);
  return out;
}

}  // namespace pelmark::pictures
