// Automatic reconnection in the real program: started by pelmark-hall under Xvfb, it loses its
// connection in the middle of a hand, reconnects by itself and plays on to the settlement, its
// turns answered by its own clocks, with no sound device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
};

// The server cuts the connection at the 40th block for the client's seat, in the plays of the
// first hand. Nobody touches the table after pressing Ready: the clocks answer every turn.
TEST_F(RealReconnection, ACutInTheHandHealsAndTheHandSettles) {
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--wild", "2", "--seed", "7", "--robot-delay", "0",
                  "--turn-time", "2", "--verbose", "--drop-after", "40"});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  const std::int64_t start = NowMs();
  // No sound device either: the table plays its hand in silence.
  std::vector<std::string> env = Env();
  env.push_back("SDL_AUDIODRIVER=no-such-driver");
  Process hall(Hall(port, {"--custom-titles", "--table-title", "PelmarkReconnectE2e"}), env);
  ASSERT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log() << server.Log() << XServer();
  ASSERT_TRUE(server.WaitFor("726f626f7432", kStepMs)) << server.Log();  // the table is full

  // The first hand needs the Ready button; the ready clock starts every later one. The window
  // shows once the client has taken the players' descriptions; it is pressed until the server
  // has the ready message, never after (a late click would land on the dealt hand).
  const auto [x, y] = ReadyButtonAt(1280, 1024);
  std::string found;
  for (const std::int64_t until = NowMs() + kStepMs; found.empty() && NowMs() < until; server.Pump(200)) {
    found = Xdo("search --onlyvisible --name PelmarkReconnectE2e");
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

}  // namespace
}  // namespace pelmark::e2e
