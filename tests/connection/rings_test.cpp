#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "connection/connection.h"
#include "support/test_client.h"

namespace pelmark::connection {
namespace {

using protocol::MessageBlock;

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// n bytes of game messages (plays) back to back: what fills the ring for good.
std::vector<std::uint8_t> GameBytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = i % protocol::kMessageSize == protocol::header::kType.offset ? protocol::msgtype::kPlayStateMsg
                                                                          : static_cast<std::uint8_t>(i);
  }
  return v;
}

class RingsTest : public ::testing::Test {
 protected:
  // The rings are large; keep them off the stack.
  std::unique_ptr<support::TestClient> owner = std::make_unique<support::TestClient>();
  Client& c = owner->c;
  ConnState& s = c.conn;
};

TEST_F(RingsTest, AMessageInTwoParts) {
  const auto all = Bytes(272, 1);
  ASSERT_TRUE(StoreArrival(s, std::span(all).first(100)));
  EXPECT_TRUE(s.SoftTimers[kRecvSlot].Flag);
  EXPECT_FALSE(TakeMessage(s));
  EXPECT_EQ(RecvWaiting(s), 100);
  ASSERT_TRUE(StoreArrival(s, std::span(all).subspan(100)));
  const auto m = TakeMessage(s);
  ASSERT_TRUE(m);
  EXPECT_EQ(std::vector<std::uint8_t>(m->bytes().begin(), m->bytes().end()), all);
  EXPECT_EQ(RecvWaiting(s), 0);
}

TEST_F(RingsTest, SeveralMessagesInOneArrivalAndAcrossTheRingsEnd) {
  ASSERT_TRUE(StoreArrival(s, Bytes(544)));
  EXPECT_TRUE(PeekMessage(s));
  EXPECT_EQ(RecvWaiting(s), 544);  // peeking takes nothing
  EXPECT_TRUE(TakeMessage(s));
  EXPECT_TRUE(TakeMessage(s));
  EXPECT_FALSE(TakeMessage(s));
  // Fill and drain well past the ring's end in odd-sized arrivals: every message comes out whole
  // and in order.
  int next = 0;
  int taken = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> chunk(200);
    for (auto& b : chunk) b = static_cast<std::uint8_t>(next++ / 272);
    ASSERT_TRUE(StoreArrival(s, chunk));
    while (auto m = TakeMessage(s)) {
      EXPECT_EQ(m->U8(0), static_cast<std::uint8_t>(taken)) << taken;
      EXPECT_EQ(m->U8(271), static_cast<std::uint8_t>(taken)) << taken;
      ++taken;
    }
  }
  EXPECT_EQ(taken, 300 * 200 / 272);
}

TEST_F(RingsTest, OverflowStopsAtTheByteThatWouldFillTheRing) {
  ASSERT_TRUE(StoreArrival(s, GameBytes(kRingSize - 1)));
  EXPECT_EQ(RecvWaiting(s), kRingSize - 1);
  EXPECT_FALSE(StoreArrival(s, Bytes(5)));
  // After a whole message is taken there is room again.
  ResetBuffers(s);
  ASSERT_TRUE(StoreArrival(s, GameBytes(kRingSize - 1)));
  ASSERT_TRUE(TakeMessage(s));
  EXPECT_TRUE(StoreArrival(s, Bytes(272)));
}

// A block of `type` tagged at byte 100, with a chat subtype.
std::vector<std::uint8_t> Block(std::uint8_t type, std::uint8_t tag, std::uint32_t subtype = 0) {
  MessageBlock m;
  m.SetType(type);
  m.SetU8(100, tag);
  m.SetU32Be(protocol::chat::kSubtypeBe, subtype);
  return std::vector<std::uint8_t>(m.bytes().begin(), m.bytes().end());
}

