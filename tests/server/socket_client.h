// A bare TCP client for the server's tests: a non-blocking socket to 127.0.0.1 that sends whole
// blocks and cuts what arrives into 272-byte blocks. Every wait is bounded by a deadline.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "protocol/message.h"
#include "net.h"

namespace pelmark::server::testing {

// Starts a connection to the server on 127.0.0.1 from the local address `from` without waiting
// for it (a crowd of idle connections is opened this way). The descriptor, or -1.
inline int StartConnection(std::uint16_t port, const std::string& from) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class SocketClient {
 public:
  SocketClient() = default;
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;
  ~SocketClient() { Close(); }

  // Connects (blocking, to the local host, which answers at once) and turns non-blocking.
  // `from` is the local address to connect from (any loopback address, 127.0.0.2 say).
  bool Connect(std::uint16_t port, const char* from = nullptr) {
    Close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if ((from != nullptr && (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
                             ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)) ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return false;
    }
    Adopt(fd);
    return true;
  }
  // Takes a connected socket (one connected without blocking, say) and turns it non-blocking,
  // each block going out at once, as the server's own do.
  void Adopt(int fd) {
    Close();
    fd_ = fd;
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL, 0) | O_NONBLOCK);
    closedByPeer = false;
    in_.clear();
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool open() const { return fd_ >= 0 && !closedByPeer; }
  // The bytes read that do not make a whole block yet.
  const std::vector<std::uint8_t>& partial() const { return in_; }
  // Waits at most timeoutMs for something to read.
  void Poll(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ >= 0) ::poll(&p, 1, timeoutMs);
  }

  void Send(const protocol::MessageBlock& m) {
    SendRaw(std::string(m.bytes().begin(), m.bytes().end()));
  }
  // Writes all of it; the server reads quickly, so a short wait for room is enough.
  void SendRaw(const std::string& bytes) {
    std::size_t done = 0;
    std::int64_t deadline = MonotonicMs() + 5000;
    while (fd_ >= 0 && done < bytes.size() && MonotonicMs() < deadline) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      } else {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 50);
      }
    }
  }

  // Reads what is there without waiting; returns the whole blocks.
  std::vector<protocol::MessageBlock> Read() {
    std::vector<protocol::MessageBlock> out;
    if (fd_ < 0) return out;
    std::uint8_t buf[4096];
    for (;;) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        in_.insert(in_.end(), buf, buf + n);
        continue;
      }
      if (n == 0) closedByPeer = true;
      break;
    }
    while (in_.size() >= protocol::kMessageSize) {
      std::vector<std::uint8_t> b(in_.begin(), in_.begin() + protocol::kMessageSize);
      in_.erase(in_.begin(), in_.begin() + protocol::kMessageSize);
      out.push_back(protocol::MessageBlock::FromBytes(b));
    }
    return out;
  }

  // Waits at most timeoutMs for a block; the server runs in another process.
  bool WaitFor(protocol::MessageBlock& m, int timeoutMs) {
    std::int64_t deadline = MonotonicMs() + timeoutMs;
    while (pending_.empty() && MonotonicMs() < deadline && !closedByPeer) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, 20);
      for (auto& b : Read()) pending_.push_back(b);
    }
    if (pending_.empty()) return false;
    m = pending_.front();
    pending_.pop_front();
    return true;
  }
  // Waits at most timeoutMs for the server to close the connection.
  bool WaitClosed(int timeoutMs) {
    std::int64_t deadline = MonotonicMs() + timeoutMs;
    while (!closedByPeer && MonotonicMs() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, 20);
      for (auto& b : Read()) pending_.push_back(b);
    }
    return closedByPeer;
  }

  bool closedByPeer = false;

 private:
  int fd_ = -1;
  std::vector<std::uint8_t> in_;
  std::deque<protocol::MessageBlock> pending_;
};

}  // namespace pelmark::server::testing
