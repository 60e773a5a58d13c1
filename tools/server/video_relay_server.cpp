/*
 * Runs the video relay on its own nonblocking TCP socket. Each RunOnce polls the listener and
 * every live connection, feeds whole messages from each connection's reader into the relay, and
 * writes what the relay has queued. The relay's login check is answered by the seated and proof
 * callbacks, and each pass also unseats logins whose account is no longer seated from that
 * address. Close only marks a connection dead; Reap, at the end of the pass, closes its
 * descriptor, erases it and tells the relay, so entries stay in place while a pass is still using
 * them.
 */
#include "video_relay_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelmark::server {

namespace {
// These two bound one connection's reading in a pass to 8 x 64 KiB = 512 KiB, so one busy sender
// cannot hold up the others.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kReadsPerPass = 8;
}  // namespace

VideoRelayServer::VideoRelayServer(SeatedFn seated, ProofFn proves, std::function<std::int64_t()> clock)
    : seated_(std::move(seated)), proves_(std::move(proves)), clock_(std::move(clock)) {
  relay_ = std::make_unique<protocol::VideoRelay>(protocol::VideoRelay::Hooks{
      [this](const std::string& name, std::uint32_t peer, std::span<const std::uint8_t> proof) {
        // A login is taken only when both callbacks are set, the account is seated from this peer
        // and the proof matches; if either callback is unset, every login is refused.
        return seated_ && proves_ && seated_(name, peer) && proves_(name, proof);
      },
      [this](int id) { Close(id); },
      [this](const std::string& line) {
        if (log_) log_(line);
      },
      {}});
}

VideoRelayServer::~VideoRelayServer() {
  // Connections marked dead but not yet reaped are still in the map, so their descriptors are
  // closed here too.
  for (auto& [id, c] : conns_) close(c.fd);
  if (listenFd_ >= 0) close(listenFd_);
}

bool VideoRelayServer::Listen(const std::string& host, std::uint16_t port, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "video port: " + why + ": " + std::strerror(errno);
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  };
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail("socket");
  const int one = 1;
  // Lets a restarted server bind the port while old connections on it linger.
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) return fail("bad address " + host);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fail("bind");
  if (listen(listenFd_, 16) != 0) return fail("listen");
  socklen_t len = sizeof a;
  // With port 0 the system picks the port; reading it back makes port() report the one actually
  // bound.
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  return true;
}

void VideoRelayServer::RunOnce(int timeoutMs) {
  std::vector<pollfd> fds;
  std::vector<int> ids;
  fds.push_back({listenFd_, POLLIN, 0});
  // Slot 0 is the listener; connection ids start at 1, so no connection shares it.
  ids.push_back(0);
  for (auto& [id, c] : conns_) {
    if (c.dead) continue;
    short events = POLLIN;
    if (!c.out.empty() || relay_->HasOutgoing(id)) events |= POLLOUT;
    fds.push_back({c.fd, events, 0});
    ids.push_back(id);
  }
  if (poll(fds.data(), fds.size(), timeoutMs) > 0) {
    // Connections are served before Accept, so ones accepted in this pass are not in fds and are
    // read by Accept itself.
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadFrom(ids[i]);
      if ((fds[i].revents & POLLOUT) != 0) WriteTo(ids[i]);
    }
    if ((fds[0].revents & POLLIN) != 0) Accept();
  }
  // Logins of accounts no longer seated from their address end; late logins are closed.
  for (auto& [id, c] : conns_) {
    const std::string name = relay_->LoginOf(id);
    if (!name.empty() && !c.dead && !seated_(name, c.peer)) relay_->Unseat(name);
  }
  relay_->Tick(clock_());
  Reap();
}

void VideoRelayServer::Accept() {
  for (int n = 0; n < 16; ++n) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // Connections closed earlier in this pass still count here until Reap removes them.
    if (conns_.size() >= kMaxConnections) {
      close(fd);
      if (log_) log_("video: refused a connection: too many");
      continue;
    }
    const int id = nextId_++;
    Conn& c = conns_[id];
    c.fd = fd;
    c.peer = a.sin_addr.s_addr;
    relay_->Opened(id, c.peer, clock_());
    // A login sent at once is taken before any later newcomer could push its connection out.
    ReadFrom(id);
  }
}

void VideoRelayServer::ReadFrom(int id) {
  auto it = conns_.find(id);
  if (it == conns_.end() || it->second.dead) return;
  std::vector<std::uint8_t> buf(kReadChunk);
  for (int n = 0; n < kReadsPerPass; ++n) {
    const ssize_t got = recv(it->second.fd, buf.data(), buf.size(), 0);
    // A read of 0 is the peer's close; EAGAIN, EWOULDBLOCK and EINTR just end this pass's reading.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      Close(id);
      return;
    }
    if (got < 0) return;
    const auto messages = it->second.reader.Feed(std::span(buf.data(), static_cast<std::size_t>(got)));
    if (it->second.reader.Failed()) {
      if (log_) log_("video: refused a connection: a message over the cap or malformed");
      Close(id);
      return;
    }
    for (const protocol::VideoMessage& m : messages) {
      relay_->Received(id, m);
      // The relay may close this connection through its close hook while handling a message, so
      // the entry is checked again and the remaining messages are dropped once it is dead.
      it = conns_.find(id);
      if (it == conns_.end() || it->second.dead) return;
    }
  }
}

void VideoRelayServer::WriteTo(int id) {
  auto it = conns_.find(id);
  if (it == conns_.end() || it->second.dead) return;
  Conn& c = it->second;
  for (;;) {
    // A partly written message keeps its offset until it is all out; only then is the next one
    // taken.
    if (c.outAt >= c.out.size()) {
      c.out = relay_->TakeOutgoing(id);
      c.outAt = 0;
      if (c.out.empty()) return;
    }
    // MSG_NOSIGNAL makes a write to a reset peer fail with an error instead of raising SIGPIPE.
    const ssize_t n = send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Close(id);
      return;
    }
    c.outAt += static_cast<std::size_t>(n);
  }
}

void VideoRelayServer::Close(int id) {
  auto it = conns_.find(id);
  if (it == conns_.end() || it->second.dead) return;
  it->second.dead = true;
}

void VideoRelayServer::Reap() {
  for (auto it = conns_.begin(); it != conns_.end();) {
    if (!it->second.dead) {
      ++it;
      continue;
    }
    close(it->second.fd);
    const int id = it->first;
    it = conns_.erase(it);
    // The relay hears of the close only after the descriptor is closed and the entry erased.
    relay_->Closed(id);
  }
}

}  // namespace pelmark::server
