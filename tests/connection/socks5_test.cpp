// The SOCKS5 client against scripted proxy replies on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/messages.h"
#include "connection/connection.h"
#include "support/test_client.h"
#include "toolkit/poll_loop.h"

namespace pelmark::connection {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Socks5Test : public ::testing::Test {
 protected:
  Socks5Test() {
    s.ProxyServer = {"192.168.1.5", 1080};
    s.GameServer = {"10.0.0.1", 8888};
    // The last two fields are the byte lengths of the user name and password; the login request
    // copies them as its length prefixes, 2 and 3 here, as the user name test checks.
    s.ProxyLogin = {"ab", "cde", 2, 3};
    protocol::LoginMsg login;
    login.account = "bob";
    login.password = "pw";
    s.check = login.Build();
    // By default every connect succeeds at once; tests that need a slow, refused or hanging
    // connect replace onConnect.
    socket.onConnect = [](support::FakeSocket& f) { f.FinishConnect(true); };
    socket.OnDataArrival = [this](std::int32_t) {
      // A false return from DataArrival is recorded in overflow, so an arrival that cannot be
      // stored shows up in the test.
      if (!DataArrival(t.c)) overflow = true;
    };
    // The session's answers, recorded: this suite tests the handshake alone.
    client::Hooks& h = t.c.hooks;
    h.showProxyFailure = [this](const std::string& text) { events.push_back("box:" + text); };
    h.proxySucceeded = [this] { events.push_back("succeeded"); };
    h.startMainLoop = [this] { events.push_back("main loop"); };
  }

  // What was sent, one request per entry, and the events in order.
  std::vector<Bytes> Sent() const { return socket.sent; }

  // The client holds the rings; keep it off the stack.
  std::unique_ptr<support::TestClient> owner = std::make_unique<support::TestClient>();
  // These references point into owner and must stay declared after it, since members are
  // initialised in declaration order.
  support::TestClient& t = *owner;
  toolkit::PollLoop& loop = t.loop;
  ConnState& s = t.c.conn;
  support::FakeSocket& socket = *t.socket;
  std::vector<std::string> events;
  bool overflow = false;
};

// SOCKS version 5 offering two methods: 0 for no authentication and 2 for user name and password.
const Bytes kGreeting = {5, 2, 0, 2};
// Version 5, command 1 (CONNECT), reserved 0, address type 1 (IPv4), then the four address bytes
// and the big-endian port.
const Bytes kConnect = {5, 1, 0, 1, 10, 0, 0, 1, 0x22, 0xB8};  // port 8888 = 22 B8
const Bytes kConnectOk = {5, 0, 0, 1, 127, 0, 0, 1, 0x04, 0x38};

TEST_F(Socks5Test, NoAuthenticationGoesStraightToConnect) {
  ConnectToSock5Server(t.c);
  EXPECT_EQ(socket.connects.at(0), (std::pair<std::string, int>{"192.168.1.5", 1080}));
  EXPECT_TRUE(s.Connected);
  // While the handshake runs, arrivals are parsed as proxy replies rather than queued as game
  // data.
  EXPECT_FALSE(s.RecvToRing);
  // The disconnect slot's timer stays armed for as long as the handshake is under way.
  EXPECT_TRUE(s.SoftTimers[kDisconnectSlot].Flag);
  ASSERT_EQ(Sent(), (std::vector<Bytes>{kGreeting}));
  socket.Arrive({5, 0});
  ASSERT_EQ(Sent(), (std::vector<Bytes>{kGreeting, kConnect}));
  socket.Arrive(kConnectOk);
  ASSERT_EQ(Sent().size(), 3u);
  EXPECT_EQ(Sent()[2], Bytes(s.check.bytes().begin(), s.check.bytes().end()));  // the login, unchanged
  EXPECT_TRUE(s.RecvToRing);
  EXPECT_EQ(events, (std::vector<std::string>{"succeeded", "main loop"}));
  EXPECT_EQ(RecvWaiting(s), 0);  // the reply's bound address is not game data
}

TEST_F(Socks5Test, UserNameAndPasswordThenConnectWithLeftoverBytes) {
  ConnectToSock5Server(t.c);
  socket.Arrive({5, 2});
  ASSERT_EQ(Sent().size(), 2u);
  EXPECT_EQ(Sent()[1], (Bytes{1, 2, 'a', 'b', 3, 'c', 'd', 'e'}));
  // Sub-negotiation version 1 with status 0 accepts the login, and the CONNECT request follows it.
  socket.Arrive({1, 0});
  ASSERT_EQ(Sent().size(), 3u);
  EXPECT_EQ(Sent()[2], kConnect);
  // The reply and the game server's first 20 bytes in one arrival.
  Bytes reply = kConnectOk;
  // Twenty game bytes come after the 10-byte reply, so the client has to split the arrival at the
  // reply's end.
  for (int i = 0; i < 20; ++i) reply.push_back(static_cast<std::uint8_t>(100 + i));
  socket.Arrive(reply);
  EXPECT_EQ(events, (std::vector<std::string>{"succeeded", "main loop"}));
  EXPECT_EQ(RecvWaiting(s), 20);
  EXPECT_EQ(s.RecvRing[0], 100);
  EXPECT_TRUE(s.SoftTimers[kRecvSlot].Flag);
  // Later bytes follow them in the ring.
  socket.Arrive({7});
  EXPECT_EQ(RecvWaiting(s), 21);
  EXPECT_EQ(s.RecvRing[20], 7);
}

TEST_F(Socks5Test, GameBytesThatOverflowTheRingAfterTheReplyEndTheProgram) {
  t.c.hooks.ringOverflow = [this] { overflow = true; };
  ConnectToSock5Server(t.c);
  socket.Arrive({5, 0});
  s.RecvRead = 10;  // the ring has room for 9 bytes only
  Bytes reply = kConnectOk;
  for (int i = 0; i < 20; ++i) reply.push_back(static_cast<std::uint8_t>(100 + i));
  socket.Arrive(reply);
  EXPECT_TRUE(overflow);  // the same path as any arrival's overflow: restore the hall and end
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Sent().size(), 2u);  // no login goes out
}

