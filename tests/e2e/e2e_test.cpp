// End-to-end runs over real TCP against pelmark-server started as a child: the same Client on a
// real-clock loop, and the real program under Xvfb started by pelmark-hall, directly and through
// microsocks; a script-mode server that feeds the client a message it cannot take.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chat/chat.h"
#include "connection/command_line.h"
#include "connection/connection.h"
#include "fixture.h"
#include "process.h"
#include "protocol/messages.h"
#include "session/session.h"
#include "hand/hand.h"
#include "hand/play_forms.h"
#include "rules/rules.h"
#include "pictures/tables.h"
#include "table/main_form.h"
#include "table/table.h"
#include "toolkit/qt/form_widget.h"
#include "session/table_view.h"
#include "support/fake_services.h"
#include "support/http_server.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "table/other_exit_form.h"
#include "qt_app.h"
#include "toolkit/qt/qt_view.h"

namespace pelmark::e2e {
namespace {

// A real socket watched by the test: its connects counted and timed, every received byte kept
// to read whole blocks afterwards.
class WatchedSocket final : public platform::Socket {
 public:
  explicit WatchedSocket(std::unique_ptr<platform::Socket> inner) : inner_(std::move(inner)) {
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
  explicit WatchedSocket(toolkit::EventLoop& loop) : WatchedSocket(std::make_unique<platform::TcpSocket>(loop)) {}
  int State() const override { return inner_->State(); }
  void Connect() override {
    connects->push_back(NowMs());
    // The part of a block a cut connection delivered is dropped, as the client drops it.
    received.resize(received.size() - received.size() % protocol::kMessageSize);
    inner_->RemoteHost = RemoteHost;
    inner_->RemotePort = RemotePort;
    inner_->Connect();
  }
  void Close() override { inner_->Close(); }
  bool SendData(std::span<const std::uint8_t> bytes) override { return inner_->SendData(bytes); }
  std::vector<std::uint8_t> GetData() override {
    std::vector<std::uint8_t> got = inner_->GetData();
    received.insert(received.end(), got.begin(), got.end());
    return got;
  }

  // The received blocks of the run, whole.
  std::vector<protocol::MessageBlock> Blocks() const {
    std::vector<protocol::MessageBlock> out;
    for (std::size_t at = 0; at + protocol::kMessageSize <= received.size(); at += protocol::kMessageSize) {
      out.push_back(protocol::MessageBlock::FromBytes(
          std::span<const std::uint8_t>(received.data() + at, protocol::kMessageSize)));
    }
    return out;
  }

  // Shared with the test, which outlives nothing of the client's.
  std::shared_ptr<std::vector<std::int64_t>> connects = std::make_shared<std::vector<std::int64_t>>();
  std::vector<std::uint8_t> received;

 private:
  std::unique_ptr<platform::Socket> inner_;
};

// The settlement's revealed hands against the cards the client counted down for those seats;
// false when no settlement came.
bool ExpectCountsAsRevealed(Client& c, const WatchedSocket& wire) {
  bool settlement = false;
  for (const protocol::MessageBlock& b : wire.Blocks()) {
    if (b.Type() != protocol::msgtype::kHandOverMsg) continue;
    settlement = true;
    const protocol::HandOverMsg h = protocol::HandOverMsg::Read(b);
    for (auto [hand, seat] : {std::pair{h.hand1, h.hand1Seat}, std::pair{h.hand2, h.hand2Seat}}) {
      const int p = session::RelativePosition(c, seat);
      if (p == 0) continue;
      const auto left = std::count_if(hand.begin(), hand.end(), [](std::uint32_t code) { return code != 0; });
      EXPECT_EQ(left, c.custom[static_cast<std::size_t>(p)].CardCount) << "position " << p;
    }
  }
  return settlement;
}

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
    HurryClocks(c);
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
  // With `toSettlement` the hand goes on to its settlement, whose revealed hands must hold what
  // the client counted: no card lost or doubled by a block resent after a cut.
  void PlayThroughTwoCuts(const std::string& line, Process& server, const Step& eachStep = {},
                          std::shared_ptr<std::vector<std::int64_t>>* connects = nullptr,
                          bool toSettlement = false) {
    support::TestClientOptions o{.realNetwork = true};
    std::shared_ptr<std::vector<std::int64_t>> counted;
    WatchedSocket* wire = nullptr;
    o.makeSocket = [&counted, &wire](toolkit::EventLoop& loop) {
      auto s = std::make_unique<WatchedSocket>(loop);
      counted = s->connects;
      wire = s.get();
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
    if (toSettlement) {
      EXPECT_TRUE(RunUntil(
          t, [&] {
            Play(t, player);
            return t.c.table.GameCount >= 1;
          },
          60000))
          << server.Log();
      server.Pump(0);
      EXPECT_EQ(BlocksLogged(server.Log(), "out ", protocol::msgtype::kHandOverMsg), 1) << server.Log();
      EXPECT_EQ(CountOf(server.Log(), "play refused"), 0) << server.Log();
      EXPECT_TRUE(ExpectCountsAsRevealed(t.c, *wire));
    }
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
  const auto proxy = StartProxy(proxyPort);
  ASSERT_TRUE(proxy) << "microsocks never listened on " << proxyPort;
  LogInFillLeaveAndComeBack("e2e$pw$127.0.0.1$" + std::to_string(port) + "$$5$127.0.0.1$" +
                                std::to_string(proxyPort) + "$$$0$$$0$0$",
                            server);
}

TEST_F(InProcess, ACutConnectionReconnectsByItselfAndTheHandGoesOn) {
  Process server(DropArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  PlayThroughTwoCuts("e2e$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$0$$$0$0$", server, {}, nullptr,
                     /*toSettlement=*/true);
}

// Two players at one table, each with its own program folder and the shipped chat.ini: their
// loops take turns on the real clock while the server relays the chat between them.
TEST_F(InProcess, TwoPlayersChatAtOneTable) {
  Process server(ServerArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  support::TestClient alice(support::TestClientOptions{.realNetwork = true});
  support::TestClient bob(support::TestClientOptions{.realNetwork = true});
  for (support::TestClient* t : {&alice, &bob}) {
    std::filesystem::copy_file(std::string(PELMARK_RUNTIME_DIR) + "/chat.ini",
                               t->home->Path() + "/chat.ini");
  }
  const auto line = [port](const std::string& account) {
    return account + "$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$0$$$0$0$";
  };
  session::Start(alice.c, connection::ParseCommandLine(line("alice")));
  session::Start(bob.c, connection::ParseCommandLine(line("bob")));
  ASSERT_FALSE(alice.c.Ended() || bob.c.Ended());

  bool bobBlinked = false;
  const auto both = [&](auto done, int ms = kStepMs) {
    const std::int64_t end = NowMs() + ms;
    while (!done() && NowMs() < end && !alice.c.Ended() && !bob.c.Ended()) {
      alice.loop.RunFor(10);
      bob.loop.RunFor(10);
      bobBlinked = bobBlinked || bob.c.chat.BlinkSteps > 0;
      server.Pump(0);
    }
    return done();
  };
  const auto positionOf = [](support::TestClient& t, const std::string& nick) {
    for (int p = 1; p <= 2; ++p) {
      if (t.c.PlayerInfo[static_cast<std::size_t>(p)].Nick == nick) return p;
    }
    return 0;
  };
  ASSERT_TRUE(both([&] { return positionOf(alice, "bob") != 0 && positionOf(bob, "alice") != 0; }))
      << server.Log();
  const int bobAtAlice = positionOf(alice, "bob");
  const int aliceAtBob = positionOf(bob, "alice");

  const auto shows = [](support::TestClient& t, const std::string& text) {
    const std::vector<std::string> lines = chat::Talk(t.c).Text1.Items();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  const auto enter = [](support::TestClient& t, const std::string& text) {
    t.c.MainForm->Chat.SetText(text);
    int key = 13;
    chat::ChatKeyPress(t.c, key);
  };

  // A line to everybody: "you" at alice, her name at bob, whose chat button starts blinking.
  EXPECT_FALSE(bobBlinked);
  enter(alice, "hello");
  EXPECT_TRUE(both([&] { return shows(bob, "alice说道： hello") && shows(alice, "你说道： hello"); }))
      << server.Log() << "\nalice:\n" << ::testing::PrintToString(chat::Talk(alice.c).Text1.Items());
  EXPECT_TRUE(bobBlinked);

  // A click on bob's avatar addresses the next line to him alone, once the gate has reopened (its
  // 0.8 s timer comes when alice's loop gets to it).
  ASSERT_TRUE(both([&] { return alice.c.chat.ChatAllowed; }));
  chat::TouClick(alice.c, bobAtAlice);
  enter(alice, alice.c.MainForm->Chat.Text() + "hi");
  EXPECT_TRUE(both([&] { return shows(bob, "alice对你说道： hi"); })) << server.Log();
  // A second line within 0.8 s is refused at alice's.
  enter(alice, "again");
  EXPECT_TRUE(shows(alice, "（发送消息太快！）"));

  // Phrase 3 of list 2: bob sees alice's bubble with it and hears her voice for it.
  chat::PhraseForm& phrases = chat::huifu(alice.c);
  ASSERT_GE(phrases.List2.ListCount(), 3);
  const std::string phrase = phrases.List2.List(2);
  phrases.List2.SetListIndex(2);
  bob.sound->starts.clear();
  chat::PhraseDblClick(alice.c, 2);
  const auto& bubble = bob.c.speakBoxes[static_cast<std::size_t>(aliceAtBob)];
  ASSERT_TRUE(both([&] { return bubble && bubble->Visible(); })) << server.Log();
  EXPECT_EQ(bubble->labPhrase.Caption(), phrase);
  const auto voice = std::find_if(bob.sound->starts.begin(), bob.sound->starts.end(), [](const auto& s) {
    return s.path.size() > 8 && s.path.compare(s.path.size() - 8, 8, "0203.wav") == 0;
  });
  ASSERT_NE(voice, bob.sound->starts.end());
  EXPECT_EQ(voice->target, aliceAtBob);
  // The bubble fades for about five seconds, then leaves the screen: some 330 steps of a 15 ms
  // timer, never sooner, and later where the loops come late to them (bob's runs only every
  // other slice here), which the deadline allows for.
  const std::int64_t shown = NowMs();
  EXPECT_TRUE(both([&] { return bubble->Left() < 0; }, 60000));
  EXPECT_GE(NowMs() - shown, 4000);
  EXPECT_FALSE(alice.c.Ended() || bob.c.Ended());
}

// ---- The real program under Xvfb, started by pelmark-hall ----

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
    auto s = std::make_unique<WatchedSocket>(loop);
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
  const PortHeld gone(port);
  ASSERT_TRUE(gone.Held()) << "another took the port of the server gone";
  const auto gaveUp = [&] {
    return t.c.frmOtherExit && t.c.frmOtherExit->Visible() &&
           t.c.frmOtherExit->Label1.Caption() == "重连失败，请检查您的网络！";
  };
  // 21 attempts 3 s apart, each later on a busy machine: about 65 s, bounded far beyond it.
  ASSERT_TRUE(RunUntil(
      t, [&] {
        Play(t, player);
        return gaveUp();
      },
      180000));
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
  ASSERT_TRUE(hall.Command("send idle")) << hall.Error();
  EXPECT_TRUE(hall.WaitFor("client 1 -> hall: 0x400", kStepMs, mark)) << hall.Log();
  const std::int64_t end = NowMs() + kStepMs;
  while (LeavesSeen(server.Log()) < 1 && NowMs() < end) server.Pump(50);
  EXPECT_EQ(LeavesSeen(server.Log()), 1) << server.Log();

  mark = hall.Log().size();
  ASSERT_TRUE(hall.Command("send connect")) << hall.Error();
  EXPECT_TRUE(hall.WaitFor("0x303 HallOnlineMsg", kStepMs, mark)) << hall.Log();
  EXPECT_TRUE(hall.WaitFor("hall window: minimised", kStepMs, mark)) << hall.Log();

  // The hall ends; the client finds it gone and ends too, closing its connection.
  ASSERT_TRUE(hall.Command("quit")) << hall.Error();
  EXPECT_EQ(hall.Wait(kStepMs), 0) << hall.Log();
  EXPECT_TRUE(server.WaitFor("closed 2", kStepMs)) << server.Log();
}

TEST_F(RealProgram, HallGoneEndsTheClientWithItsCode) {
  Process server(ServerArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  // The hall without a client of its own; the client is started here to see its exit code.
  Process hall({PELMARK_HALL_EXE, "--no-client", "--trace"}, Env());
  ASSERT_TRUE(hall.WaitFor("listening", kStartMs)) << hall.Log();
  std::vector<std::string> client = {PELMARK_CLIENT_EXE};
  for (const std::string& piece :
       {"e2e$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$0$Quenby山庄$$0$0$"}) {
    client.push_back(piece);
  }
  Process table(client, Env());
  ASSERT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log() << table.Log();
  ASSERT_TRUE(hall.Command("quit")) << hall.Error();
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
                                 "DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"}));
  }
  for (auto& hall : halls) {
    EXPECT_TRUE(hall->WaitFor("0x303 HallOnlineMsg", 30000)) << hall->Log() << server.Log();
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
                  "DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"});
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
  const auto proxy = StartProxy(proxyPort);
  ASSERT_TRUE(proxy) << "microsocks never listened on " << proxyPort;
  Process hall(Hall(port, {"--proxy-type", "5", "--proxy-host", "127.0.0.1", "--proxy-port",
                           std::to_string(proxyPort)}),
               Env());
  EXPECT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log() << server.Log();
  EXPECT_TRUE(server.WaitFor("726f626f7432", kStepMs)) << server.Log();
}

TEST_F(RealProgram, ScriptedBadDealRestoresTheHallBeforeTheEnd) {
  const std::string log = RestoredBeforeTheFailure("bad_deal.txt",
                                                   "expect 18 timeout=30000\n"
                                                   "send 18 15=1 11=20\n"
                                                   "send 20 6=1 226=1 168=\"e2e\"\n"
                                                   "send 1 96=5\n"
                                                   "wait 3000\n");
  EXPECT_GE(CountOf(log, "SC_RESTORE"), 2) << log;  // the start-up's, then the failure's
}

// The real program at a table with a wealth multiple (5, from the players' descriptions): a
// table state naming a multiple whose top byte is 0x80 does not fit, and the client ends with
// the hall restored, before it could show or use a negative multiple.
TEST_F(RealProgram, AWealthMultipleThatDoesNotFitRestoresTheHallBeforeTheEnd) {
  const std::string log = RestoredBeforeTheFailure("wealth_too_large.txt",
                                                   "expect 18 timeout=30000\n"
                                                   "send 18 15=1 11=20\n"
                                                   "send 20 6=1 226=1 168=\"e2e\" 234=5\n"
                                                   "send 20 6=1 226=2 168=\"left\" 234=5\n"
                                                   "send 20 6=1 226=4 168=\"right\" 234=5\n"
                                                   "send 16 15=0 16=0 17=0 18=0 19=128\n"
                                                   "wait 3000\n");
  EXPECT_GE(CountOf(log, "SC_RESTORE"), 2) << log;  // the start-up's, then the failure's
}

// The real program loses its connection after the login; its reconnection is refused: the
// hall is restored before the client ends.
TEST_F(RealProgram, ARefusedReconnectionRestoresTheHallBeforeTheEnd) {
  RestoredBeforeTheFailure("refused_reconnection.txt",
                           "expect 18 timeout=30000\n"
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
  std::ofstream(script) << "expect 18 timeout=30000\n"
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
                           "# the client carries on: its next keep-alive (one each 5 s from the login)\n"
                           "expect 24 timeout=30000\n";
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port, {"--exit-with-client"}), Env());
  const int status = server.Wait(90000);
  hall.WaitFor("\n", 100);
  EXPECT_EQ(status, 0) << server.Log() << hall.Log();
}


// Another player floods the table with chat faster than the client takes messages (one a
// tick): 300 lines at once, more than its receive ring holds. The client drops chat lines, not
// itself: it goes on sending its keep-alives.
TEST_F(RealProgram, AChatFloodDoesNotEndTheClient) {
  const std::string script = base_ + "/chat_flood.txt";
  std::ofstream steps(script);
  steps << "expect 18 timeout=30000\n"
           "send 18 15=1 11=20\n"
           "send 20 6=1 226=1 168=\"e2e\"\n";
  for (int k = 0; k < 300; ++k) steps << "send 19 6=2 16=\"flood " << k << "\"\n";
  // Two keep-alives after the flood, one each 5 s from the login, however late a busy machine
  // lets the client get to them.
  steps << "expect 24 timeout=30000\n"
           "expect 24 timeout=30000\n";
  steps.close();
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port, {"--exit-with-client"}), Env());
  const int status = server.Wait(120000);
  hall.Pump(0);
  EXPECT_EQ(status, 0) << server.Log() << hall.Log();
  EXPECT_EQ(hall.Log().find("the client ended"), std::string::npos) << hall.Log();
}

