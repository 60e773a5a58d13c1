/*
 * Keeps up to kMaxLinks peer links as user name and state, encodes each outgoing message and hands
 * the bytes to Transmit, but only while a login has opened the connection. Incoming bytes go
 * through Arrived into the message reader; Take posts each decoded message as a later event that
 * calls ServerState, LinkState or PeerFrame, and is dropped if the link is gone by then.
 * RelayVideoLink supplies the connection as a TCP socket: Open starts the connect and a timer
 * watches it, Transmit queues bytes until it is connected, and Shut ends it. MakeVideoDevices
 * pairs this link with the camera.
 */
#include "video/relay_link.h"

#include <utility>

#include "platform/gst_camera.h"

namespace pelmark::video {

namespace {
using namespace protocol::video;
// The connect watch looks at the socket's state every 100 ms.
constexpr int kConnectCheckMs = 100;
// Frame messages are dropped while more than this many bytes wait unsent.
constexpr std::size_t kMaxUnsentFrameBytes = 256 * 1024;
}  // namespace

// An index that is not valid gives an empty name and state 0.
std::string WireVideoLink::UserID(int k) const { return Valid(k) ? links_[static_cast<std::size_t>(k)].user : std::string(); }

std::int16_t WireVideoLink::UserState(int k) const {
  return Valid(k) ? links_[static_cast<std::size_t>(k)].state : std::int16_t{0};
}

void WireVideoLink::PostServerState(int state) {
  // ServerState runs on a later pass of the loop as an event, never inside this call, and not at
  // all once the link is gone.
  base::PostUnlessGone(loop_, life_.Token(), [this, state] {
    RunEvent([this, state] {
      if (ServerState) ServerState(state);
    });
  });
}

void WireVideoLink::Login(const std::string& user) {
  // A new login starts on a fresh connection; the old one and its links end.
  Shut();
  open_ = false;
  loggedIn_ = false;
  // A fresh reader, so a partial message of the old connection is not joined to the new one's
  // bytes.
  reader_ = protocol::VideoMessageReader();
  for (Link& l : links_) l.state = 0;
  // An empty user or a failed open posts kLoggedOut; open_ stays false, so every Send does
  // nothing.
  if (user.empty() || !Open()) {
    PostServerState(kLoggedOut);
    return;
  }
  open_ = true;
  protocol::VideoMessage m;
  m.kind = kLogin;
  m.name = user;
  // LoginProof goes as the login's frame payload.
  m.frame = LoginProof;
  Send(std::move(m));
}

void WireVideoLink::Logout() {
  // The logout message is handed over before the connection is shut.
  if (open_) {
    protocol::VideoMessage m;
    m.kind = kLogout;
    Send(std::move(m));
    Shut();
  }
  open_ = false;
  loggedIn_ = false;
  for (Link& l : links_) l.state = 0;
}

void WireVideoLink::ConnectUser(int k, const std::string& user) {
  if (!Valid(k) || user.empty()) return;
  Link& l = links_[static_cast<std::size_t>(k)];
  l.user = user;
  // Marked as asked at once; a later kLink message with this user sets the real state.
  l.state = kLinkAsked;
  protocol::VideoMessage m;
  m.kind = kAsk;
  m.name = user;
  Send(std::move(m));
}

void WireVideoLink::DisconnectUser(int k) {
  if (!Valid(k)) return;
  Link& l = links_[static_cast<std::size_t>(k)];
  if (!l.user.empty()) {
    protocol::VideoMessage m;
    m.kind = kDrop;
    m.name = l.user;
    Send(std::move(m));
  }
  // The slot is cleared even when it had no user.
  l = Link{};
}

void WireVideoLink::SendFormat(int k, std::int32_t format) {
  // A link without a user sends nothing.
  if (!Valid(k) || links_[static_cast<std::size_t>(k)].user.empty()) return;
  Send(protocol::VideoMessage{kFormat, links_[static_cast<std::size_t>(k)].user, format, {}});
}

void WireVideoLink::SendSetting(int k, std::int32_t value) {
  if (!Valid(k) || links_[static_cast<std::size_t>(k)].user.empty()) return;
  Send(protocol::VideoMessage{kSetting, links_[static_cast<std::size_t>(k)].user, value, {}});
}

void WireVideoLink::SendFrame(int k, std::span<const std::uint8_t> frame) {
  if (!Valid(k) || links_[static_cast<std::size_t>(k)].user.empty()) return;
  protocol::VideoMessage m;
  m.kind = kFrame;
  m.name = links_[static_cast<std::size_t>(k)].user;
  // The frame bytes are copied into the message.
  m.frame.assign(frame.begin(), frame.end());
  Send(std::move(m));
}

void WireVideoLink::Send(protocol::VideoMessage m) {
  if (!open_) return;
  Transmit(protocol::EncodeVideoMessage(m));
}

void WireVideoLink::Arrived(std::span<const std::uint8_t> bytes) {
  for (protocol::VideoMessage& m : reader_.Feed(bytes)) Take(std::move(m));
  // Messages decoded before the reader failed are still taken, then the connection counts as lost.
  if (reader_.Failed()) Lost();
}

void WireVideoLink::Lost() {
  // A second loss, or one after Logout, does nothing.
  if (!open_) return;
  Shut();
  open_ = false;
  const bool was = loggedIn_;
  loggedIn_ = false;
  for (Link& l : links_) l.state = 0;
  if (!was) PostServerState(kLoggedOut);  // the login never got an answer
}

// Arrived runs as the transport's event already; each message becomes an event of its own, on
// a later pass, so that no handler runs inside a member call of the link.
void WireVideoLink::Take(protocol::VideoMessage m) {
  switch (m.kind) {
    case kState:
      // loggedIn_ follows the last state the relay sent.
      loggedIn_ = m.value == kLoggedIn;
      PostServerState(m.value);
      return;
    case kLink: {
      // Every link whose user matches gets the state, each with an event of its own.
      for (int k = 1; k <= kMaxLinks; ++k) {
        Link& l = links_[static_cast<std::size_t>(k)];
        if (l.user.empty() || l.user != m.name) continue;
        l.state = static_cast<std::int16_t>(m.value);
        base::PostUnlessGone(loop_, life_.Token(), [this, k, s = m.value] {
          RunEvent([this, k, s] {
            if (LinkState) LinkState(k, s);
          });
        });
      }
      return;
    }
    case kPeerFrame: {
      int k = 0;
      // The last link carrying the name wins; a sender on no link is dropped.
      for (int j = 1; j <= kMaxLinks; ++j) {
        if (!links_[static_cast<std::size_t>(j)].user.empty() && links_[static_cast<std::size_t>(j)].user == m.name) k = j;
      }
      if (k == 0) return;
      // The bytes are moved once into shared storage, so the copies of the posted call share them.
      auto frame = std::make_shared<platform::FrameBytes>(std::move(m.frame));
      base::PostUnlessGone(loop_, life_.Token(), [this, k, frame] {
        RunEvent([this, k, frame] {
          if (PeerFrame) PeerFrame(k, *frame);
        });
      });
      return;
    }
    default:
      return;  // the peers' format and setting change nothing in our views
  }
}

RelayVideoLink::RelayVideoLink(toolkit::EventLoop& loop) : WireVideoLink(loop) {}

RelayVideoLink::~RelayVideoLink() {
  if (watch_ != 0) loop_.RemoveTimer(watch_);
  if (socket_) {
    socket_->OnDataArrival = nullptr;
    socket_->OnClose = nullptr;
  }
}

bool RelayVideoLink::Open() {
  // An empty host or a port outside 1..65535 fails before any socket is made.
  if (ServerHost.empty() || ServerPort < 1 || ServerPort > 65535) return false;
  socket_ = std::make_unique<platform::TcpSocket>(loop_);
  socket_->RemoteHost = ServerHost;
  socket_->RemotePort = ServerPort;
  platform::TcpSocket* s = socket_.get();
  // Each callback compares its socket with the current one, so events of a socket replaced by a
  // later Open are ignored.
  socket_->OnDataArrival = [this, s](std::int32_t) {
    if (s != socket_.get()) return;
    const std::vector<std::uint8_t> bytes = s->GetData();
    Arrived(bytes);
  };
  socket_->OnClose = [this, s] {
    if (s == socket_.get()) Lost();
  };
  // Open returns true once the connect has started, not when it is connected.
  socket_->Connect();
  // The socket tells no failed connect: look at its state until it is connected or failed.
  watch_ = loop_.AddTimer(kConnectCheckMs, [this] {
    if (!socket_) return;
    const int state = socket_->State();
    // Once connected, the watch ends and the bytes queued meanwhile go out.
    if (state == platform::kSocketConnected) {
      loop_.RemoveTimer(watch_);
      watch_ = 0;
      Flush();
    } else if (state != platform::kSocketConnecting) {
      loop_.RemoveTimer(watch_);
      watch_ = 0;
      Lost();
    }
  });
  return true;
}

void RelayVideoLink::Shut() {
  if (watch_ != 0) {
    loop_.RemoveTimer(watch_);
    watch_ = 0;
  }
  // Bytes queued for a connection that never came up are discarded.
  pending_.clear();
  if (socket_) {
    socket_->OnDataArrival = nullptr;
    socket_->OnClose = nullptr;
    socket_->Close();
    // Its own event may be running: let the loop drop it later.
    loop_.Post([s = std::shared_ptr<platform::TcpSocket>(std::move(socket_))] {});
  }
}

void RelayVideoLink::Transmit(std::vector<std::uint8_t> bytes) {
  if (!socket_) return;
  // A relay that takes our frames slower than we make them: frames wait no longer, the
  // messages that set the links up always go.
  const bool frame = bytes.size() > 4 && bytes[4] == kFrame;
  // The new frame itself is not counted: with 250 KiB unsent, a 10 KiB frame still goes.
  if (frame && socket_->PendingSendBytes() + pending_.size() > kMaxUnsentFrameBytes) return;
  // Before the connect completes, bytes queue in order in pending_.
  if (socket_->State() != platform::kSocketConnected) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return;
  }
  socket_->SendData(bytes);
}

void RelayVideoLink::Flush() {
  if (!socket_ || pending_.empty()) return;
  std::vector<std::uint8_t> bytes;
  // The swap empties pending_ before the one send.
  bytes.swap(pending_);
  socket_->SendData(bytes);
}

// The camera and the relay link run on the same loop.
std::unique_ptr<platform::Video> MakeVideoDevices(toolkit::EventLoop& loop, const platform::Settings& settings,
                                                  const std::string& cameraModule) {
  // An empty setting is left to the camera: the first real camera, else none.
  return std::make_unique<platform::VideoDevices>(
      std::make_unique<platform::GstCamera>(loop, settings.CameraSource(), cameraModule),
      std::make_unique<RelayVideoLink>(loop));
}

}  // namespace pelmark::video
