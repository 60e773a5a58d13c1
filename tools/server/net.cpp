#include "net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace pelmark::server {

std::int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::size_t RaiseDescriptorLimit(std::size_t wanted) {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 0;
  if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < wanted) {
    r.rlim_cur = r.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, r.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &r);
    ::getrlimit(RLIMIT_NOFILE, &r);
  }
  return r.rlim_cur == RLIM_INFINITY ? wanted : static_cast<std::size_t>(r.rlim_cur);
}

namespace {

bool SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The places a server holds when not told: what the descriptor limit leaves room for.
std::size_t PlacesFromLimit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return NetServer::kMaxConnections;
  const auto limit = static_cast<std::size_t>(r.rlim_cur);
  if (limit <= 2 * NetServer::kSpareDescriptors) return limit / 2;
  return std::min(NetServer::kMaxConnections, limit - NetServer::kSpareDescriptors);
}

}  // namespace

NetServer::NetServer(Handler handler, std::size_t maxConnections)
    : handler_(std::move(handler)),
      capacity_(std::max<std::size_t>(1, maxConnections != 0 ? maxConnections : PlacesFromLimit())) {}

NetServer::~NetServer() {
  for (auto& [id, c] : conns_) ::close(c.fd);
  if (listenFd_ >= 0) ::close(listenFd_);
}

bool NetServer::Listen(const std::string& host, std::uint16_t port, std::string* error) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    if (error) *error = "not an IPv4 address: " + host;
    return false;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, kListenBacklog) != 0 || !SetNonBlocking(fd)) {
    if (error) *error = std::string("listen: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listenFd_ = fd;
  return true;
}

void NetServer::StopListening() {
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
}

void NetServer::Send(int conn, const protocol::MessageBlock& msg) {
  const auto& b = msg.bytes();
  SendRaw(conn, std::string(b.begin(), b.end()));
}

void NetServer::SendRaw(int conn, const std::string& bytes) {
  auto it = conns_.find(conn);
  if (it == conns_.end() || it->second.closing || it->second.dead) return;
  if (it->second.out.size() + bytes.size() > kMaxUnsentBytes) {
    Drop(conn);  // a peer that does not read
    return;
  }
  it->second.out.insert(it->second.out.end(), bytes.begin(), bytes.end());
  WriteTo(conn);
}

void NetServer::Close(int conn) {
  auto it = conns_.find(conn);
  if (it == conns_.end()) return;
  it->second.closing = true;
  ending_.insert(conn);
}

// Connections end only between handler calls, so no handler sees a connection vanish under it.
void NetServer::Drop(int conn) {
  auto it = conns_.find(conn);
  if (it == conns_.end()) return;
  it->second.dead = true;
  ending_.insert(conn);
}

std::uint32_t NetServer::PeerAddress(int conn) const {
  auto it = conns_.find(conn);
  return it == conns_.end() ? 0 : it->second.peer;
}

// Only the connections marked to end are looked at: a pass costs nothing more for the
// thousands that wait.
void NetServer::Reap() {
  std::vector<int> gone;
  for (int id : ending_) {
    auto it = conns_.find(id);
    if (it == conns_.end() || it->second.dead || it->second.out.empty()) gone.push_back(id);
  }
  for (int id : gone) {
    ending_.erase(id);
    auto it = conns_.find(id);
    if (it == conns_.end()) continue;
    RemoveWaiting(id);
    ::close(it->second.fd);
    conns_.erase(it);
    if (handler_.closed) handler_.closed(id);
  }
}

void NetServer::AddWaiting(int conn, std::uint32_t peer) {
  std::set<int>& ids = waiting_[peer];
  if (!ids.empty()) ranked_.erase({-static_cast<long>(ids.size()), *ids.begin(), peer});
  ids.insert(conn);
  ranked_.insert({-static_cast<long>(ids.size()), *ids.begin(), peer});
}

void NetServer::RemoveWaiting(int conn) {
  auto c = conns_.find(conn);
  if (c == conns_.end() || !c->second.waiting) return;
  c->second.waiting = false;
  const std::uint32_t peer = c->second.peer;
  auto it = waiting_.find(peer);
  if (it == waiting_.end()) return;
  std::set<int>& ids = it->second;
  ranked_.erase({-static_cast<long>(ids.size()), *ids.begin(), peer});
  ids.erase(conn);
  if (ids.empty()) {
    waiting_.erase(it);
  } else {
    ranked_.insert({-static_cast<long>(ids.size()), *ids.begin(), peer});
  }
}

// The waiting connection that makes room: the oldest of the address holding the most. A
// connection found preferred since it was listed (a player seated) leaves the list instead.
int NetServer::NextToMakeRoom() {
  while (!ranked_.empty()) {
    const std::uint32_t peer = std::get<2>(*ranked_.begin());
    const int oldest = *waiting_[peer].begin();
    if (!Preferred(oldest)) return oldest;
    RemoveWaiting(oldest);
  }
  return -1;
}

// Frees a place for a new connection when every one is taken: false when none can be freed
// (every connection is preferred).
bool NetServer::MakeRoom() {
  Reap();
  if (conns_.size() < capacity_) return true;
  const int victim = NextToMakeRoom();
  if (victim < 0) return false;
  Drop(victim);
  Reap();
  return true;
}

void NetServer::Accept() {
  for (int n = 0; n < kMaxAcceptsPerPass; ++n) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors: the server holds no more than it has now, and a waiting
      // connection makes room for the newcomer, which stays in the queue until then.
      if ((errno == EMFILE || errno == ENFILE) && !conns_.empty()) {
        capacity_ = std::min(capacity_, conns_.size());
        if (MakeRoom()) continue;
      }
      return;
    }
    if (!MakeRoom()) {
      ::close(fd);
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int id = nextId_++;
    Conn& c = conns_[id];
    c.fd = fd;
    c.peer = addr.sin_family == AF_INET ? addr.sin_addr.s_addr : 0;
    AddWaiting(id, c.peer);
    if (handler_.connected) handler_.connected(id);
    // A client that spoke at once is heard before any later newcomer could take its place.
    ReadFrom(id);
  }
}