// Another player who talks fast or floods the table with props frames must not end the client:
// when the ring fills, the messages of other players waiting in it go first, and the game
// messages between them stay, in order, with the message still arriving. Only game messages
// fill the ring for good.
TEST_F(RingsTest, AFullRingDropsWaitingMessagesOfOtherPlayersBeforeAnyGameMessage) {
  const std::uint8_t kChat = protocol::msgtype::kChatMsg;
  const std::uint8_t kPlay = protocol::msgtype::kPlayStateMsg;
  // Taking two messages first puts the read position off the ring's start.
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(StoreArrival(s, Block(kPlay, 0)));
  ASSERT_TRUE(TakeMessage(s) && TakeMessage(s));
  std::vector<std::uint8_t> tags;
  for (int k = 0; k < 127; ++k) {
    const std::uint8_t tag = static_cast<std::uint8_t>(k);
    // Chat lines, with a dialect announcement, props frames of both kinds among them and the
    // server's notice before a settlement, which stays.
    std::uint8_t type = k % 40 == 0 ? kPlay : k % 3 == 0 ? protocol::msgtype::kPropMsg44 : kChat;
    if (k == 10) type = protocol::msgtype::kPropMsg46;
    const std::uint32_t subtype = k == 7 ? protocol::chat::kSubtypeDialect
                                  : k == 8 ? protocol::chat::kSubtypePropFrame1 : 0;
    if (type == kPlay || type == protocol::msgtype::kPropMsg46) tags.push_back(tag);
    ASSERT_TRUE(StoreArrival(s, Block(type, tag, subtype))) << k;
  }
  const auto next = Block(kPlay, 200);
  // The message that fills the ring arrives in two parts.
  ASSERT_TRUE(StoreArrival(s, std::span(next).first(100)));
  ASSERT_TRUE(StoreArrival(s, std::span(next).subspan(100)));
  tags.push_back(200);
  std::vector<std::uint8_t> out;
  while (auto m = TakeMessage(s)) out.push_back(m->U8(100));
  EXPECT_EQ(out, tags);

  // 127 game messages and one more byte: the ring is full as before.
  ResetBuffers(s);
  for (int k = 0; k < 127; ++k) ASSERT_TRUE(StoreArrival(s, Block(kPlay, 1)));
  EXPECT_FALSE(StoreArrival(s, Bytes(272)));
}

// Which kinds make room in a full ring: a ring of 127 messages of one kind and one more game
// message arriving. What came from another player is dropped and the newcomer taken; a ring
// full of the game's own messages ends the client as before.
TEST_F(RingsTest, WhichMessagesMakeRoomInAFullRing) {
  namespace t = protocol::msgtype;
  namespace chat = protocol::chat;
  struct Kind {
    const char* name;
    std::uint8_t type;
    std::uint32_t subtype;
    bool dropped;
  };
  const Kind kinds[] = {
      {"chat line", t::kChatMsg, chat::kSubtypeChat, true},
      {"dialect announcement", t::kChatMsg, chat::kSubtypeDialect, true},
      {"plug-in chat frame 260", t::kChatMsg, chat::kSubtypePropFrame1, true},
      {"plug-in chat frame 272", t::kChatMsg, chat::kSubtypePropFrame2, true},
      {"props frame 44", t::kPropMsg44, 0, true},
      {"props frame 45", t::kPropMsg45, 0, true},
      {"a type only the plug-in reads", 99, 0, true},
      {"keep-alive answer", t::kKeepAliveMsg, 0, true},
      {"notice before a settlement (46)", t::kPropMsg46, 0, false},
      {"deal", t::kDealMsg, 0, false},
      {"bidding", t::kBidStateMsg, 0, false},
      {"doubling", t::kDoubleStateMsg, 0, false},
      {"play", t::kPlayStateMsg, 0, false},
      {"settlement", t::kHandOverMsg, 0, false},
      {"table state", t::kTableStateMsg, 0, false},
      {"login reply", t::kLoginReplyMsg, 0, false},
      {"player information", t::kPlayerInfoMsg, 0, false},
      {"player left", t::kPlayerLeftMsg, 0, false},
      {"kick", t::kKickMsg, 0, false},
      {"ready mark", t::kReadyMsg, 0, false},
      {"reconnect reply", t::kReconnectReplyMsg, 0, false},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ResetBuffers(s);
    for (int k = 0; k < 127; ++k) ASSERT_TRUE(StoreArrival(s, Block(kind.type, 1, kind.subtype)));
    const bool stored = StoreArrival(s, Block(protocol::msgtype::kDealMsg, 2));
    EXPECT_EQ(stored, kind.dropped);
    if (!kind.dropped) continue;
    const auto m = TakeMessage(s);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Type(), protocol::msgtype::kDealMsg);
    EXPECT_EQ(m->U8(100), 2);
    EXPECT_FALSE(TakeMessage(s));
  }
}

