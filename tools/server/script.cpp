// The script mode: one client, a list of steps, and a verdict.
#include <poll.h>
#include <unistd.h>

#include <charconv>
#include <deque>
#include <ostream>
#include <sstream>

#include "protocol/message_layout.h"
#include "server.h"

namespace pelmark::server {

namespace {

// How long an expect step waits for its message when it names no timeout=.
constexpr int kDefaultExpectMs = 5000;
// How long a close step, and the close after the last step, wait for the client to go before
// moving on.
constexpr int kCloseWaitMs = 2000;
// How long a hold step waits for the go-ahead line when it names no timeout=.
constexpr int kDefaultHoldMs = 120000;
// The most bytes one sendraw step may carry; a longer run fails the parse.
constexpr std::size_t kMaxRawBytes = 64 * 1024;

// Reads the whole of `s` as decimal, or as hex after a 0x or 0X prefix, and takes it only if every
// character is used and the value lies in lo..hi. For example "0x1F" with 0..255 gives 31, while
// "12a" fails because 'a' is left over. A bare "0x" is too short for the prefix test, so it is
// read as decimal and fails at the 'x'.
bool ParseNumber(std::string_view s, long lo, long hi, long& out) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Turns pairs of hex digits into one byte each, so "0aff" gives the two bytes 0x0a and 0xff, and
// an odd length fails. An empty `s` succeeds with an empty `out`, so each caller rejects empty on
// its own.
bool ParseHex(std::string_view s, std::string& out) {
  if (s.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < s.size(); i += 2) {
    long v = 0;
    auto [p, ec] = std::from_chars(s.data() + i, s.data() + i + 2, v, 16);
    if (ec != std::errc() || p != s.data() + i + 2) return false;
    out += static_cast<char>(v);
  }
  return true;
}

// Splits a line into words; a double-quoted word keeps its blanks.
bool Split(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    // A '#' starts a comment only where a word would start; inside a word it is kept as an
    // ordinary character.
    if (line[i] == '#') break;
    std::string w;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      // The quote marks stay in the word, so 4="a b" comes out as one word with its quotes, which
      // ParseByteField then strips.
      if (line[i] == '"') quoted = !quoted;
      w += line[i++];
    }
    if (quoted) return false;
    words.push_back(w);
  }
  return true;
}

// N=V, N:HEX or N="text": a run of bytes at offset N inside the block.
bool ParseByteField(const std::string& w, std::pair<std::size_t, std::string>& out) {
  std::size_t sep = w.find_first_of("=:");
  // A missing separator, or one at the start, leaves no offset to read.
  if (sep == std::string::npos || sep == 0) return false;
  long offset = 0;
  if (!ParseNumber(std::string_view(w).substr(0, sep), 0, protocol::kMessageSize - 1, offset)) {
    return false;
  }
  std::string_view rest = std::string_view(w).substr(sep + 1);
  std::string bytes;
  // ':' marks hex bytes, while '=' takes either a quoted text or a single number 0-255, as in
  // 10:0aff, 5=200 or 8="hi".
  if (w[sep] == ':') {
    if (!ParseHex(rest, bytes) || bytes.empty()) return false;
  } else if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
    bytes = std::string(rest.substr(1, rest.size() - 2));
    if (bytes.empty()) return false;
  } else {
    long v = 0;
    if (!ParseNumber(rest, 0, 255, v)) return false;
    bytes = std::string(1, static_cast<char>(v));
  }
  // The whole run must fit in the block: a run starting near the last byte and carrying more than
  // one byte is refused here, not cut short.
  if (static_cast<std::size_t>(offset) + bytes.size() > protocol::kMessageSize) return false;
  out = {static_cast<std::size_t>(offset), bytes};
  return true;
}

