// The receive and send rings, the sender, the data-arrival path and the socket's connections.
#include <algorithm>

#include "base/gbk.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "connection/connection.h"

namespace pelmark::connection {

namespace {

std::int32_t Waiting(std::int32_t read, std::int32_t write) {
  return (write - read + kRingSize) % kRingSize;
}

std::int32_t Advance(std::int32_t pos, std::int32_t by, std::int32_t size) {
  return (pos + by) % size;
}

// Copies one message out of a ring at `read`; messages never wrap, as the ring holds a whole
// number of them and read positions move by whole messages.
// Still copied as at most two pieces, the second from the ring's start, so that a read position
// that broke this rule could not read past the ring.
protocol::MessageBlock CopyOut(const std::array<std::uint8_t, kRingSize>& ring, std::int32_t read) {
  protocol::MessageBlock m;
  const auto from = static_cast<std::size_t>(read % kRingSize);
  const std::size_t first = std::min(static_cast<std::size_t>(kMessageBytes), ring.size() - from);
  std::copy_n(ring.begin() + static_cast<std::ptrdiff_t>(from), first, m.bytes().begin());
  std::copy_n(ring.begin(), kMessageBytes - first, m.bytes().begin() + static_cast<std::ptrdiff_t>(first));
  return m;
}

// Whether a message of this type came from another player, passed on by the server: chat of
// every kind (lines, dialect announcements, the plug-in's chat frames; the server's rare system
// line goes with them) and the props plug-in's frames, types 44 and 45 and every type the client
// has no handling of its own for. Only the chat display and the plug-in read them, so dropping
// one loses a line or a prop's effect, never the game's course. Not the type-46 frame, the
// server's own notice that a settlement follows, which the settlement waits on.
bool FromAnotherPlayer(std::uint8_t type) {
  namespace t = protocol::msgtype;
  switch (type) {
    case t::kDealMsg:
    case t::kBidStateMsg:
    case t::kDoubleStateMsg:
    case t::kPlayStateMsg:
    case t::kHandOverMsg:
    case t::kTableStateMsg:
    case t::kLoginReplyMsg:
    case t::kPlayerInfoMsg:
    case t::kPlayerLeftMsg:
    case t::kKickMsg:
    case t::kReadyMsg:
    case t::kReconnectReplyMsg:
    case t::kPropMsg46:
      return false;
    default:
      return true;
  }
}

// Drops the messages of other players waiting in the receive ring, moving what stays up behind
// the read position in order (a message still arriving included). True when any was dropped.
bool DropWaitingFromOthers(ConnState& s) {
  // Messages are moved slot by slot, which needs the read position on a message's start (as it
  // always is); off it, nothing is moved and the ring stays full.
  if (s.RecvRead % kMessageBytes != 0) return false;
  const std::int32_t waiting = Waiting(s.RecvRead, s.RecvWrite);
  std::int32_t from = s.RecvRead;
  std::int32_t to = s.RecvRead;
  bool dropped = false;
  auto move = [&](std::int32_t n) {  // within one message slot, so nothing wraps
    if (to != from) {
      std::copy_n(s.RecvRing.begin() + from, n, s.RecvRing.begin() + to);
    }
  };
  for (std::int32_t k = 0; k < waiting / kMessageBytes; ++k) {
    if (FromAnotherPlayer(s.RecvRing[static_cast<std::size_t>(from) + protocol::header::kType.offset])) {
      dropped = true;
    } else {
      move(kMessageBytes);
      to = Advance(to, kMessageBytes, kRingSize);
    }
    from = Advance(from, kMessageBytes, kRingSize);
  }
  move(waiting % kMessageBytes);
  s.RecvWrite = Advance(to, waiting % kMessageBytes, kRingSize);
  return dropped;
}

}  // namespace

void ResetBuffers(ConnState& s) {
  s.RecvRead = s.RecvWrite = 0;
  s.SendRead = s.SendWrite = 0;
}

void DropPartialMessage(ConnState& s) {
  const std::int32_t partial = Waiting(s.RecvRead, s.RecvWrite) % kMessageBytes;
  s.RecvWrite = (s.RecvWrite - partial + kRingSize) % kRingSize;
}

std::int32_t RecvWaiting(const ConnState& s) { return Waiting(s.RecvRead, s.RecvWrite); }
std::int32_t SendWaiting(const ConnState& s) { return Waiting(s.SendRead, s.SendWrite); }

bool StoreArrival(ConnState& s, std::span<const std::uint8_t> bytes) {
  if (s.RecvToRing) {
    // Copied in pieces: as much as the ring has room for (it keeps one byte free, so that full
    // and empty differ) up to its end, then on from its start.
    const auto room = [&s] { return kRingSize - 1 - Waiting(s.RecvRead, s.RecvWrite); };
    std::size_t at = 0;
    while (at < bytes.size()) {
      // A full ring ends the client, but what other players send must not: one could end it
      // by talking fast or flooding the table with props frames. Their waiting messages make
      // room first; only the game's own messages fill it.
      if (room() == 0 && (!DropWaitingFromOthers(s) || room() == 0)) return false;
      const std::size_t n = std::min({bytes.size() - at, static_cast<std::size_t>(room()),
                                      static_cast<std::size_t>(kRingSize - s.RecvWrite)});
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n,
                  s.RecvRing.begin() + s.RecvWrite);
      s.RecvWrite = Advance(s.RecvWrite, static_cast<std::int32_t>(n), kRingSize);
      at += n;
    }
    s.SoftTimers[kRecvSlot].Start();
    return true;
  }
  for (std::uint8_t b : bytes) {
    s.ProxyBuf[static_cast<std::size_t>(s.ProxyWrite)] = b;
    s.ProxyWrite = Advance(s.ProxyWrite, 1, kProxyBufSize);
    if (s.ProxyWrite == s.ProxyRead) return false;
  }
  return true;
}