TEST_F(RingsTest, ResetDropsWaitingBytes) {
  ASSERT_TRUE(StoreArrival(s, Bytes(300)));
  s.SendWrite = 544;
  ResetBuffers(s);
  EXPECT_EQ(RecvWaiting(s), 0);
  EXPECT_EQ(SendWaiting(s), 0);
}

TEST_F(RingsTest, HandshakeBytesGoToTheProxyBuffer) {
  s.RecvToRing = false;
  ASSERT_TRUE(StoreArrival(s, Bytes(3, 5)));
  EXPECT_EQ(s.ProxyWrite, 3);
  EXPECT_EQ(s.ProxyBuf[0], 5);
  EXPECT_EQ(RecvWaiting(s), 0);
  EXPECT_FALSE(s.SoftTimers[kRecvSlot].Flag);
  EXPECT_FALSE(StoreArrival(s, Bytes(kProxyBufSize)));  // 1,024 bytes since the last request
}

TEST_F(RingsTest, EchoTokenFromEveryMessageButTheReconnectReply) {
  MessageBlock m = protocol::DealMsg{}.Build();
  m.SetEchoToken({7, 8});
  KeepEchoToken(s, m);
  EXPECT_EQ(s.EchoToken, (std::array<std::uint8_t, 2>{7, 8}));
  MessageBlock reply = protocol::ReconnectReplyMsg{1}.Build();
  reply.SetEchoToken({1, 2});
  KeepEchoToken(s, reply);
  EXPECT_EQ(s.EchoToken, (std::array<std::uint8_t, 2>{7, 8}));
  MessageBlock unknown;
  unknown.SetType(99);
  KeepEchoToken(s, unknown);
  EXPECT_EQ(s.EchoToken, (std::array<std::uint8_t, 2>{0, 0}));
}

TEST_F(RingsTest, SocketEventsFillTheRingAndCloseTheSocket) {
  support::FakeSocket& socket = *owner->socket;
  socket.FinishConnect(true);
  int overflows = 0;
  c.hooks.ringOverflow = [&] { ++overflows; };
  WireSocketEvents(c);
  socket.Arrive(Bytes(272));
  EXPECT_EQ(RecvWaiting(s), 272);
  EXPECT_EQ(overflows, 0);
  socket.Arrive(GameBytes(kRingSize));
  EXPECT_EQ(overflows, 1);
  socket.PeerClose();
  EXPECT_EQ(socket.State(), platform::kSocketClosed);
  EXPECT_EQ(socket.closeCalls, 1);
}

// ---- The sender ----

TEST_F(RingsTest, SendMsgQueuesACopyAndHandsTheTokenBack) {
  s.EchoToken = {0x12, 0x34};
  MessageBlock bid = protocol::BidMsg{2, 1}.Build();
  ASSERT_TRUE(SendMsg(c, bid));
  EXPECT_TRUE(s.SoftTimers[kSendSlot].Flag);
  EXPECT_EQ(bid.EchoToken(), s.EchoToken);  // the caller's block
  const auto queued = TakeSendMessage(s);
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->EchoToken(), (std::array<std::uint8_t, 2>{0, 0}));
  EXPECT_EQ(queued->Type(), protocol::msgtype::kBidMsg);
  EXPECT_FALSE(TakeSendMessage(s));
}

