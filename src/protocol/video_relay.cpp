/*
 * Relays video between pairs of logged-in clients: format, settings and frames pass from one name
 * to another only while each has asked for the other. The owner reports each connection with
 * Opened, feeds its decoded messages to Received, calls Tick for login deadlines, drains each
 * queue with HasOutgoing and TakeOutgoing, and calls Closed once the socket is gone. Close only
 * marks a connection and asks the owner to close it. Each queued frame keeps its sender, so the
 * per-pair counts in waiting_ and congested_ can be kept as frames leave, are dropped or go with a
 * login. The hooks log, wake a connection to be flushed, close a socket and check a login against
 * the table.
 */
#include "protocol/video_relay.h"

#include <algorithm>

namespace pelmark::protocol {

namespace {

using namespace video;

// Name and value default to empty and 0 for kinds that carry neither.
VideoMessage Msg(std::uint8_t kind, std::string name = {}, std::int32_t value = 0) {
  VideoMessage m;
  m.kind = kind;
  m.name = std::move(name);
  m.value = value;
  return m;
}

// The counts at which --verbose reports a pair's frames: 1, 10, 100...
bool Milestone(std::uint64_t n) {
  while (n >= 10 && n % 10 == 0) n /= 10;
  return n == 1;
}

// A name as the log shows it: the bytes a client sent, with anything but printable ASCII as
// '?', so that no name can forge or break a log line.
std::string Printable(const std::string& name) {
  std::string out = name;
  for (char& ch : out) {
    if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E) ch = '?';
  }
  return out;
}

}  // namespace

void VideoRelay::Log(const std::string& line) const {
  if (hooks_.log) hooks_.log(line);
}

// Unknown connections, including the -1 that ConnOf returns, are passed over silently. A message
// queued here has an empty sender, so it never counts as a frame.
void VideoRelay::Send(int conn, const VideoMessage& m) {
  auto it = conns_.find(conn);
  if (it == conns_.end()) return;
  it->second.out.push_back(Out{EncodeVideoMessage(m), {}});
  if (hooks_.wake) hooks_.wake(conn);
}

int VideoRelay::ConnOf(const std::string& name) const {
  // Connections not logged in have empty names, so an empty name must not match them.
  if (name.empty()) return -1;
  for (const auto& [id, c] : conns_) {
    if (c.name == name) return id;
  }
  return -1;
}

bool VideoRelay::Full(const std::string& a, const std::string& b) const {
  auto ab = asked_.find(a);
  auto ba = asked_.find(b);
  // Both asks are needed, and both names must be logged in on some connection.
  return ab != asked_.end() && ba != asked_.end() && ab->second.count(b) != 0 &&
         ba->second.count(a) != 0 && ConnOf(a) >= 0 && ConnOf(b) >= 0;
}

void VideoRelay::Close(int conn, const char* why) {
  auto it = conns_.find(conn);
  // A second Close of the same connection does nothing.
  if (it == conns_.end() || it->second.closing) return;
  // The owner closes it later (Closed); until then it is passed over by every count and choice.
  it->second.closing = true;
  Log(std::string("video: refused a connection: ") + why);
  if (hooks_.close) hooks_.close(conn);
}

void VideoRelay::Opened(int conn, std::uint32_t peer, std::int64_t nowMs) {
  now_ = nowMs;
  // Waiting connections by address: how many, and the oldest.
  struct Held {
    std::size_t count = 0;
    int oldest = -1;
    std::int64_t oldestMs = 0;
  };
  // These counts are taken before the newcomer is stored, so held[peer].count excludes it.
  std::map<std::uint32_t, Held> held;
  std::size_t waiting = 0;
  for (const auto& [id, c] : conns_) {
    if (!Waiting(c)) continue;
    ++waiting;
    Held& h = held[c.peer];
    ++h.count;
    if (h.oldest < 0 || c.openedMs < h.oldestMs) {
      h.oldest = id;
      h.oldestMs = c.openedMs;
    }
  }
  conns_[conn] = Conn{peer, nowMs, {}, {}, 0, 0, false};
  // A connection in its first kLoginGraceMs makes room only for another address, and only as
  // one of several from its own; otherwise the newcomer is the one closed. However fast others
  // come, a client has its first moments to log in.
  const auto hadItsTime = [&](const Held& h) { return nowMs - h.oldestMs >= kLoginGraceMs; };
  // Reaching the limit here means the newcomer would be one over the per-address limit.
  if (held[peer].count >= kMaxPerAddress) {
    const Held& own = held[peer];
    Close(hadItsTime(own) ? own.oldest : conn, "too many waiting from one address");
  } else if (waiting >= kMaxUnlogged) {
    // The address holding the most gives way, its oldest first (the oldest of all among equals).
    const Held* most = nullptr;
    for (const auto& [p, h] : held) {
      // An entry of 0 can exist only because held[peer] above inserted the newcomer's address.
      if (h.count == 0) continue;
      if (most == nullptr || h.count > most->count || (h.count == most->count && h.oldestMs < most->oldestMs)) {
        most = &h;
      }
    }
    // A lone connection still inside its grace is kept, and the newcomer goes instead.
    const bool mayGo = most != nullptr && (most->count > 1 || hadItsTime(*most));
    Close(mayGo ? most->oldest : conn, "too many waiting to log in");
  }
}