// The same hostile lines seen in the chat history: a line that claims another player's name is
// shown behind the name of the seat that really sent it, to everybody and addressed alike;
// control bytes become blanks; a line under the speaker's own name stays as sent.
TEST_F(E2e, HostileChatLinesShowBehindTheRealSpeaker) {
  const std::string script = base_ + "/spoofed_chat.txt";
  std::ofstream(script) << "expect 18 timeout=30000\n"
                           "send 18 15=1 11=20\n"
                           "send 20 6=1 226=1 16=\"e2e\" 168=\"e2e\"\n"
                           "send 20 6=1 226=2 16=\"Bob\" 168=\"bob\"\n"
                           "send 20 6=1 226=4 16=\"Ann\" 168=\"ann\"\n"
                           "# Bob speaks under Ann's name, to all and then to the local player\n"
                           "send 19 6=2 16:416e6ecbb5b5c0a3ba206869\n"
                           "send 19 6=2 11=1 16:416e6ecbb5b5c0a3ba2078\n"
                           "# Bob under his own name; control bytes\n"
                           "send 19 6=2 16:426f62cbb5b5c0a3ba2068656c6c6f\n"
                           "send 19 6=2 16:41010a0d0942\n"
                           "wait 20000\n";
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  support::TestClient t(support::TestClientOptions{.realNetwork = true});
  session::Start(t.c, connection::ParseCommandLine("e2e$pw$127.0.0.1$" + std::to_string(port) +
                                                   "$$0$$0$$$0$$$0$0$"));
  ASSERT_FALSE(t.c.Ended());
  const std::vector<std::string> expected = {"Bob说道： Ann说道： hi", "Bob对你说道： Ann说道： x",
                                             "Bob说道： hello", "Bob说道： A    B"};
  auto lines = [&] {
    const toolkit::ListBox& list = chat::Talk(t.c).Text1;
    std::vector<std::string> out;
    for (int i = 0; i < list.ListCount(); ++i) out.push_back(list.List(i));
    return out;
  };
  const bool all = RunUntil(t, [&] {
    const auto shown = lines();
    return std::all_of(expected.begin(), expected.end(), [&](const std::string& line) {
      return std::find(shown.begin(), shown.end(), line) != shown.end();
    });
  });
  std::string history;
  for (const std::string& line : lines()) history += line + "\n";
  EXPECT_TRUE(all) << history << server.Log();
  for (const std::string& line : lines()) EXPECT_NE(line.rfind("Ann", 0), 0u) << line;
  EXPECT_FALSE(t.c.Ended());
}

