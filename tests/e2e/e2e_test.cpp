// End-to-end runs over real TCP against pelmark-server started as a child: the same Client on a
// real-clock loop, and the real program under Xvfb started by pelmark-hall, directly and through
// microsocks; a script-mode server that feeds the client a message it cannot take.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "connection/command_line.h"
#include "connection/connection.h"
#include "fixture.h"
#include "process.h"
#include "protocol/messages.h"
#include "session/session.h"
#include "session/table_view.h"
#include "support/fake_services.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "table/other_exit_form.h"

namespace pelmark::e2e {
namespace {

// The blocks of one type in the server's --verbose log, in ("in  ") or out ("out "); byte15 >= 0
// also asks for that value of byte 15. The log gives the first bytes of each block in hex.
int BlocksLogged(const std::string& log, const std::string& way, int type, int byte15 = -1) {
  int n = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(way, 0) != 0) continue;
    const std::size_t hex = line.find(' ', 4);
    if (hex == std::string::npos || line.size() < hex + 1 + 32) continue;
    const std::string bytes = line.substr(hex + 1);
    if (std::stoi(bytes.substr(6, 2), nullptr, 16) != type) continue;
    if (byte15 >= 0 && std::stoi(bytes.substr(30, 2), nullptr, 16) != byte15) continue;
    ++n;
  }
  return n;
}

// Where the first line logged after `from` that starts with `prefix` and carries block type
// `type` is; npos when none.
std::size_t NextBlock(const std::string& log, const std::string& prefix, int type, std::size_t from) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", type);
  for (std::size_t at = log.find(prefix, from); at != std::string::npos; at = log.find(prefix, at + 1)) {
    if (at != 0 && log[at - 1] != '\n') continue;
    const std::size_t space = log.find(' ', at + prefix.size());
    if (space != std::string::npos && log.compare(space + 7, 2, hex) == 0) return at;
  }
  return std::string::npos;
}

// The real socket, with its connects counted and timed.
class CountingSocket final : public platform::Socket {
 public:
  explicit CountingSocket(toolkit::EventLoop& loop)
      : inner_(std::make_unique<platform::TcpSocket>(loop)) {
    inner_->OnDataArrival = [this](std::int32_t n) {
      RunEvent([this, n] {
        if (OnDataArrival) OnDataArrival(n);
      });
    };
    inner_->OnClose = [this] {
      RunEvent([this] {
        if (OnClose) OnClose();
      });
    };
  }
  int State() const override { return inner_->State(); }
  void Connect() override {
    connects->push_back(NowMs());
    inner_->RemoteHost = RemoteHost;
    inner_->RemotePort = RemotePort;
    inner_->Connect();
  }
  void Close() override { inner_->Close(); }
  bool SendData(std::span<const std::uint8_t> bytes) override { return inner_->SendData(bytes); }
  std::vector<std::uint8_t> GetData() override { return inner_->GetData(); }

  // Shared with the test, which outlives nothing of the client's.
  std::shared_ptr<std::vector<std::int64_t>> connects = std::make_shared<std::vector<std::int64_t>>();

 private:
  std::unique_ptr<platform::TcpSocket> inner_;
};

