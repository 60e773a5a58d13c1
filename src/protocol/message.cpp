/*
 * Implements the checked accessors of the fixed 272-byte block. Every read and write first runs
 * Check on its Field, and the number accessors also run CheckSize, so the declared width must
 * match the number's width. Multi-byte numbers are put together and taken apart one byte at a
 * time, so host byte order plays no part. The text readers stop at the first zero byte and pass
 * the GBK bytes to base::FromGbk. SetText converts the other way, then cuts and zero-pads through
 * SetRaw. Bad sizes throw FatalError instead of being clamped.
 */
#include "protocol/message.h"

#include <algorithm>

#include "base/fatal_error.h"
#include "base/gbk.h"

namespace pelmark::protocol {

MessageBlock MessageBlock::FromBytes(std::span<const std::uint8_t> bytes) {
  // Only the exact size passes: a 271-byte or a 273-byte span throws before anything is copied.
  if (bytes.size() != kMessageSize) {
    throw FatalError("message block of " + std::to_string(bytes.size()) + " bytes");
  }
  MessageBlock m;
  std::copy(bytes.begin(), bytes.end(), m.bytes_.begin());
  return m;
}

void MessageBlock::Check(Field f) {
  // Offset is tested first, so kMessageSize - f.offset cannot underflow and offset + size is never
  // computed. For example {260,12} passes (it ends at 272), {270,4} throws because 4 > 2, and any
  // zero-size field throws.
  if (f.size == 0 || f.offset >= kMessageSize || f.size > kMessageSize - f.offset) {
    throw FatalError("message field " + std::to_string(f.offset) + "+" + std::to_string(f.size) +
                     " outside the block");
  }
}

// The offset overloads wrap the offset as a one-byte Field, so they pass through the same Check.
std::uint8_t MessageBlock::U8(std::size_t offset) const { return U8(Field{offset, 1}); }
void MessageBlock::SetU8(std::size_t offset, std::uint8_t value) { SetU8(Field{offset, 1}, value); }

std::uint8_t MessageBlock::U8(Field f) const {
  Check(f);
  return bytes_[f.offset];
}

void MessageBlock::SetU8(Field f, std::uint8_t value) {
  Check(f);
  bytes_[f.offset] = value;
}

namespace {

// Guards against a field of the wrong width reaching a number accessor, for example U32Le on a
// two-byte field.
void CheckSize(Field f, std::size_t size) {
  if (f.size != size) {
    throw FatalError("message field at " + std::to_string(f.offset) + " is not " +
                     std::to_string(size) + " bytes");
  }
}

}  // namespace

std::uint16_t MessageBlock::U16Le(Field f) const {
  Check(f);
  CheckSize(f, 2);
  // Low byte first: the bytes 0x34 0x12 give 0x1234.
  return static_cast<std::uint16_t>(bytes_[f.offset] | (bytes_[f.offset + 1] << 8));
}

std::uint32_t MessageBlock::U32Le(Field f) const {
  Check(f);
  CheckSize(f, 4);
  std::uint32_t v = 0;
  // The index runs 3, 2, 1, 0, so the byte at offset+3 ends up most significant: the bytes 01 00
  // 00 00 give 1.
  for (std::size_t i = 4; i-- > 0;) v = (v << 8) | bytes_[f.offset + i];
  return v;
}

std::uint32_t MessageBlock::U32Be(Field f) const {
  Check(f);
  CheckSize(f, 4);
  std::uint32_t v = 0;
  // The first byte is the most significant: the bytes 00 00 00 0A give 10.
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | bytes_[f.offset + i];
  return v;
}

std::uint64_t MessageBlock::U64Le(Field f) const {
  Check(f);
  CheckSize(f, 8);
  std::uint64_t v = 0;
  for (std::size_t i = 8; i-- > 0;) v = (v << 8) | bytes_[f.offset + i];
  return v;
}

double MessageBlock::U64LeAsDouble(Field f) const { return WireDouble(U64Le(f)); }

double WireDouble(std::uint64_t value) {
  double v = 0;
  // Starts at the top byte (shift 56) and works down. 0x0102 gives 0*256... then 1*256 + 2 = 258.
  for (int shift = 56; shift >= 0; shift -= 8) v = v * 256 + static_cast<double>((value >> shift) & 0xFF);
  return v;
}

void MessageBlock::SetU16Le(Field f, std::uint16_t value) {
  Check(f);
  CheckSize(f, 2);
  bytes_[f.offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes_[f.offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void MessageBlock::SetU32Le(Field f, std::uint32_t value) {
  Check(f);
  CheckSize(f, 4);
  for (std::size_t i = 0; i < 4; ++i) bytes_[f.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void MessageBlock::SetU32Be(Field f, std::uint32_t value) {
  Check(f);
  CheckSize(f, 4);
  for (std::size_t i = 0; i < 4; ++i) {
    // The shifts run 24, 16, 8, 0, so the top byte lands at the field's start.
    bytes_[f.offset + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
  }
}

void MessageBlock::SetU64Le(Field f, std::uint64_t value) {
  Check(f);
  CheckSize(f, 8);
  for (std::size_t i = 0; i < 8; ++i) bytes_[f.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string MessageBlock::Raw(Field f) const {
  Check(f);
  return std::string(reinterpret_cast<const char*>(bytes_.data() + f.offset), f.size);
}

void MessageBlock::SetRaw(Field f, std::string_view raw) {
  Check(f);
  // The length is checked before Clear, so an oversized value leaves the field's old bytes
  // untouched.
  if (raw.size() > f.size) {
    throw FatalError("value of " + std::to_string(raw.size()) + " bytes for a field of " +
                     std::to_string(f.size));
  }
  // Zeroing first means a short value is zero-padded: "ab" in a 16-byte field becomes 'a', 'b' and
  // 14 zeros.
  Clear(f);
  std::copy(raw.begin(), raw.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(f.offset));
}

void MessageBlock::Clear(Field f) {
  Check(f);
  std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(f.offset), f.size, std::uint8_t{0});
}

std::string MessageBlock::GbkBytes(Field f, LeadAtEnd mode) const {
  Check(f);
  std::string out;
  std::size_t k = f.offset;
  // Example field {16,4} holding 'A', 0xB0, 0xA1, 0 yields 'A', 0xB0, 0xA1 and stops at the zero.
  while (k < f.End()) {
    const std::uint8_t b = bytes_[k];
    if (b == 0) break;
    out.push_back(static_cast<char>(b));
    if (b >= 0x80) {
      // This is true only when k is the field's final byte. In that case kTakesNext may still read
      // one byte past the field, but never past block byte 271.
      const bool last = k + 1 >= f.End();
      // A lead byte in the field's last byte: either it takes the next byte of the block (the
      // reader simply reads on) or it stands alone. Never past the block.
      if (!last || (mode == LeadAtEnd::kTakesNext && k + 1 < kMessageSize)) {
        // A zero ends the text even here: the lead byte stands alone rather than carry a NUL
        // character into the text.
        if (bytes_[k + 1] == 0) break;
        out.push_back(static_cast<char>(bytes_[k + 1]));
        k += 2;
        continue;
      }
    }
    ++k;
  }
  return out;
}

std::string MessageBlock::Text(Field f, LeadAtEnd mode) const { return base::FromGbk(GbkBytes(f, mode)); }

// Unlike GbkBytes, no pairing is done: every byte up to the first zero is copied.
std::string MessageBlock::ByteText(Field f) const {
  Check(f);
  std::string out;
  for (std::size_t k = f.offset; k < f.End() && bytes_[k] != 0; ++k) {
    out.push_back(static_cast<char>(bytes_[k]));
  }
  return base::FromGbk(out);
}

std::string MessageBlock::PairText(Field f) const {
  Check(f);
  std::string out;
  // Moves two bytes at a time, so a zero in a pair's first byte ends the text only at even
  // distances from the field's start.
  for (std::size_t k = f.offset; k < f.End(); k += 2) {
    if (bytes_[k] == 0) break;
    out.push_back(static_cast<char>(bytes_[k]));
    // A zero second byte ends the text too, so no NUL character gets into it.
    if (k + 1 >= f.End() || bytes_[k + 1] == 0) break;
    out.push_back(static_cast<char>(bytes_[k + 1]));
  }
  return base::FromGbk(out);
}

std::size_t MessageBlock::SetText(Field f, std::string_view utf8) {
  Check(f);
  // CutGbk trims to the field's size without splitting a character. SetRaw then zero-pads the
  // rest, so the return value is at most f.size.
  const std::string gbk = base::CutGbk(base::ToGbk(utf8), f.size);
  SetRaw(f, gbk);
  return gbk.size();
}

}  // namespace pelmark::protocol
