// The server against a crowd of idle connections, on real sockets: the crowd keeps no player
// out, never pushes a seated player out, does not hold up a seated player's keep-alives, and is
// closed once its time to log in is up.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "server.h"
#include "socket_client.h"
#include "test_player.h"

namespace pelmark::server::testing {
namespace {

// Connections that are opened and never say a word, and noticed when the server closes them.
class IdleCrowd {
 public:
  IdleCrowd(std::uint16_t port, std::size_t n, std::string from = "127.0.0.1")
      : port_(port), from_(std::move(from)), socks_(n) {}
  ~IdleCrowd() {
    for (Sock& s : socks_) {
      if (s.fd >= 0) ::close(s.fd);
    }
  }

  // Notes what the server closed; with `reopen`, opens again every socket closed for
  // reopenAfterMs (and the ones never opened).
  void Poll(bool reopen, int reopenAfterMs = 0) {
    std::int64_t now = MonotonicMs();
    std::vector<pollfd> fds;
    std::vector<Sock*> owners;
    int openedNow = 0;
    for (Sock& s : socks_) {
      if (s.fd >= 0) {
        fds.push_back(pollfd{s.fd, POLLIN, 0});
        owners.push_back(&s);
      } else if (reopen && now - s.closedAt >= reopenAfterMs && openedNow < kOpensPerPoll) {
        Open(s);
        ++openedNow;
      }
    }
    if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      char byte;
      ssize_t n = ::recv(fds[i].fd, &byte, 1, MSG_DONTWAIT);
      if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) continue;
      Sock& s = *owners[i];
      ::close(s.fd);
      s.fd = -1;
      s.closedAt = now;
      ++closed;
    }
  }

  int opened = 0;
  int closed = 0;

 private:
  static constexpr int kOpensPerPoll = 50;  // a steady flood rather than one burst

  struct Sock {
    int fd = -1;
    std::int64_t closedAt = -1'000'000;
  };

  void Open(Sock& s) {
    s.fd = StartConnection(port_, from_);
    if (s.fd < 0) return;
    ++opened;
  }

  std::uint16_t port_;
  std::string from_;
  std::vector<Sock> socks_;
};

// A player on a socket that also sends a keep-alive whenever the last one is answered, and
// times the round trips.
struct TimedPlayer {
  explicit TimedPlayer(const char* name) : player(name) { player.bidWith = 3; }

  // Waits a moment for the server, then handles what came and keeps the keep-alives going.
  void Pump() {
    socket.Poll(2);
    for (const auto& m : socket.Read()) {
      if (m.Type() == protocol::msgtype::kKeepAliveMsg && sentAt >= 0) {
        longestRoundTripMs = std::max(longestRoundTripMs, MonotonicMs() - sentAt);
        ++roundTrips;
        sentAt = -1;
      }
      for (const auto& answer : player.Handle(m)) socket.Send(answer);
    }
    std::int64_t now = MonotonicMs();
    if (player.loggedIn && player.seatBit != 0 && sentAt < 0 && now - lastSentAt >= 10) {
      protocol::KeepAliveMsg ka;
      ka.seatBit = player.seatBit;
      sentAt = lastSentAt = now;
      socket.Send(ka.Build());
    }
  }
  // How long the keep-alive in flight has waited so far.
  std::int64_t waitingMs() const { return sentAt < 0 ? 0 : MonotonicMs() - sentAt; }

  TestPlayer player;
  SocketClient socket;
  std::int64_t sentAt = -1;
  std::int64_t lastSentAt = -1'000'000;
  std::int64_t longestRoundTripMs = 0;
  int roundTrips = 0;
};

// What a seated player may wait for a keep-alive's answer before the server counts as stuck.
// The round trips are timed in the benchmark; here the bound only tells stuck from served.
constexpr std::int64_t kStuckMs = 2000;

