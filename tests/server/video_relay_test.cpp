// The relay of pelmark-server on real sockets, with the client's own relay link: logins from the
// seated accounts' addresses only, consent, the sender stamped, a message over the cap closing
// the connection.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/frame.h"
#include "toolkit/poll_loop.h"
#include "video/relay_link.h"
#include "net.h"
#include "video_relay_server.h"

namespace pelmark::server {
namespace {

std::uint32_t Loopback(int last) { return htonl(0x7F000000u | static_cast<std::uint32_t>(last)); }

struct RelayRun {
  toolkit::PollLoop loop{toolkit::PollLoop::Clock::kReal};
  std::vector<std::string> log;
  // alice and bob sit at the table from 127.0.0.1; carol's game connection is from 127.0.0.2.
  VideoRelayServer relay{[](const std::string& a, std::uint32_t peer) {
                           if (a == "carol") return peer == Loopback(2);
                           return (a == "alice" || a == "bob") && peer == Loopback(1);
                         },
                         MonotonicMs};
  toolkit::TimerId pump = 0;
  RelayRun() {
    std::string error;
    EXPECT_TRUE(relay.Listen("127.0.0.1", 0, &error)) << error;
    relay.SetLog([this](const std::string& line) { log.push_back(line); });
    pump = loop.AddTimer(2, [this] { relay.RunOnce(0); });
  }
  ~RelayRun() { loop.RemoveTimer(pump); }
  template <class Done>
  bool RunUntil(Done done, int ms = 3000) {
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

}  // namespace
}  // namespace pelmark::server
