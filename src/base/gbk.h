// GBK text at the program's boundary. Inside the program text is UTF-8; on the wire, in the INI
// and history files it is GBK (the Chinese Windows code page). These helpers convert between the
// two and measure and cut text the way the server and the stored files count it: one unit for a
// character below 0x80, two for any other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmark::base {

// UTF-8 to GBK. A character GBK cannot hold becomes '?', as the Windows conversion writes its
// default character; a byte that is not valid UTF-8 becomes '?' too. Never throws on bad input.
std::string ToGbk(std::string_view utf8);
// The same, appended to `out`.
void AppendGbk(std::string& out, std::string_view utf8);

// GBK to UTF-8. An invalid byte pair, or a lead byte cut off at the end, becomes U+FFFD and the
// conversion goes on with the next byte, so text from a peer can never stop or crash the reader.
std::string FromGbk(std::string_view gbk);

// The length of UTF-8 text counted in GBK units: 1 per character below 0x80, 2 per other
// character (a byte that is not valid UTF-8 counts 1, as it turns into '?').
std::size_t GbkLength(std::string_view utf8);

// GBK bytes cut to at most maxBytes without splitting a two-byte character: a lead byte
// (0x81 and above; 0x80 is the one-byte euro sign) always takes the byte after it.
std::string CutGbk(std::string_view gbk, std::size_t maxBytes);

// The longest start of UTF-8 text whose GbkLength is at most maxUnits; never splits a character.
std::string CutToGbkLength(std::string_view utf8, std::size_t maxUnits);

// The number of characters (code points) in UTF-8 text.
std::size_t CodePoints(std::string_view utf8);

}  // namespace pelmark::base