// Sets the type first and then writes the fields in script order, so a later field that covers the
// same offsets overwrites an earlier one.
protocol::MessageBlock BlockOf(const ScriptStep& s) {
  protocol::MessageBlock m;
  m.SetType(static_cast<std::uint8_t>(s.type));
  for (const auto& [offset, bytes] : s.bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      m.SetU8(offset + i, static_cast<std::uint8_t>(bytes[i]));
    }
  }
  return m;
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<ScriptStep>& steps, std::string* error) {
  // On a failure, `steps` keeps the steps parsed before the failing line.
  steps.clear();
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  std::vector<std::string> w;
  while (std::getline(in, line)) {
    ++lineNo;
    // Every parse error is prefixed with the number of the line that caused it.
    auto fail = [&](const std::string& why) {
      if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    if (!Split(line, w)) return fail("unbalanced quote");
    // Blank lines and lines holding only a comment add no step.
    if (w.empty()) continue;
    ScriptStep s;
    s.line = lineNo;
    long n = 0;
    if (w[0] == "send" || w[0] == "expect") {
      s.kind = w[0] == "send" ? ScriptStep::Kind::kSend : ScriptStep::Kind::kExpect;
      if (s.kind == ScriptStep::Kind::kExpect) s.ms = kDefaultExpectMs;
      if (w.size() < 2 || !ParseNumber(w[1], 0, 255, n)) return fail("needs a message type 0-255");
      s.type = static_cast<int>(n);
      for (std::size_t i = 2; i < w.size(); ++i) {
        // timeout= and after= are read only for expect; on a send line they fall through to
        // ParseByteField and fail there as bad byte fields.
        if (s.kind == ScriptStep::Kind::kExpect && w[i].rfind("timeout=", 0) == 0) {
          if (!ParseNumber(std::string_view(w[i]).substr(8), 1, 600000, n)) {
            return fail("timeout needs 1-600000 ms");
          }
          s.ms = static_cast<int>(n);
          continue;
        }
        if (s.kind == ScriptStep::Kind::kExpect && w[i].rfind("after=", 0) == 0) {
          if (!ParseNumber(std::string_view(w[i]).substr(6), 0, 600000, n)) {
            return fail("after needs 0-600000 ms");
          }
          s.afterMs = static_cast<int>(n);
          continue;
        }
        std::pair<std::size_t, std::string> field;
        if (!ParseByteField(w[i], field)) return fail("bad byte field " + w[i]);
        s.bytes.push_back(field);
      }
    } else if (w[0] == "sendraw") {
      s.kind = ScriptStep::Kind::kSendRaw;
      if (w.size() != 2 || !ParseHex(w[1], s.raw) || s.raw.empty() || s.raw.size() > kMaxRawBytes) {
        return fail("sendraw needs hex bytes");
      }
    } else if (w[0] == "wait" || w[0] == "quiet") {
      s.kind = w[0] == "wait" ? ScriptStep::Kind::kWait : ScriptStep::Kind::kQuiet;
      if (w.size() != 2 || !ParseNumber(w[1], 0, 600000, n)) return fail(w[0] + " needs 0-600000 ms");
      s.ms = static_cast<int>(n);
    } else if (w[0] == "hold") {
      s.kind = ScriptStep::Kind::kHold;
      s.ms = kDefaultHoldMs;
      // So hold alone waits kDefaultHoldMs, and hold timeout=N waits N ms.
      if (w.size() > 2) return fail("hold takes only a timeout");
      if (w.size() == 2) {
        if (w[1].rfind("timeout=", 0) != 0 || !ParseNumber(std::string_view(w[1]).substr(8), 1, 600000, n)) {
          return fail("hold's timeout needs 1-600000 ms");
        }
        s.ms = static_cast<int>(n);
      }
    } else if (w[0] == "close") {
      s.kind = ScriptStep::Kind::kClose;
      if (w.size() != 1) return fail("close takes nothing");
    } else {
      return fail("unknown step " + w[0]);
    }
    steps.push_back(std::move(s));
  }
  return true;
}

int RunScript(const std::vector<ScriptStep>& steps, const std::string& host, std::uint16_t port,
              const std::function<void(std::uint16_t)>& onListening, std::ostream& log,
              const std::function<bool()>& stopAsked, int acceptTimeoutMs) {
  // `conn` is the connection the script talks to; `gone` is set when that connection ends and is
  // cleared when a reconnection takes its place.
  int conn = -1;
  bool gone = false;
  bool closed = false;  // the script closed the connection: the client may come back
  int connections = 0;  // every connection the client made
  int beside = 0;       // connections made while the script's own was open
  std::deque<protocol::MessageBlock> received;
  NetServer net(NetServer::Handler{
      [&](int c) {
        ++connections;
        // After a close the client's next connection (a reconnection) carries the script on.
        if (conn < 0 || gone) {
          conn = c;
          gone = false;
          received.clear();
        } else {
          ++beside;
        }
      },
      [&](int c, const protocol::MessageBlock& m) {
        // Only the script's own connection feeds `received`; messages from other connections are
        // not kept.
        if (c == conn) received.push_back(m);
      },
      [&](int c) {
        if (c == conn) gone = true;
      },
      nullptr});
  std::string error;
  if (!net.Listen(host, port, &error)) {
    log << "pelmark-server: " << error << "\n";
    return 1;
  }
  if (onListening) onListening(net.port());
  // Every wait below serves the client in short slices and ends at once when a stop is asked:
  // a script halfway through has not passed.
  const auto serve = [&](int ms) {
    net.RunOnce(ms);
    return !(stopAsked && stopAsked());
  };
  const auto stopped = [&](const std::string& where) {
    log << "script: stopped " << where << "\n";
    return 1;
  };
  // The client has acceptTimeoutMs to connect, checked in 50 ms slices so that a stop is noticed
  // quickly.
  std::int64_t deadline = MonotonicMs() + acceptTimeoutMs;
  while (conn < 0 && MonotonicMs() < deadline) {
    if (!serve(50)) return stopped("before a client came");
  }
  if (conn < 0) {
    log << "script: no client came\n";
    return 1;
  }
  // Serves for `ms` in slices of at most 50 ms. It returns false as soon as a stop is asked, so a
  // wait of 0 ms serves nothing.
  auto runFor = [&](int ms) {
    std::int64_t end = MonotonicMs() + ms;
    for (std::int64_t now = MonotonicMs(); now < end; now = MonotonicMs()) {
      if (!serve(static_cast<int>(std::min<std::int64_t>(end - now, 50)))) return false;
    }
    return true;
  };
  for (const ScriptStep& s : steps) {
    auto fail = [&](const std::string& why) {
      log << "script: line " << s.line << ": " << why << "\n";
      return 1;
    };
    auto stop = [&] { return stopped("at line " + std::to_string(s.line)); };
    switch (s.kind) {
      case ScriptStep::Kind::kSend:
        if (gone) return fail("the client is gone");
        net.Send(conn, BlockOf(s));
        // One pass with no wait pushes the queued bytes out without blocking the script.
        net.RunOnce(0);
        break;
      case ScriptStep::Kind::kSendRaw:
        if (gone) return fail("the client is gone");
        net.SendRaw(conn, s.raw);
        net.RunOnce(0);
        break;
      case ScriptStep::Kind::kWait:
        if (!runFor(s.ms)) return stop();
        break;
      case ScriptStep::Kind::kQuiet: {
        const int before = connections;
        const std::int64_t end = MonotonicMs() + s.ms;
        for (std::int64_t now = MonotonicMs(); now < end; now = MonotonicMs()) {
          if (!serve(static_cast<int>(std::min<std::int64_t>(end - now, 50)))) return stop();
          // Keep-alives do not break the silence; any other message, and any new connection, fails
          // the step.
          while (!received.empty() && received.front().Type() == protocol::msgtype::kKeepAliveMsg) {
            received.pop_front();
          }
          // Also fails on a connection that came beside the open one before this step, because
          // `beside` is never reset.
          if (connections != before || beside > 0) return fail("the client connected again");
          if (!received.empty()) {
            return fail("a message of type " + std::to_string(received.front().Type()) +
                        " came while the client was to keep quiet");
          }
        }
        break;
      }
      case ScriptStep::Kind::kHold: {
        // The client is served meanwhile; a line on standard input is the go-ahead.
        const std::int64_t end = MonotonicMs() + s.ms;
        for (bool go = false; !go;) {
          if (MonotonicMs() >= end) return fail("no go-ahead on standard input in time");
          if (!serve(20)) return stop();
          pollfd in{STDIN_FILENO, POLLIN, 0};
          // Standard input is polled without waiting and read one byte at a time, so a newline is
          // the go-ahead and any text before it is dropped.
          while (!go && ::poll(&in, 1, 0) > 0) {
            char ch = 0;
            if (::read(STDIN_FILENO, &ch, 1) != 1) return fail("standard input ended before the go-ahead");
            go = ch == '\n';
          }
        }
        break;
      }
      case ScriptStep::Kind::kClose: {
        // Marking the close lets a later expect keep waiting for a reconnection instead of failing
        // at once when the client goes.
        closed = true;
        net.Close(conn);
        std::int64_t end = MonotonicMs() + kCloseWaitMs;
        while (!gone && MonotonicMs() < end) {
          if (!serve(20)) return stop();
        }
        break;
      }
      case ScriptStep::Kind::kExpect: {
        const std::int64_t start = MonotonicMs();
        std::int64_t end = start + s.ms;
        for (;;) {
          // Keep-alives are skipped unless the step expects a keep-alive itself.
          while (!received.empty() && received.front().Type() == protocol::msgtype::kKeepAliveMsg &&
                 s.type != protocol::msgtype::kKeepAliveMsg) {
            received.pop_front();
          }
          // A client gone after a close may still come back within the time.
          if (!received.empty() || (gone && !closed) || MonotonicMs() >= end) break;
          // The slice is clamped at 0, so a deadline that has just passed still gives one pass
          // with no wait.
          if (!serve(static_cast<int>(std::clamp<std::int64_t>(end - MonotonicMs(), 0, 50)))) return stop();
        }
        if (received.empty()) {
          return fail(gone ? "the client went before a message of type " + std::to_string(s.type)
                           : "no message of type " + std::to_string(s.type) + " in time");
        }
        protocol::MessageBlock m = received.front();
        received.pop_front();
        // `took` runs from the start of the step until the message was found, so with after=500 a
        // message found at 120 ms fails the step.
        const std::int64_t took = MonotonicMs() - start;
        if (took < s.afterMs) {
          return fail("a message of type " + std::to_string(m.Type()) + " came after " +
                      std::to_string(took) + " ms, sooner than " + std::to_string(s.afterMs));
        }
        if (m.Type() != s.type) {
          return fail("expected type " + std::to_string(s.type) + ", got type " +
                      std::to_string(m.Type()));
        }
        // Each byte field is compared byte by byte, and the first byte that differs names its
        // offset in the failure.
        for (const auto& [offset, bytes] : s.bytes) {
          for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::uint8_t want = static_cast<std::uint8_t>(bytes[i]);
            if (m.U8(offset + i) != want) {
              return fail("byte " + std::to_string(offset + i) + " is " +
                          std::to_string(m.U8(offset + i)) + ", expected " + std::to_string(want));
            }
          }
        }
        break;
      }
    }
  }
  // If the client is still connected, it is closed and given up to kCloseWaitMs to go; a client
  // that went earlier skips this wait.
  if (!gone) {
    // Every step has passed: a stop asked now only cuts the wait for the client to go.
    net.Close(conn);
    std::int64_t end = MonotonicMs() + kCloseWaitMs;
    while (!gone && MonotonicMs() < end) {
      if (!serve(20)) break;
    }
  }
  // A script that reaches this point has passed, even if the final wait was cut short by a stop.
  return 0;
}

}  // namespace pelmark::server
