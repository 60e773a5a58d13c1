#include "platform/hall_link.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <array>
#include <deque>
#include <map>
#include <vector>

#include "base/gbk.h"
#include "base/lifetime.h"

namespace pelmark::platform {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr char kXdgFolderName[] = "/pelmark-hall";
constexpr char kHomeCacheName[] = "/.cache";
constexpr int kListenBacklog = 16;
// A window's message queue holds at most 10,000 posted messages; so does a link's.
constexpr std::size_t kMaxQueuedOutBytes = 10000 * kHallFrameBytes;
constexpr std::size_t kReadChunk = 4096;
// What one read pass takes from a peer at most (about 5,000 frames).
constexpr std::size_t kMaxReadBytes = 16 * kReadChunk;
// The hall's first frame to a client it accepts: an answer to message 0, which no one sends.
constexpr std::uint32_t kGreeting = 0;

using Frame = std::array<std::uint8_t, kHallFrameBytes>;

void PutWord(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetWord(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}

Frame Encode(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) {
  Frame f{};
  PutWord(f.data(), message);
  PutWord(f.data() + 4, wParam);
  PutWord(f.data() + 8, lParam);
  return f;
}

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

std::optional<uid_t> PeerUidFromKernel(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    return std::nullopt;
  }
  return cred.uid;
}

// Only a process of our own user may be the other end: a hall of another user could otherwise
// drive our client, and a client of another user could read what our hall says.
bool PeerIsOurs(const HallLinkOptions& options, int fd) {
  std::optional<uid_t> uid = options.peerUid ? options.peerUid(fd) : PeerUidFromKernel(fd);
  return uid.has_value() && *uid == ::geteuid();
}

std::optional<std::string> FolderFor(const HallLinkOptions& options, std::string* error) {
  if (options.folder.empty()) return HallFolder(error);
  if (!CheckHallFolder(options.folder, error)) return std::nullopt;
  return options.folder;
}

bool MakeAddress(const std::string& path, sockaddr_un& addr, std::string* error) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    SetError(error, "the socket path " + path + " is too long (" + std::to_string(path.size()) +
                        " bytes, at most " + std::to_string(sizeof addr.sun_path - 1) +
                        "): set XDG_RUNTIME_DIR to a shorter folder of your own");
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// One end of a link connection: frames in, frames out, with a queue for what the system does
// not take at once.
struct Connection {
  int fd = -1;
  toolkit::WatchId watch = 0;
  std::vector<std::uint8_t> in;
  std::vector<std::uint8_t> out;

  // False when the connection failed or its queue is full (the frame is then not queued).
  // Sets *broken when the connection failed.
  bool Write(const Frame& f, bool* broken) {
    *broken = false;
    if (out.size() + f.size() > kMaxQueuedOutBytes) return false;
    out.insert(out.end(), f.begin(), f.end());
    if (!Flush()) {
      *broken = true;
      return false;
    }
    return true;
  }

  // Hands queued bytes to the system without waiting. False when the connection failed.
  bool Flush() {
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(done));
    return true;
  }

  // Reads what is waiting, at most kMaxReadBytes a call: a peer that writes without pause
  // cannot make this end hold more than that; the rest waits in the socket for the next pass
  // (the watch stays readable). False on end of stream or failure.
  bool Read() {
    std::uint8_t chunk[kReadChunk];
    for (std::size_t taken = 0; taken < kMaxReadBytes;) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) {
        in.insert(in.end(), chunk, chunk + n);
        taken += static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0) return false;
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
  }

  // Whole frames received so far.
  std::vector<HallMessage> TakeFrames() {
    std::vector<HallMessage> frames;
    std::size_t at = 0;
    while (in.size() - at >= kHallFrameBytes) {
      HallMessage m;
      std::uint32_t word = GetWord(in.data() + at);
      m.wParam = GetWord(in.data() + at + 4);
      m.lParam = GetWord(in.data() + at + 8);
      if (word != kReplyMessage && (word & kSentFlag) != 0) {
        m.sent = true;
        word &= ~kSentFlag;
      }
      m.message = word;
      frames.push_back(m);
      at += kHallFrameBytes;
    }
    in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
    return frames;
  }

  int WantedEvents() const { return toolkit::kReadable | (out.empty() ? 0 : toolkit::kWritable); }

  void Drop(toolkit::EventLoop& loop) {
    if (watch != 0) loop.RemoveWatch(watch);
    watch = 0;
    if (fd >= 0) ::close(fd);
    fd = -1;
    in.clear();
    out.clear();
  }
};

}  // namespace

