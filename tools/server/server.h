// The stand-in game server as a library, so tests can run it in-process: the command line, the
// game server (one table on the sockets) and the script mode (a file of steps played against one
// client). main.cpp only wires these together.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net.h"
#include "table.h"

namespace pelmark::server {

struct Options {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0: a free port, printed on stdout
  int videoPort = -1;      // the video relay's port; 0 a free one; -1 no relay
  TableConfig table;
  int loginTimeoutMs = 5000;  // a connection must log in within this
  bool seedGiven = false;
  std::string scriptFile;
  bool verbose = false;
  bool help = false;
};

// Reads the command line (argv[1..]). False with a reason on a bad option; the password is read
// from the file --password-file names, never from the command line.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string* error);
// What --help prints.
std::string Usage();

// One table served on a listening socket.
class GameServer {
 public:
  // `maxConnections`: the places it holds (0: as many as the descriptor limit allows, up to
  // NetServer::kMaxConnections).
  explicit GameServer(TableConfig config, std::function<std::int64_t()> clock = MonotonicMs,
                      int loginTimeoutMs = kDefaultLoginTimeoutMs, std::size_t maxConnections = 0);
  bool Listen(const std::string& host, std::uint16_t port, std::string* error);
  std::uint16_t port() const { return net_.port(); }
  // Handles the sockets for at most maxWaitMs, then whatever the table has due.
  void RunOnce(int maxWaitMs);
  Table& table() { return *table_; }
  // Whether the account is seated with its game connection from `peer` (the video relay's
  // login rule).
  bool SeatedFrom(const std::string& account, std::uint32_t peer) const;
  std::size_t connectionCount() const { return net_.connectionCount(); }
  std::size_t maxConnections() const { return net_.maxConnections(); }
  // A connection that has not logged in by then is closed.
  static constexpr int kDefaultLoginTimeoutMs = 5000;
  // Every block in and out, for --verbose: a play and its echo up to the last card, any other
  // block its first bytes, which stop before the login's password.
  void SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }

 private:
  std::function<std::int64_t()> clock_;
  int loginTimeoutMs_;
  std::function<void(const std::string&)> log_;
  std::map<int, std::int64_t> unseated_;  // connections not at the table yet: since when
  NetServer net_;
  std::unique_ptr<Table> table_;
};

// The script mode. A script is a list of steps, one a line ('#' starts a comment):
//   send TYPE [N=V ...] [N:HEX] [N="text"]   a block of that type, byte N = V, bytes from N
//   sendraw HEX                              any bytes at all, also fewer or more than a block
//   expect TYPE [N=V ...] [N:HEX] [N="text"] [timeout=MS]
//                                            the client's next block (keep-alives skipped unless
//                                            expected) has that type and those bytes
//   wait MS                                  go on reading for MS milliseconds
//   quiet MS                                 for MS milliseconds the client sends nothing but
//                                            keep-alives and makes no new connection (nor has
//                                            one open beside the script's)
//   hold [timeout=MS]                        go on reading until a line comes on standard
//                                            input (a test's go-ahead; default 120 s)
//   close                                    close the connection; the steps after it talk
//                                            to the client's next connection
struct ScriptStep {
  enum class Kind { kSend, kSendRaw, kExpect, kWait, kQuiet, kHold, kClose } kind = Kind::kSend;
  int line = 0;
  int type = 0;
  std::vector<std::pair<std::size_t, std::string>> bytes;  // runs of bytes at an offset
  std::string raw;
  int ms = 0;
  int afterMs = 0;  // expect: the message may not come sooner than this after the step starts
};

bool ParseScript(const std::string& text, std::vector<ScriptStep>& steps, std::string* error);

// Accepts one client on host:port and plays the steps against it. onListening gets the port
// before the wait for the client. 0 when every step passed, 1 with the reason on `log`; also 1
// when stopAsked (asked between short slices of every wait) says yes before the last step.
int RunScript(const std::vector<ScriptStep>& steps, const std::string& host, std::uint16_t port,
              const std::function<void(std::uint16_t)>& onListening, std::ostream& log,
              const std::function<bool()>& stopAsked = nullptr, int acceptTimeoutMs = 30000);

}  // namespace pelmark::server