TEST_F(Socks5Test, RepliesAreJudgedOnceWhole) {
  ConnectToSock5Server(t.c);
  socket.Arrive({5});
  EXPECT_EQ(Sent().size(), 1u);  // half a greeting reply: nothing yet
  socket.Arrive({0});
  ASSERT_EQ(Sent().size(), 2u);
  // A CONNECT reply with a domain name as its bound address, in three pieces.
  socket.Arrive({5, 0, 0});
  socket.Arrive({3, 4, 'h', 'o'});
  EXPECT_TRUE(events.empty());
  socket.Arrive({'s', 't', 0x04});
  EXPECT_TRUE(events.empty());
  socket.Arrive({0x38, 0xAA});
  EXPECT_EQ(events, (std::vector<std::string>{"succeeded", "main loop"}));
  EXPECT_EQ(RecvWaiting(s), 1);
}

TEST_F(Socks5Test, RefusalsShowTheirTextAndCloseTheSocket) {
  struct Case {
    std::vector<Bytes> replies;
    const char* text;
  };
  // In order: no acceptable method (0xFF), a wrong version (4), a login status of 1, CONNECT reply
  // code 5, and an unknown address type 9.
  for (const Case& c : {Case{{{5, 0xFF}}, kProxyGreetingFailed},
                        Case{{{4, 0}}, kProxyGreetingFailed},
                        Case{{{5, 2}, {1, 1}}, kProxyLoginFailed},
                        Case{{{5, 0}, {5, 5, 0, 1, 0, 0, 0, 0, 0, 0}}, kProxyConnectFailed},
                        Case{{{5, 0}, {5, 0, 0, 9, 0}}, kProxyConnectFailed}}) {
    events.clear();
    socket.sent.clear();
    // The same socket is used for every case, so closes are counted relative to the count before
    // this case.
    const int closes = socket.closeCalls;
    ConnectToSock5Server(t.c);
    for (const Bytes& r : c.replies) socket.Arrive(r);
    EXPECT_EQ(events, (std::vector<std::string>{std::string("box:") + c.text})) << c.text;
    EXPECT_EQ(socket.closeCalls, closes + 1) << c.text;
    EXPECT_FALSE(s.RecvToRing);
    // The login never went out.
    for (const Bytes& b : socket.sent) EXPECT_NE(b.size(), 272u);
  }
}

