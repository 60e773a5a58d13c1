/*
 * Turns the hall's arguments into HallOptions and builds the client's "$"-separated command line
 * from them. ParseHallOptions matches each argument against the Flags table, reads --password-file
 * itself, then falls back to the password variable and checks the result. Build, used by both
 * BuildCommandLine and MaskedCommandLine, walks the same Fields list that the parser checks for
 * "$", so the checks and the line always cover the same fields. SplitAtSpaces cuts the built line
 * into argument pieces, and ForgetPasswordVariable removes the password variable from the
 * environment and wipes its text.
 */
#include "hall_options.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

// ForgetPasswordVariable walks environ to find the variable's own strings before unsetenv drops
// them from the list.
extern char** environ;

namespace pelmark::hall {
namespace {

// Ends every field of the client's line; a value containing it would shift every later field, so
// ParseHallOptions refuses such values.
constexpr char kFieldEnd = '$';
// Stands only for non-empty secret values, so an empty password still logs as an empty field.
constexpr char kMasked[] = "***";

// takesValue decides whether a value is taken from "--name=value" or the next argument, or
// refused; apply stores it, so a repeated flag simply overwrites the earlier value.
struct Flag {
  bool takesValue;
  std::function<void(HallOptions&, const std::string&)> apply;
};

// Built once, on the first call. Names match exactly, so "-v" and "--trace" both set trace.
// --password-file and --help/-h are absent because the parser handles them before it looks a name
// up here.
const std::map<std::string, Flag>& Flags() {
  static const std::map<std::string, Flag> flags = {
      {"--caption", {true, [](HallOptions& o, const std::string& v) { o.caption = v; }}},
      {"--client", {true, [](HallOptions& o, const std::string& v) { o.clientPath = v; }}},
      {"--no-client", {false, [](HallOptions& o, const std::string&) { o.startClient = false; }}},
      {"--exit-with-client",
       {false, [](HallOptions& o, const std::string&) { o.exitWithClient = true; }}},
      {"--daemon", {false, [](HallOptions& o, const std::string&) { o.daemon = true; }}},
      {"--end-when-idle", {false, [](HallOptions& o, const std::string&) { o.endWhenIdle = true; }}},
      {"--trace", {false, [](HallOptions& o, const std::string&) { o.trace = true; }}},
      {"-v", {false, [](HallOptions& o, const std::string&) { o.trace = true; }}},
      {"--account", {true, [](HallOptions& o, const std::string& v) { o.account = v; }}},
      {"--password", {true, [](HallOptions& o, const std::string& v) { o.password = v; }}},
      {"--password-stdin",
       {false, [](HallOptions& o, const std::string&) { o.passwordFromStdin = true; }}},
      {"--server", {true, [](HallOptions& o, const std::string& v) { o.serverHost = v; }}},
      {"--port", {true, [](HallOptions& o, const std::string& v) { o.serverPort = v; }}},
      {"--location", {true, [](HallOptions& o, const std::string& v) { o.location = v; }}},
      {"--proxy-type", {true, [](HallOptions& o, const std::string& v) { o.proxyType = v; }}},
      {"--proxy-host", {true, [](HallOptions& o, const std::string& v) { o.proxyHost = v; }}},
      {"--proxy-port", {true, [](HallOptions& o, const std::string& v) { o.proxyPort = v; }}},
      {"--proxy-user", {true, [](HallOptions& o, const std::string& v) { o.proxyUser = v; }}},
      {"--proxy-password",
       {true, [](HallOptions& o, const std::string& v) { o.proxyPassword = v; }}},
      {"--custom-titles",
       {false, [](HallOptions& o, const std::string&) { o.customTitles = true; }}},
      {"--hall-title", {true, [](HallOptions& o, const std::string& v) { o.hallTitle = v; }}},
      {"--table-title", {true, [](HallOptions& o, const std::string& v) { o.tableTitle = v; }}},
      {"--props", {true, [](HallOptions& o, const std::string& v) { o.propsSwitch = v; }}},
      {"--props-arg", {true, [](HallOptions& o, const std::string& v) { o.propsArg = v; }}},
      {"--watch", {true, [](HallOptions& o, const std::string& v) { o.watchNumber = v; }}},
  };
  return flags;
}

// option names the flag in the "$" error message; secret marks the values that the masked line
// hides.
struct Field {
  const char* option;
  std::string value;
  bool secret;
};

// The list's order is the client's field order: five fields in watch mode, fifteen otherwise. The
// hall title falls back to the caption when none is given, so a caption with "$" is refused unless
// --hall-title or --watch is given.
std::vector<Field> Fields(const HallOptions& o) {
  std::vector<Field> f = {
      {"--account", o.account, false},
      {"--password", o.password, true},
      {"--server", o.serverHost, false},
      {"--port", o.serverPort, false},
      {"--location", o.location, false},
  };
  // Watch mode sends only account, password, server, port and location; Build then appends the
  // number with no "$" after it.
  if (o.watchNumber) return f;
  std::vector<Field> rest = {
      {"--proxy-type", o.proxyType, false},
      {"--proxy-host", o.proxyHost, false},
      {"--proxy-port", o.proxyPort, false},
      {"--proxy-user", o.proxyUser, false},
      {"--proxy-password", o.proxyPassword, true},
      {"--custom-titles", o.customTitles ? "1" : "0", false},
      {"--hall-title", o.hallTitle.value_or(o.caption), false},
      {"--table-title", o.tableTitle, false},
      {"--props", o.propsSwitch, false},
      {"--props-arg", o.propsArg, false},
  };
  f.insert(f.end(), rest.begin(), rest.end());
  return f;
}

// Appends each value followed by "$". For example, watch mode with account a, password p, server
// s, port 1, location x and watch 7 gives "a$p$s$1$x$7", and the masked form gives
// "a$***$s$1$x$7".
std::string Build(const HallOptions& o, bool mask) {
  std::string line;
  for (const Field& f : Fields(o)) {
    line += (mask && f.secret && !f.value.empty()) ? kMasked : f.value;
    line += kFieldEnd;
  }
  if (o.watchNumber) line += *o.watchNumber;
  return line;
}

}  // namespace

// Returned as the parse message for --help or -h, in place of any parsed options.
std::string Usage() {
  return "Usage: pelmark-hall [options]\n"
         "A stand-in game hall: owns the hall link under its caption, starts the table client\n"
         "with the command line built from the options below, and says on standard output\n"
         "when the client starts and ends, what went wrong and what its commands answer.\n"
         "\n"
         "The link lives in $XDG_RUNTIME_DIR/pelmark-hall, or in $HOME/.cache/pelmark-hall\n"
         "when XDG_RUNTIME_DIR is unset; the folder must be the user's own, mode 0700.\n"
         "\n"
         "The hall:\n"
         "  --caption TEXT        the caption the client finds the hall by (default Quenby山庄)\n"
         "  --client PATH         the client to start (default: the pelmark of this build)\n"
         "  --no-client           start no client; wait for one started by hand\n"
         "  --exit-with-client    end when the client ends, with its exit code\n"
         "  --daemon              keep running when standard input ends (without it, the end\n"
         "                        of standard input ends the hall, as the quit command does)\n"
         "  --end-when-idle       once the client has been online, its return to the hall (it\n"
         "                        restores the hall window or says it is idle) ends the client\n"
         "                        and the hall (the demo ends this way)\n"
         "  --trace, -v           also log every window message the client sends and the\n"
         "                        hall's window state each time the client restores or\n"
         "                        minimises it (at most 50 of the client's messages a second;\n"
         "                        the rest are counted)\n"
         "\n"
         "The client's command line, field by field:\n"
         "  --account TEXT        1  account\n"
         "  --password TEXT       2  password (never printed; but the hall's own command line\n"
         "                        is readable by every local user: prefer one of these)\n"
         "  --password-file F     2  the password is the first line of the file F\n"
         "  --password-stdin      2  the password is the first line of standard input (the\n"
         "                        commands follow it)\n"
         "  (environment)         2  without any of these, $PELMARK_HALL_PASSWORD\n"
         "  --server HOST         3  game server host (default 127.0.0.1)\n"
         "  --port N              4  game server port (required to start a client)\n"
         "  --location TEXT       5  location text\n"
         "  --proxy-type N        6  0 direct (default), 5 SOCKS5\n"
         "  --proxy-host HOST     7  SOCKS5 proxy host\n"
         "  --proxy-port N        8  SOCKS5 proxy port (default 0)\n"
         "  --proxy-user TEXT     9  SOCKS5 user name\n"
         "  --proxy-password TEXT 10 SOCKS5 password (never printed)\n"
         "  --custom-titles       11 = 1: the client uses fields 12 and 13 (default 0)\n"
         "  --hall-title TEXT     12 the hall caption for the client (default: --caption)\n"
         "  --table-title TEXT    13 the table window's caption\n"
         "  --props N             14 1 allows the props plug-in (default 0)\n"
         "  --props-arg N         15 the props plug-in's argument (default 0)\n"
         "  --watch N             watching mode: fields 1 to 5, then N, and no final \"$\"\n"
         "No value may contain \"$\", which ends a field.\n"
         "\n"
         "Commands on standard input, one a line:\n"
         "  send MSG   post the hall's message MSG to the client: connect (0x16),\n"
         "             online (0x303), idle (0x400) or ingame (0x465), by name or number\n"
         "  state      print the hall's window state and what the client last reported\n"
         "  quit       end the hall (the client finds the hall gone and ends itself)\n"
         "  help       list the commands\n";
}

// Stops at the first error with only the message set; options are filled only when every check
// below passes.
ParseResult ParseHallOptions(const std::vector<std::string>& args,
                             const std::string& defaultClient) {
  ParseResult result;
  HallOptions o;
  o.clientPath = defaultClient;
  bool passwordGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Only arguments starting with "--" are split, and only at their first "=", so "--caption=a=b"
    // gives "a=b", while "-v=1" is looked up whole and reported as unknown.
    if (std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // Handled before the flag table. Only the first line is read; a file that cannot be opened, or
    // an empty one (getline extracts nothing), is an error.
    if (name == "--password-file") {
      if (!value) {
        if (i + 1 >= args.size()) {
          result.message = "pelmark-hall: --password-file needs a value";
          return result;
        }
        value = args[++i];
      }
      std::ifstream file(*value);
      if (!file || !std::getline(file, o.password)) {
        result.message = "pelmark-hall: cannot read the password file " + *value;
        return result;
      }
      // Drops a trailing carriage return, so a file with Windows line endings gives the same
      // password.
      if (!o.password.empty() && o.password.back() == '\r') o.password.pop_back();
      passwordGiven = true;
      continue;
    }
    // Set before the table lookup, so --password-stdin also keeps the environment variable from
    // filling the password later.
    if (name == "--password" || name == "--password-stdin") passwordGiven = true;
    // Returns at once, so arguments after --help are never checked.
    if (name == "--help" || name == "-h") {
      result.help = true;
      result.message = Usage();
      return result;
    }
    auto it = Flags().find(name);
    if (it == Flags().end()) {
      result.message = "pelmark-hall: unknown option " + name + " (see --help)";
      return result;
    }
    // A value-taking flag without "=" takes the next argument whatever it is, so "--caption
    // --trace" makes the caption "--trace".
    if (it->second.takesValue && !value) {
      if (i + 1 >= args.size()) {
        result.message = "pelmark-hall: " + name + " needs a value";
        return result;
      }
      value = args[++i];
    } else if (!it->second.takesValue && value) {
      result.message = "pelmark-hall: " + name + " takes no value";
      return result;
    }
    it->second.apply(o, value.value_or(""));
  }
  // Used only when none of --password, --password-file or --password-stdin was given.
  if (const char* env = std::getenv(kPasswordVariable); !passwordGiven && env != nullptr) o.password = env;
  // Runs after the environment fallback, so a password taken from the variable is checked too. In
  // watch mode only the five fields actually sent are checked.
  for (const Field& f : Fields(o)) {
    if (f.value.find(kFieldEnd) != std::string::npos) {
      result.message = std::string("pelmark-hall: the value of ") + f.option +
                       " may not contain \"$\", which ends a field";
      return result;
    }
  }
  // Only emptiness and "$" are checked here; the text is not required to be digits.
  if (o.watchNumber && (o.watchNumber->empty() ||
                        o.watchNumber->find(kFieldEnd) != std::string::npos)) {
    result.message = "pelmark-hall: --watch needs a number without \"$\"";
    return result;
  }
  if (o.caption.empty()) {
    result.message = "pelmark-hall: the caption may not be empty";
    return result;
  }
  // The port and the client path matter only when a client is started; with --no-client both may
  // be empty.
  if (o.startClient && o.serverPort.empty()) {
    result.message = "pelmark-hall: --port is required to start a client (or --no-client)";
    return result;
  }
  if (o.startClient && o.clientPath.empty()) {
    result.message = "pelmark-hall: no client to start: give --client PATH (or --no-client)";
    return result;
  }
  result.options = std::move(o);
  return result;
}

// Collects the matching entries before unsetenv, which removes them from environ. The "=" must
// come right after the name, so a variable whose name merely begins with it is left alone. Each
// whole "NAME=value" string is then zeroed.
void ForgetPasswordVariable() {
  const std::size_t n = std::strlen(kPasswordVariable);
  std::vector<char*> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, kPasswordVariable, n) == 0 && (*e)[n] == '=') entries.push_back(*e);
  }
  ::unsetenv(kPasswordVariable);
  // unsetenv only drops the pointers: the strings themselves stay where they were.
  for (char* entry : entries) ::explicit_bzero(entry, std::strlen(entry));
}

// The unmasked line is what the client is started with; the masked one is only for the log.
std::string BuildCommandLine(const HallOptions& options) { return Build(options, false); }

std::string MaskedCommandLine(const HallOptions& options) { return Build(options, true); }

// Splits at every single space: "a b" gives {"a","b"}, "a  b" gives {"a","","b"}, and an empty
// line gives one empty piece. A value containing a space therefore becomes two client arguments.
std::vector<std::string> SplitAtSpaces(const std::string& line) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t space = line.find(' ', start);
    if (space == std::string::npos) {
      pieces.push_back(line.substr(start));
      return pieces;
    }
    pieces.push_back(line.substr(start, space - start));
    start = space + 1;
  }
}

}  // namespace pelmark::hall
