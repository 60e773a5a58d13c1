// Automatic reconnection in the real program: started by pelmark-hall under Xvfb, it loses its
// connection in the middle of a hand, reconnects by itself and plays on to the settlement, its
// turns answered by its own clocks, with no sound device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/card.h"
#include "connection/command_line.h"
#include "fixture.h"
#include "process.h"
#include "protocol/messages.h"
#include "session/session.h"
#include "support/test_client.h"
#include "table/main_form.h"

namespace pelmark::e2e {
namespace {

// The middle of the Ready button in the table window at `width` x `height`, as the program lays
// it out (the same layout, run by an in-process client that connects nowhere).
std::pair<int, int> ReadyButtonAt(int width, int height) {
  support::TestClient t(support::TestClientOptions{.screenWidth = width, .screenHeight = height});
  session::Start(t.c, connection::ParseCommandLine("e2e$pw$127.0.0.1$1$$0$$0$$$0$$$0$0$"));
  const toolkit::Control& ready = t.c.MainForm->AnNiu[2];
  return {static_cast<int>(ready.FormLeft() + ready.Width() / 2),
          static_cast<int>(ready.FormTop() + ready.Height() / 2)};
}

class RealReconnection : public RealProgram {
 protected:
  void SetUp() override {
    RealProgram::SetUp();
    if (!IsSkipped() && !Have("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  }
  // For a failure's message: a client that lost its X server ends by itself.
  std::string XServer() {
    const int status = xvfb_->Wait(0);
    return status < 0 ? "\nXvfb still runs" : "\nXvfb ended with " + std::to_string(status);
  }

  // The table window's title, and the Ready button pressed until the server has the ready
  // message (never after: a late click would land on the dealt hand), then the first deal. The
  // window shows once the client has taken the players' descriptions.
  static constexpr const char* kTitle = "PelmarkReconnectE2e";
  void ReadyUntilDealt(Process& server, Process& hall) {
    ASSERT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log() << server.Log() << XServer();
    ASSERT_TRUE(server.WaitFor("726f626f7432", kStepMs)) << server.Log();  // the table is full
    const auto [x, y] = ReadyButtonAt(1280, 1024);
    std::string found;
    for (const std::int64_t until = NowMs() + kStepMs; found.empty() && NowMs() < until; server.Pump(200)) {
      found = Xdo(std::string("search --onlyvisible --name ") + kTitle);
    }
    ASSERT_FALSE(found.empty()) << hall.Log() << XServer();
    const std::string table = found.substr(0, found.find('\n'));
    const auto readied = [&] {
      server.Pump(0);
      return BlocksLogged(server.Log(), "in  ", protocol::msgtype::kSeatMsg, 1) > 0;
    };
    server.Pump(1000);
    for (int k = 0; k < 10 && !readied(); ++k) {
      Xdo("mousemove --window " + table + " " + std::to_string(x) + " " + std::to_string(y));
      server.Pump(200);
      if (readied()) break;
      Xdo("click 1");
      // The ready message, or time to press again: a press taken late on a busy machine still
      // reaches the server within it.
      for (const std::int64_t until = NowMs() + 5000; !readied() && NowMs() < until;) server.Pump(100);
    }
    ASSERT_TRUE(readied()) << server.Log() << hall.Log() << XServer() << "\n"
                           << Xdo("getwindowgeometry " + table) << Xdo("search --onlyvisible --name .");
    const auto dealt = [&] {
      server.Pump(0);
      return NextBlock(server.Log(), "out ", protocol::msgtype::kDealMsg, 0) != std::string::npos;
    };
    for (const std::int64_t until = NowMs() + kStepMs; !dealt() && NowMs() < until;) server.Pump(100);
    ASSERT_TRUE(dealt()) << server.Log();
  }
  // No sound device either: the table plays its hand in silence.
  std::vector<std::string> SilentEnv() const {
    std::vector<std::string> env = Env();
    env.push_back("SDL_AUDIODRIVER=no-such-driver");
    return env;
  }
};

// The server cuts the connection at the 40th block for the client's seat, in the plays of the
// first hand. Nobody touches the table after pressing Ready: the clocks answer every turn.
TEST_F(RealReconnection, ACutInTheHandHealsAndTheHandSettles) {
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--wild", "2", "--seed", "7", "--robot-delay", "0",
                  "--turn-time", "2", "--verbose", "--drop-after", "40"});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  const std::int64_t start = NowMs();
  Process hall(Hall(port, {"--custom-titles", "--table-title", kTitle}), SilentEnv());
  ReadyUntilDealt(server, hall);
  if (HasFatalFailure()) return;

  // The cut, the reconnection, and a settlement after it.
  std::size_t cut = std::string::npos;
  std::size_t hallAtCut = 0;
  std::size_t back = std::string::npos;
  std::size_t settled = std::string::npos;
  // A hand whose every turn waits for a clock: about a minute, longer on a busy machine.
  const std::int64_t end = NowMs() + 240000;
  while (settled == std::string::npos && NowMs() < end && hall.Wait(0) < 0) {
    server.Pump(200);
    hall.Pump(0);
    const std::string& log = server.Log();
    if (cut == std::string::npos && (cut = log.find("cut ")) != std::string::npos) hallAtCut = hall.Log().size();
    if (cut != std::string::npos && back == std::string::npos) {
      back = NextBlock(log, "out ", protocol::msgtype::kReconnectReplyMsg, cut);
    }
    if (back != std::string::npos) settled = NextBlock(log, "out ", protocol::msgtype::kHandOverMsg, back);
  }
  const std::string& log = server.Log();
  ASSERT_NE(cut, std::string::npos) << log << hall.Log() << XServer();
  ASSERT_NE(back, std::string::npos) << log << hall.Log() << XServer();
  ASSERT_NE(settled, std::string::npos) << log << hall.Log() << XServer();
  // The cut fell in the plays, and plays went on after the reconnection.
  EXPECT_LT(NextBlock(log, "out ", protocol::msgtype::kPlayStateMsg, 0), cut) << log;
  EXPECT_LT(NextBlock(log, "out ", protocol::msgtype::kPlayStateMsg, back), settled) << log;
  EXPECT_EQ(BlocksLogged(log, "in  ", protocol::msgtype::kReconnectMsg), 1) << log;
  EXPECT_EQ(BlocksLogged(log, "out ", protocol::msgtype::kReconnectReplyMsg, 1), 1) << log;
  EXPECT_EQ(BlocksLogged(log, "out ", protocol::msgtype::kReconnectReplyMsg), 1) << log;
  EXPECT_EQ(CountOf(log, "message before the login"), 0) << log;

  // The hall was never restored over the outage, and the client is still there after the
  // settlement.
  server.Pump(2000);
  hall.Pump(0);
  EXPECT_EQ(CountOf(hall.Log().substr(hallAtCut), "SC_RESTORE"), 0) << hall.Log();
  EXPECT_EQ(hall.Wait(0), -1) << hall.Log();
  EXPECT_EQ(CountOf(hall.Log(), "the client ended"), 0) << hall.Log();
  std::printf("[ note ] the real program's run through the cut took %lld ms\n",
              static_cast<long long>(NowMs() - start));
}

// The server cuts the connection in the plays of the first hand and never answers the
// reconnection. It holds the silent link (a login timeout longer than the run), or closes it at
// its login timeout of 5 s, a second cut each time, after which the client reconnects again.
// Either way the client ends as a refused reconnection does, 30 s after its first request: the
// hall restored, then the client's end with its failure code.
class UnansweredReconnection : public RealReconnection,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(UnansweredReconnection, EndsWithTheHallRestored30sAfterTheFirstRequest) {
  const std::string loginTimeout = GetParam();
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--wild", "2", "--seed", "7", "--robot-delay", "0",
                  "--turn-time", "2", "--verbose", "--drop-after", "40", "--ignore-reconnects",
                  "--login-timeout", loginTimeout});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port, {"--custom-titles", "--table-title", kTitle, "--exit-with-client"}), SilentEnv());
  ReadyUntilDealt(server, hall);
  if (HasFatalFailure()) return;

  std::size_t hallAtCut = std::string::npos;
  std::int64_t requested = -1;
  int status = -1;
  for (const std::int64_t until = NowMs() + 150000; (status = hall.Wait(0)) < 0 && NowMs() < until;) {
    server.Pump(100);
    hall.Pump(0);
    if (hallAtCut == std::string::npos && server.Log().find("cut ") != std::string::npos) {
      hallAtCut = hall.Log().size();
    }
    if (requested < 0 && BlocksLogged(server.Log(), "in  ", protocol::msgtype::kReconnectMsg) > 0) {
      requested = NowMs();
    }
  }
  const std::int64_t ended = NowMs();
  server.Pump(0);
  hall.Pump(0);
  const std::string& log = server.Log();
  ASSERT_NE(hallAtCut, std::string::npos) << log << hall.Log() << XServer();
  ASSERT_GE(requested, 0) << log << hall.Log() << XServer();
  EXPECT_EQ(status, client::kExitFailure) << hall.Log() << XServer();
  EXPECT_GE(ended - requested, session::kReconnectAnswerMs - 2000) << hall.Log();
  EXPECT_LE(ended - requested, session::kReconnectAnswerMs + 15000) << hall.Log();
  EXPECT_EQ(BlocksLogged(log, "out ", protocol::msgtype::kReconnectReplyMsg), 0) << log;
  if (loginTimeout == "5") {
    EXPECT_GE(BlocksLogged(log, "in  ", protocol::msgtype::kReconnectMsg), 2) << log;
  }
  const std::string since = hall.Log().substr(hallAtCut);
  const std::size_t restore = since.find("SC_RESTORE");
  const std::size_t end = since.find("the client ended with code 1");
  EXPECT_NE(restore, std::string::npos) << hall.Log();
  EXPECT_NE(end, std::string::npos) << hall.Log();
  EXPECT_LT(restore, end) << hall.Log();
  std::printf("[ note ] a reconnection never answered (login timeout %s s) ended %lld ms after its first request\n",
              loginTimeout.c_str(), static_cast<long long>(ended - requested));
}