std::optional<protocol::MessageBlock> PeekMessage(const ConnState& s) {
  if (RecvWaiting(s) < kMessageBytes) return std::nullopt;
  return CopyOut(s.RecvRing, s.RecvRead);
}

std::optional<protocol::MessageBlock> TakeMessage(ConnState& s) {
  auto m = PeekMessage(s);
  if (m) s.RecvRead = Advance(s.RecvRead, kMessageBytes, kRingSize);
  return m;
}

bool SendMsg(Client& c, protocol::MessageBlock& msg) {
  using namespace protocol;
  namespace chat = protocol::chat;  // the layout, not the chat subsystem
  ConnState& s = c.conn;
  if (msg.Type() == msgtype::kChatMsg) {
    const std::uint32_t subtype = ChatSubtype(msg);
    if (subtype != chat::kSubtypePropFrame1 && subtype != chat::kSubtypePropFrame2) {
      if (s.ChatText.empty() && !s.DialectSent) return false;
      const std::string text = base::ToGbk(FirstChars(s.ChatText, chat::kMaxTextChars));
      // 100 characters take at most 200 bytes, which is the text field; the rest of the block
      // is cleared behind the text unless the chooser wrote a dialect announcement there.
      const std::size_t end = chat::kText.offset + std::min(text.size(), chat::kText.size);
      for (std::size_t i = chat::kText.offset; i < end; ++i) {
        msg.SetU8(i, static_cast<std::uint8_t>(text[i - chat::kText.offset]));
      }
      if (!s.DialectSent) {
        for (std::size_t i = end; i < kMessageSize; ++i) msg.SetU8(i, 0);
      }
      s.ChatText.clear();
    }
  }
  s.DialectSent = false;
  // The ring never overwrites messages still waiting: a backlog of 127 only builds while the
  // socket is down, and the oldest messages are the ones the server expects first.
  const bool room = SendWaiting(s) / kMessageBytes < kMaxWaitingMessages;
  if (room) {
    for (std::size_t i = 0; i < kMessageSize; ++i) {
      s.SendRing[static_cast<std::size_t>(s.SendWrite)] = msg.bytes()[i];
      s.SendWrite = Advance(s.SendWrite, 1, kRingSize);
    }
  }
  msg.SetEchoToken(s.EchoToken);
  s.SoftTimers[kSendSlot].Start();
  return room;
}

std::optional<protocol::MessageBlock> TakeSendMessage(ConnState& s) {
  if (SendWaiting(s) < kMessageBytes) return std::nullopt;
  protocol::MessageBlock m = CopyOut(s.SendRing, s.SendRead);
  s.SendRead = Advance(s.SendRead, kMessageBytes, kRingSize);
  return m;
}

void KeepEchoToken(ConnState& s, const protocol::MessageBlock& msg) {
  if (msg.Type() != protocol::msgtype::kReconnectReplyMsg) s.EchoToken = msg.EchoToken();
}

bool DataArrival(Client& c) {
  const std::vector<std::uint8_t> bytes = c.Winsock1->GetData();
  const bool handshake = !c.conn.RecvToRing;
  if (!StoreArrival(c.conn, bytes)) return false;
  if (handshake) HandleSock5Reply(c);
  return true;
}

void WireSocketEvents(Client& c) {
  c.Winsock1->OnDataArrival = [&c](std::int32_t) {
    if (!DataArrival(c)) c.hooks.ringOverflow();
  };
  c.Winsock1->OnClose = [&c] { CloseSocket(c); };
}

void TakeAddresses(ConnState& s, const CommandLine& line) {
  s.GameServer = line.GameServer;
  s.ProxyType = line.ProxyType;
  s.ProxyServer = line.ProxyServer;
  s.ProxyLogin = line.ProxyLogin;
}

void BeginConnection(ConnState& s) {
  s.RecvToRing = true;
  s.LoginSent = false;
}

void CloseSocket(Client& c) {
  c.conn.LoginSent = false;
  c.Winsock1->Close();
}

}  // namespace pelmark::connection
