// A listening TCP socket on the loopback at a port the kernel picks, for the benchmarks that
// need a server to connect to; closed when it goes.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelmark::bench {

class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~LoopbackListener() { Close(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int Fd() const { return fd_; }
  int Port() const { return port_; }
  // The next connection (-1 on failure); the caller closes it.
  int Accept() const { return ::accept(fd_, nullptr, nullptr); }
  // Takes the next connection and hangs up at once.
  void DropOne() const {
    const int c = Accept();
    if (c >= 0) ::close(c);
  }
  // From now on the port refuses connections.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace pelmark::bench
