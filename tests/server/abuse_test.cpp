// The server against a crowd of idle connections, on real sockets: the crowd keeps no player
// out, never pushes a seated player out, does not hold up a seated player's keep-alives, and is
// closed once its time to log in is up.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "server.h"
#include "flood.h"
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
  EXPECT_LE(mostConnections, server.maxConnections());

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

// More connections than the server holds: every newcomer still gets in. The address holding the
// most waiting connections makes room with its oldest, so a crowded address pays for a newcomer
// before a quiet one does; when every address holds one, the oldest of all goes. The seated
// player never makes room.
TEST(Crowd, AFullServerMakesRoomForNewcomersButNeverForASeat) {
  constexpr std::size_t kPlaces = 64;
  GameServer server(TableConfig{}, MonotonicMs, 60000, kPlaces);  // no one's login time runs out here
  std::string error;
  ASSERT_TRUE(server.Listen("127.0.0.1", 0, &error)) << error;
  EXPECT_EQ(server.maxConnections(), kPlaces);
  TimedPlayer seated("seated");
  ASSERT_TRUE(seated.socket.Connect(server.port(), "127.0.0.2"));
  seated.socket.Send(seated.player.Login());
  std::int64_t end = MonotonicMs() + 5000;
  while (!seated.player.loggedIn && MonotonicMs() < end) {
    server.RunOnce(5);
    seated.Pump();
  }
  ASSERT_TRUE(seated.player.loggedIn);

  using Crowd = std::vector<std::unique_ptr<SocketClient>>;
  auto add = [&](Crowd& crowd, const char* from, int n) {
    for (int k = 0; k < n; ++k) {
      crowd.push_back(std::make_unique<SocketClient>());
      ASSERT_TRUE(crowd.back()->Connect(server.port(), from));
      server.RunOnce(0);
      seated.Pump();
    }
  };
  // Which of a crowd's connections are still open, oldest first.
  auto open = [&](Crowd& crowd) {
    for (int i = 0; i < 20; ++i) server.RunOnce(2);
    std::vector<bool> out;
    for (auto& c : crowd) {
      c->Read();
      out.push_back(c->open());
    }
    return out;
  };
  auto count = [](const std::vector<bool>& v) { return std::count(v.begin(), v.end(), true); };
  // The open ones are the newest: every one closed is older than every one kept.
  auto oldestWent = [](const std::vector<bool>& v) { return std::is_sorted(v.begin(), v.end()); };

  // 32, 28 and 3 from three addresses fill the server; 10 newcomers from a fourth. The first
  // address gives way until it holds no more than the second, then the two take turns.
  Crowd a, b, c, d;
  add(a, "127.0.1.1", 32);
  add(b, "127.0.1.2", 28);
  add(c, "127.0.1.3", 3);
  add(d, "127.0.1.4", 10);
  EXPECT_LE(server.connectionCount(), kPlaces);
  const auto openA = open(a), openB = open(b), openC = open(c), openD = open(d);
  EXPECT_EQ(count(openD), 10) << "a newcomer did not get in";
  EXPECT_EQ(count(openC), 3) << "the quiet address made room before the crowded ones";
  EXPECT_EQ(count(openA), 25);
  EXPECT_EQ(count(openB), 25);
  EXPECT_TRUE(oldestWent(openA));
  EXPECT_TRUE(oldestWent(openB));

  // The seated player is still there and answered.
  int before = seated.roundTrips;
  end = MonotonicMs() + 5000;
  while (seated.roundTrips < before + 3 && MonotonicMs() < end) {
    server.RunOnce(5);
    seated.Pump();
  }
  EXPECT_GE(seated.roundTrips, before + 3);
  EXPECT_TRUE(seated.socket.open());
}