TEST(Crowd, IdleConnectionsFromOneAddressKeepNoPlayerOutAndAreClosedInTime) {
  // The server's clock runs with the real one, and jumps ahead when the test says so.
  std::int64_t skipped = 0;
  TableConfig config;
  config.wildCount = 0;
  config.seed = 5;
  GameServer server(config, [&] { return MonotonicMs() + skipped; });
  std::string error;
  ASSERT_TRUE(server.Listen("127.0.0.1", 0, &error)) << error;
  const std::uint16_t port = server.port();
  std::size_t mostConnections = 0;
  auto serve = [&] {
    server.RunOnce(0);
    mostConnections = std::max(mostConnections, server.connectionCount());
  };

  IdleCrowd crowd(port, 300);
  std::int64_t end = MonotonicMs() + 500;
  while (MonotonicMs() < end) {
    crowd.Poll(true, 100);
    serve();
  }

  // While the crowd keeps coming back, a player from another address logs in and plays a
  // hand against the server's seats, keeping his link alive all along.
  TimedPlayer far("far");
  ASSERT_TRUE(far.socket.Connect(port, "127.0.0.2"));
  far.socket.Send(far.player.Login());
  end = MonotonicMs() + 20000;
  while ((far.player.settlements.empty() || far.roundTrips < 20) && MonotonicMs() < end &&
         far.waitingMs() < kStuckMs) {
    crowd.Poll(true, 100);
    serve();
    far.Pump();
  }
  EXPECT_EQ(far.player.loginResult, protocol::loginreply::kAccepted);
  ASSERT_EQ(far.player.settlements.size(), 1u);
  EXPECT_TRUE(far.player.problems.empty());
  // One address never held more than its share of the server.
  EXPECT_LE(mostConnections, 1u + GameServer::kMaxWaitingPerAddress);

  // The crowd stops coming back, and the login time runs out for those still waiting: every
  // one is closed, the seated player stays and is served.
  crowd.Poll(false);
  ASSERT_GT(server.connectionCount(), 1u);
  skipped += GameServer::kDefaultLoginTimeoutMs + 1;
  end = MonotonicMs() + 5000;
  while ((server.connectionCount() > 1 || far.roundTrips < 40) && MonotonicMs() < end &&
         far.waitingMs() < kStuckMs) {
    crowd.Poll(false);
    serve();
    far.Pump();
  }
  EXPECT_EQ(server.connectionCount(), 1u);
  EXPECT_LT(far.waitingMs(), kStuckMs);
  EXPECT_LT(far.longestRoundTripMs, kStuckMs);
  EXPECT_TRUE(far.socket.open());
  std::cout << "idle connections opened " << crowd.opened << ", closed by the server "
            << crowd.closed << "; keep-alive round trips " << far.roundTrips << ", longest "
            << far.longestRoundTripMs << " ms\n";
}

// More connections than the server holds, from many addresses: every newcomer still gets in
// (the oldest waiting connection makes room), and the seated player is never pushed out.
TEST(Crowd, AFullServerMakesRoomForNewcomersButNeverForASeat) {
  GameServer server(TableConfig{}, MonotonicMs, 60000);  // no one's login time runs out here
  std::string error;
  ASSERT_TRUE(server.Listen("127.0.0.1", 0, &error)) << error;
  TimedPlayer seated("seated");
  ASSERT_TRUE(seated.socket.Connect(server.port(), "127.0.0.2"));
  seated.socket.Send(seated.player.Login());
  std::int64_t end = MonotonicMs() + 5000;
  while (!seated.player.loggedIn && MonotonicMs() < end) {
    server.RunOnce(5);
    seated.Pump();
  }
  ASSERT_TRUE(seated.player.loggedIn);

  // 8 from each of 40 addresses: 320 in all, more than the server's 256.
  std::vector<std::unique_ptr<SocketClient>> crowd;
  for (int a = 0; a < 40; ++a) {
    std::string from = "127.0.1." + std::to_string(a + 1);
    for (int k = 0; k < GameServer::kMaxWaitingPerAddress; ++k) {
      crowd.push_back(std::make_unique<SocketClient>());
      ASSERT_TRUE(crowd.back()->Connect(server.port(), from.c_str()));
      server.RunOnce(0);
      seated.Pump();
    }
  }
  for (int i = 0; i < 20; ++i) server.RunOnce(5);
  EXPECT_LE(server.connectionCount(), NetServer::kMaxConnections);
  std::size_t open = 0;
  for (auto& c : crowd) {
    c->Read();
    open += c->open() ? 1 : 0;
  }
  EXPECT_EQ(open, NetServer::kMaxConnections - 1);
  EXPECT_TRUE(crowd.back()->open()) << "the newest connection did not get in";
  EXPECT_FALSE(crowd.front()->open()) << "the oldest waiting connection was kept";

  // The seated player is still there and answered.
  int before = seated.roundTrips;
  end = MonotonicMs() + 5000;
  while (seated.roundTrips < before + 3 && MonotonicMs() < end) {
    server.RunOnce(5);
    seated.Pump();
  }
  EXPECT_GE(seated.roundTrips, before + 3);
  EXPECT_TRUE(seated.socket.open());

  // A ninth connection from one address takes the place of the oldest from there.
  std::vector<std::unique_ptr<SocketClient>> one;
  for (int k = 0; k <= GameServer::kMaxWaitingPerAddress; ++k) {
    one.push_back(std::make_unique<SocketClient>());
    ASSERT_TRUE(one.back()->Connect(server.port(), "127.0.2.1"));
    server.RunOnce(0);
  }
  end = MonotonicMs() + 2000;
  while (!one.front()->closedByPeer && MonotonicMs() < end) {
    server.RunOnce(5);
    one.front()->Read();
  }
  EXPECT_TRUE(one.front()->closedByPeer);
  for (std::size_t k = 1; k < one.size(); ++k) {
    one[k]->Read();
    EXPECT_TRUE(one[k]->open()) << k;
  }
}

