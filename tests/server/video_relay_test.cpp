// The relay of pelmark-server on real sockets, with the client's own relay link: logins from the
// seated accounts' addresses only and with the seat's proof, consent, the sender stamped, a
// message over the cap closing the connection, and what a crowd of connections can take.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <memory>

#include "platform/frame.h"
#include "protocol/video_relay.h"
#include "protocol/video_wire.h"
#include "toolkit/poll_loop.h"
#include "video/relay_link.h"
#include "flood.h"
#include "net.h"
#include "video_relay_server.h"

namespace pelmark::server {
namespace {

std::uint32_t Loopback(int last) { return htonl(0x7F000000u | static_cast<std::uint32_t>(last)); }

// What the game server gave a seat to prove its video login with, here.
std::vector<std::uint8_t> ProofOf(const std::string& account) {
  const std::string key = "seat of " + account;
  return {key.begin(), key.end()};
}

struct RelayRun {
  toolkit::PollLoop loop{toolkit::PollLoop::Clock::kReal};
  std::vector<std::string> log;
  std::int64_t skippedMs = 0;  // the relay's clock runs this far ahead of the real one
  // alice and bob sit at the table from 127.0.0.1; carol's game connection is from 127.0.0.2.
  VideoRelayServer relay{[](const std::string& a, std::uint32_t peer) {
                           if (a == "carol") return peer == Loopback(2);
                           return (a == "alice" || a == "bob") && peer == Loopback(1);
                         },
                         [](const std::string& a, std::span<const std::uint8_t> proof) {
                           const auto want = ProofOf(a);
                           return std::equal(proof.begin(), proof.end(), want.begin(), want.end());
                         },
                         [this] { return MonotonicMs() + skippedMs; }};
  toolkit::TimerId pump = 0;
  RelayRun() {
    std::string error;
    EXPECT_TRUE(relay.Listen("127.0.0.1", 0, &error)) << error;
    relay.SetLog([this](const std::string& line) { log.push_back(line); });
    pump = loop.AddTimer(2, [this] { relay.RunOnce(0); });
  }
  ~RelayRun() { loop.RemoveTimer(pump); }
  // Runs the relay until `done` or the deadline, which only bounds a busy machine's slowness.
  template <class Done>
  bool RunUntil(Done done, int ms = 30000) {
    const std::int64_t until = loop.NowMs() + ms;
    while (!done() && loop.NowMs() < until) loop.RunOnce(std::min(until, loop.NowMs() + 10));
    return done();
  }
};

struct Peer {
  Peer(RelayRun& r, std::string name) : link(r.loop), name(std::move(name)) {
    link.ServerHost = "127.0.0.1";
    link.ServerPort = r.relay.port();
    link.UserCount = 2;
    link.LoginProof = ProofOf(this->name);
    link.ServerState = [this](int s) { states.push_back(s); };
    link.PeerFrame = [this](int k, const platform::FrameBytes& f) { frames.emplace_back(k, f); };
  }
  video::RelayVideoLink link;
  std::string name;
  std::vector<int> states;
  std::vector<std::pair<int, platform::FrameBytes>> frames;
};

TEST(VideoRelayServer, SeatedPlayersSeeEachOtherOthersAreRefused) {
  RelayRun r;
  Peer alice(r, "alice"), bob(r, "bob"), carol(r, "carol"), eve(r, "eve");
  for (Peer* p : {&alice, &bob, &carol, &eve}) p->link.Login(p->name);
  ASSERT_TRUE(r.RunUntil([&] {
    return !alice.states.empty() && !bob.states.empty() && !carol.states.empty() && !eve.states.empty();
  }));
  EXPECT_EQ(alice.states.back(), 2);
  EXPECT_EQ(bob.states.back(), 2);
  EXPECT_NE(carol.states.back(), 2);  // seated, but not from this address
  EXPECT_NE(eve.states.back(), 2);    // not seated
  alice.link.ConnectUser(1, "bob");
  bob.link.ConnectUser(2, "alice");
  ASSERT_TRUE(r.RunUntil([&] { return alice.link.UserState(1) == 15 && bob.link.UserState(2) == 15; }));
  std::vector<std::uint8_t> bgr(160 * 120 * 3, 0x80);
  const platform::FrameBytes frame = platform::WriteFrame(160, 120, bgr.data(), 480);
  alice.link.SendFrame(1, frame);
  ASSERT_TRUE(r.RunUntil([&] { return !bob.frames.empty(); }));
  EXPECT_EQ(bob.frames[0].first, 2);
  EXPECT_EQ(bob.frames[0].second, frame);
  EXPECT_NE(std::find(r.log.begin(), r.log.end(), "video: login alice"), r.log.end());
  EXPECT_NE(std::find(r.log.begin(), r.log.end(), "video: frames alice->bob 1"), r.log.end());
  alice.link.Logout();
  ASSERT_TRUE(r.RunUntil([&] {
    return std::find(r.log.begin(), r.log.end(), "video: logout alice") != r.log.end();
  }));
}

TEST(VideoRelayServer, AMessageOverTheCapClosesTheConnection) {
  RelayRun r;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(r.relay.port());
  a.sin_addr.s_addr = Loopback(1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::uint8_t huge[5] = {0x01, 0x00, 0x10, 0x00, 0x07};  // 1 MiB + 1
  ASSERT_EQ(send(fd, huge, sizeof huge, 0), 5);
  bool closed = false;
  r.RunUntil([&] {
    char b;
    const ssize_t n = recv(fd, &b, 1, MSG_DONTWAIT);
    closed = n == 0;
    return closed;
  });
  EXPECT_TRUE(closed);
  close(fd);
}

// A bare connection to the relay from a loopback address, to speak for an attacker.
struct RawConn {
  RawConn(std::uint16_t port, int from) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = Loopback(from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = Loopback(1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~RawConn() {
    if (fd >= 0) close(fd);
  }
  void Send(const protocol::VideoMessage& m) {
    const auto bytes = protocol::EncodeVideoMessage(m);
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Whether the relay closed it (what it sent is read and thrown away).
  bool Closed() {
    if (fd < 0) return true;
    char b[256];
    for (;;) {
      const ssize_t n = recv(fd, b, sizeof b, MSG_DONTWAIT);
      if (n > 0) continue;
      return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
  }
  int fd = -1;
};

protocol::VideoMessage LoginAs(const std::string& name, std::vector<std::uint8_t> proof) {
  protocol::VideoMessage m;
  m.kind = protocol::video::kLogin;
  m.name = name;
  m.frame = std::move(proof);
  return m;
}

// Someone at the victim's address logs in under the victim's name: without the seat's proof
// the login is refused, and the victim's link goes on.
TEST(VideoRelayServer, ALoginUnderAPlayersNameWithoutTheSeatsProofLeavesHisLinkAlone) {
  RelayRun r;
  Peer alice(r, "alice"), bob(r, "bob");
  for (Peer* p : {&alice, &bob}) p->link.Login(p->name);
  alice.link.ConnectUser(1, "bob");
  bob.link.ConnectUser(1, "alice");
  ASSERT_TRUE(r.RunUntil([&] { return alice.link.UserState(1) == 15 && bob.link.UserState(1) == 15; }));
  const std::vector<std::vector<std::uint8_t>> wrong = {{}, {1, 2, 3, 4, 5, 6}, ProofOf("bob")};
  std::vector<std::unique_ptr<RawConn>> impostors;
  for (const auto& proof : wrong) {
    impostors.push_back(std::make_unique<RawConn>(r.relay.port(), 1));
    impostors.back()->Send(LoginAs("alice", proof));
  }
  r.RunUntil([&] {
    return std::count_if(r.log.begin(), r.log.end(), [](const std::string& l) {
             return l.rfind("video: refused login alice", 0) == 0;
           }) == static_cast<long>(wrong.size());
  });
  const std::vector<std::uint8_t> bgr(16 * 16 * 3, 0x40);
  const platform::FrameBytes frame = platform::WriteFrame(16, 16, bgr.data(), 48);
  bob.link.SendFrame(1, frame);
  ASSERT_TRUE(r.RunUntil([&] { return !alice.frames.empty(); }));
  EXPECT_EQ(alice.link.UserState(1), 15);
  EXPECT_EQ(alice.states.back(), 2);
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "video: logout alice"), 0);
}

// A seated player opens more connections than the relay holds, logging in and out on each:
// his address keeps at most its share, a connection logged out waits for a new login only as
// long as a new one does, and the other players log in all along.
TEST(VideoRelayServer, ACrowdFromOneAddressTakesItsShareAndTimesOut) {
  RelayRun r;
  std::vector<std::unique_ptr<RawConn>> crowd;
  protocol::VideoMessage logout;
  logout.kind = protocol::video::kLogout;
  for (std::size_t i = 0; i < VideoRelayServer::kMaxConnections + 6; ++i) {
    crowd.push_back(std::make_unique<RawConn>(r.relay.port(), 2));
    ASSERT_GE(crowd.back()->fd, 0);
    crowd.back()->Send(LoginAs("carol", ProofOf("carol")));
    crowd.back()->Send(logout);
    r.RunUntil([] { return false; }, 5);
  }
  auto open = [&] {
    return std::count_if(crowd.begin(), crowd.end(), [](auto& c) { return !c->Closed(); });
  };
  // The relay takes the connections as it gets to run: those past the address's share are
  // refused as they come, long before a login window could run out and close any.
  const auto share = static_cast<long>(protocol::VideoRelay::kMaxPerAddress);
  EXPECT_TRUE(r.RunUntil([&] { return open() <= share; }));
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "video: refused a connection: no login in time"), 0);
  Peer alice(r, "alice"), bob(r, "bob");
  for (Peer* p : {&alice, &bob}) p->link.Login(p->name);
  ASSERT_TRUE(r.RunUntil([&] { return !alice.states.empty() && !bob.states.empty(); }));
  EXPECT_EQ(alice.states.back(), 2);
  EXPECT_EQ(bob.states.back(), 2);
  // The logged-out connections wait no longer than the login window.
  r.skippedMs += protocol::VideoRelay::kLoginWindowMs;
  EXPECT_TRUE(r.RunUntil([&] { return open() == 0; }));
  std::cout << "relay under " << crowd.size() << " connections from one address: "
            << VideoRelayServer::kMaxConnections << " slots, at most "
            << protocol::VideoRelay::kMaxPerAddress << " held from there, all closed after "
            << protocol::VideoRelay::kLoginWindowMs << " ms logged out; the others logged in\n";
  // alice and bob stay logged in.
  EXPECT_EQ(alice.states.back(), 2);
  EXPECT_TRUE(alice.link.LoggedIn());
}

// alice logs in again and again, as she does at every deal, while others crowd the relay: 8
// silent connections from her own address (opened again as soon as the relay closes them), or
// a flood from 8 other addresses that keeps as many waiting as it may. Every login of hers is
// answered and taken, and the relay never holds more than its cap waiting to log in.
TEST(VideoRelayServer, NoCrowdKeepsASeatedPlayersLoginOut) {
  struct Case {
    const char* name;
    bool ownAddress;
  };
  for (const Case& c : {Case{"8 connections from her address", true}, Case{"a flood from 8 other addresses", false}}) {
    SCOPED_TRACE(c.name);
    RelayRun r;
    std::vector<std::unique_ptr<RawConn>> own;
    using testing::Flood;
    std::unique_ptr<Flood> flood;
    std::size_t mostOpen = 0;
    if (c.ownAddress) {
      for (std::size_t i = 0; i < protocol::VideoRelay::kMaxPerAddress; ++i) {
        own.push_back(std::make_unique<RawConn>(r.relay.port(), 1));
      }
    } else {
      std::vector<std::string> from;
      for (int a = 0; a < 8; ++a) from.push_back("127.0.0." + std::to_string(10 + a));
      flood = std::make_unique<Flood>(Flood::Options{r.relay.port(), from, 2000, 8 * protocol::VideoRelay::kMaxPerAddress, {}});
      flood->Start();
    }
    long reopened = 0;
    // The crowd from her address opens again what the relay closed.
    auto tend = [&] {
      for (auto& conn : own) {
        if (!conn->Closed()) continue;
        conn = std::make_unique<RawConn>(r.relay.port(), 1);
        ++reopened;
      }
      mostOpen = std::max(mostOpen, r.relay.connectionCount());
    };
    r.RunUntil([&] { return tend(), false; }, 600);
    Peer alice(r, "alice");
    constexpr int kLogins = 10;
    int answered = 0;
    int taken = 0;
    for (int i = 0; i < kLogins; ++i) {
      alice.states.clear();
      alice.link.Login("alice");
      r.RunUntil([&] { return tend(), !alice.states.empty(); });
      answered += alice.states.empty() ? 0 : 1;
      taken += !alice.states.empty() && alice.states.back() == 2 ? 1 : 0;
      // She logs in at every deal, not as fast as she can.
      r.RunUntil([&] { return tend(), false; }, 2 * static_cast<int>(protocol::VideoRelay::kLoginGraceMs));
    }
    if (flood) flood->Stop();
    std::cout << "relay under " << c.name << ": " << (flood ? flood->opened.load() : 8 + reopened)
              << " connections, at most " << mostOpen << " open at once; alice's logins answered " << answered
              << ", taken " << taken << " of " << kLogins << "\n";
    EXPECT_EQ(taken, kLogins);
    // Waiting ones at most the cap, besides alice's login.
    EXPECT_LE(mostOpen, protocol::VideoRelay::kMaxUnlogged + 1);
  }
}

}  // namespace
}  // namespace pelmark::server
