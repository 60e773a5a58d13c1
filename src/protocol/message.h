// The 272-byte message block that client and server exchange in both directions, and the one
// checked accessor every reader and writer goes through. The protocol has no length field and
// no separator: a block is always exactly 272 bytes, byte 3 its type, byte 6 a seat bit, bytes
// 260 and 261 the echo token. Numbers are little-endian unless a field says big-endian; text is
// GBK and ends at the first zero byte.
//
// Every access names its field as a `Field` from message_layout.h; an access outside the block
// throws FatalError (a programming error, never a property of the received bytes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/card.h"

namespace pelmark::protocol {

inline constexpr std::size_t kMessageSize = 272;

// A run of bytes in the block: its first byte and its length.
struct Field {
  std::size_t offset;
  std::size_t size;
  constexpr std::size_t End() const { return offset + size; }
  // Element i of a field made of equal entries of `entrySize` bytes (card lists, score entries).
  constexpr Field Entry(std::size_t i, std::size_t entrySize) const {
    return Field{offset + i * entrySize, entrySize};
  }
};

// How a GBK text field treats a lead byte (0x80 and above) in its last byte.
enum class LeadAtEnd {
  kTakesNext,  // the lead byte takes the byte after the field as its second byte
  kAlone,      // the lead byte is a character of its own (and decodes as U+FFFD)
};

class MessageBlock {
 public:
  using Bytes = std::array<std::uint8_t, kMessageSize>;

  MessageBlock() { bytes_.fill(0); }
  // A block from exactly 272 received bytes; any other size throws FatalError.
  static MessageBlock FromBytes(std::span<const std::uint8_t> bytes);

  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }
  const std::uint8_t* data() const { return bytes_.data(); }

  bool operator==(const MessageBlock&) const = default;

  // Header fields every block has.
  std::uint8_t Type() const { return U8(3); }
  void SetType(std::uint8_t type) { SetU8(3, type); }
  std::uint8_t SeatBit() const { return U8(6); }
  void SetSeatBit(std::uint8_t bit) { SetU8(6, bit); }
  std::array<std::uint8_t, 2> EchoToken() const { return {U8(260), U8(261)}; }
  void SetEchoToken(const std::array<std::uint8_t, 2>& token) {
    SetU8(260, token[0]);
    SetU8(261, token[1]);
  }

  // Single bytes.
  std::uint8_t U8(std::size_t offset) const;
  void SetU8(std::size_t offset, std::uint8_t value);
  std::uint8_t U8(Field f) const;
  void SetU8(Field f, std::uint8_t value);

  // Numbers of the field's size (2, 4 or 8 bytes), little- or big-endian.
  std::uint16_t U16Le(Field f) const;
  std::uint32_t U32Le(Field f) const;
  std::uint32_t U32Be(Field f) const;
  std::uint64_t U64Le(Field f) const;
  // An unsigned 64-bit little-endian field as a floating-point value, accumulated from the top
  // byte down (value x 256 + byte): exact up to 2^53, rounded above as the client shows it.
  double U64LeAsDouble(Field f) const;
  void SetU16Le(Field f, std::uint16_t value);
  void SetU32Le(Field f, std::uint32_t value);
  void SetU32Be(Field f, std::uint32_t value);
  void SetU64Le(Field f, std::uint64_t value);

  // The field's raw bytes, and writing raw bytes into it (shorter input is zero-padded, longer
  // input throws FatalError).
  std::string Raw(Field f) const;
  void SetRaw(Field f, std::string_view raw);
  void Clear(Field f);

  // GBK text read to the first zero byte or the field's end: a byte of 0x80 and above starts a
  // two-byte character, except that a zero after it still ends the text (the lead byte then
  // stands alone), so the text never holds a NUL. Returns the GBK bytes, or UTF-8 text.
  std::string GbkBytes(Field f, LeadAtEnd mode = LeadAtEnd::kTakesNext) const;
  std::string Text(Field f, LeadAtEnd mode = LeadAtEnd::kTakesNext) const;
  // One byte a character (accounts, addresses, avatar codes): the bytes to the first zero
  // byte or the field's end, decoded as GBK.
  std::string ByteText(Field f) const;
  // Double-byte characters read two bytes at a time, stopping at the first pair whose first
  // byte is zero, or after the first byte of a pair whose second byte is zero (location, level
  // title, remark).
  std::string PairText(Field f) const;
  // Writes UTF-8 text as GBK from the field's start, cut to the field without splitting a
  // character, and zeroes the rest of the field. Returns the number of GBK bytes written.
  std::size_t SetText(Field f, std::string_view utf8);

 private:
  static void Check(Field f);
  Bytes bytes_;
};

// An unsigned 64-bit wire number as floating point, accumulated from the top byte down
// (value x 256 + byte) the way the client reads points, coins and scores: exact up to 2^53.
double WireDouble(std::uint64_t value);

// The position of a seat bit seen from the local seat bit: 0 the local player, 1 the left, 2 the
// right. Before the local seat bit is known (0) it is the seat's own index, taken mod 3.
// Always 0 to 2, whatever byte a message carries.
constexpr int RelativePosition(std::uint8_t seatBit, std::uint8_t ownSeatBit) {
  const int d = BitIndex(static_cast<std::int16_t>(seatBit)) -
                BitIndex(static_cast<std::int16_t>(ownSeatBit));
  return (d % 3 + 3) % 3;
}

}  // namespace pelmark::protocol