// ---- The web panels and the table's keys in the real program ----

// An advertisement page of one colour no picture of the table has.
constexpr const char* kAdColour = "#12AB34";
const std::string kAdPage =
    "<html><body style='margin:0;background:#12ab34'><div style='height:2000px'></div></body></html>";

class WebAndKeys : public RealProgram {
 protected:
  void SetUp() override {
    RealProgram::SetUp();
    if (IsSkipped()) return;
    if (!Have("import") || !Have("convert")) GTEST_SKIP() << "imagemagick is not installed";
    // The web engine module beside the program, as in the runtime folder.
    std::filesystem::copy_file(PELMARK_WEB_MODULE, home_ + "/libpelmark_web.so");
  }
  std::vector<std::string> Env() const {
    std::vector<std::string> env = RealProgram::Env();
    // The engine's sandbox refuses to start as root; only the tests turn it off.
    if (::geteuid() == 0) env.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
    return env;
  }
  void WebHost(const support::HttpServer& web) const {
    std::ofstream(home_ + "/pelmark.ini") << "[pelmark]\nWebHost=" << web.Url("").substr(7) << "\n";
  }
  // The pixels of the screen in the advertisement's colour.
  long AdPixels() const {
    const std::string shot = std::getenv("PELMARK_E2E_SHOT") ? std::getenv("PELMARK_E2E_SHOT") : base_ + "/shot.png";
    Output("import -display " + display_ + " -window root " + shot + " 2>/dev/null");
    return std::atol(Output("convert " + shot + " -alpha off -fill black +opaque '" + kAdColour +
                            "' -fill white -opaque '" + kAdColour + "' -format '%[fx:int(mean*w*h+0.5)]' info:")
                         .c_str());
  }
  static bool Requested(support::HttpServer& web, const std::string& path) {
    const auto r = web.Requests();
    return std::find(r.begin(), r.end(), path) != r.end();
  }
  static int KeepAlives(const std::string& log) {
    int n = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      const std::size_t hex = line.rfind("in  ", 0) == 0 ? line.find(' ', 4) : std::string::npos;
      if (hex != std::string::npos && line.size() > hex + 8 && line.substr(hex + 7, 2) == "18") ++n;
    }
    return n;
  }
};

