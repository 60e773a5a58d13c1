// End-to-end runs over real TCP against pelmark-server started as a child: the same Client on a
// real-clock loop, and the real program under Xvfb started by pelmark-hall, directly and through
// microsocks; a script-mode server that feeds the client a message it cannot take.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <netinet/in.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chat/chat.h"
#include "connection/command_line.h"
#include "connection/connection.h"
#include "process.h"
#include "protocol/messages.h"
#include "session/session.h"
#include "support/fake_services.h"
#include "support/test_client.h"
#include "table/main_form.h"

namespace pelmark::e2e {
namespace {

constexpr int kStartMs = 15000;  // a child's start under a busy machine
constexpr int kStepMs = 15000;

bool Have(const char* program) {
  const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The port a child server announced on its first line ("port N"), 0 when none came.
int ServerPort(Process& server) {
  if (!server.WaitFor("port ", kStartMs) || !server.WaitFor("\n", kStartMs)) return 0;
  const std::string& log = server.Log();
  const std::size_t at = log.find("port ");
  return std::atoi(log.c_str() + at + 5);
}

// A free TCP port on the loopback (for microsocks, which takes no port 0).
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// The leave messages the server got, from its --verbose log: type 16 with byte 15 = 0.
int LeavesSeen(const std::string& log) {
  int n = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("in  ", 0) != 0) continue;
    const std::size_t hex = line.find(' ', 4);
    if (hex == std::string::npos || line.size() < hex + 1 + 32) continue;
    const std::string bytes = line.substr(hex + 1);
    if (bytes.substr(6, 2) == "10" && bytes.substr(30, 2) == "00") ++n;
  }
  return n;
}

int CountOf(const std::string& log, const std::string& text) {
  int n = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

class E2e : public ::testing::Test {
 protected:
  E2e() {
    base_ = std::filesystem::path(dirs_.Path()).string();
    home_ = base_ + "/home";
    runtime_ = base_ + "/run";
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }

  std::vector<std::string> Env() const {
    return {"PELMARK_HOME=" + home_, "XDG_RUNTIME_DIR=" + runtime_};
  }

  std::vector<std::string> ServerArgs() const {
    return {PELMARK_SERVER_EXE, "--port", "0", "--seed", "1", "--robot-delay", "0", "--verbose"};
  }

  support::TempFolder dirs_;
  std::string base_;
  std::string home_;
  std::string runtime_;
};

// ---- The same Client on a real-clock loop ----

class InProcess : public E2e {
 protected:
  // Runs the client's loop until `done` or the deadline.
  template <class Done>
  bool RunUntil(support::TestClient& t, Done done, int ms = kStepMs) {
    const std::int64_t end = NowMs() + ms;
    while (!done() && NowMs() < end && !t.c.Ended()) t.loop.RunFor(20);
    return done();
  }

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

  // A click on bob's avatar addresses the next line to him alone, once the gate has reopened.
  both([] { return false; }, 900);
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
  // The bubble fades for about five seconds, then leaves the screen.
  const std::int64_t shown = NowMs();
  EXPECT_TRUE(both([&] { return bubble->Left() < 0; }, 10000));
  EXPECT_GE(NowMs() - shown, 4000);
  EXPECT_FALSE(alice.c.Ended() || bob.c.Ended());
}

// ---- The real program under Xvfb, started by pelmark-hall ----

class RealProgram : public E2e {
 protected:
  void SetUp() override {
    if (!Have("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    // One X server for the test; it names the display it took on its output.
    xvfb_ = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb_->WaitFor("\n", kStartMs)) << xvfb_->Log();
    display_ = ":" + std::to_string(std::atoi(xvfb_->Log().c_str()));
  }

  std::vector<std::string> Env() const {
    std::vector<std::string> env = E2e::Env();
    env.push_back("DISPLAY=" + display_);
    return env;
  }

  std::vector<std::string> Hall(int port, std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {PELMARK_HALL_EXE, "--client", PELMARK_CLIENT_EXE,
                                     "--account", "e2e", "--password", "pw",
                                     "--port", std::to_string(port)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  std::unique_ptr<Process> xvfb_;
  std::string display_;
};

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
  const std::string script = base_ + "/bad_deal.txt";
  std::ofstream(script) << "expect 18\n"
                           "send 18 15=1 11=20\n"
                           "send 20 6=1 226=1 168=\"e2e\"\n"
                           "send 1 96=5\n"
                           "wait 3000\n";
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port, {"--exit-with-client"}), Env());
  EXPECT_EQ(hall.Wait(30000), client::kExitFailure) << hall.Log();
  const std::string& log = hall.Log();
  const std::size_t restore = log.rfind("SC_RESTORE");
  const std::size_t end = log.find("the client ended with code 1");
  ASSERT_NE(restore, std::string::npos) << log;
  ASSERT_NE(end, std::string::npos) << log;
  EXPECT_LT(restore, end);
  EXPECT_GE(CountOf(log, "SC_RESTORE"), 2) << log;  // the start-up's, then the failure's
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
