// A connection flood on a thread of its own, as an attacker's would run: connections opened at a
// steady rate from a set of local addresses taken in turn, each held until the server closes it.
// The flood holds at most so many sockets: at that bound it closes its own oldest to open the
// next, so the rate stays what was asked whatever the server does; or, told to, it waits there
// for the server to close one, so that it goes no faster than the server takes it, however busy
// the machine. A flood is bounded in count and in time: past either it opens no more, and holds
// what it has until it is stopped. A connection may send a payload as soon as it is connected
// (a bad request, say).
#pragma once

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "net.h"
#include "socket_client.h"

namespace pelmark::server::testing {

// Lets the process hold as many descriptors as the system allows it; returns that number.
inline std::size_t AllowAllDescriptors() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
  if (r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
    ::getrlimit(RLIMIT_NOFILE, &r);
  }
  return r.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20 : static_cast<std::size_t>(r.rlim_cur);
}

class Flood {
 public:
  struct Options {
    std::uint16_t port = 0;
    std::vector<std::string> from;  // local addresses, taken in turn
    int perSecond = 1000;           // connections opened a second
    std::size_t sockets = 1000;     // held at most at once
    std::string payload;            // sent once connected; empty: nothing
    bool waitForServer = false;     // at the bound of sockets: wait, rather than close its own
    long most = 500'000;            // connections opened in all
    std::int64_t forMs = 60'000;    // how long it opens them
  };

  explicit Flood(Options options) : o_(std::move(options)) {}
  ~Flood() { Stop(); }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  void Start() {
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (Sock& s : open_) ::close(s.fd);
    open_.clear();
  }

  // Connections opened a second since the start, as measured.
  double Rate() const {
    const double secs = static_cast<double>(lastMs_ - startMs_) / 1000.0;
    return secs > 0 ? static_cast<double>(opened) / secs : 0.0;
  }

  std::atomic<long> opened{0};
  std::atomic<long> closedByServer{0};
  std::atomic<long> mostHeld{0};
  std::atomic<bool> ended{false};  // opened its count, or ran its time

 private:
  struct Sock {
    int fd = -1;
    bool sent = false;
  };

  void Run() {
    startMs_ = lastMs_ = MonotonicMs();
    std::size_t next = 0;
    std::vector<pollfd> fds;
    while (!stop_) {
      const std::int64_t now = MonotonicMs();
      lastMs_ = now;
      if (opened >= o_.most || now - startMs_ >= o_.forMs) ended = true;
      const long asked = std::min(static_cast<long>((now - startMs_) * o_.perSecond / 1000), o_.most);
      const long due = ended ? 0 : asked - opened;
      // Never more than a burst at once: a flood that fell behind does not catch up all at once.
      long started = 0;
      for (; started < std::min(due, 256L); ++started) {
        if (open_.size() >= o_.sockets) {
          if (o_.waitForServer) break;
          ::close(open_.front().fd);
          open_.pop_front();
        }
        const int fd = StartConnection(o_.port, o_.from[next++ % o_.from.size()]);
        ++opened;
        if (fd >= 0) open_.push_back(Sock{fd, o_.payload.empty()});
      }
      mostHeld = std::max<long>(mostHeld, static_cast<long>(open_.size()));
      fds.clear();
      for (const Sock& s : open_) {
        fds.push_back(pollfd{s.fd, static_cast<short>(POLLIN | (s.sent ? 0 : POLLOUT)), 0});
      }
      if (::poll(fds.data(), fds.size(), started > 0 ? 0 : 1) <= 0) continue;
      std::deque<Sock> kept;
      for (std::size_t i = 0; i < open_.size(); ++i) {
        Sock& s = open_[i];
        const short ev = fds[i].revents;
        if (!s.sent && (ev & POLLOUT) != 0 && (ev & (POLLERR | POLLHUP)) == 0) {
          ::send(s.fd, o_.payload.data(), o_.payload.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
          s.sent = true;
        }
        if ((ev & (POLLIN | POLLERR | POLLHUP)) != 0 && Gone(s.fd)) {
          ::close(s.fd);
          ++closedByServer;
          continue;
        }
        kept.push_back(s);
      }
      open_.swap(kept);
    }
  }

  // Reads and throws away what came; true when the server closed the connection.
  static bool Gone(int fd) {
    char buf[1024];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) continue;
      return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
  }

  Options o_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::deque<Sock> open_;
  std::int64_t startMs_ = 0;
  std::atomic<std::int64_t> lastMs_{0};
};

}  // namespace pelmark::server::testing