// microsocks on the loopback at `port`, once it accepts connections; null when it never did.
std::unique_ptr<Process> StartProxy(int port) {
  auto proxy = std::make_unique<Process>(
      std::vector<std::string>{"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)});
  const std::int64_t end = NowMs() + kStartMs;
  while (NowMs() < end) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (up) return proxy;
    ::usleep(20 * 1000);
  }
  return nullptr;
}

// ---- The same Client on a real-clock loop ----

class InProcess : public E2e {
 protected:
  void LogInFillLeaveAndComeBack(const std::string& line, Process& server) {
    support::TestClient t(support::TestClientOptions{.realNetwork = true});
    session::Start(t.c, connection::ParseCommandLine(line));
    ASSERT_FALSE(t.c.Ended());
    ASSERT_TRUE(RunUntil(t, [&] { return t.c.session.PlayerCount == 3; })) << server.Log();
    EXPECT_TRUE(t.c.session.LoggedIn);
    EXPECT_TRUE(t.c.session.TableReady);
    EXPECT_EQ(t.hall->windowState, "minimised");
    EXPECT_FALSE(t.c.custom[1].name.empty());
    EXPECT_FALSE(t.c.custom[2].name.empty());

    // The hall asks the client to leave: the server sees the leave, the client is idle.
    t.hall->Deliver(connection::kHallIdleMsg);
    EXPECT_TRUE(RunUntil(t, [&] {
      server.Pump(0);
      return LeavesSeen(server.Log()) == 1;
    })) << server.Log();
    EXPECT_EQ(t.c.Winsock1->State(), platform::kSocketClosed);
    EXPECT_EQ(t.c.session.PlayerCount, 0);

    // And connects again when the hall says so.
    t.hall->Deliver(connection::kHallConnectMsg);
    EXPECT_TRUE(RunUntil(t, [&] { return t.c.session.PlayerCount == 3; })) << server.Log();
    EXPECT_FALSE(t.c.Ended());
  }
  // A hurried player for the local seat: ready once the table is full, and each of its bid,
  // doubling and play turns answered by its own clock at the next second (a pass, or the
  // clock's lead). It notes whether the reconnection line showed.
  struct Player {
    bool ready = false;
    bool sawReconnecting = false;
  };
  static void Play(support::TestClient& t, Player& p) {
    Client& c = t.c;
    if (c.Ended() || !c.MainForm) return;
    if (!p.ready && c.session.LoggedIn && c.session.PlayerCount == 3) {
      c.MainForm->AnNiu.Click(2);
      p.ready = true;
    }
    const auto& slots = c.conn.SoftTimers;
    if ((slots[connection::kBidClockSlot].Flag && c.session.BidClockIsBid) ||
        (slots[connection::kPlayClockSlot].Flag && c.hand.OwnClockRuns)) {
      c.hand.ClockSecs = 0;
    }
    if (session::view::SysMsgFirst(c, 0) == "正在重新连接服务器...") p.sawReconnecting = true;
  }

  static std::vector<std::string> DropArgs() {
    // A short turn time: where the client lets a play turn pass, the server answers for it soon.
    return {PELMARK_SERVER_EXE, "--port", "0", "--wild", "2", "--seed", "7", "--robot-delay", "0",
            "--turn-time", "2", "--verbose", "--drop-after", "25", "--drop-after", "40/100"};
  }

  // A hand played through two cuts (the second one in the middle of a block): both reconnect,
  // and the plays go on after each.
  // `eachStep` runs at every step of the client's loop with the client and the server's log.
  using Step = std::function<void(support::TestClient&, const std::string& serverLog)>;
  void PlayThroughTwoCuts(const std::string& line, Process& server, const Step& eachStep = {},
                          std::shared_ptr<std::vector<std::int64_t>>* connects = nullptr) {
    support::TestClientOptions o{.realNetwork = true};
    std::shared_ptr<std::vector<std::int64_t>> counted;
    o.makeSocket = [&counted](toolkit::EventLoop& loop) {
      auto s = std::make_unique<CountingSocket>(loop);
      counted = s->connects;
      return s;
    };
    support::TestClient t(o);
    if (connects != nullptr) *connects = counted;
    const std::int64_t start = NowMs();
    session::Start(t.c, connection::ParseCommandLine(line));
    ASSERT_FALSE(t.c.Ended());
    Player player;
    const auto playsAfterBothCuts = [&] {
      server.Pump(0);
      const std::string& log = server.Log();
      if (eachStep) eachStep(t, log);
      if (BlocksLogged(log, "out ", protocol::msgtype::kReconnectReplyMsg, 1) < 2) return false;
      std::size_t last = NextBlock(log, "out ", protocol::msgtype::kReconnectReplyMsg, 0);
      last = NextBlock(log, "out ", protocol::msgtype::kReconnectReplyMsg, last + 1);
      return NextBlock(log, "out ", protocol::msgtype::kPlayStateMsg, last) != std::string::npos;
    };
    const bool done = RunUntil(
        t, [&] {
          Play(t, player);
          return playsAfterBothCuts();
        },
        120000);
    const std::string& log = server.Log();
    EXPECT_TRUE(done) << log;
    EXPECT_EQ(CountOf(log, "cut "), 2) << log;
    EXPECT_EQ(BlocksLogged(log, "in  ", protocol::msgtype::kReconnectMsg), 2) << log;
    EXPECT_EQ(BlocksLogged(log, "out ", protocol::msgtype::kReconnectReplyMsg, 1), 2) << log;
    EXPECT_EQ(BlocksLogged(log, "out ", protocol::msgtype::kReconnectReplyMsg), 2) << log;
    EXPECT_EQ(CountOf(log, "message before the login"), 0) << log;
    EXPECT_EQ(CountOf(log, "play refused"), 0) << log;
    // Each cut fell in the plays, and plays went on after each reconnection.
    std::size_t at = 0;
    for (int k = 0; k < 2; ++k) {
      const std::size_t cut = log.find("cut ", at);
      ASSERT_NE(cut, std::string::npos);
      EXPECT_NE(NextBlock(log, "out ", protocol::msgtype::kPlayStateMsg, 0), std::string::npos);
      EXPECT_LT(NextBlock(log, "out ", protocol::msgtype::kPlayStateMsg, 0), cut) << log;
      const std::size_t back = NextBlock(log, "out ", protocol::msgtype::kReconnectReplyMsg, cut);
      ASSERT_NE(back, std::string::npos) << log;
      EXPECT_NE(NextBlock(log, "out ", protocol::msgtype::kPlayStateMsg, back), std::string::npos);
      at = back;
    }
    EXPECT_TRUE(player.sawReconnecting);
    EXPECT_TRUE(RunUntil(t, [&] { return t.c.session.LoggedIn; }, 5000));  // the reply read
    EXPECT_FALSE(t.c.Ended());
    std::printf("[ note ] the run through two cuts took %lld ms\n",
                static_cast<long long>(NowMs() - start));
  }
};

TEST_F(InProcess, LogsInFillsTheTableLeavesAndComesBack) {
  Process server(ServerArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  LogInFillLeaveAndComeBack("e2e$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$0$$$0$0$", server);
}

TEST_F(InProcess, ThroughSocks5) {
  if (!Have("microsocks")) GTEST_SKIP() << "microsocks is not installed";
  Process server(ServerArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  const int proxyPort = FreePort();
  Process proxy({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(proxyPort)});
  // microsocks says nothing when it listens; the client's connect retries until the wait ends.
  ::usleep(200 * 1000);
  LogInFillLeaveAndComeBack("e2e$pw$127.0.0.1$" + std::to_string(port) + "$$5$127.0.0.1$" +
                                std::to_string(proxyPort) + "$$$0$$$0$0$",
                            server);
}

TEST_F(InProcess, ACutConnectionReconnectsByItselfAndTheHandGoesOn) {
  Process server(DropArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  PlayThroughTwoCuts("e2e$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$0$$$0$0$", server);
}

TEST_F(InProcess, ACutConnectionReconnectsThroughSocks5) {
  if (!Have("microsocks")) GTEST_SKIP() << "microsocks is not installed";
  Process server(DropArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  const int proxyPort = FreePort();
  auto proxy = StartProxy(proxyPort);
  ASSERT_TRUE(proxy) << "microsocks did not listen";
  PlayThroughTwoCuts("e2e$pw$127.0.0.1$" + std::to_string(port) + "$$5$127.0.0.1$" +
                         std::to_string(proxyPort) + "$$$0$$$0$0$",
                     server);
}

// The proxy goes down with the first cut and comes back on its port 5 s later: the first
// attempt after its return reconnects.
TEST_F(InProcess, AProxyBackAfterTheCutCarriesTheNextAttempt) {
  if (!Have("microsocks")) GTEST_SKIP() << "microsocks is not installed";
  Process server(DropArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  const int proxyPort = FreePort();
  auto proxy = StartProxy(proxyPort);
  ASSERT_TRUE(proxy) << "microsocks did not listen";
  std::int64_t cutAt = 0;
  std::int64_t backAt = 0;
  std::int64_t reconnectedAt = 0;
  std::shared_ptr<std::vector<std::int64_t>> connects;
  const Step step = [&](support::TestClient& t, const std::string& log) {
    if (cutAt == 0 && log.find("cut ") != std::string::npos) {
      cutAt = NowMs();
      proxy.reset();  // killed by its pid
    } else if (cutAt != 0 && backAt == 0 && NowMs() - cutAt >= 5000) {
      proxy = StartProxy(proxyPort);
      backAt = NowMs();
    } else if (backAt != 0 && reconnectedAt == 0 && t.c.session.LoggedIn) {
      reconnectedAt = NowMs();
    }
  };
  PlayThroughTwoCuts("e2e$pw$127.0.0.1$" + std::to_string(port) + "$$5$127.0.0.1$" +
                         std::to_string(proxyPort) + "$$$0$$$0$0$",
                     server, step, &connects);
  ASSERT_NE(backAt, 0);
  ASSERT_NE(reconnectedAt, 0);
  ASSERT_TRUE(connects);
  const auto between = [&](std::int64_t from, std::int64_t to) {
    return std::count_if(connects->begin(), connects->end(),
                         [&](std::int64_t at) { return at > from && at <= to; });
  };
  EXPECT_GE(between(cutAt, backAt), 1);  // an attempt failed while it was down
  EXPECT_EQ(between(backAt, reconnectedAt), 1);
}

// The server goes away in the middle of a hand and stays away: 21 attempts, 3 s apart, then the
// leave-table notice, and nothing after it. A long run, about 70 s.
TEST_F(InProcess, AServerGoneForGoodGivesUpAfterTwentyOneAttempts) {
  auto server = std::make_unique<Process>(std::vector<std::string>{
      PELMARK_SERVER_EXE, "--port", "0", "--wild", "2", "--seed", "7", "--robot-delay", "0", "--verbose"});
  const int port = ServerPort(*server);
  ASSERT_GT(port, 0) << server->Log();
  support::TestClientOptions o{.realNetwork = true};
  std::shared_ptr<std::vector<std::int64_t>> connects;
  o.makeSocket = [&connects](toolkit::EventLoop& loop) {
    auto s = std::make_unique<CountingSocket>(loop);
    connects = s->connects;
    return s;
  };
  support::TestClient t(o);
  session::Start(t.c, connection::ParseCommandLine("e2e$pw$127.0.0.1$" + std::to_string(port) +
                                                   "$$0$$0$$$0$$$0$0$"));
  ASSERT_FALSE(t.c.Ended());
  Player player;
  ASSERT_TRUE(RunUntil(
      t, [&] {
        Play(t, player);
        server->Pump(0);
        return NextBlock(server->Log(), "out ", protocol::msgtype::kPlayStateMsg, 0) != std::string::npos;
      },
      60000))
      << server->Log();
  const std::size_t before = connects->size();
  const std::int64_t killedAt = NowMs();
  server.reset();
  const auto gaveUp = [&] {
    return t.c.frmOtherExit && t.c.frmOtherExit->Visible() &&
           t.c.frmOtherExit->Label1.Caption() == "重连失败，请检查您的网络！";
  };
  ASSERT_TRUE(RunUntil(
      t, [&] {
        Play(t, player);
        return gaveUp();
      },
      90000));
  const std::int64_t noticeAt = NowMs();
  EXPECT_EQ(connects->size() - before, 21u);
  EXPECT_TRUE(player.sawReconnecting);
  RunUntil(t, [] { return false; }, 6000);
  EXPECT_EQ(connects->size() - before, 21u);
  EXPECT_NE(t.c.Winsock1->State(), platform::kSocketConnected);
  EXPECT_FALSE(t.c.Ended());
  std::printf("[ note ] the notice came %lld ms after the server went\n",
              static_cast<long long>(noticeAt - killedAt));
}

TEST_F(RealProgram, StartedByTheHallLogsInLeavesAndComesBack) {
  Process server(ServerArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port), Env());
  ASSERT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log() << server.Log();
  EXPECT_TRUE(hall.WaitFor("0x303 HallOnlineMsg", kStepMs)) << hall.Log();
  // The table filled: the third player's description arrived.
  EXPECT_TRUE(server.WaitFor("726f626f7432", kStepMs)) << server.Log();

  std::size_t mark = hall.Log().size();
  ASSERT_TRUE(hall.Command("send idle"));
  EXPECT_TRUE(hall.WaitFor("client 1 -> hall: 0x400", kStepMs, mark)) << hall.Log();
  const std::int64_t end = NowMs() + kStepMs;
  while (LeavesSeen(server.Log()) < 1 && NowMs() < end) server.Pump(50);
  EXPECT_EQ(LeavesSeen(server.Log()), 1) << server.Log();

  mark = hall.Log().size();
  ASSERT_TRUE(hall.Command("send connect"));
  EXPECT_TRUE(hall.WaitFor("0x303 HallOnlineMsg", kStepMs, mark)) << hall.Log();
  EXPECT_TRUE(hall.WaitFor("hall window: minimised", kStepMs, mark)) << hall.Log();

  // The hall ends; the client finds it gone and ends too, closing its connection.
  ASSERT_TRUE(hall.Command("quit"));
  EXPECT_EQ(hall.Wait(kStepMs), 0) << hall.Log();
  EXPECT_TRUE(server.WaitFor("closed 2", kStepMs)) << server.Log();
}

TEST_F(RealProgram, HallGoneEndsTheClientWithItsCode) {
  Process server(ServerArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  // The hall without a client of its own; the client is started here to see its exit code.
  Process hall({PELMARK_HALL_EXE, "--no-client"}, Env());
  ASSERT_TRUE(hall.WaitFor("listening", kStartMs)) << hall.Log();
  std::vector<std::string> client = {PELMARK_CLIENT_EXE};
  for (const std::string& piece :
       {"e2e$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$0$Quenby山庄$$0$0$"}) {
    client.push_back(piece);
  }
  Process table(client, Env());
  ASSERT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log() << table.Log();
  ASSERT_TRUE(hall.Command("quit"));
  EXPECT_EQ(table.Wait(kStepMs), client::kExitHallGone) << table.Log();
}

TEST_F(RealProgram, ThreeClientsWithTheirOwnFolders) {
  Process server(ServerArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  std::vector<std::unique_ptr<Process>> halls;
  for (int i = 0; i < 3; ++i) {
    const std::string home = base_ + "/home" + std::to_string(i);
    std::filesystem::create_directories(home);
    halls.push_back(std::make_unique<Process>(
        Hall(port, {"--caption", "hall" + std::to_string(i), "--custom-titles", "--account",
                    "p" + std::to_string(i)}),
        std::vector<std::string>{"PELMARK_HOME=" + home, "XDG_RUNTIME_DIR=" + runtime_,
                                 "DISPLAY=" + display_}));
  }
  for (auto& hall : halls) {
    EXPECT_TRUE(hall->WaitFor("0x303 HallOnlineMsg", 30000)) << hall->Log();
  }
  // A fourth copy in the first one's folder is refused: it shows its warning (a box that waits
  // for the user) and never reaches the server.
  // The login of account p0, as the server logs its first bytes.
  const std::string p0Login = "00000012000000000000000a000001007030";
  server.Pump(200);
  EXPECT_EQ(CountOf(server.Log(), p0Login), 1) << server.Log();
  Process second({PELMARK_CLIENT_EXE,
                  "p0$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$1$hall0$$0$0$"},
                 {"PELMARK_HOME=" + base_ + "/home0", "XDG_RUNTIME_DIR=" + runtime_,
                  "DISPLAY=" + display_});
  EXPECT_EQ(second.Wait(2000), -1) << second.Log();
  server.Pump(200);
  EXPECT_EQ(CountOf(server.Log(), p0Login), 1) << server.Log();
}

TEST_F(RealProgram, ThroughSocks5) {
  if (!Have("microsocks")) GTEST_SKIP() << "microsocks is not installed";
  Process server(ServerArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  const int proxyPort = FreePort();
  Process proxy({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(proxyPort)});
  ::usleep(200 * 1000);
  Process hall(Hall(port, {"--proxy-type", "5", "--proxy-host", "127.0.0.1", "--proxy-port",
                           std::to_string(proxyPort)}),
               Env());
  EXPECT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log() << server.Log();
  EXPECT_TRUE(server.WaitFor("726f626f7432", kStepMs)) << server.Log();
}

TEST_F(RealProgram, ScriptedBadDealRestoresTheHallBeforeTheEnd) {
  const std::string log = RestoredBeforeTheFailure("bad_deal.txt",
                                                   "expect 18\n"
                                                   "send 18 15=1 11=20\n"
                                                   "send 20 6=1 226=1 168=\"e2e\"\n"
                                                   "send 1 96=5\n"
                                                   "wait 3000\n");
  EXPECT_GE(CountOf(log, "SC_RESTORE"), 2) << log;  // the start-up's, then the failure's
}

// The real program loses its connection after the login; its reconnection is refused: the
// hall is restored before the client ends.
TEST_F(RealProgram, ARefusedReconnectionRestoresTheHallBeforeTheEnd) {
  RestoredBeforeTheFailure("refused_reconnection.txt",
                           "expect 18\n"
                           "send 18 15=1 11=20\n"
                           "send 20 6=1 226=1 168=\"e2e\"\n"
                           "wait 1000\n"
                           "close\n"
                           "expect 28 timeout=15000\n"
                           "send 29 15=0\n"
                           "wait 3000\n",
                           true);
}

TEST_F(RealProgram, HostileChatLinesAreShownOrDroppedAndTheClientCarriesOn) {
  const std::string script = base_ + "/hostile_chat.txt";
  std::ofstream(script) << "expect 18\n"
                           "send 18 15=1 11=20\n"
                           "send 20 6=1 226=1 168=\"e2e\"\n"
                           "# quick phrases no list holds\n"
                           "send 19 6=2 9=1 15=0 16=\"a\"\n"
                           "send 19 6=2 9=2 15=255 16=\"b\"\n"
                           "# control bytes, a line under another name, a bad seat byte\n"
                           "send 19 6=2 16:41010a0d0942\n"
                           "send 19 6=2 16=\"Bobby said: spoof\"\n"
                           "send 19 6=3 9=1 15=1 16=\"c\"\n"
                           "# GBK text filling the whole text field, no zero byte\n"
                           "send 19 6=4 16:b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1b0a1\n"
                           "# a dialect announcement with a code no dialect has\n"
                           "send 19 6=2 16=2 17:000003e8 236:00000901\n"
                           "expect 24 timeout=8000\n";
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port, {"--exit-with-client"}), Env());
  const int status = server.Wait(30000);
  hall.WaitFor("\n", 100);
  EXPECT_EQ(status, 0) << server.Log() << hall.Log();
}

}  // namespace
}  // namespace pelmark::e2e