void VideoRelay::Tick(std::int64_t nowMs) {
  now_ = nowMs;
  // Late connections are gathered first, so owner code run by Close does not run during the loop
  // over conns_.
  std::vector<int> late;
  for (const auto& [id, c] : conns_) {
    if (Waiting(c) && nowMs - c.openedMs >= kLoginWindowMs) late.push_back(id);
  }
  for (int id : late) Close(id, "no login in time");
}

void VideoRelay::Refuse(int conn, const std::string& name, const std::string& why) {
  Log("video: refused login " + Printable(name) + ": " + why);
  Send(conn, Msg(kState, {}, kRefused));
}

void VideoRelay::RefuseFrame(int conn, const std::string& to, const char* why) {
  // Counts the refused frames of the connection and logs them at 1, 10, 100 and so on.
  Conn& c = conns_[conn];
  const std::uint64_t n = ++c.refusedFrames;
  if (!Milestone(n)) return;
  const std::string from = c.name.empty() ? "(not logged in)" : c.name;
  Log("video: refused frame " + from + "->" + Printable(to) + ": " + why + ", " + std::to_string(n) +
      " refused from this connection");
}

void VideoRelay::Received(int conn, const VideoMessage& m) {
  auto it = conns_.find(conn);
  if (it == conns_.end() || it->second.closing) return;
  // The name is copied, as a login below may change it.
  const std::string self = it->second.name;
  switch (m.kind) {
    case kLogin: {
      if (m.name.empty()) return Refuse(conn, m.name, "no name");
      // A login under another name drops the old one without a logged-out notice.
      if (!self.empty() && self != m.name) EndLogin(conn, false);
      if (!hooks_.seatedFrom || !hooks_.seatedFrom(m.name, it->second.peer, m.frame)) {
        return Refuse(conn, m.name, "not seated at the table from this address with its proof");
      }
      // An older connection under the same name loses its login, with notice, and is closed.
      const int older = ConnOf(m.name);
      if (older >= 0 && older != conn) {
        EndLogin(older, true);
        conns_[older].closing = true;
        if (hooks_.close) hooks_.close(older);
      }
      conns_[conn].name = m.name;
      // A new login starts with no asks of its own.
      asked_[m.name].clear();
      Log("video: login " + m.name);
      Send(conn, Msg(kState, {}, kLoggedIn));
      return;
    }
    case kLogout:
      if (!self.empty()) EndLogin(conn, true);
      return;
    case kAsk: {
      if (self.empty() || m.name.empty() || m.name == self) return;
      asked_[self].insert(m.name);
      // The ask that completes mutual consent tells both sides full; otherwise only the asker
      // hears asked.
      if (Full(self, m.name)) {
        Send(conn, Msg(kLink, m.name, kLinkFull));
        Send(ConnOf(m.name), Msg(kLink, self, kLinkFull));
      } else {
        Send(conn, Msg(kLink, m.name, kLinkAsked));
      }
      return;
    }
    case kDrop: {
      if (self.empty()) return;
      // Full is taken before the erase, which would make it false.
      const bool wasFull = Full(self, m.name);
      asked_[self].erase(m.name);
      if (wasFull) Send(ConnOf(m.name), Msg(kLink, self, kLinkGone));
      return;
    }
    case kFormat:
    case kSetting:
    case kFrame:
      if (self.empty()) {
        if (m.kind == kFrame) RefuseFrame(conn, m.name, "not logged in");
        return;
      }
      Pass(conn, m);
      return;
    default:
      return;  // the relay's own kinds are not taken from a client
  }
}