INSTANTIATE_TEST_SUITE_P(ServerSilences, UnansweredReconnection, ::testing::Values("600", "5"),
                         [](const auto& info) {
                           return std::string(info.param) == "5" ? "ClosedAtTheLoginTimeout" : "LinkHeld";
                         });

// A reconnection answered late, within the client's wait: the client carries on past the
// wait's end.
TEST_F(RealProgram, AReconnectionAnsweredLateWithinTheWaitCarriesOn) {
  const std::string script = base_ + "/late_answer.txt";
  std::ofstream(script) << "expect 18\n"
                           "send 18 15=1 11=20\n"
                           "send 20 6=1 226=1 168=\"e2e\"\n"
                           "wait 1000\n"
                           "close\n"
                           "expect 28 timeout=15000\n"
                           "wait 26000\n"
                           "send 29 15=1\n"
                           "wait 10000\n";
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port), Env());
  EXPECT_EQ(server.Wait(90000), 0) << server.Log() << hall.Log();
  hall.Pump(200);
  EXPECT_EQ(CountOf(hall.Log(), "the client ended"), 0) << hall.Log();
}

// In a hand, the connection cut, the reconnection accepted and the table closed under the
// player 0.3 s later with a kick: the client shows the kick's notice and never reconnects to
// the table that has let it go (the server's quiet step fails on a new connection or any block
// but a keep-alive). The kick's own pauses take 4 s; the step runs 10 s after it.
TEST_F(RealProgram, AKickJustAfterAnAcceptedReconnectionStartsNoOther) {
  // 17 cards 3 to 7 of the four suits, as the deal carries them: four bytes, low byte first.
  std::string hand;
  for (int k = 0; k < 17; ++k) {
    const std::uint32_t v = CardBits(MakeCard(3 + k / 4, 1 << (k % 4), false, k));
    char code[9];
    std::snprintf(code, sizeof code, "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    hand += code;
  }
  const std::string script = base_ + "/kick_after_reconnect.txt";
  std::ofstream(script) << "expect 18 timeout=30000\n"
                           "send 18 15=1 11=20\n"
                           "send 20 6=1 226=1 168=\"e2e\"\n"
                           "send 20 6=1 226=2 168=\"robot1\"\n"
                           "send 20 6=1 226=4 168=\"robot2\"\n"
                           "send 1 6=1 16:" << hand << " 96=0\n"
                           "wait 3000\n"
                           "close\n"
                           "expect 28 timeout=15000\n"
                           "send 29 15=1\n"
                           "wait 300\n"
                           "# 您已被请出本桌\n"
                           "send 22 16:c4fad2d1b1bbc7ebb3f6b1bed7c0\n"
                           "quiet 14000\n";
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port), Env());
  EXPECT_EQ(server.Wait(120000), 0) << server.Log() << hall.Log();
  hall.Pump(200);
  EXPECT_EQ(CountOf(hall.Log(), "the client ended"), 0) << hall.Log();
  if (const char* dir = std::getenv("PELMARK_PNG_DIR"); dir != nullptr && dir[0] != '\0' && Have("import")) {
    Process shot({"import", "-display", display_, "-window", "root",
                  std::string(dir) + "/kick_after_reconnect.png"});
    shot.Wait(kStepMs);
  }
}

}  // namespace
}  // namespace pelmark::e2e
