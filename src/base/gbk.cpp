#include "base/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "base/fatal_error.h"

namespace pelmark::base {
namespace {

// 0x80 is GBK's one-byte euro sign; two-byte characters start at 0x81.
constexpr unsigned char kFirstLeadByte = 0x81;
constexpr char kGbkDefaultChar = '?';
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

// One conversion descriptor per direction and thread: opening one costs far more than
// converting a chat line, and iconv_t is not safe to share between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw FatalError(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much as it can, appending to out. Returns 0 when all input was consumed,
  // otherwise the errno (EILSEQ or EINVAL) with `in` left at the offending byte.
  int Run(std::string_view& in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // fresh shift state
    char buffer[256];
    while (!in.empty()) {
      char* src = const_cast<char*>(in.data());  // iconv's signature is not const-correct
      std::size_t srcLeft = in.size();
      char* dst = buffer;
      std::size_t dstLeft = sizeof buffer;
      std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      int err = (r == static_cast<std::size_t>(-1)) ? errno : 0;
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      in.remove_prefix(in.size() - srcLeft);
      if (err == E2BIG) continue;
      if (err != 0) return err;
    }
    return 0;
  }

 private:
  iconv_t cd_;
};

// Length of the valid UTF-8 sequence at the start of s, or 0 when it is not valid (overlong
// forms, surrogates and values above U+10FFFF are not valid).
std::size_t Utf8SequenceLength(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  std::size_t len;
  std::uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07u;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3Fu);
  }
  static constexpr std::uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

Converter& ToGbkConverter() {
  thread_local Converter c("GBK", "UTF-8");
  return c;
}

Converter& FromGbkConverter() {
  thread_local Converter c("UTF-8", "GBK");
  return c;
}

}  // namespace

void AppendGbk(std::string& out, std::string_view utf8) {
  while (!utf8.empty()) {
    // A broken byte becomes '?' without a trip through the converter, which would stop at it
    // (text from a peer or the plug-in may be thousands of them).
    if (Utf8SequenceLength(utf8) == 0) {
      utf8.remove_prefix(1);
      out.push_back(kGbkDefaultChar);
      continue;
    }
    if (ToGbkConverter().Run(utf8, out) == 0) break;
    // Either a character GBK lacks (skip the whole character) or a broken byte (skip it).
    std::size_t len = Utf8SequenceLength(utf8);
    utf8.remove_prefix(len == 0 ? 1 : len);
    out.push_back(kGbkDefaultChar);
  }
}

std::string ToGbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  AppendGbk(out, utf8);
  return out;
}

std::string FromGbk(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  while (!gbk.empty()) {
    int err = FromGbkConverter().Run(gbk, out);
    if (err == 0) break;
    out.append(kReplacementUtf8);
    if (err == EINVAL) break;  // a lead byte with nothing after it
    gbk.remove_prefix(1);
  }
  return out;
}

std::size_t GbkLength(std::string_view utf8) {
  std::size_t units = 0;
  while (!utf8.empty()) {
    std::size_t len = Utf8SequenceLength(utf8);
    units += (len > 1) ? 2 : 1;
    utf8.remove_prefix(len == 0 ? 1 : len);
  }
  return units;
}

std::string CutGbk(std::string_view gbk, std::size_t maxBytes) {
  std::size_t end = 0;
  while (end < gbk.size()) {
    std::size_t step = static_cast<unsigned char>(gbk[end]) < kFirstLeadByte ? 1 : 2;
    if (step > gbk.size() - end) step = gbk.size() - end;  // a lead byte already cut off
    if (end + step > maxBytes) break;
    end += step;
  }
  return std::string(gbk.substr(0, end));
}

std::string CutToGbkLength(std::string_view utf8, std::size_t maxUnits) {
  std::size_t end = 0;
  std::size_t units = 0;
  while (end < utf8.size()) {
    std::size_t len = Utf8SequenceLength(utf8.substr(end));
    std::size_t width = (len > 1) ? 2 : 1;
    if (units + width > maxUnits) break;
    units += width;
    end += (len == 0) ? 1 : len;
  }
  return std::string(utf8.substr(0, end));
}

std::size_t CodePoints(std::string_view utf8) {
  std::size_t n = 0;
  for (char ch : utf8) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace pelmark::base
