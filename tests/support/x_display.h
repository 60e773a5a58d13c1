// X displays for the tests of the program's start-up: a number nobody serves, found as the test
// runs (another program's X server may hold any fixed one, beside the suite or for good), and an
// X server that takes connections and never answers, as a hung one does.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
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

// An X server that takes every connection and never sends the setup reply: a listener at the
// display's socket in the abstract namespace that nobody accepts on. The connections wait in its
// queue until it goes; nothing is left in the file system.
class SilentXServer {
 public:
  SilentXServer() {
    for (int n = kFirstSpareXDisplay; n < kFirstSpareXDisplay + kSpareXDisplays && fd_ < 0; ++n) {
      if (XDisplayHeld(n)) continue;
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      name.copy(address.sun_path + 1, name.size());  // sun_path[0] stays NUL: the abstract namespace
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 && ::listen(fd, SOMAXCONN) == 0) {
        fd_ = fd;
        display_ = ":" + std::to_string(n);
      } else {
        ::close(fd);  // taken between the look and the bind: the next one
      }
    }
    if (fd_ < 0) throw std::runtime_error("no X display number to listen at");
  }
  ~SilentXServer() { ::close(fd_); }
  SilentXServer(const SilentXServer&) = delete;
  SilentXServer& operator=(const SilentXServer&) = delete;

  // The display it serves, as ":N", for DISPLAY.
  const std::string& Display() const { return display_; }

 private:
  int fd_ = -1;
  std::string display_;
};

}  // namespace pelmark::support
