// pelmark-hall's options and the command line it starts the client with.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pelmark::hall {

inline constexpr char kDefaultCaption[] = "Quenby山庄";

struct HallOptions {
  std::string caption = kDefaultCaption;  // the caption this hall owns
  std::string clientPath;                 // the client executable
  bool startClient = true;
  bool exitWithClient = false;
  bool daemon = false;  // keeps running when standard input ends
  // Once the client has been online, its return to the hall ends the client and the hall.
  bool endWhenIdle = false;
  // Logs every message of the client's and what it does to the hall's window (the tests read
  // this); without it the log holds what the player needs: the client's start and end, the
  // commands' answers and what went wrong.
  bool trace = false;

  // The client's command-line fields, in their order.
  std::string account;
  std::string password;
  std::string serverHost = "127.0.0.1";
  std::string serverPort;
  std::string location;
  std::string proxyType = "0";  // 0 direct, 5 SOCKS5
  std::string proxyHost;
  std::string proxyPort = "0";
  std::string proxyUser;
  std::string proxyPassword;
  bool customTitles = false;      // sends 1: the client then uses the two captions below
  std::optional<std::string> hallTitle;  // default: the caption this hall owns
  std::string tableTitle;
  std::string propsSwitch = "0";  // 1 allows the props plug-in
  std::string propsArg = "0";
  // Watching mode: the line is the first five fields followed by this number, without "$".
  std::optional<std::string> watchNumber;
  // --password-stdin: the password is the first line of standard input, read at start.
  bool passwordFromStdin = false;
};

// The environment variable the password may come from: unlike the command line, a process's
// environment is readable by its own user only.
inline constexpr char kPasswordVariable[] = "PELMARK_HALL_PASSWORD";

struct ParseResult {
  std::optional<HallOptions> options;  // empty: show `message` and stop
  bool help = false;                   // --help: `message` is the usage, exit 0
  std::string message;
};

// Parses pelmark-hall's arguments (argv[0] excluded). defaultClient is used without --client.
ParseResult ParseHallOptions(const std::vector<std::string>& args,
                             const std::string& defaultClient);

// Once the options are read: takes kPasswordVariable out of the environment, so that the client
// the hall starts does not inherit it, and wipes its bytes where they lie, so that the hall's
// own first environment (which stays readable as /proc/PID/environ) no longer holds it.
void ForgetPasswordVariable();

std::string Usage();

// The command line for the client: every field ended by "$" (fifteen fields), or in watching
// mode five fields and the number. A field may not hold "$", so no value can shift the fields
// after it; the parser refuses such values.
std::string BuildCommandLine(const HallOptions& options);

// The same line with the two passwords replaced by "***", for logs.
std::string MaskedCommandLine(const HallOptions& options);

// The client joins its arguments with single spaces, so the line travels cut at every space
// (empty pieces kept, so runs of spaces survive the trip).
std::vector<std::string> SplitAtSpaces(const std::string& line);

}  // namespace pelmark::hall