// When every address holds one waiting connection, the oldest of them makes room: no crowd of
// addresses with one connection each can keep a newcomer out.
TEST(Crowd, WhenEveryAddressHoldsOneTheOldestMakesRoom) {
  GameServer server(TableConfig{}, MonotonicMs, 60000, 4);
  std::string error;
  ASSERT_TRUE(server.Listen("127.0.0.1", 0, &error)) << error;
  std::vector<std::unique_ptr<SocketClient>> singles;
  for (int a = 1; a <= 6; ++a) {
    singles.push_back(std::make_unique<SocketClient>());
    ASSERT_TRUE(singles.back()->Connect(server.port(), ("127.0.2." + std::to_string(a)).c_str()));
    server.RunOnce(0);
  }
  for (int i = 0; i < 20; ++i) server.RunOnce(2);
  std::vector<bool> open;
  for (auto& s : singles) {
    s->Read();
    open.push_back(s->open());
  }
  EXPECT_EQ(open, (std::vector<bool>{false, false, true, true, true, true}));
}

// How long a connect may wait for the server to take it.
constexpr std::int64_t kConnectMs = 10000;

// Runs the server on this thread for `ms`, noting the most connections it held.
struct Pumped {
  explicit Pumped(GameServer& s) : server(s) {}
  void operator()(std::int64_t ms) {
    const std::int64_t end = MonotonicMs() + ms;
    do {
      server.RunOnce(1);
      most = std::max(most, server.connectionCount());
    } while (MonotonicMs() < end);
  }
  GameServer& server;
  std::size_t most = 0;
};

// Connects from `from` while the server runs, as from another machine: under a flood the
// connect waits for the server to take it from the listen queue, which it does only while it
// runs. Then waits `quietMs` before the caller sends (the client's main loop sends its login or
// reconnect request on a later tick, up to 200 ms after the connect). The connect never blocks
// the server: given up after 10 s, false with the reason in `why`.
bool ConnectWhileServing(SocketClient& s, Pumped& pump, std::uint16_t port, const char* from, int quietMs,
                         std::string* why = nullptr) {
  const auto fail = [&](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
  };
  const int fd = StartConnection(port, from);
  if (fd < 0) return fail(std::string("its connect could not start: ") + std::strerror(errno));
  const std::int64_t start = MonotonicMs();
  for (pollfd p{fd, POLLOUT, 0}; ::poll(&p, 1, 0) <= 0; p.revents = 0) {
    if (MonotonicMs() - start >= kConnectMs) {
      ::close(fd);
      return fail("its connect was not taken in " + std::to_string(kConnectMs / 1000) + " s");
    }
    pump(2);
  }
  int error = 0;
  socklen_t len = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
    ::close(fd);
    return fail(std::string("its connect failed: ") + std::strerror(error));
  }
  s.Adopt(fd);
  pump(quietMs);
  return true;
}

// How players who logged in under a flood fared: how many were answered, and for each one who
// was not, which he was and what became of him.
struct Logins {
  int answered = 0;
  std::string failures;
};

// Players who connect one after another from an address of their own while the flood runs,
// each sending his login 200 ms after connecting. Pushed out shows at once as the connection
// closed; the deadlines only bound a busy machine's slowness.
Logins LoginsAnswered(Pumped& pump, std::uint16_t port, int logins) {
  constexpr std::int64_t kReplyMs = 20000;
  Logins out;
  for (int i = 0; i < logins; ++i) {
    TestPlayer p(("late" + std::to_string(i)).c_str());
    SocketClient s;
    std::string why;
    const std::int64_t start = MonotonicMs();
    if (!ConnectWhileServing(s, pump, port, "127.0.5.1", 200, &why)) {
      out.failures += "login " + std::to_string(i) + ": " + why + "\n";
      continue;
    }
    s.Send(p.Login());
    const std::int64_t sent = MonotonicMs();
    const std::int64_t end = MonotonicMs() + kReplyMs;
    bool replied = false;
    while (!replied && s.open() && MonotonicMs() < end) {
      pump(2);
      for (const auto& m : s.Read()) replied = replied || m.Type() == protocol::msgtype::kLoginMsg;
    }
    if (replied) {
      ++out.answered;
      continue;
    }
    out.failures += "login " + std::to_string(i) + ": sent " + std::to_string(sent - start) +
                    " ms after its connect, then " +
                    (s.open() ? "no reply in " + std::to_string(kReplyMs / 1000) + " s"
                              : "pushed out " + std::to_string(MonotonicMs() - sent) + " ms later without a reply") +
                    "\n";
  }
  return out;
}

