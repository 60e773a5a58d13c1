// Reading pelmark-server's --verbose log: the blocks it sent and got, by type and by byte, for
// the end-to-end runs and for the benchmarks that drive the real program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/message.h"

namespace pelmark::e2e {

// The leave messages the server got, from its --verbose log: type 16 with byte 15 = 0.
inline int LeavesSeen(const std::string& log) {
  int n = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("in  ", 0) != 0) continue;
    const std::size_t hex = line.find(' ', 4);
    if (hex == std::string::npos || line.size() < hex + 1 + 32) continue;
    const std::string bytes = line.substr(hex + 1);
    if (bytes.substr(6, 2) == "10" && bytes.substr(30, 2) == "00") ++n;
  }
  return n;
}

inline int CountOf(const std::string& log, const std::string& text) {
  int n = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// The blocks of one type in the server's --verbose log, in ("in  ") or out ("out "); byte15 >= 0
// also asks for that value of byte 15. The log gives the first bytes of each block in hex.
inline int BlocksLogged(const std::string& log, const std::string& way, int type, int byte15 = -1) {
  int n = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(way, 0) != 0) continue;
    const std::size_t hex = line.find(' ', 4);
    if (hex == std::string::npos || line.size() < hex + 1 + 32) continue;
    const std::string bytes = line.substr(hex + 1);
    if (std::stoi(bytes.substr(6, 2), nullptr, 16) != type) continue;
    if (byte15 >= 0 && std::stoi(bytes.substr(30, 2), nullptr, 16) != byte15) continue;
    ++n;
  }
  return n;
}

// Where the first line logged after `from` that starts with `prefix` and carries block type
// `type` is; npos when none.
inline std::size_t NextBlock(const std::string& log, const std::string& prefix, int type, std::size_t from) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", type);
  for (std::size_t at = log.find(prefix, from); at != std::string::npos; at = log.find(prefix, at + 1)) {
    if (at != 0 && log[at - 1] != '\n') continue;
    const std::size_t space = log.find(' ', at + prefix.size());
    if (space != std::string::npos && log.compare(space + 7, 2, hex) == 0) return at;
  }
  return std::string::npos;
}

// One message of the server's --verbose log: its direction, connection and the bytes the log
// shows (a play and its echo to the last card, others their first 24); the rest reads as zeros.
struct LoggedBlock {
  bool in = false;
  int conn = 0;
  protocol::MessageBlock m;
};

inline std::vector<LoggedBlock> LoggedBlocks(const std::string& log) {
  std::vector<LoggedBlock> out;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const bool in = line.rfind("in  ", 0) == 0;
    if (!in && line.rfind("out ", 0) != 0) continue;
    std::istringstream words(line.substr(4));
    LoggedBlock b;
    std::string hex;
    words >> b.conn >> hex;
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 2 * protocol::kMessageSize) continue;
    std::vector<std::uint8_t> bytes(protocol::kMessageSize, 0);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      bytes[i / 2] = static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    b.in = in;
    b.m = protocol::MessageBlock::FromBytes(bytes);
    out.push_back(b);
  }
  return out;
}

}  // namespace pelmark::e2e
