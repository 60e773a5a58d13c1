#include "platform/socket.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/lifetime.h"

namespace pelmark::platform {
namespace {

constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;
// One readable event reads at most this much, so a fast sender cannot hold the loop.
constexpr std::size_t kMaxReadPerEvent = 256 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;

struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_UNSPEC;
};

std::vector<Address> ToAddresses(const addrinfo* list) {
  std::vector<Address> out;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address a;
    std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
    a.length = ai->ai_addrlen;
    a.family = ai->ai_family;
    out.push_back(a);
  }
  return out;
}

// getaddrinfo for a stream socket; numericOnly refuses names so it never touches the network.
int Lookup(const std::string& host, int port, bool numericOnly, std::vector<Address>& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // No AI_ADDRCONFIG: on a machine with only the loopback interface it hides "localhost".
  hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc == 0) {
    out = ToAddresses(list);
    freeaddrinfo(list);
  }
  return rc;
}

// A name lookup running on a helper thread. The thread and the socket each hold a reference;
// the socket lets go when it is closed or destroyed, so a late answer only touches this
// object, never the socket. The eventfd wakes the loop when the answer is ready.
struct Resolution {
  int eventFd = -1;
  std::mutex mutex;
  int status = 0;
  std::vector<Address> addresses;

  ~Resolution() {
    if (eventFd >= 0) ::close(eventFd);
  }
};

}  // namespace

struct TcpSocket::Impl {
  Impl(toolkit::EventLoop& l, TcpSocket& s) : loop(l), self(s) {}

  toolkit::EventLoop& loop;
  TcpSocket& self;
  int state = kSocketClosed;
  int fd = -1;
  toolkit::WatchId watch = 0;
  std::shared_ptr<Resolution> resolution;
  toolkit::WatchId resolutionWatch = 0;
  std::vector<Address> addresses;
  std::size_t nextAddress = 0;
  std::vector<std::uint8_t> received;
  std::vector<std::uint8_t> pending;
  std::size_t pendingOffset = 0;
  // Gone with the socket: an event handler may destroy it, and the code that called the
  // handler must then return without touching anything.
  base::Liveness liveness;

  void DropDescriptor() {
    if (watch != 0) {
      loop.RemoveWatch(watch);
      watch = 0;
    }
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }

  void CancelResolution() {
    if (resolutionWatch != 0) {
      loop.RemoveWatch(resolutionWatch);
      resolutionWatch = 0;
    }
    resolution.reset();
  }

  void Reset(int newState) {
    CancelResolution();
    DropDescriptor();
    addresses.clear();
    nextAddress = 0;
    received.clear();
    pending.clear();
    pendingOffset = 0;
    state = newState;
  }

  void Fail() { Reset(kSocketError); }

  std::size_t PendingBytes() const { return pending.size() - pendingOffset; }

  void StartResolution(const std::string& host, int port) {
    auto r = std::make_shared<Resolution>();
    r->eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (r->eventFd < 0) {
      Fail();
      return;
    }
    try {
      std::thread([r, host, port] {
        std::vector<Address> found;
        int rc = Lookup(host, port, false, found);
        {
          std::lock_guard<std::mutex> lock(r->mutex);
          r->status = rc;
          r->addresses = std::move(found);
        }
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(r->eventFd, &one, sizeof one);
      }).detach();
    } catch (const std::system_error&) {
      Fail();
      return;
    }
    resolution = r;
    resolutionWatch = loop.WatchFd(r->eventFd, toolkit::kReadable, [this](int) { OnResolved(); });
  }

  void OnResolved() {
    std::shared_ptr<Resolution> r = resolution;
    if (!r) return;
    std::uint64_t value = 0;
    if (::read(r->eventFd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return;
    CancelResolution();
    int status;
    {
      std::lock_guard<std::mutex> lock(r->mutex);
      status = r->status;
      addresses = std::move(r->addresses);
    }
    nextAddress = 0;
    if (status != 0 || addresses.empty()) {
      Fail();
      return;
    }
    TryNextAddress();
  }

  // Starts a connection to the next address; when every address has failed, the socket is in
  // error.
  void TryNextAddress() {
    DropDescriptor();
    while (nextAddress < addresses.size()) {
      const Address& a = addresses[nextAddress++];
      fd = ::socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) continue;
      int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length);
      if (rc == 0 || errno == EINPROGRESS) {
        watch = loop.WatchFd(fd, toolkit::kWritable, [this](int events) { OnEvents(events); });
        return;
      }
      ::close(fd);
      fd = -1;
    }
    Fail();
  }

