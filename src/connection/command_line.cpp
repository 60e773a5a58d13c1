#include "connection/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/gbk.h"

namespace pelmark::connection {

namespace {

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A whole number from lo to hi, with blanks around it allowed and nothing else.
std::optional<long> WholeNumber(std::string_view text, long lo, long hi) {
  std::string_view t = TrimSpaces(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty() || t.front() == '+') return std::nullopt;
  long v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

// The numeric value of a text's leading number, 0 when it starts with none (Val).
double LeadingValue(std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  std::string num;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) num.push_back(t[i++]);
  bool digits = false;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    num.push_back(t[i++]);
    digits = true;
  }
  if (i < t.size() && t[i] == '.') {
    num.push_back(t[i++]);
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      num.push_back(t[i++]);
      digits = true;
    }
  }
  return digits ? std::strtod(num.c_str(), nullptr) : 0.0;
}

// A decimal floating-point number filling the whole text (blanks around it allowed).
std::optional<double> WholeDecimal(std::string_view text) {
  const std::string_view t = TrimSpaces(text);
  if (t.empty()) return std::nullopt;
  for (char ch : t) {
    if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '+' || ch == 'e' || ch == 'E')) {
      return std::nullopt;
    }
  }
  const std::string s(t);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

CommandLineResult ParseCommandLine(std::string_view text) {
  CommandLineResult r;
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) {
    r.status = CommandLineResult::Status::kEmpty;
    return r;
  }
  const std::string_view line = text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
  CommandLine& cl = r.line;
  cl.IsWatching = line.back() != '$';

  std::size_t pos = 0;
  auto fail = [&r](int field) {
    r.status = CommandLineResult::Status::kBadField;
    r.failedField = field;
    return r;
  };

  for (int k = 1; k <= 15; ++k) {
    if (cl.IsWatching && k == 6) {
      // A watcher's line ends with a number after the fifth field; the rest keeps its start
      // values (a direct connection, the default hall, no props).
      const auto number = WholeDecimal(line.substr(pos));
      if (!number) return fail(6);
      cl.WatchNumber = *number;
      return r;
    }
    const std::size_t dollar = line.find('$', pos);
    if (dollar == std::string_view::npos) return fail(k);
    const std::string_view field = line.substr(pos, dollar - pos);
    const TextSpan span{begin + pos, dollar - pos};
    pos = dollar + 1;

    switch (k) {
      case 1: cl.Account = std::string(field); break;
      case 2:
        cl.Password = std::string(field);
        r.password = span;
        break;
      case 3: cl.GameServer.Host = std::string(field); break;
      case 4: {
        const auto port = WholeNumber(field, 1, 65535);
        if (!port) return fail(k);
        cl.GameServer.Port = static_cast<std::uint16_t>(*port);
        break;
      }
      case 5: cl.Location = std::string(field); break;
      case 6: {
        const auto type = WholeNumber(field, -32768, 32767);
        if (!type) return fail(k);
        cl.ProxyType = static_cast<std::int16_t>(*type);
        break;
      }
      case 7: cl.ProxyServer.Host = std::string(field); break;
      case 8: {
        // A direct connection has no proxy, and a hall may say so with port 0.
        const long lo = cl.ProxyType == kProxySocks5 ? 1 : 0;
        const auto port = WholeNumber(field, lo, 65535);
        if (!port) return fail(k);
        cl.ProxyServer.Port = static_cast<std::uint16_t>(*port);
        break;
      }
      case 9:
      case 10: {
        const std::size_t len = base::GbkLength(field);
        if (len > 255) return fail(k);
        if (k == 9) {
          cl.ProxyLogin.User = std::string(field);
          cl.ProxyLogin.UserLen = static_cast<std::uint8_t>(len);
        } else {
          cl.ProxyLogin.Pass = std::string(field);
          cl.ProxyLogin.PassLen = static_cast<std::uint8_t>(len);
          r.proxyPassword = span;
        }
        break;
      }
      case 11: cl.CustomTitles = LeadingValue(field) == 1.0; break;
      case 12: cl.HallTitle = std::string(field); break;
      case 13: cl.TableTitle = std::string(field); break;
      case 14:
      case 15: {
        const auto v = WholeNumber(field, -32768, 32767);
        if (!v) return fail(k);
        (k == 14 ? cl.Prop_swicth : cl.PropArg) = static_cast<std::int16_t>(*v);
        break;
      }
      default: break;
    }
  }
  // Anything after the fifteenth field is ignored.
  return r;
}

std::string JoinArguments(int argc, char** argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined.push_back(' ');
    joined += argv[i];
  }
  return joined;
}

void HideSecretArguments(int argc, char** argv, const CommandLineResult& parsed) {
  if (argc < 2) return;
  // The arguments lie one after the other in one block, which the process's visible command
  // line shows. Each secret becomes one '*' there, so that not even its length shows: the line
  // is rewritten as one text (argv[0], a blank, the joined arguments) and the block's last
  // byte is left not 0, which tells the system to show the block up to the first 0 only.
  std::size_t area = 0;
  bool contiguous = true;
  for (int i = 0; i < argc; ++i) {
    if (argv[i] != argv[0] + area) contiguous = false;
    area += std::char_traits<char>::length(argv[i]) + 1;
  }
  const std::string joined = JoinArguments(argc, argv);
  std::vector<TextSpan> spans;
  for (const TextSpan& span : {parsed.password, parsed.proxyPassword}) {
    if (span.length > 0 && span.offset + span.length <= joined.size()) spans.push_back(span);
  }
  std::sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) { return a.offset < b.offset; });
  std::string shown(argv[0]);
  shown.push_back(' ');
  std::size_t from = 0;
  for (const TextSpan& span : spans) {
    if (span.offset < from) continue;
    shown.append(joined, from, span.offset - from);
    shown.push_back('*');
    from = span.offset + span.length;
  }
  shown.append(joined, from, std::string::npos);
  if (contiguous && shown.size() + 2 <= area) {
    std::fill(argv[0], argv[0] + area, '\0');
    std::copy(shown.begin(), shown.end(), argv[0]);
    argv[0][area - 1] = ' ';
    return;
  }
  // No room for that (a secret of one character): each character of a secret becomes '*'.
  for (const TextSpan& span : {parsed.password, parsed.proxyPassword}) {
    std::size_t start = 0;  // offset of argv[i] in the joined text
    for (int i = 1; i < argc; ++i) {
      const std::size_t len = std::char_traits<char>::length(argv[i]);
      for (std::size_t j = 0; j < len; ++j) {
        const std::size_t at = start + j;
        if (at >= span.offset && at < span.offset + span.length) argv[i][j] = '*';
      }
      start += len + 1;
    }
  }
}

}  // namespace pelmark::connection