void VideoRelay::Pass(int from, const VideoMessage& m) {
  const std::string self = conns_[from].name;
  if (!Full(self, m.name)) {  // no consent from the receiver: nothing passes
    if (m.kind == kFrame) RefuseFrame(from, m.name, "no consent");
    return;
  }
  // Full has confirmed the receiver is logged in, so this connection exists.
  const int to = ConnOf(m.name);
  Conn& r = conns_[to];
  VideoMessage out = m;
  out.name = self;  // the relay, not the sender, names the sender
  if (m.kind == kFormat) out.kind = kPeerFormat;
  if (m.kind == kSetting) out.kind = kPeerSetting;
  if (m.kind != kFrame) {
    Send(to, out);
    return;
  }
  out.kind = kPeerFrame;
  // At the limit, the oldest queued frame from any sender is dropped; other messages are never
  // dropped.
  if (r.frames >= kMaxQueuedFrames) {
    auto old = std::find_if(r.out.begin(), r.out.end(), [](const Out& o) { return !o.from.empty(); });
    if (old != r.out.end()) {
      const std::string sender = old->from;
      r.out.erase(old);
      --r.frames;
      --waiting_[{sender, r.name}];
    }
  }
  r.out.push_back(Out{EncodeVideoMessage(out), self});
  ++r.frames;
  const auto pair = std::make_pair(self, r.name);
  const std::uint64_t n = ++passed_[pair];
  if (Milestone(n)) Log("video: frames " + self + "->" + r.name + " " + std::to_string(n));
  // Congestion is reported once per pair, until FrameLeft sees that pair's queue empty.
  if (++waiting_[pair] > kCongestedAbove && congested_.insert(pair).second) {
    Send(from, Msg(kLink, r.name, kLinkCongested));
  }
  if (hooks_.wake) hooks_.wake(to);
}

// Runs as each frame is taken. When a congested pair's count reaches zero, the sender hears full
// again if the link still stands.
void VideoRelay::FrameLeft(const std::string& from, int receiver) {
  const std::string to = conns_[receiver].name;
  const auto pair = std::make_pair(from, to);
  int& w = waiting_[pair];
  if (w > 0) --w;
  if (w == 0 && congested_.erase(pair) != 0 && Full(from, to)) {
    Send(ConnOf(from), Msg(kLink, to, kLinkFull));
  }
}

bool VideoRelay::HasOutgoing(int conn) const {
  auto it = conns_.find(conn);
  return it != conns_.end() && !it->second.out.empty();
}

// Returns one message per call, oldest first, or an empty vector when none is queued.
std::vector<std::uint8_t> VideoRelay::TakeOutgoing(int conn) {
  auto it = conns_.find(conn);
  if (it == conns_.end() || it->second.out.empty()) return {};
  Out o = std::move(it->second.out.front());
  it->second.out.pop_front();
  if (!o.from.empty()) {
    --it->second.frames;
    FrameLeft(o.from, conn);
  }
  return std::move(o.bytes);
}

std::string VideoRelay::LoginOf(int conn) const {
  auto it = conns_.find(conn);
  return it == conns_.end() ? std::string() : it->second.name;
}

std::size_t VideoRelay::FramesWaiting(int conn) const {
  auto it = conns_.find(conn);
  return it == conns_.end() ? 0 : it->second.frames;
}

// Tells every peer fully linked to this name that it is gone. Then it clears asks both ways, the
// queued frames and the pair counts.
void VideoRelay::EndLogin(int conn, bool tellOwner) {
  auto it = conns_.find(conn);
  if (it == conns_.end() || it->second.name.empty()) return;
  const std::string name = it->second.name;
  for (const auto& [id, c] : conns_) {
    if (id == conn || c.name.empty()) continue;
    if (Full(name, c.name)) Send(id, Msg(kLink, name, kLinkGone));
  }
  asked_.erase(name);
  for (auto& [other, set] : asked_) set.erase(name);
  // Frames still queued for or from this account go with the login.
  Conn& self = conns_[conn];
  // Frames queued for this connection go.
  std::erase_if(self.out, [](const Out& o) { return !o.from.empty(); });
  self.frames = 0;
  for (auto& [id, c] : conns_) {
    const std::size_t before = c.out.size();
    // Frames this name sent, waiting at other connections, go too.
    std::erase_if(c.out, [&](const Out& o) { return o.from == name; });
    c.frames -= before - c.out.size();
  }
  std::erase_if(waiting_, [&](const auto& w) { return w.first.first == name || w.first.second == name; });
  std::erase_if(congested_, [&](const auto& p) { return p.first == name || p.second == name; });
  self.name.clear();
  // The login window in Tick starts again from the logout.
  self.openedMs = now_;  // a connection logged out waits to log in again, for a while only
  Log("video: logout " + name);
  if (tellOwner) Send(conn, Msg(kState, {}, kLoggedOut));
}

void VideoRelay::Closed(int conn) {
  // The socket is gone, so no logged-out notice is sent.
  EndLogin(conn, false);
  conns_.erase(conn);
}

void VideoRelay::Unseat(const std::string& name) {
  const int conn = ConnOf(name);
  // The login ends with notice, but the connection stays open and may log in again.
  if (conn >= 0) EndLogin(conn, true);
}

}  // namespace pelmark::protocol