// n loopback addresses 127.second.x.y, none of them 127.0.0.1.
std::vector<std::string> Addresses(int n, int second) {
  std::vector<std::string> out;
  for (int a = 0; a < n; ++a) {
    out.push_back("127." + std::to_string(second) + "." + std::to_string(a / 250) + "." + std::to_string(a % 250 + 1));
  }
  return out;
}

// A flood of connections from 64 addresses that keeps the server full: a player who connects
// and sends his login only 200 ms later is never the one pushed out, as the flood's own
// addresses hold more waiting connections than his. The flood goes no faster than the server
// takes it, a few hundred ahead at most: a faster one fills the kernel's listen queue, which then
// drops the player's connect among the flood's, and on a busy machine his retries lose to them
// for seconds; that no server can choose otherwise, and it says nothing of whom it pushes out.
TEST(Crowd, AFloodFromManyAddressesPushesOutItsOwnConnectionsAndNotAPlayersLogin) {
  const std::size_t limit = AllowAllDescriptors();
  GameServer server(TableConfig{}, MonotonicMs);
  std::string error;
  ASSERT_TRUE(server.Listen("127.0.0.1", 0, &error)) << error;
  constexpr int kAddresses = 64;
  const std::size_t sockets = server.maxConnections() + 256;
  ASSERT_LT(sockets + server.maxConnections() + 256, limit) << "too few descriptors for the flood";
  // The flood runs on a thread of its own, as an attacker's would.
  Flood::Options options{server.port(), Addresses(kAddresses, 4), 8000, sockets, {}};
  options.waitForServer = true;
  options.most = 200'000;
  options.forMs = 60'000;
  Flood flood(options);
  Pumped pump(server);
  flood.Start();
  // Until the flood has filled the server.
  for (std::int64_t end = MonotonicMs() + 10000; flood.closedByServer == 0 && MonotonicMs() < end;) pump(5);
  constexpr int kLogins = 10;
  const long pushedBefore = flood.closedByServer;
  const Logins logins = LoginsAnswered(pump, server.port(), kLogins);
  const long pushedDuring = flood.closedByServer - pushedBefore;
  const bool ended = flood.ended;
  flood.Stop();
  std::cout << "flood from " << kAddresses << " addresses: " << flood.opened << " connections opened at "
            << static_cast<long>(flood.Rate()) << " a second, " << flood.closedByServer
            << " closed by the server (" << pushedDuring << " while the players logged in), at most " << pump.most
            << " at once; logins answered " << logins.answered << " of " << kLogins << "\n";
  EXPECT_EQ(logins.answered, kLogins) << logins.failures;
  EXPECT_GT(pushedDuring, 0) << "the flood pushed out none of its own while the players logged in";
  EXPECT_FALSE(ended) << "the flood ended before the players had logged in";
}

// A flood from a great many addresses, at the rate an attacker reached (8,000 connections a
// second), holding one or several connections from each: a player who connects from an
// address of his own and sends his login 200 ms later is answered every time.
TEST(Crowd, AFloodFromThousandsOfAddressesKeepsNoNewcomerOut) {
  struct Case {
    int addresses;
    int socketsEach;
  };
  const std::size_t limit = AllowAllDescriptors();
  for (const Case& c : {Case{256, 4}, Case{1024, 1}, Case{1024, 8}}) {
    SCOPED_TRACE(std::to_string(c.addresses) + " addresses, " + std::to_string(c.socketsEach) + " each");
    const std::size_t sockets = static_cast<std::size_t>(c.addresses * c.socketsEach);
    GameServer server(TableConfig{}, MonotonicMs);
    std::string error;
    ASSERT_TRUE(server.Listen("127.0.0.1", 0, &error)) << error;
    ASSERT_LT(sockets + server.maxConnections() + 256, limit) << "too few descriptors for the flood";
    Flood flood({server.port(), Addresses(c.addresses, 10), 8000, sockets, {}});
    Pumped pump(server);
    flood.Start();
    pump(500);
    constexpr int kLogins = 10;
    const Logins logins = LoginsAnswered(pump, server.port(), kLogins);
    flood.Stop();
    std::cout << "flood from " << c.addresses << " addresses (" << c.socketsEach << " sockets each): "
              << flood.opened << " connections at " << static_cast<long>(flood.Rate()) << " a second, "
              << flood.closedByServer << " closed by the server, at most " << pump.most
              << " held; logins sent 200 ms after connecting answered " << logins.answered << " of " << kLogins
              << "\n";
    EXPECT_EQ(logins.answered, kLogins) << logins.failures;
  }
}

