// The relay's rules through VideoHub and the real link's wire messages: logins, consent, link
// states, stamping, queues and congestion.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "video/video_fixture.h"

namespace pelmark::video {
namespace {

using testing::SolidFrame;

struct Player {
  Player(toolkit::EventLoop& loop, support::VideoHub& hub, std::string name)
      : link(loop, hub), name(std::move(name)) {
    link.UserCount = 2;
    link.ServerHost = "127.0.0.1";
    link.ServerPort = 8888;
    link.ServerState = [this](int s) { states.push_back(s); };
    link.LinkState = [this](int k, int s) { links.emplace_back(k, s); };
    link.PeerFrame = [this](int k, const platform::FrameBytes& f) { frames.emplace_back(k, f); };
  }
  support::HubVideoLink link;
  std::string name;
  std::vector<int> states;
  std::vector<std::pair<int, int>> links;
  std::vector<std::pair<int, platform::FrameBytes>> frames;
};

struct Table {
  toolkit::PollLoop loop{toolkit::PollLoop::Clock::kVirtual};
  support::VideoHub hub{loop};
  Player alice{loop, hub, "alice"}, bob{loop, hub, "bob"};
  Table() { hub.seated = {"alice", "bob"}; }
  void Run() { loop.RunFor(10); }
  void LogInBoth() {
    alice.link.Login("alice");
    bob.link.Login("bob");
    Run();
  }
};

TEST(Relay, FramesPassOnlyWhenBothAskedAndNameTheSender) {
  Table t;
  t.LogInBoth();
  EXPECT_EQ(t.alice.states, (std::vector<int>{2}));
  t.alice.link.ConnectUser(1, "bob");
  EXPECT_EQ(t.alice.link.UserState(1), 5);  // at once, before the relay answers
  t.Run();
  t.alice.link.SendFrame(1, SolidFrame(1));  // bob has not asked: nothing passes
  t.Run();
  EXPECT_TRUE(t.bob.frames.empty());
  t.bob.link.ConnectUser(2, "alice");
  t.Run();
  EXPECT_EQ(t.alice.link.UserState(1), 15);
  EXPECT_EQ(t.bob.link.UserState(2), 15);
  EXPECT_EQ(t.bob.links.back(), std::make_pair(2, 15));
  t.alice.link.SendFrame(1, SolidFrame(2));
  t.Run();
  ASSERT_EQ(t.bob.frames.size(), 1u);
  EXPECT_EQ(t.bob.frames[0].first, 2);  // on bob's link to alice
  EXPECT_EQ(t.bob.frames[0].second, SolidFrame(2));
  EXPECT_NE(std::find(t.hub.log.begin(), t.hub.log.end(), "video: frames alice->bob 1"), t.hub.log.end());
  // Dropping tells the other side the link is gone; alice logging out too.
  t.bob.link.DisconnectUser(2);
  t.Run();
  EXPECT_EQ(t.alice.links.back(), std::make_pair(1, 0));
  EXPECT_EQ(t.alice.link.UserState(1), 0);
}

TEST(Relay, RefusedLoginsAndTheNewestLoginWins) {
  Table t;
  t.hub.seated = {"alice"};
  t.bob.link.Login("bob");  // not seated
  t.Run();
  EXPECT_EQ(t.bob.states, (std::vector<int>{1}));
  EXPECT_NE(t.hub.log.back().find("refused login bob"), std::string::npos);
  support::HubVideoLink unreachable(t.loop, t.hub);
  std::vector<int> states;
  unreachable.ServerState = [&](int s) { states.push_back(s); };
  unreachable.reachable = false;
  unreachable.Login("alice");
  t.Run();
  EXPECT_EQ(states, (std::vector<int>{0}));  // no relay: not logged in, no message

  t.alice.link.Login("alice");
  Player again(t.loop, t.hub, "alice");
  again.link.Login("alice");
  t.Run();
  EXPECT_EQ(again.states, (std::vector<int>{2}));
  EXPECT_FALSE(t.alice.link.LoggedIn());  // the older login went
  // Unseated (left the table, game connection gone): the login ends.
  t.hub.relay().Unseat("alice");
  t.Run();
  EXPECT_FALSE(again.link.LoggedIn());
  EXPECT_EQ(t.hub.log.back(), "video: logout alice");
}

TEST(Relay, AReceiverThatNeverReadsCongestsItsSenderAndKeepsEightFrames) {
  Table t;
  t.LogInBoth();
  t.alice.link.ConnectUser(1, "bob");
  t.bob.link.ConnectUser(1, "alice");
  t.Run();
  t.hub.stalled.insert("bob");
  for (int i = 0; i < 5; ++i) t.alice.link.SendFrame(1, SolidFrame(static_cast<std::uint8_t>(i)));
  t.Run();
  EXPECT_EQ(t.alice.link.UserState(1), 12);  // more than four waiting
  for (int i = 5; i < 20; ++i) t.alice.link.SendFrame(1, SolidFrame(static_cast<std::uint8_t>(i)));
  t.Run();
  EXPECT_EQ(t.hub.relay().FramesWaiting(2), protocol::VideoRelay::kMaxQueuedFrames);
  t.hub.Resume("bob");
  t.Run();
  ASSERT_EQ(t.bob.frames.size(), 8u);
  EXPECT_EQ(t.bob.frames.front().second, SolidFrame(12));  // the oldest were dropped
  EXPECT_EQ(t.alice.link.UserState(1), 15);  // drained
}

TEST(Relay, ConnectionsThatNeverLogInAreBounded) {
  toolkit::PollLoop loop{toolkit::PollLoop::Clock::kVirtual};
  std::vector<int> closed;
  protocol::VideoRelay relay({[](const std::string&, std::uint32_t, auto) { return true; },
                              [&](int conn) { closed.push_back(conn); }, {}, {}});
  for (int i = 1; i <= 17; ++i) relay.Opened(i, static_cast<std::uint32_t>(i), 0);  // each its own address
  EXPECT_EQ(closed, (std::vector<int>{17}));  // all in their first moments: the newcomer goes
  relay.Closed(17);
  constexpr std::int64_t kLater = protocol::VideoRelay::kLoginGraceMs;
  relay.Opened(18, 18, kLater);
  EXPECT_EQ(closed, (std::vector<int>{17, 1}));  // past them, the oldest makes room
  relay.Closed(1);
  protocol::VideoMessage login{protocol::video::kLogin, "alice", 0, {}};
  relay.Received(2, login);
  relay.Tick(kLater + protocol::VideoRelay::kLoginWindowMs);
  EXPECT_EQ(closed.size(), 2u + 15u);  // all but the logged-in one
  EXPECT_EQ(std::count(closed.begin(), closed.end(), 2), 0);
}

// A player's own connections: one address holds at most its share of waiting ones, a newcomer
// from there taking the place of its oldest (a logged-in one never counts, so no crowd from a
// player's address shuts him out), and a connection that logged in and out waits for a new
// login no longer than a new connection does.
TEST(Relay, OneAddressHoldsItsShareAndALoggedOutConnectionTimesOut) {
  std::vector<int> closed;
  protocol::VideoRelay relay({[](const std::string&, std::uint32_t, auto) { return true; },
                              [&](int conn) { closed.push_back(conn); }, {}, {}});
  constexpr std::uint32_t kPeer = 7;
  const int n = static_cast<int>(protocol::VideoRelay::kMaxPerAddress);
  constexpr std::int64_t kGrace = protocol::VideoRelay::kLoginGraceMs;
  relay.Opened(1, kPeer, 0);
  relay.Received(1, {protocol::video::kLogin, "bob", 0, {}});
  for (int i = 2; i <= n + 1; ++i) relay.Opened(i, kPeer, 0);
  relay.Opened(n + 2, kPeer, kGrace - 1);
  EXPECT_EQ(closed, (std::vector<int>{n + 2}));  // the others are in their first moments
  relay.Closed(n + 2);
  relay.Opened(n + 3, kPeer, kGrace);
  EXPECT_EQ(closed, (std::vector<int>{n + 2, 2}));  // past them, the oldest waiting from there goes
  relay.Closed(2);
  relay.Opened(100, kPeer + 1, kGrace);  // another address is not held back
  EXPECT_EQ(closed.size(), 2u);
  closed.clear();
  relay.Received(n + 3, {protocol::video::kLogin, "alice", 0, {}});
  EXPECT_EQ(relay.LoginOf(n + 3), "alice");
  EXPECT_EQ(relay.LoginOf(1), "bob");
  relay.Received(1, {protocol::video::kLogout, "", 0, {}});
  relay.Received(1, {protocol::video::kLogin, "alice", 0, {}});  // the newest login wins
  EXPECT_EQ(closed, (std::vector<int>{n + 3}));
  relay.Closed(n + 3);
  closed.clear();
  relay.Tick(5000);
  relay.Received(1, {protocol::video::kLogout, "", 0, {}});
  relay.Tick(5000 + protocol::VideoRelay::kLoginWindowMs - 1);
  EXPECT_EQ(std::count(closed.begin(), closed.end(), 1), 0);
  relay.Tick(5000 + protocol::VideoRelay::kLoginWindowMs);
  EXPECT_EQ(std::count(closed.begin(), closed.end(), 1), 1);
}

// The owner closes a connection only after the pass in which the relay asked for it, as the
// server does: connections from several addresses opened in one pass never leave more than the
// cap waiting to log in, the ones to go are the crowd's own, and a newcomer from an address of
// its own (or from a crowded one) still gets in and logs in.
TEST(Relay, TheCapOnWaitingConnectionsHoldsWithinOnePass) {
  constexpr std::uint32_t kVictim = 100;
  for (std::uint32_t addresses : {3u, 4u, 8u}) {
    SCOPED_TRACE(std::to_string(addresses) + " addresses");
    std::set<int> closing;
    protocol::VideoRelay relay({[](const std::string&, std::uint32_t peer, auto) { return peer == kVictim; },
                                [&](int conn) { closing.insert(conn); }, {}, {}});
    int id = 0;
    int opened = 0;
    // One pass: each address opens as many as it may, in turn.
    for (std::size_t k = 0; k < protocol::VideoRelay::kMaxPerAddress; ++k) {
      for (std::uint32_t a = 1; a <= addresses; ++a) {
        relay.Opened(++id, a, 0);
        ++opened;
      }
    }
    EXPECT_LE(opened - static_cast<int>(closing.size()), static_cast<int>(protocol::VideoRelay::kMaxUnlogged));
    const int victim = ++id;
    relay.Opened(victim, kVictim, 0);  // the victim's, in the same pass
    EXPECT_EQ(closing.count(victim), 0u);
    EXPECT_LE(id - static_cast<int>(closing.size()), static_cast<int>(protocol::VideoRelay::kMaxUnlogged));
    for (int c : closing) relay.Closed(c);
    relay.Received(victim, {protocol::video::kLogin, "alice", 0, {}});
    EXPECT_EQ(relay.LoginOf(victim), "alice");
  }
}

TEST(Relay, RefusedFramesAreLoggedWithoutFloodingTheLog) {
  std::vector<std::string> log;
  protocol::VideoRelay relay({[](const std::string&, std::uint32_t, auto) { return true; }, [](int) {},
                              [&](const std::string& line) { log.push_back(line); }, {}});
  relay.Opened(1, 0, 0);
  relay.Opened(2, 0, 0);
  const auto frameTo = [](const std::string& name) {
    return protocol::VideoMessage{protocol::video::kFrame, name, 0, SolidFrame(1)};
  };
  // Before any login, then logged in but with no consent from the receiver (whose name may
  // hold anything a client sends).
  relay.Received(2, frameTo("alice"));
  EXPECT_EQ(log, (std::vector<std::string>{
                     "video: refused frame (not logged in)->alice: not logged in, 1 refused from this connection"}));
  relay.Received(1, {protocol::video::kLogin, "alice", 0, {}});
  log.clear();
  for (int i = 0; i < 100; ++i) relay.Received(1, frameTo("bob\nvideo: login eve"));
  std::vector<std::string> refused;
  for (const std::string& line : log) {
    if (line.find("refused frame") != std::string::npos) refused.push_back(line);
  }
  EXPECT_EQ(refused, (std::vector<std::string>{
                         "video: refused frame alice->bob?video: login eve: no consent, 1 refused from this connection",
                         "video: refused frame alice->bob?video: login eve: no consent, 10 refused from this connection",
                         "video: refused frame alice->bob?video: login eve: no consent, 100 refused from this connection"}));
  log.clear();
  relay.Received(2, frameTo("alice"));  // the unlogged connection's second: not logged again
  relay.Received(2, {protocol::video::kSetting, "alice", 2, {}});  // not a frame
  EXPECT_TRUE(log.empty());
}

TEST(Wire, OverTheCapOrMalformedFailsTheReader) {
  protocol::VideoMessage m{protocol::video::kPeerFrame, "bob", 0, SolidFrame(5)};
  const auto bytes = protocol::EncodeVideoMessage(m);
  protocol::VideoMessageReader r;
  // Byte by byte, the message comes out whole once.
  std::vector<protocol::VideoMessage> got;
  for (std::uint8_t b : bytes) {
    for (auto& x : r.Feed(std::span(&b, 1))) got.push_back(x);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], m);
  protocol::VideoMessageReader big;
  const std::uint8_t huge[4] = {0x01, 0x00, 0x10, 0x00};  // 1 MiB + 1
  EXPECT_TRUE(big.Feed(huge).empty());
  EXPECT_TRUE(big.Failed());
  protocol::VideoMessageReader bad;
  const std::uint8_t unknown[5] = {1, 0, 0, 0, 0x42};
  bad.Feed(unknown);
  EXPECT_TRUE(bad.Failed());
}

}  // namespace
}  // namespace pelmark::video
