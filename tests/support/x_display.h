// X displays for the tests of the program's start-up: a number nobody serves, found as the test
// runs (another program's X server may hold any fixed one, beside the suite or for good), an X
// server that takes connections and never answers, as a hung one does, and X servers that answer
// in ways no client can work with.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pelmark::support {

// Where the search for a display number starts: well above the numbers X servers that pick
// their own (Xvfb -displayfd) take, counting up from 0. The tests' own servers take theirs from
// the first half, the displays nobody serves come from the second: a number one test binary
// found unserved is never one another binary's server then takes, which would answer the
// first's program (tests run side by side, each binary on its own).
inline constexpr int kFirstSpareXDisplay = 600;
inline constexpr int kSpareXDisplays = 200;
inline constexpr int kFirstUnservedXDisplay = kFirstSpareXDisplay + kSpareXDisplays;
inline constexpr int kUnservedXDisplays = 200;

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
  for (int n = kFirstUnservedXDisplay; n < kFirstUnservedXDisplay + kUnservedXDisplays; ++n) {
    if (!XDisplayHeld(n)) return ":" + std::to_string(n);
  }
  throw std::runtime_error("every X display from :" + std::to_string(kFirstUnservedXDisplay) + " on is held here");
}

// A listener at a display number nobody holds, at its socket in the abstract namespace (where
// libxcb looks first): nothing is left in the file system. `fd` is -1 where none could be had.
struct XListener {
  int fd = -1;
  std::string display;  // as ":N", for DISPLAY
};

inline XListener ListenAtSpareXDisplay() {
  for (int n = kFirstSpareXDisplay; n < kFirstSpareXDisplay + kSpareXDisplays; ++n) {
    if (XDisplayHeld(n)) continue;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path + 1, name.size());  // sun_path[0] stays NUL: the abstract namespace
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 && ::listen(fd, SOMAXCONN) == 0) {
      return {fd, ":" + std::to_string(n)};
    }
    ::close(fd);  // taken between the look and the bind: the next one
  }
  return {};
}

// An X server that takes every connection and never sends the setup reply: a listener that
// nobody accepts on. The connections wait in its queue until it goes.
class SilentXServer {
 public:
  SilentXServer() : listener_(ListenAtSpareXDisplay()) {
    if (listener_.fd < 0) throw std::runtime_error("no X display number to listen at");
  }
  ~SilentXServer() { ::close(listener_.fd); }
  SilentXServer(const SilentXServer&) = delete;
  SilentXServer& operator=(const SilentXServer&) = delete;

  // The display it serves, as ":N", for DISPLAY.
  const std::string& Display() const { return listener_.display; }

