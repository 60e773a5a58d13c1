// X displays for the tests of the program's start-up: a number nobody serves, found as the test
// runs (another program's X server may hold any fixed one, beside the suite or for good).
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace pelmark::support {

// Where the search for a display number starts: well above the numbers X servers that pick
// their own (Xvfb -displayfd) take, counting up from 0.
inline constexpr int kFirstSpareXDisplay = 600;
inline constexpr int kSpareXDisplays = 400;

// Whether anything holds X display `n` here: a server's socket in the file system or in the
// abstract namespace (where libxcb looks first), or the lock file a server takes it with.
inline bool XDisplayHeld(int n) {
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
  std::error_code ignored;
  if (std::filesystem::exists(socket, ignored) ||
      std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock", ignored)) {
    return true;
  }
  // The kernel's list of Unix sockets names each bound one at the end of its line; an abstract
  // name shows with "@" for its leading NUL.
  std::ifstream sockets("/proc/net/unix");
  const std::string abstract = " @" + socket;
  for (std::string line; std::getline(sockets, line);) {
    if (line.size() >= abstract.size() && line.compare(line.size() - abstract.size(), abstract.size(), abstract) == 0) {
      return true;
    }
  }
  return false;
}

// A display nobody serves, as ":N".
inline std::string UnservedXDisplay() {
  for (int n = kFirstSpareXDisplay; n < kFirstSpareXDisplay + kSpareXDisplays; ++n) {
    if (!XDisplayHeld(n)) return ":" + std::to_string(n);
  }
  throw std::runtime_error("every X display from :" + std::to_string(kFirstSpareXDisplay) + " on is held here");
}

}  // namespace pelmark::support