// ---- Folder and name ----

bool CheckHallFolder(const std::string& folder, std::string* error) {
  if (::mkdir(folder.c_str(), kFolderMode) == 0) {
    // The umask may have taken bits away; the mode must be exactly ours.
    if (::chmod(folder.c_str(), kFolderMode) != 0) {
      SetError(error, "cannot set the mode of " + folder + ": " + std::strerror(errno));
      return false;
    }
  } else if (errno != EEXIST) {
    SetError(error, "cannot create " + folder + ": " + std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    SetError(error, "cannot inspect " + folder + ": " + std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetError(error, folder + " is not a directory");
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    SetError(error, folder + " belongs to another user");
    return false;
  }
  if ((st.st_mode & 07777) != kFolderMode) {
    SetError(error, folder + " is open to other users (its mode must be 0700)");
    return false;
  }
  return true;
}

std::optional<std::string> HallFolder(std::string* error) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') {
    struct stat st {};
    // A runtime folder that is named but missing (a bare container) falls back to the home.
    if (::stat(xdg, &st) == 0) {
      std::string folder = std::string(xdg) + kXdgFolderName;
      if (!CheckHallFolder(folder, error)) return std::nullopt;
      return folder;
    }
  }
  // Without a runtime folder the link lives in the user's own cache folder: a name in the
  // shared /tmp could be taken first by any other user, and the hall could never start.
  std::string home;
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
    home = h;
  } else {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
      home = found->pw_dir;
    }
  }
  if (home.empty()) {
    SetError(error, "no home folder for the hall link: set XDG_RUNTIME_DIR");
    return std::nullopt;
  }
  std::string cache = home + kHomeCacheName;
  if (::mkdir(cache.c_str(), kFolderMode) != 0 && errno != EEXIST) {
    SetError(error, "cannot create " + cache + ": " + std::strerror(errno) +
                        " (or set XDG_RUNTIME_DIR)");
    return std::nullopt;
  }
  std::string folder = cache + kXdgFolderName;
  if (!CheckHallFolder(folder, error)) return std::nullopt;
  return folder;
}

std::string HallSocketName(const std::string& caption) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  for (unsigned char b : base::ToGbk(caption)) {
    name.push_back(kHex[b >> 4]);
    name.push_back(kHex[b & 0xF]);
  }
  return name;
}

// ---- The client's end ----

struct HallLink::Impl {
  Impl(toolkit::EventLoop& l, HallLinkOptions o, HallLink& s)
      : loop(l), options(std::move(o)), self(s) {}

  toolkit::EventLoop& loop;
  HallLinkOptions options;
  HallLink& self;
  std::string caption;
  Connection conn;
  std::deque<HallMessage> queued;
  bool deliveryPosted = false;
  base::Liveness liveness;  // a handler may destroy the link

  bool Open() {
    if (caption.empty()) return false;  // an empty caption finds no window
    std::optional<std::string> folder = FolderFor(options, nullptr);
    if (!folder) return false;
    sockaddr_un addr;
    if (!MakeAddress(*folder + "/" + HallSocketName(caption), addr, nullptr)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    conn.fd = fd;
    // A Unix-domain connect completes at once or fails; it never stays in progress.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        !PeerIsOurs(options, fd) || !AwaitGreeting()) {
      conn.Drop(loop);
      return false;
    }
    conn.watch = loop.WatchFd(fd, toolkit::kReadable, [this](int events) { OnEvents(events); });
    for (const HallMessage& m : conn.TakeFrames()) {
      if (m.message != kReplyMessage) queued.push_back(m);
    }
    ScheduleDelivery();
    return true;
  }

