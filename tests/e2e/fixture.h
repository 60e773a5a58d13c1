// What the end-to-end runs share: the children's start and step bounds, reading the server's
// log, a click at a control, the local player's clocks hurried, a test folder with the program
// folder and the runtime folder, the client in-process on a real clock, and the real program on
// an X server of its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/connection.h"
#include "process.h"
#include "server_log.h"
#include "support/fake_services.h"
#include "support/test_client.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"

namespace pelmark::e2e {

inline constexpr int kStartMs = 15000;  // a child's start under a busy machine

inline constexpr int kStepMs = 15000;

// The table's count-down clocks count a second on the first tick of the 50 ms main loop that
// comes a whole second after the last second counted: each second may end a tick late, more on
// a busy machine, and the lateness adds up over the clock. A window on a clock's answer lets
// each second be kLateSecondMs late (and the answer half a second on its way); its lower end,
// where a clock can never be early, stays as it was.
inline constexpr int kLateSecondMs = 250;
inline constexpr int ClockAnswerByMs(int seconds) { return seconds * (1000 + kLateSecondMs) + 500; }

// A tool that ran out of its bound (RunShell in process.h) fails the test that ran it, naming the
// command; the test goes on with what the tool gave.
inline const bool kToolRunOutFails = [] {
  ToolRanOut() = [](const std::string& what) { ADD_FAILURE() << what; };
  return true;
}();

// The port a child server announced on its first line ("port N"), 0 when none came.
inline int ServerPort(Process& server) { return server.Announced("port ", kStartMs); }

// A free TCP port on the loopback (for microsocks, which takes no port 0).
inline int FreePort() {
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

// Holds a loopback TCP port a server of the run had, once that server is gone: bound and not
// listening, so that a connect to it is refused, and no other server of the suite, started at
// port 0 meanwhile, is given it (a client reconnecting there would reach that one instead).
class PortHeld {
 public:
  explicit PortHeld(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // past the gone server's TIME_WAITs
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~PortHeld() { ::close(fd_); }
  PortHeld(const PortHeld&) = delete;
  PortHeld& operator=(const PortHeld&) = delete;
  // False where another took the port first.
  bool Held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// Presses a control of a form with the left button at a pixel inside it, as a user does.
inline void ClickAt(toolkit::Form& form, const toolkit::Control& control, double dx = 5, double dy = 10) {
  const double x = control.FormLeft() + dx;
  const double y = control.FormTop() + dy;
  form.MouseDownAt(toolkit::kLeftButton, 0, x, y);
  form.MouseUpAt(toolkit::kLeftButton, 0, x, y);
}

// Answers the local seat's open bid, doubling or play turn by its own clock at the next second
// (a pass, or the clock's lead), so a run needs no player of its own to get through a hand.
inline void HurryClocks(Client& c) {
  const auto& timers = c.conn.SoftTimers;
  if ((timers[connection::kBidClockSlot].Flag && c.session.BidClockIsBid) ||
      (timers[connection::kPlayClockSlot].Flag && c.hand.OwnClockRuns)) {
    c.hand.ClockSecs = 0;
  }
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

  // Runs the client's loop until `done` or the deadline. `done` is asked once a turn and never
  // again once it held: a check that also plays (a click, a Ready) acts no more after it.
  template <class Done>
  bool RunUntil(support::TestClient& t, Done done, int ms = kStepMs) {
    const std::int64_t end = NowMs() + ms;
    for (;;) {
      if (done()) return true;
      if (NowMs() >= end || t.c.Ended()) return false;
      t.loop.RunFor(20);
    }
  }

  support::TempFolder dirs_;
  std::string base_;
  std::string home_;
  std::string runtime_;
};

// ---- The real program under Xvfb, started by pelmark-hall ----

class RealProgram : public E2e {
 protected:
  void SetUp() override {
    if (!Have("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    StartX("1280x1024x24");
  }

  // One X server of the given screen (WxHxDEPTH), black behind the windows, in place of the one
  // before; it names the display it took on its output.
  void StartX(const std::string& screen) {
    xvfb_.reset();
    xvfb_ = std::make_unique<Process>(XvfbArgs(screen));
    display_ = XvfbDisplay(*xvfb_, kStartMs);
    ASSERT_FALSE(display_.empty()) << xvfb_->Log();
  }

  std::vector<std::string> Env() const {
    std::vector<std::string> env = E2e::Env();
    env.push_back("DISPLAY=" + display_);
    // On the X server, whatever platform an in-process test of this binary chose for itself.
    env.push_back("QT_QPA_PLATFORM=xcb");
    // No session bus, also when the binary runs outside ctest: D-Bus would start one through
    // the X display, left behind when the run ends.
    env.push_back(kNoSessionBus);
    return env;
  }

  // The hall with its trace: the runs wait on the client's messages and the hall window's state.
  std::vector<std::string> Hall(int port, std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {PELMARK_HALL_EXE, "--trace", "--client", PELMARK_CLIENT_EXE,
                                     "--account", "e2e", "--password", "pw",
                                     "--port", std::to_string(port)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // The real program against a script-mode server playing `steps`: the client ends with its
  // failure code, the hall restored before that end. The hall's log.
  std::string RestoredBeforeTheFailure(const std::string& name, const std::string& steps,
                                       bool scriptPasses = false) {
    const std::string script = base_ + "/" + name;
    std::ofstream(script) << steps;
    Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
    const int port = ServerPort(server);
    EXPECT_GT(port, 0) << server.Log();
    if (port <= 0) return {};
    Process hall(Hall(port, {"--exit-with-client"}), Env());
    EXPECT_EQ(hall.Wait(90000), client::kExitFailure) << hall.Log() << server.Log();
    const std::string log = hall.Log();
    const std::size_t restore = log.rfind("SC_RESTORE");
    const std::size_t end = log.find("the client ended with code 1");
    EXPECT_NE(restore, std::string::npos) << log;
    EXPECT_NE(end, std::string::npos) << log;
    EXPECT_LT(restore, end) << log;
    if (scriptPasses) {
      EXPECT_EQ(server.Wait(10000), 0) << server.Log();
    }
    return log;
  }

  // Looks every 100 ms until `done` or the deadline. `done` is asked once a turn and never again
  // once it held: a check that clicks must not click once more (a second click on a button
  // that shows and hides something in turn, late enough not to make a double click, hides it).
  static bool Until(const std::function<bool()>& done, int ms = kStepMs) {
    const std::int64_t end = NowMs() + ms;
    for (;;) {
      if (done()) return true;
      if (NowMs() >= end) return false;
      ::usleep(100 * 1000);
    }
  }

  // xdotool on this X server; its output.
  std::string Xdo(const std::string& args) const {
    return Output("DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null");
  }

  std::unique_ptr<Process> xvfb_;
  std::string display_;
};

// A block as the server script's "sendraw" takes it: its bytes in hex.
inline std::string HexBlock(const protocol::MessageBlock& m) {
  std::string out;
  char buf[3];
  for (std::size_t i = 0; i < protocol::kMessageSize; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", m.data()[i]);
    out += buf;
  }
  return out;
}

}  // namespace pelmark::e2e