// A flood of connections from 64 addresses, each keeping as many waiting as the server lets it
// (more than the server holds in all):
// a player who connects and sends his login only 200 ms later is never the one pushed out, as
// the flood's own addresses hold more waiting connections than his.
TEST(Crowd, AFloodFromManyAddressesPushesOutItsOwnConnectionsAndNotAPlayersLogin) {
  GameServer server(TableConfig{}, MonotonicMs);
  std::string error;
  ASSERT_TRUE(server.Listen("127.0.0.1", 0, &error)) << error;
  constexpr int kAddresses = 64;
  std::vector<std::unique_ptr<IdleCrowd>> flood;
  for (int a = 0; a < kAddresses; ++a) {
    flood.push_back(std::make_unique<IdleCrowd>(server.port(), 3 * GameServer::kMaxWaitingPerAddress,
                                                "127.0.4." + std::to_string(a + 1)));
  }
  // The flood runs on a thread of its own, as fast as it can, as an attacker's would.
  std::atomic<bool> stop{false};
  std::thread flooding([&] {
    while (!stop) {
      for (auto& crowd : flood) crowd->Poll(true, 0);
    }
  });
  struct Joined {  // the flood ends with the test, a failed assertion included
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Joined() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } joined{stop, flooding};
  std::size_t mostConnections = 0;
  auto pump = [&](std::int64_t ms) {
    const std::int64_t end = MonotonicMs() + ms;
    do {
      server.RunOnce(1);
      mostConnections = std::max(mostConnections, server.connectionCount());
    } while (MonotonicMs() < end);
  };
  pump(300);
  constexpr int kLogins = 10;
  int answered = 0;
  for (int i = 0; i < kLogins; ++i) {
    TestPlayer p(("late" + std::to_string(i)).c_str());
    SocketClient s;
    // The player's connect goes on while the server runs, as it would from another machine:
    // with the flood holding the listen queue full, the connect waits for the server to take
    // connections from it, which it does only while it runs.
    auto connecting = std::async(std::launch::async, [&] { return s.Connect(server.port(), "127.0.5.1"); });
    while (connecting.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) pump(2);
    ASSERT_TRUE(connecting.get());
    pump(200);
    s.Send(p.Login());
    // Pushed out shows at once as the connection closed; the deadline only bounds a busy
    // machine's slowness.
    const std::int64_t end = MonotonicMs() + 20000;
    bool replied = false;
    while (!replied && s.open() && MonotonicMs() < end) {
      pump(2);
      for (const auto& m : s.Read()) replied = replied || m.Type() == protocol::msgtype::kLoginMsg;
    }
    answered += replied ? 1 : 0;
  }
  stop = true;
  flooding.join();
  int opened = 0;
  int closed = 0;
  for (auto& crowd : flood) {
    opened += crowd->opened;
    closed += crowd->closed;
  }
  std::cout << "flood from " << kAddresses << " addresses: " << opened << " connections opened, " << closed
            << " closed by the server, at most " << mostConnections
            << " at once; logins answered " << answered << " of " << kLogins << "\n";
  EXPECT_EQ(answered, kLogins);
  EXPECT_GT(closed, 256) << "the flood never filled the server";
}

}  // namespace
}  // namespace pelmark::server::testing