TEST_F(WebAndKeys, PanelsLoadFromTheWebHostAfterTheLogin) {
  support::HttpServer web({{"/ad/adpmk.php", support::HttpServer::Html(kAdPage)},
                           {"/info.html", support::HttpServer::Html("<html><body>info</body></html>")}});
  WebHost(web);
  std::vector<std::string> args = ServerArgs();
  args.insert(args.end(), {"--info-url", web.Url("/info.html")});
  Process server(args);
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port), Env());
  ASSERT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log();
  EXPECT_TRUE(Until([&] { return Requested(web, "/ad/adpmk.php") && Requested(web, "/info.html"); }, 30000))
      << hall.Log();
  // The advertisement covers its 300 x 75 place.
  long seen = 0;
  EXPECT_TRUE(Until([&] { return (seen = AdPixels()) >= 300 * 75 * 9 / 10; }, 30000)) << seen << hall.Log();
}

TEST_F(WebAndKeys, AddressesOutsideTheWebAreNotFollowed) {
  support::HttpServer web(std::map<std::string, std::string>{{"/ad/adpmk.php",
                            "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n"
                            "Connection: close\r\n\r\n"}});
  WebHost(web);
  std::vector<std::string> args = ServerArgs();
  args.insert(args.end(), {"--info-url", "file:///etc/passwd"});
  Process server(args);
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port), Env());
  ASSERT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log();
  EXPECT_TRUE(Until([&] { return Requested(web, "/ad/adpmk.php"); }, 30000)) << hall.Log();
  // The client carries on: two more keep-alives (one each 5 s, late on a busy machine).
  server.Pump(0);
  const int before = KeepAlives(server.Log());
  EXPECT_TRUE(Until([&] {
    server.Pump(0);
    return KeepAlives(server.Log()) >= before + 2;
  }, 60000)) << server.Log();
  EXPECT_EQ(web.Requests(), std::vector<std::string>{"/ad/adpmk.php"});
  EXPECT_EQ(AdPixels(), 0);
}

TEST_F(WebAndKeys, BossKeyEscAndADoubleClickOnConfirm) {
  if (!Have("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Process server(ServerArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port, {"--custom-titles", "--table-title", "PelmarkTableE2e"}), Env());
  ASSERT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log();
  ASSERT_TRUE(server.WaitFor("726f626f7432", kStepMs)) << server.Log();
  std::string table;
  ASSERT_TRUE(Until([&] { return !(table = Xdo("search --onlyvisible --name PelmarkTableE2e")).empty(); }));
  const std::string id = table.substr(0, table.find('\n'));

  // A click on the bare table gives it the keys (and hides the dialog if an earlier try showed
  // it); Esc shows the exit dialog. Without a window manager the focus may take a moment: the
  // click and the key are tried again until it shows.
  std::string dialog;
  EXPECT_TRUE(Until([&] {
    Xdo("mousemove --window " + id + " 600 400 click 1");
    Xdo("windowfocus --sync " + id);
    Xdo("key Escape");
    return Until([&] { return !(dialog = Xdo("search --onlyvisible --name '退出'")).empty(); }, 5000);
  }, 60000));
  ASSERT_FALSE(dialog.empty());
  const std::string dialogId = dialog.substr(0, dialog.find('\n'));
  // A double click on its confirm button leaves once.
  std::size_t mark = hall.Log().size();
  Xdo("mousemove --window " + dialogId + " 80 139 click --repeat 2 --delay 40 1");
  EXPECT_TRUE(hall.WaitFor("SC_RESTORE", kStepMs, mark)) << hall.Log();
  EXPECT_TRUE(Until([&] {
    server.Pump(0);
    return LeavesSeen(server.Log()) >= 1;
  })) << server.Log();
  // Then 3 s more, for a second leave that must not come.
  const std::int64_t end = NowMs() + 3000;
  while (NowMs() < end) server.Pump(100);
  EXPECT_EQ(LeavesSeen(server.Log()), 1) << server.Log();
  EXPECT_EQ(CountOf(hall.Log().substr(mark), "SC_RESTORE"), 1) << hall.Log();

  // Back at the table, F1 minimises it and the hall.
  mark = hall.Log().size();
  ASSERT_TRUE(hall.Command("send connect")) << hall.Error();
  ASSERT_TRUE(hall.WaitFor("hall window: minimised", kStepMs, mark)) << hall.Log();
  mark = hall.Log().size();
  Xdo("windowmap " + id);
  Xdo("mousemove --window " + id + " 600 400 click 1");
  Xdo("windowfocus --sync " + id);
  Xdo("key F1");
  // (Xvfb has no window manager to unmap a minimised window, so only the hall's side is seen.)
  EXPECT_TRUE(hall.WaitFor("hall window: minimised", kStepMs, mark)) << hall.Log();
}

// The score board by real clicks: the score button shows it, the close mark at its top right
// hides it, a drag on its background moves it, a click on the table hides it again.
TEST_F(RealProgram, TheScoreBoardClosesMovesAndGoesOnATableClick) {
  if (!Have("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Process server(ServerArgs());
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port, {"--custom-titles", "--table-title", "PelmarkBoardsE2e"}), Env());
  ASSERT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log();
  ASSERT_TRUE(server.WaitFor("726f626f7432", kStepMs)) << server.Log();
  std::string table;
  ASSERT_TRUE(Until([&] { return !(table = Xdo("search --onlyvisible --name PelmarkBoardsE2e")).empty(); }));
  const std::string id = table.substr(0, table.find('\n'));
  const auto board = [&] {
    const std::string found = Xdo("search --onlyvisible --name '战绩板'");
    return found.substr(0, found.find('\n'));
  };
  // Where the board's window is on the screen: "x y".
  const auto place = [&](const std::string& w) {
    std::string xy = Xdo("getwindowgeometry --shell " + w);
    int x = 0, y = 0;
    std::sscanf(xy.c_str() + xy.find("X="), "X=%d\nY=%d", &x, &y);
    return std::pair{x, y};
  };
  // The score button (tool button 5) of the framed 1040 x 796 window, its middle, clicked once:
  // the button shows and hides the board in turn, so a second click, taken as a click of its
  // own when it comes late, would hide the board again.
  const auto showBoard = [&] {
    Xdo("mousemove --window " + id + " 684 771 click 1");
    std::string w;
    EXPECT_TRUE(Until([&] { return !(w = board()).empty(); }));
    return w;
  };

  std::string w = showBoard();
  ASSERT_FALSE(w.empty());
  // The close mark: Image1(0) at 424, 0, 49 x 17 of the 464-pixel board.
  Xdo("mousemove --window " + w + " 444 8 click 1");
  EXPECT_TRUE(Until([&] { return board().empty(); }));

  w = showBoard();
  ASSERT_FALSE(w.empty());
  const auto [x0, y0] = place(w);
  // A drag by the title band, which is the board's background.
  Xdo("mousemove --window " + w + " 300 16 mousedown 1");
  Xdo("mousemove_relative --sync 60 40");
  Xdo("mousemove_relative --sync 20 10 mouseup 1");
  EXPECT_TRUE(Until([&] {
    const auto [x1, y1] = place(w);
    return x1 == x0 + 80 && y1 == y0 + 50;
  })) << place(w).first << "," << place(w).second << " from " << x0 << "," << y0;

  // A click on the bare table beside it hides it.
  Xdo("mousemove --window " + id + " 150 450 click 1");
  EXPECT_TRUE(Until([&] { return board().empty(); }));
}

}  // namespace
}  // namespace pelmark::e2e