  // The hall greets every client it accepts; one that refuses us closes instead, so only a
  // greeted connection counts as a found hall.
  bool AwaitGreeting() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.replyTimeoutMs);
    while (conn.in.size() < kHallFrameBytes) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{conn.fd, POLLIN, 0};
      int n = ::poll(&p, 1, static_cast<int>(left.count()));
      if (n < 0 && errno != EINTR) return false;
      if (n > 0 && !conn.Read()) return false;
    }
    bool greeted = GetWord(conn.in.data()) == kReplyMessage &&
                   GetWord(conn.in.data() + 4) == kGreeting;
    conn.in.erase(conn.in.begin(), conn.in.begin() + kHallFrameBytes);
    return greeted;
  }

  // The hall went away: the connection is dropped. Noticed by the loop's watch (notify), it is
  // news and OnGone runs; noticed by a call, the call's result tells the caller.
  void Lost(bool notify = false) {
    conn.Drop(loop);
    if (!notify) return;
    base::PostUnlessGone(loop, liveness.Token(), [this] {
      if (!self.OnGone) return;
      auto handler = self.OnGone;  // a copy: the handler may destroy the link
      self.RunEvent(handler);
    });
  }

  // Reads without waiting; false when the hall is gone. What it sent before it went is still
  // delivered, before the news of its end.
  bool Poll(bool notify) {
    const bool open = conn.Read();
    for (const HallMessage& m : conn.TakeFrames()) {
      if (m.message != kReplyMessage) queued.push_back(m);  // a late answer is of no use now
    }
    if (!open) {
      ScheduleDelivery();
      Lost(notify);
      return false;
    }
    return true;
  }

  void OnEvents(int events) {
    if (events & toolkit::kWritable) {
      if (!conn.Flush()) {
        Lost(true);
        return;
      }
      loop.SetWatchEvents(conn.watch, conn.WantedEvents());
    }
    if (events & (toolkit::kReadable | toolkit::kHangup)) {
      if (!Poll(true)) return;
      Deliver();
    }
  }

  void ScheduleDelivery() {
    if (queued.empty() || deliveryPosted) return;
    deliveryPosted = true;
    base::PostUnlessGone(loop, liveness.Token(), [this] {
      deliveryPosted = false;
      Deliver();
    });
  }

  void Deliver() {
    base::AliveToken alive = liveness.Token();
    while (!queued.empty()) {
      HallMessage m = queued.front();
      queued.pop_front();
      // Until the client listens, the hall's messages are ignored, as by a window whose
      // procedure is not installed yet. A copy runs: the handler may destroy the link, and
      // with it the link's own function object.
      std::uint32_t result = 0;
      if (self.OnMessage) {
        auto handler = self.OnMessage;
        self.RunEvent([&] { result = handler(m); });
      }
      if (!alive) return;
      if (m.sent && conn.fd >= 0) Write(Encode(kReplyMessage, m.message, result));
    }
  }

  bool Write(const Frame& f) {
    bool broken = false;
    bool ok = conn.Write(f, &broken);
    if (broken) {
      Lost();
      return false;
    }
    if (conn.watch != 0) loop.SetWatchEvents(conn.watch, conn.WantedEvents());
    return ok;
  }

  bool Find() {
    if (conn.fd >= 0) {
      pollfd p{conn.fd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && !Poll(false)) return Open();
      ScheduleDelivery();
      return true;
    }
    return Open();
  }

  std::optional<std::uint32_t> Send(std::uint32_t message, std::uint32_t wParam,
                                    std::uint32_t lParam) {
    if (!Find()) return std::nullopt;
    const std::uint32_t plain = message & ~kSentFlag;
    if (!Write(Encode(plain | kSentFlag, wParam, lParam))) {
      return conn.fd >= 0 ? std::optional<std::uint32_t>(0) : std::nullopt;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.replyTimeoutMs);
    std::optional<std::uint32_t> result;
    while (!result) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        result = 0;  // no answer in time: the hall is there but busy
        break;
      }
      short wanted = static_cast<short>(POLLIN | (conn.out.empty() ? 0 : POLLOUT));
      pollfd p{conn.fd, wanted, 0};
      int n = ::poll(&p, 1, static_cast<int>(left.count()));
      if (n < 0 && errno != EINTR) {
        Lost();
        return std::nullopt;
      }
      if (n <= 0) continue;
      if ((p.revents & POLLOUT) && !conn.Flush()) {
        Lost();
        return std::nullopt;
      }
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        // The answer may come with the end of the connection (a hall that quits once it has
        // answered): it is the answer all the same, and the end is news as when the loop sees it.
        const bool open = conn.Read();
        for (const HallMessage& m : conn.TakeFrames()) {
          if (m.message == kReplyMessage) {
            if (!result && m.wParam == plain) result = m.lParam;
          } else {
            queued.push_back(m);
          }
        }
        if (!open) {
          Lost(result.has_value());
          if (!result) return std::nullopt;
        }
      }
    }
    if (conn.watch != 0) loop.SetWatchEvents(conn.watch, conn.WantedEvents());
    ScheduleDelivery();
    return result;
  }
};