  void OnEvents(int events) {
    if (state == kSocketConnecting) {
      int err = 0;
      socklen_t len = sizeof err;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      if (err != 0) {
        TryNextAddress();
        return;
      }
      addresses.clear();
      state = kSocketConnected;
      UpdateWatch();
      return;
    }
    if (state != kSocketConnected) return;
    if (events & toolkit::kWritable) {
      if (!Flush()) return;
    }
    if (events & (toolkit::kReadable | toolkit::kHangup)) ReadAvailable();
  }

  void UpdateWatch() {
    int want = toolkit::kReadable | (PendingBytes() > 0 ? toolkit::kWritable : 0);
    loop.SetWatchEvents(watch, want);
  }

  // Hands waiting bytes to the system until it takes no more. False when the socket failed.
  bool Flush() {
    while (PendingBytes() > 0) {
      ssize_t n = ::send(fd, pending.data() + pendingOffset, PendingBytes(),
                         MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        Fail();
        return false;
      }
      pendingOffset += static_cast<std::size_t>(n);
    }
    if (PendingBytes() == 0) {
      pending.clear();
      pendingOffset = 0;
    } else if (pendingOffset > pending.size() / 2) {
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingOffset));
      pendingOffset = 0;
    }
    UpdateWatch();
    return true;
  }

  void ReadAvailable() {
    bool peerClosed = false;
    bool failed = false;
    std::size_t total = 0;
    std::uint8_t chunk[kReadChunk];
    while (total < kMaxReadPerEvent) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) {
        received.insert(received.end(), chunk, chunk + n);
        total += static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0) {
        peerClosed = true;
      } else if (errno == EINTR) {
        continue;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        failed = true;
      }
      break;
    }
    const int fdBefore = fd;
    if (total > 0 && self.OnDataArrival) {
      base::AliveToken alive = liveness.Token();
      std::size_t waiting = std::min<std::size_t>(received.size(),
                                                  std::numeric_limits<std::int32_t>::max());
      // A copy runs: a handler that destroys the socket destroys the socket's own function
      // object, and its captures must live until it returns.
      auto handler = self.OnDataArrival;
      self.RunEvent([&handler, waiting] { handler(static_cast<std::int32_t>(waiting)); });
      if (!alive) return;
      // The handler closed or reconnected the socket: this connection's end is no news.
      if (state != kSocketConnected || fd != fdBefore) return;
    }
    if (failed) {
      // A reset: whatever was received but not read goes with it, as with the control.
      Fail();
      return;
    }
    if (peerClosed) {
      DropDescriptor();
      pending.clear();
      pendingOffset = 0;
      state = kSocketClosing;
      if (self.OnClose) {
        auto handler = self.OnClose;  // may destroy the socket, as above
        self.RunEvent(handler);
      }
    }
  }
};

TcpSocket::TcpSocket(toolkit::EventLoop& loop) : impl_(std::make_unique<Impl>(loop, *this)) {}

TcpSocket::~TcpSocket() { impl_->Reset(kSocketClosed); }

int TcpSocket::State() const { return impl_->state; }

void TcpSocket::Connect() {
  Impl& s = *impl_;
  s.Reset(kSocketClosed);
  if (RemoteHost.empty() || RemotePort < kMinPort || RemotePort > kMaxPort) {
    s.state = kSocketError;
    return;
  }
  s.state = kSocketConnecting;
  int rc = Lookup(RemoteHost, RemotePort, true, s.addresses);
  if (rc == 0) {
    s.nextAddress = 0;
    s.TryNextAddress();
  } else if (rc == EAI_NONAME) {
    s.StartResolution(RemoteHost, RemotePort);
  } else {
    s.Fail();
  }
}

void TcpSocket::Close() {
  Impl& s = *impl_;
  if (s.state == kSocketConnected && s.PendingBytes() > 0) {
    [[maybe_unused]] ssize_t n = ::send(s.fd, s.pending.data() + s.pendingOffset,
                                        s.PendingBytes(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  s.Reset(kSocketClosed);
}

bool TcpSocket::SendData(std::span<const std::uint8_t> bytes) {
  Impl& s = *impl_;
  if (s.state != kSocketConnected) return false;
  if (bytes.empty()) return true;
  s.pending.insert(s.pending.end(), bytes.begin(), bytes.end());
  // Try at once only when nothing older waits, so bytes always leave in order.
  if (s.PendingBytes() == bytes.size()) return s.Flush();
  return true;
}

std::vector<std::uint8_t> TcpSocket::GetData() {
  std::vector<std::uint8_t> out;
  out.swap(impl_->received);
  return out;
}

std::size_t TcpSocket::PendingSendBytes() const { return impl_->PendingBytes(); }

}  // namespace pelmark::platform