namespace pelmark::e2e {
namespace {

// Everything under `folder` as one text, to look for what must not be written anywhere.
std::string AllFiles(const std::string& folder) {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    all += s.str();
  }
  return all;
}

// The real program started by the hall with props allowed: the stand-in plug-in from the
// program folder gets the hall's argument and the password (its length only in the call log),
// and hears of all three players.
TEST_F(RealProgram, PropsPluginStartsWithTheHallsValues) {
  const std::string tools = home_ + "/plugin/tools";
  std::filesystem::create_directories(tools);
  for (const std::string& d : {home_, home_ + "/plugin", tools}) {
    std::filesystem::permissions(d, std::filesystem::perms(0755));
  }
  const std::string lib = tools + "/libpelmark_props.so";
  std::filesystem::copy_file(PELMARK_PROPS_PLUGIN, lib);
  std::filesystem::permissions(lib, std::filesystem::perms(0644));
  std::ofstream(tools + "/props.script") << "score now\nitem start sys 道具已就绪\n";
  const std::string callLog = base_ + "/calls.log";

  std::vector<std::string> args = ServerArgs();
  args.push_back("--props");
  Process server(args);
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  std::vector<std::string> env = Env();
  env.push_back("PELMARK_PROPS_LOG=" + callLog);
  Process hall({PELMARK_HALL_EXE, "--trace", "--client", PELMARK_CLIENT_EXE, "--account", "e2e",
                "--password", "s3cret", "--port", std::to_string(port), "--props", "1",
                "--props-arg", "7"},
               env);
  ASSERT_TRUE(hall.WaitFor("0x303 HallOnlineMsg", 30000)) << hall.Log() << server.Log();
  auto calls = [&] {
    std::ifstream in(callLog);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::int64_t end = NowMs() + kStepMs;
  while (CountOf(calls(), "SetUserinfo ") < 3 && NowMs() < end) server.Pump(100);
  const std::string log = calls();
  EXPECT_NE(log.find("Initdll e2e password of 6 bytes arg 7"), std::string::npos) << log;
  for (const char* p : {"SetUserinfo 0 e2e", "SetUserinfo 1 ", "SetUserinfo 2 "}) {
    EXPECT_NE(log.find(p), std::string::npos) << p << "\n" << log;
  }
  ASSERT_TRUE(hall.Command("quit")) << hall.Error();
  hall.Wait(kStepMs);
  server.Pump(200);
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(hall.Log().find("s3cret"), std::string::npos);
  EXPECT_EQ(server.Log().find("s3cret"), std::string::npos);
  EXPECT_EQ(AllFiles(base_).find("s3cret"), std::string::npos);
}

// ---- A whole hand played by mouse ----

// A reading taken in the chooser: the raised cards' ids (sorted), the reading's type and ranks
// in its order, and the caption of the label clicked.
struct Pick {
  std::vector<int> ids;
  int type = 0;
  std::vector<int> ranks;
  std::string caption;
};

// The player: acts only by clicks at the controls' pixels, one action a call.
struct MousePlayer {
  Client& c;
  int leads = 0;
  bool wildLeadFirst = false;  // the first lead already the one with a wild card
  int chooserTurn = 0;
  int chooserOpenings = 0;
  std::vector<Pick> picks{};
  std::function<void(int pick)> onChooser{};  // the chooser is open, before the click on `pick`
  int hintsPlayed = 0;
  int noticesAfterHint = 0;
  bool hinted = false;
  int plays = 0;

  table::MainForm& f() { return *c.MainForm; }
  static bool Ready(const toolkit::Control& b) { return b.Visible() && b.Enabled(); }

  void ClickCard(int slot) {
    const int image = c.custom[0].Cards[static_cast<std::size_t>(slot)].ImageIndex;
    ClickAt(f(), f().cardImage0[image], 4, 30);
  }

  void Choose() {
    hand::SelectForm& s = *c.frmSelect;
    int pick = -1;
    if (hinted) {
      // The reading with the hint's type and ranks.
      const rules::RulesState& r = c.rules;
      const int last = (r.HintIndex + r.HintCount - 1) % std::max<int>(r.HintCount, 1);
      std::vector<int> want(r.Hints[last].begin() + rules::kRankColumn,
                            r.Hints[last].begin() + rules::kRankColumn + rules::HintCardCount(r.Hints[last][0], r.LastCount));
      std::sort(want.begin(), want.end());
      for (int i = 0; i < r.ReadingCount && pick < 0; ++i) {
        std::vector<int> got(r.Readings[i].begin() + rules::kRankColumn,
                             r.Readings[i].begin() + rules::kRankColumn + static_cast<long>(want.size()));
        std::sort(got.begin(), got.end());
        if (r.Readings[i][0] == r.Hints[last][0] && got == want) pick = i;
      }
    }
    if (pick < 0) pick = chooserTurn++ % std::min<int>(c.rules.ReadingCount, 4);
    if (pick >= 4) ClickAt(s, s.imgnext);
    Pick taken;
    const SeatRec& own = c.custom[0];
    for (int k = 0; k < own.CardCount; ++k) {
      const CardSlot& card = own.Cards[static_cast<std::size_t>(k)];
      if (f().cardImage0[card.ImageIndex].Top() < c.table.HandTop) taken.ids.push_back(CardId(card.Code));
    }
    std::sort(taken.ids.begin(), taken.ids.end());
    const rules::ReadingRow& reading = c.rules.Readings[static_cast<std::size_t>(pick)];
    taken.type = reading[rules::kTypeColumn];
    for (std::size_t k = 0; k < taken.ids.size(); ++k) taken.ranks.push_back(reading[rules::kRankColumn + k]);
    taken.caption = s.lbSelect[pick].Caption();
    picks.push_back(taken);
    if (onChooser) onChooser(pick);
    ClickAt(s, s.lbSelect[pick]);
  }

  // Four natural ranks in a row with room at both ends, and a wild card: a straight the wild
  // card can open or close, so it reads two ways and the chooser opens.
  bool RaiseOpenStraight() {
    const SeatRec& own = c.custom[0];
    std::array<int, kRankSlots> slotOf{};
    slotOf.fill(-1);
    int wild = -1;
    for (int k = 0; k < own.CardCount; ++k) {
      const CardCode code = own.Cards[k].Code;
      if (IsWild(code)) {
        wild = k;
      } else if (slotOf[CardRank(code)] < 0) {
        slotOf[CardRank(code)] = k;
      }
    }
    if (wild < 0) return false;
    for (int low = kLowestRank + 1; low + 3 < kRankAce; ++low) {
      bool run = true;
      for (int r = low; r < low + 4 && run; ++r) run = slotOf[r] >= 0;
      if (!run) continue;
      for (int r = low; r < low + 4; ++r) ClickCard(slotOf[r]);
      ClickCard(wild);
      return true;
    }
    return false;
  }

  void Step() {
    if (!c.MainForm || c.Ended()) return;
    table::MainForm& t = f();
    if (c.frmSelect && c.frmSelect->Visible()) {
      ++chooserOpenings;
      Choose();
      return;
    }
    if (Ready(t.AnNiu[2]) && !c.table.ButtonDone[2] && !c.hand.InGame) {
      ClickAt(t, t.AnNiu[2]);
      return;
    }
    for (int b : {2, 1, 0, 3, 6, 4, 5}) {
      if (Ready(t.btnJiaofen[b])) {
        ClickAt(t, t.btnJiaofen[b]);
        return;
      }
    }
    if (!(c.hand.MyTurn && Ready(t.Operation[0]))) return;
    if (c.ChuPai && c.ChuPai->Visible()) {
      if (hinted) ++noticesAfterHint;
      // After a notice: lower everything and play the last card.
      ClickAt(t, t.Operation[5]);
      ClickCard(c.custom[0].CardCount - 1);
      ClickAt(t, t.Operation[0]);
      return;
    }
    if (t.Operation[2].Visible()) {
      hinted = true;
      ClickAt(t, t.Operation[1]);
      if (c.hand.MyTurn) ClickAt(t, t.Operation[0]);
      ++hintsPlayed;
    } else {
      hinted = false;
      ClickAt(t, t.Operation[5]);
      const SeatRec& own = c.custom[0];
      int lowest = 99;
      for (int k = 0; k < own.CardCount; ++k) {
        if (!IsWild(own.Cards[k].Code)) lowest = std::min(lowest, CardRank(own.Cards[k].Code));
      }
      const bool withWild = (leads++ + (wildLeadFirst ? 1 : 0)) % 2 == 1;
      if (withWild && RaiseOpenStraight()) {
        ClickAt(t, t.Operation[0]);
        ++plays;
        return;
      }
      for (int k = 0; k < own.CardCount; ++k) {
        const CardCode code = own.Cards[k].Code;
        if (IsWild(code) ? withWild || lowest == 99 : CardRank(code) == lowest) ClickCard(k);
      }
      ClickAt(t, t.Operation[0]);
    }
    ++plays;
  }
};


constexpr int kHandMs = 60000;

// Whether the table, rendered offscreen, shows the play's top card where it lies: most of its
// area differs from the same render without the play's cards.
bool RenderedAt(table::MainForm& f, const std::vector<toolkit::Image*>& play) {
  toolkit::Image& card = *play.back();
  static int argc = 1;
  static char name[] = "e2e";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::unique_ptr<QApplication> app;
  if (!QApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
  auto render = [&f] {
    toolkit::qt::FormWidget widget(f, /*onScreen=*/false);
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
    return image;
  };
  const QImage with = render();
  for (toolkit::Image* c : play) c->SetVisible(false);
  const QImage without = render();
  for (toolkit::Image* c : play) c->SetVisible(true);
  const int x0 = static_cast<int>(card.FormLeft());
  const int y0 = static_cast<int>(card.FormTop());
  int differing = 0;
  for (int y = y0; y < y0 + static_cast<int>(card.Height()); ++y) {
    for (int x = x0; x < x0 + static_cast<int>(card.Width()); ++x) {
      if (with.valid(x, y) && with.pixel(x, y) != without.pixel(x, y)) ++differing;
    }
  }
  // Most of the card's area is its own face.
  return differing > static_cast<int>(card.Width() * card.Height() / 2);
}

// One hand's run: the wild cards in play, the seed, and whether the local player's hand is
// stacked (kStackedHand, the nines wild).
struct HandRun {
  int wild = 0;
  int seed = 1;
  bool stacked = false;
};

void PrintTo(const HandRun& r, std::ostream* out) {
  *out << "wild " << r.wild << " seed " << r.seed << (r.stacked ? " stacked" : "");
}

// The local player becomes the landlord and his first lead opens the chooser: the four wild
// nines, both jokers and the four twos leave the robots nothing to bid with, and 4 5 6 7 (of
// 4 to 8) with a wild nine reads as 3-7 or as 4-8. The kings fill the hand.
constexpr const char* kStackedHand = "24,25,26,27,52,53,48,49,50,51,4,8,12,16,20,40,41";

// The ranks a play's echo carries, in its order: a wild card the rank it stands for.
std::vector<int> EchoRanks(const protocol::PlayStateMsg& echo) {
  std::vector<int> ranks;
  for (std::size_t k = 0; k < echo.count; ++k) {
    const auto code = static_cast<CardCode>(echo.cards[k]);
    ranks.push_back(IsWild(code) ? StoodForRank(code) : CardRank(code));
  }
  return ranks;
}

// Whether the rendered form shows `label` where it lies: part of its area differs from the same
// render with the label hidden (its caption is drawn there, on top).
bool LabelRendered(toolkit::Form& form, toolkit::Label& label, QImage* shown) {
  toolkit::qt::testing::App();
  const QImage with = toolkit::qt::RenderForm(form);
  label.SetVisible(false);
  const QImage without = toolkit::qt::RenderForm(form);
  label.SetVisible(true);
  if (shown) *shown = with;
  int differing = 0;
  const int x0 = static_cast<int>(label.FormLeft());
  const int y0 = static_cast<int>(label.FormTop());
  for (int y = y0; y < y0 + static_cast<int>(label.Height()); ++y) {
    for (int x = x0; x < x0 + static_cast<int>(label.Width()); ++x) {
      if (with.valid(x, y) && with.pixel(x, y) != without.pixel(x, y)) ++differing;
    }
  }
  return differing > 20;
}

class HandByMouse : public InProcess, public ::testing::WithParamInterface<HandRun> {};

TEST_P(HandByMouse, EveryPlayIsEchoedAndTheHandSettles) {
  const auto [wild, seed, stacked] = GetParam();
  std::vector<std::string> args = {PELMARK_SERVER_EXE, "--port", "0", "--seed", std::to_string(seed),
                                   "--robot-delay", "0", "--turn-time", "30", "--wild", std::to_string(wild),
                                   "--verbose"};
  if (stacked) args.insert(args.end(), {"--wild-rank", "9", "--hand", kStackedHand});
  Process server(args);
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  support::TestClient t(support::TestClientOptions{.realNetwork = true});
  auto recording = std::make_unique<WatchedSocket>(std::move(t.c.Winsock1));
  WatchedSocket& wire = *recording;
  t.c.Winsock1 = std::move(recording);
  session::Start(t.c, connection::ParseCommandLine("e2e$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$0$$$0$0$"));
  ASSERT_FALSE(t.c.Ended());
  MousePlayer player{t.c};
  // On the stacked hand the first lead takes a wild card, and the first reading taken is the
  // second one offered: a client that sent the first whatever was clicked would show.
  player.wildLeadFirst = stacked;
  player.chooserTurn = stacked ? 1 : 0;
  int firstReadings = 0;
  int labelShown = -1;  // the chooser, rendered at its first opening: 1 when the label shows
  player.onChooser = [&](int pick) {
    if (player.chooserOpenings != 1) return;
    firstReadings = t.c.rules.ReadingCount;
    hand::SelectForm& chooser = *t.c.frmSelect;
    QImage shown;
    labelShown = LabelRendered(chooser, chooser.lbSelect[pick], &shown) ? 1 : 0;
    if (const char* dir = std::getenv("PELMARK_PNG_DIR")) {
      // The table with the chooser over it, where the screen would show it.
      table::MainForm& f = *t.c.MainForm;
      QImage window = toolkit::qt::RenderForm(f);
      QPainter painter(&window);
      painter.drawImage(QPointF(chooser.Left() - f.Left(), chooser.Top() - f.Top()), shown);
      painter.end();
      window.save(QString::fromStdString(std::string(dir) + "/chooser-wild" + std::to_string(wild) + "-seed" +
                                         std::to_string(seed) + ".png"));
    }
  };
  bool timedOut = false;
  int rendered = -1;  // after the first own play: 1 when its first card shows in its place
  const bool settled = RunUntil(
      t,
      [&] {
        server.Pump(0);
        if (t.c.session.TimeoutCount > 0) timedOut = true;
        player.Step();
        if (rendered < 0 && t.c.hand.TableShown[0][hand::kShownCount] > 0 && wild == 0 && seed == 1) {
          // The play's last card lies on top of the others.
          std::vector<toolkit::Image*> play;
          for (int k = 0; k < t.c.hand.TableShown[0][hand::kShownCount]; ++k) {
            play.push_back(&t.c.MainForm->cardImage0[t.c.hand.TableShown[0][k]]);
          }
          rendered = RenderedAt(*t.c.MainForm, play) ? 1 : 0;
        }
        for (const LoggedBlock& b : LoggedBlocks(server.Log())) {
          if (!b.in && b.m.Type() == protocol::msgtype::kHandOverMsg) return true;
        }
        return false;
      },
      kHandMs);
  ASSERT_TRUE(settled) << "my turn " << t.c.hand.MyTurn << ", play allowed " << t.c.session.PlayAllowed
                       << ", cards " << t.c.custom[0].CardCount << ", in game " << t.c.hand.InGame
                       << ", plays " << player.plays << ", table enabled " << t.c.MainForm->Enabled()
                       << ", play button " << t.c.MainForm->Operation[0].Visible() << "\n"
                       << server.Log().substr(server.Log().size() > 6000 ? server.Log().size() - 6000 : 0);
  EXPECT_FALSE(timedOut);
  if (wild == 0 && seed == 1) {
    EXPECT_EQ(rendered, 1);
  }
  EXPECT_EQ(CountOf(server.Log(), "play refused"), 0) << server.Log();
  EXPECT_EQ(CountOf(server.Log(), "play out of turn"), 0) << server.Log();
  EXPECT_EQ(player.noticesAfterHint, 0);
  EXPECT_GT(player.plays, 0);

  // Every own play comes back as a play message with its count, type and card ids.
  const std::vector<LoggedBlock> blocks = LoggedBlocks(server.Log());
  int conn = -1;
  for (const LoggedBlock& b : blocks) {
    if (b.in) conn = b.conn;
  }
  int plays = 0;
  std::vector<bool> pickEchoed(player.picks.size(), false);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const LoggedBlock& b = blocks[i];
    if (!b.in || b.m.Type() != protocol::msgtype::kPlayMsg) continue;
    const protocol::PlayMsg play = protocol::PlayMsg::Read(b.m);
    if (play.kind != protocol::play::kKindPlay) continue;
    ++plays;
    bool echoed = false;
    for (std::size_t j = i + 1; j < blocks.size() && !echoed; ++j) {
      const LoggedBlock& e = blocks[j];
      if (e.in || e.conn != conn || e.m.Type() != protocol::msgtype::kPlayStateMsg) continue;
      const protocol::PlayStateMsg echo = protocol::PlayStateMsg::Read(e.m);
      if ((echo.seatBit & 15) != play.seatBit) continue;
      echoed = true;
      ASSERT_EQ(echo.count, play.count) << "play " << plays;
      EXPECT_EQ(echo.comboType, play.comboType) << "play " << plays;
      // Every card, in the play's order; a wild card standing for the rank the play gave it.
      std::size_t w = 0;
      for (std::size_t k = 0; k < play.count; ++k) {
        const auto code = static_cast<CardCode>(echo.cards[k]);
        EXPECT_EQ(CardId(code), play.cardIds[k]) << "play " << plays << " card " << k;
        if (!IsWild(code)) continue;
        ASSERT_LT(w, play.wildCount) << "play " << plays;
        EXPECT_EQ(StoodForRank(code), StoodForRank(static_cast<CardCode>(play.wildEntries[w++])))
            << "play " << plays << " card " << k;
      }
      EXPECT_EQ(w, play.wildCount) << "play " << plays;
      // A play taken in the chooser comes back as the reading clicked: its type, its ranks in
      // its order, and the text its label showed.
      std::vector<int> ids(play.cardIds.begin(), play.cardIds.begin() + play.count);
      std::sort(ids.begin(), ids.end());
      for (std::size_t p = 0; p < player.picks.size(); ++p) {
        const Pick& pick = player.picks[p];
        if (pick.ids != ids) continue;
        pickEchoed[p] = true;
        EXPECT_EQ(echo.comboType, pick.type) << "pick " << p;
        const std::vector<int> ranks = EchoRanks(echo);
        EXPECT_EQ(ranks, pick.ranks) << "pick " << p;
        rules::ReadingRow row{};
        for (std::size_t k = 0; k < ranks.size(); ++k) row[rules::kRankColumn + k] = static_cast<std::int16_t>(ranks[k]);
        EXPECT_EQ(hand::ReadingText(row, static_cast<int>(ranks.size())), pick.caption) << "pick " << p;
      }
    }
    EXPECT_TRUE(echoed) << "play " << plays;
  }
  EXPECT_GT(plays, 0);
  for (std::size_t p = 0; p < pickEchoed.size(); ++p) EXPECT_TRUE(pickEchoed[p]) << "pick " << p << " never played";
  if (stacked) {
    // The landlord leads with 4 5 6 7 and a wild nine: two readings, the label drawn where it
    // was clicked, and the second reading played.
    bool landlord = false;
    for (const protocol::MessageBlock& m : wire.Blocks()) {
      if (m.Type() != protocol::msgtype::kBidStateMsg) continue;
      const protocol::BidStateMsg bid = protocol::BidStateMsg::Read(m);
      if (bid.kind == protocol::bidstate::kKindLandlord) landlord = bid.seatBit == t.c.custom[0].SeatBit;
    }
    EXPECT_TRUE(landlord);
    EXPECT_EQ(firstReadings, 2);
    EXPECT_EQ(labelShown, 1);
    ASSERT_FALSE(player.picks.empty());
    EXPECT_EQ(player.picks[0].type, kStraight);
    EXPECT_EQ(player.picks[0].ids.size(), 5u);
    EXPECT_TRUE(pickEchoed[0]);
  }

  // The settlement reveals the side hands as the client counted them down, once the client has
  // taken every message before it (the main loop takes one a tick).
  const auto settledHere = [&] { return t.c.table.GameCount >= 1; };
  EXPECT_TRUE(RunUntil(t, settledHere));
  EXPECT_TRUE(ExpectCountsAsRevealed(t.c, wire));
  RecordProperty("chooser_openings", player.chooserOpenings);
  std::cout << "wild " << wild << " seed " << seed << ": " << plays << " plays, " << player.leads
            << " leads, chooser opened " << player.chooserOpenings << " times\n";
}

// The stacked runs are the ones that open the chooser for sure: the seeded ones led with a wild
// card too seldom (none opened it in eight runs).
INSTANTIATE_TEST_SUITE_P(WildCards, HandByMouse,
                         ::testing::Values(HandRun{0, 1}, HandRun{0, 2}, HandRun{0, 3}, HandRun{0, 4},
                                           HandRun{4, 1}, HandRun{4, 2}, HandRun{4, 3}, HandRun{4, 4},
                                           HandRun{4, 1, true}, HandRun{4, 2, true}));

// Script mode: the queen of spades and a wild seven raised by clicks and played.
TEST_F(InProcess, ScriptedPairWithAWildSeven) {
  protocol::DealMsg deal;
  deal.seatBit = 1;
  deal.wildCount = 1;
  deal.wildCard = static_cast<std::uint32_t>(MakeCard(7, 4, true, 30));
  deal.wildCards[0] = deal.wildCard;
  deal.cards[0] = static_cast<std::uint32_t>(MakeCard(12, 8, false, 45));
  deal.cards[1] = static_cast<std::uint32_t>(MakeCard(7, 4, true, 30));
  for (int k = 2; k < static_cast<int>(protocol::deal::kCardCount); ++k) {
    deal.cards[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(MakeCard(3 + (k % 4), 1 << (k / 4 % 4), false, k));
  }
  protocol::PlayStateMsg turn;
  turn.seatBit = 4;
  turn.nextSeat = 1;
  turn.trickOver = 1;
  turn.turnSecs = 30;
  const std::string script = base_ + "/pair.txt";
  std::ofstream(script) << "expect 18 timeout=30000\n"
                           "send 18 15=1 11=30\n"
                           "send 20 6=1 226=1 168=\"e2e\"\n"
                           "sendraw " << HexBlock(deal.Build()) << "\n"
                           "wait 3000\n"
                           "sendraw " << HexBlock(turn.Build()) << "\n"
                           "expect 7 15=2 16=1 17=2 18=2 20=45 21=30 40:C407011E timeout=20000\n";
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  support::TestClient t(support::TestClientOptions{.realNetwork = true});
  session::Start(t.c, connection::ParseCommandLine("e2e$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$0$$$0$0$"));
  // The script sends no player information, which would bring the table up from its minimised
  // start and reset its view; the test does both.
  t.c.MainForm->SetWindowState(toolkit::kNormal);
  session::view::ResetTableView(t.c);
  ASSERT_TRUE(RunUntil(t, [&] { return t.c.hand.MyTurn; }, 30000)) << server.Log();
  table::MainForm& f = *t.c.MainForm;
  for (int k = 0; k < t.c.custom[0].CardCount; ++k) {
    const CardCode code = t.c.custom[0].Cards[k].Code;
    if (CardId(code) == 45 || CardId(code) == 30) ClickAt(f, f.cardImage0[t.c.custom[0].Cards[k].ImageIndex], 4, 30);
  }
  ClickAt(f, f.Operation[0]);
  int status = -1;
  RunUntil(t, [&] { return (status = server.Wait(0)) >= 0; }, 20000);
  EXPECT_EQ(status, 0) << server.Log();
}

}  // namespace
}  // namespace pelmark::e2e

namespace pelmark::e2e {
namespace {

// Another seat leaves, or is short of coins, in the own play turn: the hand is over and the turn
// with it. The player then clicks, for real, where 提示, 出牌 and 过 stood and right-clicks the
// table; the server must get no play or pass for the hand that is over: the next thing the
// client sends (keep-alives aside) is its ready, when the 10-second ready clock runs out.
struct EndInTurn {
  const char* what;
  const char* steps;                   // the script's steps that end the hand
  bool (*ended)(const Client& c);      // the client has taken it
};

void PrintTo(const EndInTurn& k, std::ostream* os) { *os << k.what; }

class HandEndsInTheOwnTurn : public InProcess, public ::testing::WithParamInterface<EndInTurn> {};

TEST_P(HandEndsInTheOwnTurn, TakesNoPlayOrPassAfterIt) {
  const EndInTurn& k = GetParam();
  protocol::DealMsg deal;
  deal.seatBit = 1;
  for (int i = 0; i < static_cast<int>(protocol::deal::kCardCount); ++i) {
    deal.cards[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(MakeCard(3 + i / 4, 1 << (i % 4), false, i));
  }
  // The right seat played a single eight, above every own card: the own turn follows, with a
  // play to beat and no hint (提示 would pass).
  protocol::PlayStateMsg turn;
  turn.seatBit = 4;
  turn.nextSeat = 1;
  turn.count = 1;
  turn.comboType = 1;
  turn.cards[0] = static_cast<std::uint32_t>(MakeCard(8, 1, false, 20));
  turn.turnSecs = 30;
  const std::string script = base_ + "/ended.txt";
  std::ofstream(script) << "expect 18\n"
                           "send 18 15=1 11=30\n"
                           "send 20 6=1 226=1 168=\"e2e\"\n"
                           "send 20 6=1 226=2 168=\"robot1\"\n"
                           "send 20 6=1 226=4 168=\"robot2\"\n"
                           "sendraw " << HexBlock(deal.Build()) << "\n"
                           "wait 3000\n"
                           "sendraw " << HexBlock(turn.Build()) << "\n"
                           "wait 1500\n"
                        << k.steps
                        << "# a play or pass clicked after the end would come first\n"
                           "expect 16 15=1 timeout=30000\n";
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  support::TestClient t(support::TestClientOptions{.realNetwork = true});
  session::Start(t.c, connection::ParseCommandLine("e2e$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$0$$$0$0$"));
  Client& c = t.c;
  ASSERT_TRUE(RunUntil(t, [&] { return c.hand.MyTurn; }, 30000)) << server.Log();
  table::MainForm& f = *c.MainForm;
  ASSERT_TRUE(f.Operation[2].Visible());
  ASSERT_TRUE(RunUntil(t, [&] { return k.ended(c); }, 30000)) << server.Log();
  for (int b = 0; b <= 2; ++b) EXPECT_FALSE(f.Operation[b].Visible()) << b;
  // The buttons' places, as the player saw them a moment ago: 提示 (raises a hint's cards),
  // 出牌, 过, and a right click on the table.
  for (int b : {1, 0, 2}) {
    ClickAt(f, f.Operation[b]);
    t.loop.RunFor(100);
  }
  const double x = f.Operation[2].FormLeft() + 5;
  const double y = f.Operation[2].FormTop() + 10;
  f.MouseDownAt(toolkit::kRightButton, 0, x, y);
  f.MouseUpAt(toolkit::kRightButton, 0, x, y);
  int status = -1;
  RunUntil(t, [&] { return (status = server.Wait(0)) >= 0; }, 40000);
  EXPECT_EQ(status, 0) << server.Log();
}

INSTANTIATE_TEST_SUITE_P(
    LeaveAndCoinsShort, HandEndsInTheOwnTurn,
    ::testing::Values(
        EndInTurn{"another_seat_leaves", "send 21 11=1 16=\"robot1\"\n",
                  [](const Client& c) { return c.custom[1].name.empty(); }},
        // The seat short of coins leaves the game; the server takes it off the table a moment
        // later, and that leave starts the ready clock.
        EndInTurn{"another_seat_short_of_coins", "send 16 6=2 15=3\nwait 3000\nsend 21 11=1 16=\"robot1\"\n",
                  [](const Client& c) { return !c.hand.InGame; }}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace pelmark::e2e
