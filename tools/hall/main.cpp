// pelmark-hall: the stand-in game hall. See --help.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "hall_app.h"
#include "hall_options.h"
#include "toolkit/poll_loop.h"

#ifndef PELMARK_DEFAULT_CLIENT
#define PELMARK_DEFAULT_CLIENT ""
#endif

int main(int argc, char** argv) {
  using namespace pelmark;
  // What it writes going to a pipe whose reader has gone (a terminal closed) must not end the
  // hall: the writes fail, and the hall goes on to end as it would. Its client gets the default
  // back.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  hall::ParseResult parsed = hall::ParseHallOptions(args, PELMARK_DEFAULT_CLIENT);
  hall::ForgetPasswordVariable();
  if (!parsed.options) {
    (parsed.help ? std::cout : std::cerr) << parsed.message << (parsed.help ? "" : "\n");
    return parsed.help ? 0 : 2;
  }
  if (parsed.options->passwordFromStdin) {
    // Byte by byte: what follows the first line is the commands, read by the hall later.
    std::string& pw = parsed.options->password;
    char ch = 0;
    while (::read(STDIN_FILENO, &ch, 1) == 1 && ch != '\n') pw.push_back(ch);
    if (!pw.empty() && pw.back() == '\r') pw.pop_back();
    if (pw.find('$') != std::string::npos) {
      std::cerr << "pelmark-hall: the password may not contain \"$\", which ends a field\n";
      return 2;
    }
  }
  // Before anything could start a thread: the signals must reach the loop, not a handler.
  hall::BlockHallSignals();
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kReal);
  hall::HallApp app(loop, *parsed.options, std::cout);
  if (!app.Start()) return 1;
  return app.Run();
}
