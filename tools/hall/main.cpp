// pelmark-hall: the stand-in game hall. See --help.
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
  std::vector<std::string> args(argv + 1, argv + argc);
  hall::ParseResult parsed = hall::ParseHallOptions(args, PELMARK_DEFAULT_CLIENT);
  if (!parsed.options) {
    (parsed.help ? std::cout : std::cerr) << parsed.message << (parsed.help ? "" : "\n");
    return parsed.help ? 0 : 2;
  }
  // Before anything could start a thread: the signals must reach the loop, not a handler.
  hall::BlockHallSignals();
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kReal);
  hall::HallApp app(loop, *parsed.options, std::cout);
  if (!app.Start()) return 1;
  return app.Run();
}