TEST_F(Socks5Test, EmptyUserNameWhenTheProxyAsksForOne) {
  // With an empty login, a proxy that picks method 2 ends the handshake at once and nothing goes
  // out after the greeting.
  s.ProxyLogin = {};
  ConnectToSock5Server(t.c);
  socket.Arrive({5, 2});
  EXPECT_EQ(events, (std::vector<std::string>{std::string("box:") + kProxyLoginFailed}));
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(Socks5Test, GbkUserNameAndHostNames) {
  // The user name goes out in GBK, two characters in four bytes, and its length byte counts bytes
  // rather than characters.
  const auto login = Sock5LoginRequest({"用户", "pw", 4, 2});
  EXPECT_EQ(*login, (Bytes{1, 4, 0xD3, 0xC3, 0xBB, 0xA7, 2, 'p', 'w'}));
  EXPECT_EQ(*Sock5ConnectRequest({"game.example", 80}),
            (Bytes{5, 1, 0, 3, 12, 'g', 'a', 'm', 'e', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0, 80}));
  EXPECT_EQ(*Sock5ConnectRequest({"255.1.2.3", 65535}), (Bytes{5, 1, 0, 1, 255, 1, 2, 3, 0xFF, 0xFF}));
  // Each length prefix is a single byte, so a 256-byte host or user name gives an empty result.
  EXPECT_FALSE(Sock5ConnectRequest({std::string(256, 'h'), 80}));
  EXPECT_FALSE(Sock5LoginRequest({std::string(256, 'u'), "", 0, 0}));
}

TEST_F(Socks5Test, AnUnreachableProxyFailsAfterTenSeconds) {
  // With no completion, the wait lasts exactly the timeout on the virtual clock and ends in the
  // greeting failure.
  socket.onConnect = nullptr;  // the connect never completes
  const std::int64_t start = loop.NowMs();
  ConnectToSock5Server(t.c);
  EXPECT_EQ(loop.NowMs() - start, kProxyConnectTimeoutMs);
  EXPECT_EQ(events, (std::vector<std::string>{std::string("box:") + kProxyGreetingFailed}));
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(s.Connected);
}

TEST_F(Socks5Test, ARefusedConnectFailsAtOnceAndALateConnectWaits) {
  // A refusal after 300 ms fails at once, while a success after 3000 ms, still inside the timeout,
  // is waited for and then greeted.
  socket.onConnect = [](support::FakeSocket& f) { f.FinishConnectAfter(300, false); };
  std::int64_t start = loop.NowMs();
  ConnectToSock5Server(t.c);
  EXPECT_LT(loop.NowMs() - start, 1000);
  EXPECT_EQ(events, (std::vector<std::string>{std::string("box:") + kProxyGreetingFailed}));

  events.clear();
  socket.onConnect = [](support::FakeSocket& f) { f.FinishConnectAfter(3000, true); };
  start = loop.NowMs();
  ConnectToSock5Server(t.c);
  EXPECT_GE(loop.NowMs() - start, 3000);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Sent().back(), kGreeting);
}

TEST_F(Socks5Test, AWaitEndsWhenItsOwnerIsGone) {
  socket.onConnect = nullptr;
  bool alive = true;
  // The timer clears alive at 500 ms; the predicate passed to the connect then ends its wait
  // early, without showing any failure.
  loop.AddTimer(500, [&] { alive = false; });
  ConnectToSock5Server(t.c, [&] { return alive; });
  EXPECT_LT(loop.NowMs(), 1000);
  EXPECT_TRUE(events.empty());
}

TEST_F(Socks5Test, ConnectEmptiesTheRings) {
  // Stale ring positions from an earlier session must be cleared by the connect, so that no old
  // bytes count as waiting.
  s.RecvWrite = 300;
  s.SendWrite = 272;
  ConnectToSock5Server(t.c);
  EXPECT_EQ(RecvWaiting(s), 0);
  EXPECT_EQ(SendWaiting(s), 0);
}

}  // namespace
}  // namespace pelmark::connection
