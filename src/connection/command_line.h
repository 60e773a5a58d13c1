// The command line the game hall starts the client with: up to 15 fields, each ended by "$"
// (account, password, game server, location, proxy settings, captions, props settings). A
// line that does not end with "$" starts watching mode: five fields and a number.
// Parsing is a pure function of the text; start-up decides what a failure does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "connection/state.h"

namespace pelmark::connection {

// Where a secret field lies in the text given to the parser, to wipe it from the arguments.
struct TextSpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};

struct CommandLineResult {
  enum class Status {
    kOk,
    kEmpty,     // nothing but blanks: the "start from the hall" message, then the end
    kBadField,  // a missing or malformed field: start-up's failure path
  };
  Status status = Status::kOk;
  int failedField = 0;  // 1 to 15, or 6 for a watcher's number
  // What was read before the failure (the hall is restored by the title known so far).
  CommandLine line;
  TextSpan password;
  TextSpan proxyPassword;
};

// Parses the hall's command line. Numbers are whole numbers (blanks around them allowed):
// ports 1 to 65535 (a proxy port may be 0 on a direct connection), the other numbers -32768
// to 32767. Fields 9 and 10 may take at most 255 bytes in GBK.
CommandLineResult ParseCommandLine(std::string_view text);

// The hall passes the line as arguments on Linux: they are joined with single spaces.
std::string JoinArguments(int argc, char** argv);

// Overwrites the password and the proxy password in the argument memory, so they no longer
// show in the process's visible command line. The spans are those of the joined text.
void HideSecretArguments(int argc, char** argv, const CommandLineResult& parsed);

}  // namespace pelmark::connection