  // Whether a client has connected, and waits in the queue, within `timeoutMs`.
  bool Connected(int timeoutMs) const {
    pollfd p{listener_.fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
  }

 private:
  XListener listener_;
};

// How a FakeXServer answers a connection.
enum class XAnswer {
  kRefuses,    // it refuses the client, with the reason a server wanting authorisation gives
  kNoScreen,   // it accepts the client, on a server with no screen at all
  kOneScreen,  // it accepts the client, on a server with one screen, then says nothing more
  // It accepts the client on one screen, answers its first request, and goes as the client asks
  // another: a client that asks one question and leaves finds it answering.
  kOnceThenGoes,
  // It answers its first client as kOnceThenGoes does, and then stays; every client after it it
  // takes and never answers, as a server that hangs does.
  kFirstClientOnly,
};

// An X server that answers each connection's setup request as it is told, in the client's byte
// order, on a thread of its own until it goes.
class FakeXServer {
 public:
  explicit FakeXServer(XAnswer answer) : answer_(answer), listener_(ListenAtSpareXDisplay()) {
    if (listener_.fd < 0 || ::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("no X display to serve");
    serving_ = std::thread([this] { Serve(); });
  }
  ~FakeXServer() {
    ::close(stop_[1]);
    serving_.join();
    ::close(stop_[0]);
    ::close(listener_.fd);
    for (const int fd : clients_) ::close(fd);
  }
  FakeXServer(const FakeXServer&) = delete;
  FakeXServer& operator=(const FakeXServer&) = delete;

  const std::string& Display() const { return listener_.display; }

 private:
  // Waits for `fd` to have something to read, or for the server to go (false).
  bool Ready(int fd) const {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (::poll(p, 2, -1) < 0) {
      if (errno != EINTR) return false;
    }
    return (p[1].revents & (POLLIN | POLLHUP)) == 0;
  }
  bool Read(int fd, void* buffer, std::size_t size) const {
    auto* at = static_cast<char*>(buffer);
    while (size > 0) {
      if (!Ready(fd)) return false;
      const ssize_t n = ::read(fd, at, size);
      if (n <= 0) return false;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void Serve() {
    while (Ready(listener_.fd)) {
      const int fd = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      clients_.push_back(fd);
      Answer(fd);
    }
  }

  // The setup request: its byte order, the protocol's version, and the authorisation's name and
  // data, each padded to 4 bytes.
  void Answer(int fd) {
    if (answer_ == XAnswer::kFirstClientOnly && answered_++ > 0) return;
    unsigned char request[12];
    if (!Read(fd, request, sizeof request)) return;
    const bool msbFirst = request[0] == 'B';
    const auto u16 = [msbFirst](const unsigned char* p) {
      return static_cast<std::size_t>(msbFirst ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
    };
    std::vector<char> authorisation((u16(request + 6) + 3) / 4 * 4 + (u16(request + 8) + 3) / 4 * 4);
    if (!Read(fd, authorisation.data(), authorisation.size())) return;
    Out out{msbFirst, {}};
    if (answer_ == XAnswer::kRefuses) {
      const std::string reason = "Authorization required, but no authorization protocol specified\n";
      const std::size_t padded = (reason.size() + 3) / 4 * 4;
      out.Byte(0).Byte(static_cast<std::uint8_t>(reason.size())).Word(11).Word(0).Word(padded / 4);
      out.bytes += reason;
      out.bytes.resize(8 + padded);
    } else {
      const std::uint8_t screens = answer_ == XAnswer::kNoScreen ? 0 : 1;
      const std::string vendor = "test";
      Out body{msbFirst, {}};
      body.Long(0).Long(0x00200000).Long(0x001fffff).Long(0);  // release, the ids' base and mask, motion buffer
      body.Word(static_cast<std::uint16_t>(vendor.size())).Word(0xffff);
      body.Byte(screens).Byte(0).Byte(0).Byte(0).Byte(32).Byte(32).Byte(8).Byte(255).Long(0);
      body.bytes += vendor;
      for (int k = 0; k < screens; ++k) {
        body.Long(0x100).Long(0x20).Long(0xffffff).Long(0).Long(0);  // root, colormap, white, black, events
        body.Word(1024).Word(768).Word(270).Word(203).Word(1).Word(1);  // its size, in pixels and mm; maps
        body.Long(0x21).Byte(0).Byte(0).Byte(24).Byte(0);  // root visual, backing, save unders, depth, depths
      }
      out.Byte(1).Byte(0).Word(11).Word(0).Word(static_cast<std::uint16_t>(body.bytes.size() / 4));
      out.bytes += body.bytes;
    }
    if (::write(fd, out.bytes.data(), out.bytes.size()) != static_cast<ssize_t>(out.bytes.size())) return;
    if (answer_ != XAnswer::kOnceThenGoes && answer_ != XAnswer::kFirstClientOnly) return;
    // A reply of 32 bytes to the first request, whatever it asked; the server goes as the client
    // asks another.
    unsigned char header[4];
    if (!Read(fd, header, sizeof header) || u16(header + 2) == 0) return;
    std::vector<char> rest(u16(header + 2) * 4 - sizeof header);
    if (!Read(fd, rest.data(), rest.size())) return;
    Out reply{msbFirst, {}};
    reply.Byte(1).Byte(0).Word(1).Long(0);
    reply.bytes.resize(32);
    if (::write(fd, reply.bytes.data(), reply.bytes.size()) < 0) return;
    if (answer_ == XAnswer::kFirstClientOnly || !Ready(fd)) return;
    ::shutdown(fd, SHUT_RDWR);
  }

  // Bytes in the client's order.
  struct Out {
    bool msbFirst;
    std::string bytes;
    Out& Byte(std::uint8_t v) {
      bytes.push_back(static_cast<char>(v));
      return *this;
    }
    Out& Word(std::uint16_t v) {
      return msbFirst ? Byte(static_cast<std::uint8_t>(v >> 8)).Byte(static_cast<std::uint8_t>(v))
                      : Byte(static_cast<std::uint8_t>(v)).Byte(static_cast<std::uint8_t>(v >> 8));
    }
    Out& Long(std::uint32_t v) {
      return msbFirst ? Word(static_cast<std::uint16_t>(v >> 16)).Word(static_cast<std::uint16_t>(v))
                      : Word(static_cast<std::uint16_t>(v)).Word(static_cast<std::uint16_t>(v >> 16));
    }
  };

  XAnswer answer_;
  int answered_ = 0;  // the clients served, the serving thread's only
  XListener listener_;
  int stop_[2] = {-1, -1};
  std::vector<int> clients_;  // the server's only: closed as it goes
  std::thread serving_;
};

}  // namespace pelmark::support