HallLink::HallLink(toolkit::EventLoop& loop, HallLinkOptions options)
    : impl_(std::make_unique<Impl>(loop, std::move(options), *this)) {}

HallLink::~HallLink() { impl_->conn.Drop(impl_->loop); }

void HallLink::SetCaption(const std::string& caption) {
  if (caption == impl_->caption) return;
  impl_->conn.Drop(impl_->loop);
  impl_->queued.clear();
  impl_->caption = caption;
}

const std::string& HallLink::Caption() const { return impl_->caption; }

bool HallLink::Find() { return impl_->Find(); }

bool HallLink::Connected() const { return impl_->conn.fd >= 0; }

std::optional<std::uint32_t> HallLink::Send(std::uint32_t message, std::uint32_t wParam,
                                            std::uint32_t lParam) {
  return impl_->Send(message, wParam, lParam);
}

bool HallLink::Post(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) {
  if (!impl_->Find()) return false;
  return impl_->Write(Encode(message & ~kSentFlag, wParam, lParam));
}

// ---- The hall's end ----

struct HallHost::Impl {
  Impl(toolkit::EventLoop& l, std::string c, HallLinkOptions o, HallHost& s)
      : loop(l), caption(std::move(c)), options(std::move(o)), self(s) {}

  toolkit::EventLoop& loop;
  std::string caption;
  HallLinkOptions options;
  HallHost& self;
  std::string path;
  int listenFd = -1;
  toolkit::WatchId listenWatch = 0;
  bool bound = false;
  ClientId nextId = 0;
  std::map<ClientId, Connection> clients;
  base::Liveness liveness;  // a handler may destroy the host