// A player shares his address with an attacker who floods it with connections, silent ones or
// ones that send bad reconnect requests for the player's seat, faster than the server holds
// them (so its oldest from there make room all along). Each time the player's link drops he
// comes back with the right values, sent 200 ms after connecting: he is taken back every
// time, however the attacker's requests are slowed.
TEST(Crowd, APlayerGetsBackInWhateverOthersOnHisAddressSend) {
  struct Case {
    const char* name;
    bool badRequests;
  };
  const std::size_t limit = AllowAllDescriptors();
  for (const Case& c : {Case{"silent connections", false}, Case{"bad reconnect requests", true}}) {
    SCOPED_TRACE(c.name);
    TableConfig config;
    config.seed = 11;
    // Fewer places than the server takes by itself: the flood fills them sooner, and the
    // player's connection has less time before it would be the oldest from his address.
    GameServer server(config, MonotonicMs, GameServer::kDefaultLoginTimeoutMs, 1024);
    std::string error;
    ASSERT_TRUE(server.Listen("127.0.0.1", 0, &error)) << error;
    Pumped pump(server);
    constexpr const char* kShared = "127.0.7.1";
    TestPlayer victim("victim");
    auto socket = std::make_unique<SocketClient>();
    ASSERT_TRUE(socket->Connect(server.port(), kShared));
    socket->Send(victim.Login());
    auto serve = [&](std::int64_t ms) {
      const std::int64_t end = MonotonicMs() + ms;
      do {
        pump(1);
        for (const auto& m : socket->Read()) {
          for (const auto& answer : victim.Handle(m)) socket->Send(answer);
        }
      } while (MonotonicMs() < end);
    };
    for (std::int64_t end = MonotonicMs() + 5000; victim.deals == 0 && MonotonicMs() < end;) serve(5);
    ASSERT_EQ(victim.deals, 1);

    // Bad requests name the player's account with an id that is not his seat's.
    TestPlayer guesser = victim;
    guesser.reconnectId ^= 0x5A5A5A5Au;
    const protocol::MessageBlock bad = guesser.Reconnect();
    const std::size_t sockets = server.maxConnections() * 3 / 2;
    ASSERT_LT(sockets + server.maxConnections() + 256, limit) << "too few descriptors for the flood";
    // The rate the attack reached (84,816 connections in 100 s). A connection then waits about
    // 1.2 s before it is the oldest from the address, far beyond the player's 200 ms to his
    // request even on a busy machine; at several thousand a second the race is the machine's.
    Flood flood({server.port(), {kShared}, 850, sockets,
                 c.badRequests ? std::string(bad.bytes().begin(), bad.bytes().end()) : std::string()});
    flood.Start();
    // Until the server is full and the flood pushes out its own.
    for (std::int64_t end = MonotonicMs() + 10000; flood.closedByServer < 100 && MonotonicMs() < end;) serve(10);
    constexpr int kRounds = 10;
    int accepted = 0;
    for (int round = 0; round < kRounds; ++round) {
      socket = std::make_unique<SocketClient>();  // the old link drops
      victim.reconnectResult.reset();
      if (!ConnectWhileServing(*socket, pump, server.port(), kShared, 200)) continue;
      socket->Send(victim.Reconnect());
      for (std::int64_t end = MonotonicMs() + 2000; !victim.reconnectResult && socket->open() && MonotonicMs() < end;) {
        serve(2);
      }
      accepted += victim.reconnectResult == protocol::reconnectreply::kAccepted ? 1 : 0;
    }
    flood.Stop();
    std::cout << "flood of " << c.name << " from the player's address: " << flood.opened << " connections at "
              << static_cast<long>(flood.Rate()) << " a second, " << flood.closedByServer
              << " closed by the server; reconnections with the right values taken " << accepted << " of "
              << kRounds << "\n";
    EXPECT_EQ(accepted, kRounds);
    EXPECT_TRUE(victim.problems.empty());
  }
}

}  // namespace
}  // namespace pelmark::server::testing