void NetServer::ReadFrom(int conn) {
  std::uint8_t buf[protocol::kMessageSize * 8];
  // A bounded share a pass: a peer that sends without pause cannot hold the server here.
  for (int reads = 0; reads < kMaxReadsPerPass; ++reads) {
    auto it = conns_.find(conn);
    if (it == conns_.end() || it->second.dead) return;
    ssize_t n = ::recv(it->second.fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      Drop(conn);
      return;
    }
    if (n < 0) return;
    if (it->second.closing) continue;  // what a closing peer still sends is not read
    it->second.in.insert(it->second.in.end(), buf, buf + n);
    // Hand out every whole block; at most one partial block stays.
    std::size_t used = 0;
    while (it->second.in.size() - used >= protocol::kMessageSize) {
      protocol::MessageBlock m = protocol::MessageBlock::FromBytes(
          std::span<const std::uint8_t>(it->second.in.data() + used, protocol::kMessageSize));
      used += protocol::kMessageSize;
      if (handler_.message) handler_.message(conn, m);
      it = conns_.find(conn);
      if (it == conns_.end()) return;
      if (it->second.waiting && Preferred(conn)) RemoveWaiting(conn);
      if (it->second.closing || it->second.dead) break;
    }
    it->second.in.erase(it->second.in.begin(), it->second.in.begin() + static_cast<long>(used));
  }
}

void NetServer::WriteTo(int conn) {
  auto it = conns_.find(conn);
  if (it == conns_.end() || it->second.dead) return;
  Conn& c = it->second;
  while (!c.out.empty()) {
    std::uint8_t buf[4096];
    std::size_t n = std::min(c.out.size(), sizeof buf);
    std::copy(c.out.begin(), c.out.begin() + static_cast<long>(n), buf);
    ssize_t w = ::send(c.fd, buf, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      Drop(conn);
      return;
    }
    c.out.erase(c.out.begin(), c.out.begin() + w);
  }
}

void NetServer::Serve(const pollfd& p, int conn) {
  if (p.revents & POLLOUT) WriteTo(conn);
  if (p.revents & (POLLIN | POLLHUP | POLLERR)) ReadFrom(conn);
}

void NetServer::RunOnce(int timeoutMs) {
  Reap();
  std::vector<pollfd> fds;
  std::vector<int> ids;
  fds.reserve(conns_.size() + 1);
  ids.reserve(conns_.size() + 1);
  for (const auto& [id, c] : conns_) {
    short events = POLLIN;
    if (!c.out.empty()) events |= POLLOUT;
    fds.push_back(pollfd{c.fd, events, 0});
    ids.push_back(id);
  }
  if (listenFd_ >= 0) fds.push_back(pollfd{listenFd_, POLLIN, 0});
  int n = ::poll(fds.data(), fds.size(), timeoutMs < 0 ? 0 : timeoutMs);
  if (n <= 0) {
    Reap();
    return;
  }
  // The preferred first, then the rest, then the newcomers.
  std::vector<std::size_t> others;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (fds[i].revents == 0) continue;
    if (handler_.preferred && handler_.preferred(ids[i])) {
      Serve(fds[i], ids[i]);
    } else {
      others.push_back(i);
    }
  }
  for (std::size_t i : others) Serve(fds[i], ids[i]);
  if (listenFd_ >= 0 && fds.back().fd == listenFd_ && fds.back().revents != 0) Accept();
  Reap();
}

}  // namespace pelmark::server