  bool Listen(std::string* error) {
    if (listenFd >= 0) return true;
    if (caption.empty()) {
      SetError(error, "the hall needs a caption");
      return false;
    }
    std::optional<std::string> folder = FolderFor(options, error);
    if (!folder) return false;
    std::string candidate = *folder + "/" + HallSocketName(caption);
    sockaddr_un addr;
    if (!MakeAddress(candidate, addr, error)) return false;
    if (!ClearStaleSocket(candidate, addr, error)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, kListenBacklog) != 0) {
      SetError(error, "cannot listen on " + candidate + ": " + std::strerror(errno));
      if (fd >= 0) ::close(fd);
      return false;
    }
    path = candidate;
    bound = true;
    listenFd = fd;
    listenWatch = loop.WatchFd(fd, toolkit::kReadable, [this](int) { Accept(); });
    return true;
  }

  // A socket file left by a hall that ended without cleaning up is removed; a live hall under
  // the same caption is not displaced.
  static bool ClearStaleSocket(const std::string& file, const sockaddr_un& addr,
                               std::string* error) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return true;
    if (!S_ISSOCK(st.st_mode)) {
      SetError(error, file + " exists and is not a socket");
      return false;
    }
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    bool live = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(probe);
    if (live) {
      SetError(error, "another hall already runs under this caption");
      return false;
    }
    ::unlink(file.c_str());
    return true;
  }

  void Accept() {
    for (;;) {
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      if (!PeerIsOurs(options, fd)) {
        base::AliveToken alive = liveness.Token();
        if (self.OnPeerRefused) self.OnPeerRefused();
        ::close(fd);
        if (!alive) return;
        continue;
      }
      ClientId id = ++nextId;
      Connection& c = clients[id];
      c.fd = fd;
      c.watch = loop.WatchFd(fd, toolkit::kReadable, [this, id](int events) {
        OnClientEvents(id, events);
      });
      WriteTo(id, Encode(kReplyMessage, kGreeting, 0));
      if (clients.count(id) == 0) continue;
      base::AliveToken alive = liveness.Token();
      if (self.OnClientJoined) self.OnClientJoined(id);
      if (!alive) return;
    }
  }

  void DropClient(ClientId id) {
    auto it = clients.find(id);
    if (it == clients.end()) return;
    it->second.Drop(loop);
    clients.erase(it);
    if (self.OnClientLeft) self.OnClientLeft(id);
  }

  bool WriteTo(ClientId id, const Frame& f) {
    auto it = clients.find(id);
    if (it == clients.end()) return false;
    bool broken = false;
    bool ok = it->second.Write(f, &broken);
    if (broken) {
      DropClient(id);
      return false;
    }
    loop.SetWatchEvents(it->second.watch, it->second.WantedEvents());
    return ok;
  }

  void OnClientEvents(ClientId id, int events) {
    auto it = clients.find(id);
    if (it == clients.end()) return;
    Connection& c = it->second;
    if ((events & toolkit::kWritable) && !c.Flush()) {
      DropClient(id);
      return;
    }
    if (!(events & (toolkit::kReadable | toolkit::kHangup))) {
      loop.SetWatchEvents(c.watch, c.WantedEvents());
      return;
    }
    bool open = c.Read();
    std::vector<HallMessage> frames = c.TakeFrames();
    base::AliveToken alive = liveness.Token();
    for (const HallMessage& m : frames) {
      if (m.message == kReplyMessage) continue;  // the hall only posts to its clients
      std::uint32_t result = 0;
      if (self.OnMessage) {
        auto handler = self.OnMessage;  // the handler may destroy the host
        result = handler(id, m);
      }
      if (!alive) return;
      if (m.sent) WriteTo(id, Encode(kReplyMessage, m.message, result));
    }
    if (!open) DropClient(id);
  }

  void Stop() {
    for (auto& [id, c] : clients) c.Drop(loop);
    clients.clear();
    if (listenWatch != 0) loop.RemoveWatch(listenWatch);
    listenWatch = 0;
    if (listenFd >= 0) ::close(listenFd);
    listenFd = -1;
    if (bound) ::unlink(path.c_str());
    bound = false;
  }
};

HallHost::HallHost(toolkit::EventLoop& loop, std::string caption, HallLinkOptions options)
    : impl_(std::make_unique<Impl>(loop, std::move(caption), std::move(options), *this)) {}

HallHost::~HallHost() { impl_->Stop(); }

bool HallHost::Listen(std::string* error) { return impl_->Listen(error); }

const std::string& HallHost::SocketPath() const { return impl_->path; }

int HallHost::Post(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) {
  std::vector<ClientId> ids;
  for (const auto& [id, c] : impl_->clients) ids.push_back(id);
  int count = 0;
  for (ClientId id : ids) {
    if (impl_->WriteTo(id, Encode(message & ~kSentFlag, wParam, lParam))) ++count;
  }
  return count;
}

int HallHost::ClientCount() const { return static_cast<int>(impl_->clients.size()); }

}  // namespace pelmark::platform