MessageBlock Chat() {
  protocol::ChatMsg c;
  c.seatBit = 1;
  MessageBlock m = c.Build();
  for (std::size_t i = 16; i < 272; ++i) m.SetU8(i, 0xEE);  // whatever a writer left there
  m.SetU32Be(protocol::chat::kSubtypeBe, 0);
  return m;
}

TEST_F(RingsTest, SendMsgWritesTheChatText) {
  struct Case {
    std::string text;
    std::size_t bytes;  // GBK bytes written from 16
  };
  std::string hundred, hundredOne;
  for (int i = 0; i < 100; ++i) hundred += "你";
  hundredOne = hundred + "A";
  for (const Case& k : {Case{"abc", 3}, Case{hundred, 200}, Case{hundredOne, 200}}) {
    ResetBuffers(s);
    s.ChatText = k.text;
    MessageBlock m = Chat();
    ASSERT_TRUE(SendMsg(c, m));
    EXPECT_EQ(s.ChatText, "");
    const MessageBlock q = *TakeSendMessage(s);
    EXPECT_EQ(q.U8(16), k.bytes == 3 ? 'a' : 0xC4);
    EXPECT_NE(q.U8(16 + k.bytes - 1), 0);
    for (std::size_t i = 16 + k.bytes; i < 272; ++i) ASSERT_EQ(q.U8(i), 0) << i;
  }
}

TEST_F(RingsTest, SendMsgChatWithoutTextDialectAndPluginFrames) {
  // No text and no announcement: dropped, the send slot untouched.
  MessageBlock empty = Chat();
  EXPECT_FALSE(SendMsg(c, empty));
  EXPECT_FALSE(s.SoftTimers[kSendSlot].Flag);
  EXPECT_EQ(SendWaiting(s), 0);

  // A dialect announcement goes as the chooser wrote it.
  protocol::ChatMsg d;
  d.seatBit = 2;
  d.subtype = protocol::chat::kSubtypeDialect;
  d.dialectCode = 25;
  MessageBlock dialect = d.Build();
  s.DialectSent = true;
  ASSERT_TRUE(SendMsg(c, dialect));
  EXPECT_FALSE(s.DialectSent);
  const MessageBlock qd = *TakeSendMessage(s);
  EXPECT_EQ(qd.Raw(protocol::Field{16, 5}), std::string("\x02\x00\x00\x00\x19", 5));
  EXPECT_EQ(protocol::ChatSubtype(qd), protocol::chat::kSubtypeDialect);

  // A plug-in frame (subtype 272) goes unchanged and leaves ChatText alone.
  MessageBlock frame = Chat();
  frame.SetU32Be(protocol::chat::kSubtypeBe, 272);
  s.ChatText = "later";
  ASSERT_TRUE(SendMsg(c, frame));
  EXPECT_EQ(s.ChatText, "later");
  MessageBlock q = *TakeSendMessage(s);
  q.SetEchoToken({0, 0});
  frame.SetEchoToken({0, 0});
  EXPECT_EQ(q, frame);
}

TEST_F(RingsTest, TheSendRingKeepsItsBacklogWhenFull) {
  for (int i = 0; i < kMaxWaitingMessages; ++i) {
    MessageBlock m = protocol::KeepAliveMsg{static_cast<std::uint8_t>(i)}.Build();
    ASSERT_TRUE(SendMsg(c, m)) << i;
  }
  MessageBlock extra = protocol::BidMsg{1, 3}.Build();
  EXPECT_FALSE(SendMsg(c, extra));
  for (int i = 0; i < kMaxWaitingMessages; ++i) {
    const auto m = TakeSendMessage(s);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->SeatBit(), static_cast<std::uint8_t>(i));
  }
  EXPECT_FALSE(TakeSendMessage(s));
}

}  // namespace
}  // namespace pelmark::connection
