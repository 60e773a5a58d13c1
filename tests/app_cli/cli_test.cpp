// The program's answers before it opens a window: --help, no command line from the hall, no
// display to open one on, and the display it opens; and its ends that are not its choosing: an
// output nobody reads, its X connection cut once it is up. Each runs the real program with an
// environment of the test's choosing. A display whose server takes the connection and never
// answers is a listener of the test's that nobody accepts on; the program gives such a server a
// few seconds, which the waits here leave room for many times over.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/process.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/x_display.h"

namespace pelmark {
namespace {

using support::ChildProcess;

constexpr int kWaitMs = 60000;
// How long a compositor may take to set up its socket on a busy machine.
constexpr auto kStartWait = std::chrono::seconds(30);

// A server at the Unix socket `path` that takes every connection and never says a word, as a
// hung compositor does: nobody accepts, and the connections wait in its queue until it goes.
class SilentListener {
 public:
  explicit SilentListener(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd_ >= 0 && (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                     ::listen(fd_, SOMAXCONN) != 0)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  bool Listening() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The settings of Qt's eglfs platform that name a graphics device that is not there, so that it
// cannot start on any machine, written to a file in `folder`.
std::vector<std::string> EglfsWithoutADevice(const support::TempFolder& folder) {
  const std::string config = folder / "kms.json";
  std::ofstream(config) << "{\"device\": \"/dev/null/none\"}\n";
  return {"QT_QPA_PLATFORM=eglfs", "QT_QPA_EGLFS_INTEGRATION=eglfs_kms", "QT_QPA_EGLFS_KMS_CONFIG=" + config};
}

// What is left of the time until `deadline`, for a wait on a child.
int MsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(0, static_cast<int>(left.count()));
}

TEST(Program, HelpSaysWhatItIsAndHowItStarts) {
  // With no display at all: --help must not need one.
  ChildProcess p(PELMARK_BIN, {"--help"}, std::vector<std::string>{});
  ASSERT_TRUE(p.started());
  ASSERT_EQ(p.Wait(kWaitMs), 0) << p.Stderr();
  const std::string out = p.Stdout();
  EXPECT_EQ(out.rfind("Usage: pelmark ", 0), 0u) << out;
  EXPECT_NE(out.find("game hall"), std::string::npos) << out;
  EXPECT_NE(out.find("PELMARK_HOME"), std::string::npos) << out;
  EXPECT_EQ(p.Stderr(), "");
}

TEST(Program, WithoutADisplaySaysSoInOneLine) {
  struct Case {
    const char* what;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"empty environment", {}},
      {"empty DISPLAY", {"DISPLAY=", "WAYLAND_DISPLAY="}},
      {"xcb without DISPLAY", {"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"}},
      {"wayland without WAYLAND_DISPLAY", {"QT_QPA_PLATFORM=wayland", "DISPLAY=:0"}},
      {"neither of two", {"QT_QPA_PLATFORM=wayland;xcb:nomitshm"}},
      {"neither of two, X first", {"QT_QPA_PLATFORM=xcb;wayland-egl", "WAYLAND_DISPLAY="}},
  };
  for (const auto& c : cases) {
    // A command line as the hall would give it: the display check comes first all the same.
    ChildProcess p(PELMARK_BIN, {"alice$pw$127.0.0.1$9000$"}, c.env);
    ASSERT_TRUE(p.started()) << c.what;
    EXPECT_EQ(p.Wait(kWaitMs), 1) << c.what;
    const std::string err = p.Stderr();
    EXPECT_EQ(err.rfind("pelmark: no display", 0), 0u) << c.what << ": " << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": " << err;
    EXPECT_EQ(p.Stdout(), "") << c.what;
  }
}

// Started by hand, without the hall's command line: the program says it was not started by the
// hall and ends with the code for that, whether there is a display or not (with one it says so
// in a message box; without one, or with one that does not answer, on its error output).
TEST(Program, WithoutACommandLineSaysItWasNotStartedByTheHall) {
  // The servers first: the display nobody serves is one they do not hold.
  const support::SilentXServer silentX;
  const support::FakeXServer oneScreen(support::XAnswer::kOneScreen);
  const support::FakeXServer goes(support::XAnswer::kOnceThenGoes);
  const support::FakeXServer firstOnly(support::XAnswer::kFirstClientOnly);
  const std::string unserved = "DISPLAY=" + support::UnservedXDisplay();
  support::TempFolder config;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"no display at all", {}, {}},
      {"a display that does not answer", {}, {unserved}},
      {"a display that takes the connection and never answers", {}, {"DISPLAY=" + silentX.Display()}},
      {"a platform this Qt does not have", {}, {"QT_QPA_PLATFORM=nosuchplatform"}},
      {"blanks for a command line", {"  "}, {"DISPLAY=no display here"}},
      {"a screen its X server does not have", {}, {"DISPLAY=" + oneScreen.Display() + ".5"}},
      {"an X server that answers once and goes", {}, {"DISPLAY=" + goes.Display()}},
      {"an X server that answers the check and then no one", {}, {"DISPLAY=" + firstOnly.Display()}},
      {"a platform Qt cannot start", {}, EglfsWithoutADevice(config)},
  };
  for (const auto& c : cases) {
    ChildProcess p(PELMARK_BIN, c.args, c.env);
    ASSERT_TRUE(p.started()) << c.what;
    EXPECT_EQ(p.Wait(kWaitMs), 2) << c.what << ": " << p.Stderr();
    const std::string err = p.Stderr();
    EXPECT_EQ(err.rfind("pelmark: not started by the game hall", 0), 0u) << c.what << ": " << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": " << err;
    EXPECT_EQ(p.Stdout(), "") << c.what;
  }
}

// A display that is named but does not answer, or cannot be opened, and a platform Qt does not
// have or cannot start on: the program says which in one line and ends with its failure code,
// where Qt would abort with a page of advice, or, on a server that takes the connection and
// never answers, wait for ever; what Qt and the libraries below it would say goes unsaid. The
// runs go side by side: those on a silent server each wait out the program's bound.
TEST(Program, ADisplayThatDoesNotAnswerIsNamedInOneLine) {
  support::TempFolder runtime;
  // A Wayland display whose compositor is gone: its socket is left, nobody listens on it.
  const std::string leftOver = runtime / "wayland-gone";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", leftOver.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  // Servers that take the connection and never answer: an X server; a compositor named; one at
  // wayland-0 in a runtime folder of its own, found where none is named; and one whose
  // connection is handed over (the test's end of the pair stays open, silent, to the end).
  const support::SilentXServer silentX;
  // X servers that answer, but not so that a client can open them: one that refuses us (as one
  // wanting an authorisation we do not have does), one with no screen, one with a single screen
  // where DISPLAY names another, one that answers a request and then goes, one that answers the
  // program's check and then hangs, taking Qt's connection and never answering it.
  const support::FakeXServer refusing(support::XAnswer::kRefuses);
  const support::FakeXServer noScreen(support::XAnswer::kNoScreen);
  const support::FakeXServer oneScreen(support::XAnswer::kOneScreen);
  const support::FakeXServer goes(support::XAnswer::kOnceThenGoes);
  const support::FakeXServer firstOnly(support::XAnswer::kFirstClientOnly);
  const std::string unserved = support::UnservedXDisplay();  // one the servers do not hold
  const std::string hungX = "DISPLAY=" + silentX.Display();
  const std::string fifthScreen = oneScreen.Display() + ".5";
  const std::vector<std::string> eglfs = EglfsWithoutADevice(runtime);
  const SilentListener silentWayland(runtime / "wayland-silent");
  support::TempFolder hungRuntime;
  const SilentListener silentDefault(hungRuntime / "wayland-0");
  ASSERT_TRUE(silentWayland.Listening() && silentDefault.Listening());
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ::fcntl(pair[0], F_SETFD, FD_CLOEXEC);
  const std::string handed = std::to_string(pair[1]);

  const std::string xdg = "XDG_RUNTIME_DIR=" + runtime.Path().string();
  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::vector<std::string> named;  // what the line names
  };
  const Case cases[] = {
      {"no X server there", {"DISPLAY=" + unserved}, {"X display", "\"" + unserved + "\""}},
      {"no X server there, xcb named",
       {"DISPLAY=" + unserved, "QT_QPA_PLATFORM=xcb"},
       {"X display", "\"" + unserved + "\""}},
      {"a malformed DISPLAY", {"DISPLAY=no display here"}, {"X display", "\"no display here\""}},
      {"a Wayland display nobody serves", {"WAYLAND_DISPLAY=wayland-9", xdg}, {"Wayland display", "wayland-9"}},
      {"a Wayland compositor gone", {"WAYLAND_DISPLAY=wayland-gone", xdg}, {"Wayland display", "wayland-gone"}},
      {"Wayland named, its display gone", {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + leftOver},
       {"Wayland display", leftOver}},
      {"wayland-egl named, its display gone", {"QT_QPA_PLATFORM=wayland-egl", "WAYLAND_DISPLAY=wayland-gone", xdg},
       {"Wayland display", "wayland-gone"}},
      {"two Wayland platforms named, their one display gone",
       {"QT_QPA_PLATFORM=wayland-egl;wayland", "WAYLAND_DISPLAY=wayland-gone", xdg},
       {"Wayland display", "wayland-gone"}},
      {"a connection handed over that is not open here",
       {"QT_QPA_PLATFORM=wayland", "WAYLAND_SOCKET=987", "WAYLAND_DISPLAY=wayland-gone", xdg},
       {"Wayland connection", "\"987\" (WAYLAND_SOCKET)"}},
      {"neither answers",
       {"DISPLAY=" + unserved, "WAYLAND_DISPLAY=wayland-gone", xdg},
       {"X display \"" + unserved + "\"", "Wayland display \"wayland-gone\""}},
      {"xcb named in capitals, no X server there",
       {"DISPLAY=" + unserved, "QT_QPA_PLATFORM=XCB"},
       {"X display", "\"" + unserved + "\""}},
      {"an X server that never answers", {hungX}, {"X display", "\"" + silentX.Display() + "\""}},
      {"an X server that never answers, xcb named",
       {hungX, "QT_QPA_PLATFORM=xcb"},
       {"X display", "\"" + silentX.Display() + "\""}},
      {"a Wayland compositor that never answers",
       {"WAYLAND_DISPLAY=wayland-silent", xdg},
       {"Wayland display", "\"wayland-silent\" (WAYLAND_DISPLAY)"}},
      {"two Wayland platforms named, their compositor never answers",
       {"QT_QPA_PLATFORM=wayland-egl;wayland", "WAYLAND_DISPLAY=wayland-silent", xdg},
       {"Wayland display", "wayland-silent"}},
      {"nothing named, the compositor at wayland-0 never answers",
       {"XDG_RUNTIME_DIR=" + hungRuntime.Path().string()},
       {"Wayland display \"wayland-0\""}},
      {"a connection handed over that never answers",
       {"QT_QPA_PLATFORM=wayland", "WAYLAND_SOCKET=" + handed},
       {"Wayland connection", "\"" + handed + "\" (WAYLAND_SOCKET)"}},
      // Its error output, a pipe: nothing may be written to it but the line.
      {"a descriptor handed over that is no connection",
       {"QT_QPA_PLATFORM=wayland", "WAYLAND_SOCKET=2"},
       {"Wayland connection", "\"2\" (WAYLAND_SOCKET)"}},
      {"neither never answers",
       {hungX, "WAYLAND_DISPLAY=wayland-silent", xdg},
       {"X display \"" + silentX.Display() + "\"", "Wayland display \"wayland-silent\""}},
      {"a platform this Qt does not have",
       {"QT_QPA_PLATFORM=nosuchplatform"},
       {"platform \"nosuchplatform\" (QT_QPA_PLATFORM"}},
      {"a platform this Qt does not have, then X with no server there",
       {"QT_QPA_PLATFORM=NoSuchPlatform:option;xcb", "DISPLAY=" + unserved},
       {"platform \"NoSuchPlatform\" (QT_QPA_PLATFORM: this Qt has no such platform)",
        "X display \"" + unserved + "\""}},
      {"an X server that refuses us", {"DISPLAY=" + refusing.Display()}, {"X display \"" + refusing.Display() + "\""}},
      {"an X server that refuses us, xcb named",
       {"DISPLAY=" + refusing.Display(), "QT_QPA_PLATFORM=xcb"},
       {"X display \"" + refusing.Display() + "\""}},
      {"an X server with no screen", {"DISPLAY=" + noScreen.Display()}, {"X display \"" + noScreen.Display() + "\""}},
      {"a screen its X server does not have", {"DISPLAY=" + fifthScreen}, {"X display \"" + fifthScreen + "\""}},
      {"a screen its X server does not have, xcb named",
       {"DISPLAY=" + fifthScreen, "QT_QPA_PLATFORM=xcb"},
       {"X display \"" + fifthScreen + "\""}},
      {"an X server that answers once and goes",
       {"DISPLAY=" + goes.Display()},
       {"X display \"" + goes.Display() + "\""}},
      // Qt's start waits on these without a bound of its own: the program's ends it.
      {"an X server that answers the check and then no one",
       {"DISPLAY=" + firstOnly.Display()},
       {"X display \"" + firstOnly.Display() + "\" (DISPLAY)"}},
      {"minimalegl beside an X server that never answers",
       {"QT_QPA_PLATFORM=minimalegl", hungX},
       {"platform \"minimalegl\" (QT_QPA_PLATFORM)"}},
      {"eglfs on X beside an X server that never answers",
       {"QT_QPA_PLATFORM=eglfs", "QT_QPA_EGLFS_INTEGRATION=eglfs_x11", hungX},
       {"platform \"eglfs\" (QT_QPA_PLATFORM)"}},
      {"a platform Qt cannot start", eglfs, {"platform \"eglfs\" (QT_QPA_PLATFORM)"}},
      {"a platform Qt starts without a screen",
       {"QT_QPA_PLATFORM=linuxfb:fb=/dev/null/none"},
       {"platform \"linuxfb\" (QT_QPA_PLATFORM)"}},
      {"a platform that crashes as Qt starts it",
       {"QT_QPA_PLATFORM=crashing", "QT_QPA_PLATFORM_PLUGIN_PATH=" PELMARK_TEST_PLATFORMS},
       {"platform \"crashing\" (QT_QPA_PLATFORM)"}},
      {"a platform Qt cannot start after one this Qt does not have, and X with no server there",
       {"QT_QPA_PLATFORM=nosuchplatform;xcb;eglfs", "DISPLAY=" + unserved, eglfs[1], eglfs[2]},
       {"platform \"nosuchplatform\" (QT_QPA_PLATFORM: this", "X display \"" + unserved + "\"",
        "platform \"eglfs\" (QT_QPA_PLATFORM)"}},
  };
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (const auto& c : cases) {
    runs.push_back(std::make_unique<ChildProcess>(PELMARK_BIN, std::vector<std::string>{"alice$pw$127.0.0.1$9000$"}, c.env));
  }
  ::close(pair[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const Case& c = cases[k];
    ChildProcess& p = *runs[k];
    ASSERT_TRUE(p.started()) << c.what;
    EXPECT_EQ(p.Wait(MsLeft(deadline)), 1) << c.what << ": " << p.Stderr();
    const std::string err = p.Stderr();
    EXPECT_EQ(err.rfind("pelmark: cannot open the ", 0), 0u) << c.what << ": " << err;
    for (const std::string& named : c.named) {
      // Named, and once: a display two of the platforms would open is one display.
      const auto at = err.find(named);
      EXPECT_NE(at, std::string::npos) << c.what << ": " << err;
      if (at != std::string::npos) {
        EXPECT_EQ(err.find(named, at + 1), std::string::npos) << c.what << ": " << err;
      }
    }
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": " << err;
    EXPECT_EQ(p.Stdout(), "") << c.what;
  }
  ::close(pair[0]);
}

// Started by the hall, the program on a display it cannot open ends as it does started by hand:
// with its line and its failure code, which the hall sees it end with, instead of staying on
// without a word, after the hall too.
TEST(Program, StartedByTheHallItEndsOnADisplayItCannotOpen) {
  support::TempFolder runtime;  // the hall link's
  const support::SilentXServer silentX;
  const support::FakeXServer oneScreen(support::XAnswer::kOneScreen);
  const support::FakeXServer goes(support::XAnswer::kOnceThenGoes);
  struct Case {
    const char* what;
    std::vector<std::string> env;
    const char* says;
  };
  const Case cases[] = {
      {"an X server that never answers", {"DISPLAY=" + silentX.Display()}, "pelmark: cannot open the X display"},
      {"a platform this Qt does not have", {"QT_QPA_PLATFORM=nosuchplatform"}, "pelmark: cannot open the platform"},
      {"a screen its X server does not have",
       {"DISPLAY=" + oneScreen.Display() + ".5"},
       "pelmark: cannot open the X display"},
      {"an X server that answers once and goes", {"DISPLAY=" + goes.Display()}, "pelmark: cannot open the X display"},
      {"a platform Qt cannot start", EglfsWithoutADevice(runtime), "pelmark: cannot open the platform \"eglfs\""},
      {"a platform that crashes as Qt starts it",
       {"QT_QPA_PLATFORM=crashing", "QT_QPA_PLATFORM_PLUGIN_PATH=" PELMARK_TEST_PLATFORMS},
       "pelmark: cannot open the platform \"crashing\""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = c.env;
    env.push_back("XDG_RUNTIME_DIR=" + runtime.Path().string());
    // The hall ends with its client, and not at the end of its input, which the test does not give.
    ChildProcess hall(PELMARK_HALL_BIN,
                      {"--client", PELMARK_BIN, "--account", "alice", "--password", "pw", "--port", "9000",
                       "--daemon", "--exit-with-client"},
                      env);
    ASSERT_TRUE(hall.started()) << c.what;
    EXPECT_EQ(hall.Wait(kWaitMs), 1) << c.what << ": " << hall.Stdout() << hall.Stderr();
    const std::string log = hall.Stdout();
    EXPECT_NE(log.find("the client ended with code 1"), std::string::npos) << c.what << ": " << log;
    const std::string err = hall.Stderr();
    EXPECT_EQ(err.rfind(c.says, 0), 0u) << c.what << ": " << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": " << err;
  }
}

// Its output and error output a pipe nobody reads any more (a terminal closed, `pelmark ...
// 2>&1 | head -0`): what it says cannot be written, and it ends with its code all the same, not
// by SIGPIPE; started by the stand-in hall, whose log goes the same way, the hall too.
TEST(Program, EndsWithItsCodeWhereNobodyReadsItsOutput) {
  support::TempFolder runtime;  // the hall link's
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {"--help", PELMARK_BIN, {"--help"}, 0},
      {"no display", PELMARK_BIN, {"alice$pw$127.0.0.1$9000$"}, 1},
      {"no command line", PELMARK_BIN, {}, 2},
      {"the hall's --help", PELMARK_HALL_BIN, {"--help"}, 0},
      {"started by the hall, no display",
       PELMARK_HALL_BIN,
       {"--client", PELMARK_BIN, "--account", "alice", "--password", "pw", "--port", "9000", "--daemon",
        "--exit-with-client"},
       1},
  };
  for (const auto& c : cases) {
    ChildProcess p(c.program, c.args, std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime.Path().string()},
                   ChildProcess::Outputs::kClosed);
    ASSERT_TRUE(p.started()) << c.what;
    EXPECT_EQ(p.Wait(kWaitMs), c.code) << c.what;
  }
}

// A top-level window shown on the X server at `connection`, or 0 where none is yet.
xcb_window_t ShownWindow(xcb_connection_t* connection) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
  if (tree == nullptr) return 0;
  xcb_window_t shown = 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int k = 0; k < xcb_query_tree_children_length(tree) && shown == 0; ++k) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, children[k]), nullptr);
    if (attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE) shown = children[k];
    std::free(attributes);
  }
  std::free(tree);
  return shown;
}

// A TCP port on this machine that refuses every connection: bound here, and never listened on,
// for as long as the object lives.
class RefusingPort {
 public:
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int Port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// The X connection cut once the program has shown its first window (the server gone, or the
// program killed from it, as xkill does): the program says so in one line and ends with the code
// it ends with where it cannot open its display: 2 started by hand, 1 started by the hall, which
// sees it end so. Nothing of what Qt and Xlib would say comes before it.
TEST(Program, ItsXConnectionCutOnceItHasAWindowIsSaidInOneLine) {
  if (!e2e::Have("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps)";
  e2e::Process xvfb(e2e::XvfbArgs("1024x768x24"));
  const std::string display = e2e::XvfbDisplay(xvfb, kWaitMs);
  ASSERT_FALSE(display.empty()) << xvfb.Log();
  xcb_connection_t* x = xcb_connect(display.c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(x), 0) << display;
  support::TempFolder runtime;  // the hall link's
  support::TempFolder home;
  const RefusingPort server;  // the client started by the hall keeps trying it, its window up
  ASSERT_NE(server.Port(), 0);
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    int code;
    std::string says;  // how its one line starts
  };
  const Case cases[] = {
      {"started by hand", PELMARK_BIN, {}, 2, "pelmark: not started by the game hall"},
      {"started by the hall",
       PELMARK_HALL_BIN,
       {"--client", PELMARK_BIN, "--account", "alice", "--password", "pw", "--port", std::to_string(server.Port()),
        "--daemon", "--exit-with-client"},
       1,
       "pelmark: lost the X display \"" + display + "\" (DISPLAY)\n"},
  };
  for (const auto& c : cases) {
    ChildProcess p(c.program, c.args,
                   std::vector<std::string>{"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime.Path().string(),
                                            "PELMARK_HOME=" + home.Path().string(), "SDL_AUDIODRIVER=dummy",
                                            e2e::kNoSessionBus});
    ASSERT_TRUE(p.started()) << c.what;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    xcb_window_t window = 0;
    while ((window = ShownWindow(x)) == 0 && std::chrono::steady_clock::now() < deadline && p.Wait(0) < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(window, 0u) << c.what << ": no window shown\n" << p.Stderr();
    const std::string before = p.Stderr();  // what it said on the way to its window
    xcb_kill_client(x, window);
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));  // the server has cut it
    EXPECT_EQ(p.Wait(kWaitMs), c.code) << c.what << ": " << p.Stderr();
    const std::string err = p.Stderr();
    EXPECT_EQ(err.rfind(c.says, 0), 0u) << c.what << ": " << err << "(before the cut: " << before << ")";
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": " << err;
    if (c.program == std::string(PELMARK_HALL_BIN)) {
      EXPECT_NE(p.Stdout().find("the client ended with code 1"), std::string::npos) << c.what;
    }
  }
  xcb_disconnect(x);
}

// The program gives an X server that takes the connection and never answers the 5 s it is
// documented to give, once, however often the platforms the user lists name it: not much less
// (a busy server answers within it), and not much more (the player, and the hall, wait on it).
// The runs go side by side; each is timed from its start to its end as seen here.
TEST(Program, GivesUpOnADisplayThatNeverAnswersAtItsBound) {
  using Clock = std::chrono::steady_clock;
  const support::SilentXServer silentX;
  const std::string hungX = "DISPLAY=" + silentX.Display();
  struct Case {
    const char* what;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"nothing named", {hungX}},
      {"xcb named again and again", {hungX, "QT_QPA_PLATFORM=xcb;xcb:nomitshm;XCB;xcb"}},
  };
  std::vector<std::unique_ptr<ChildProcess>> runs;
  std::vector<Clock::time_point> started;
  for (const auto& c : cases) {
    started.push_back(Clock::now());
    runs.push_back(
        std::make_unique<ChildProcess>(PELMARK_BIN, std::vector<std::string>{"alice$pw$127.0.0.1$9000$"}, c.env));
  }
  std::vector<Clock::duration> took(runs.size(), Clock::duration::max());
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  for (std::size_t ended = 0; ended < runs.size() && Clock::now() < deadline;) {
    for (std::size_t k = 0; k < runs.size(); ++k) {
      if (took[k] != Clock::duration::max() || runs[k]->Wait(10) < 0) continue;
      took[k] = Clock::now() - started[k];
      ++ended;
    }
  }
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const Case& c = cases[k];
    ChildProcess& p = *runs[k];
    ASSERT_NE(took[k], Clock::duration::max()) << c.what << ": still waiting";
    EXPECT_GE(took[k], std::chrono::milliseconds(4500)) << c.what;
    EXPECT_LE(took[k], std::chrono::milliseconds(12500)) << c.what;
    EXPECT_EQ(p.Wait(0), 1) << c.what;
    const std::string err = p.Stderr();
    EXPECT_EQ(err, "pelmark: cannot open the X display \"" + silentX.Display() + "\" (DISPLAY)\n") << c.what;
  }
}

// The processes a process has started, from each of its threads.
std::vector<pid_t> Children(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child = 0; in >> child;) children.push_back(child);
  }
  return children;
}

// A process's state and the time it started (a number it had may go to another once it has
// ended), from /proc/PID/stat; nothing where there is no such process.
struct ProcessStat {
  char state = 0;
  std::string started;
};

ProcessStat Stat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto name = text.rfind(')');  // the name, in brackets, may hold blanks
  if (name == std::string::npos) return {};
  std::istringstream fields(text.substr(name + 1));
  ProcessStat stat;
  fields >> stat.state;  // the third field; the start time is the 22nd
  std::string field;
  for (int k = 4; k <= 22 && fields >> field; ++k) stat.started = field;
  return stat;
}

// The processes `pid` has started, theirs in turn, and so on, each with its state now.
std::vector<std::pair<pid_t, ProcessStat>> Descendants(pid_t pid) {
  std::vector<std::pair<pid_t, ProcessStat>> family;
  for (const pid_t child : Children(pid)) family.emplace_back(child, Stat(child));
  for (std::size_t k = 0; k < family.size(); ++k) {
    for (const pid_t child : Children(family[k].first)) family.emplace_back(child, Stat(child));
  }
  return family;
}

// Whether a process seen before as `then` still runs: the same number, started at the same time,
// and not ended.
bool StillRuns(pid_t pid, const ProcessStat& then) {
  const ProcessStat now = Stat(pid);
  return now.started == then.started && now.state != 'Z';
}

// A process's visible command line, its arguments joined by blanks.
std::string CommandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  std::string line{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::replace(line.begin(), line.end(), '\0', ' ');
  return line;
}

// Ended while it waits for an X server that never answers, as the hall or the player's desktop
// may end it, the program leaves nothing it started running; and while it waits, neither it nor
// anything it started shows the password its command line gave it.
TEST(Program, EndedWhileItWaitsForADisplayItLeavesNothingAndShowsNoPassword) {
  constexpr char kPassword[] = "s3cret-pw";
  for (const int signal : {SIGTERM, SIGKILL, SIGHUP}) {
    const std::string what = strsignal(signal);
    // A server of its own for each: the connection of the run before waits in its queue.
    const support::SilentXServer silentX;
    ChildProcess p(PELMARK_BIN, {std::string("alice$") + kPassword + "$127.0.0.1$9000$"},
                   std::vector<std::string>{"DISPLAY=" + silentX.Display()});
    ASSERT_TRUE(p.started()) << what;
    ASSERT_TRUE(silentX.Connected(kWaitMs)) << what << ": the program never asked the X server";
    std::vector<std::pair<pid_t, ProcessStat>> family = Descendants(p.pid());
    family.insert(family.begin(), {p.pid(), Stat(p.pid())});
    for (const auto& [pid, stat] : family) {
      const std::string line = CommandLine(pid);
      EXPECT_EQ(line.find(kPassword), std::string::npos) << what << ": process " << pid << " shows " << line;
    }
    p.Signal(signal);
    ASSERT_GE(p.Wait(kWaitMs), 0) << what;
    for (const auto& [pid, stat] : family) {
      if (pid == p.pid()) continue;
      EXPECT_FALSE(StillRuns(pid, stat)) << what << ": process " << pid << " is left running: " << CommandLine(pid);
    }
  }
}

// Whether the Unix socket at `path` takes a connection: a compositor serves its display once it
// does.
bool Answers(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answers;
}

// The Wayland display the program checks is the one Qt would open, as libwayland-client chooses
// it: the connection handed over in WAYLAND_SOCKET, else WAYLAND_DISPLAY's (a path, or a name in
// XDG_RUNTIME_DIR), else "wayland-0" in XDG_RUNTIME_DIR. A compositor serves wayland-0 here. The
// command line has a field the program cannot read, so a program that opened its display ends
// there with its failure code and no line of its own; the compositor's answers show in the
// connection's log (WAYLAND_DEBUG).
TEST(Program, ChecksTheWaylandDisplayQtWouldOpen) {
  if (!e2e::Have("weston")) GTEST_SKIP() << "weston is not installed (scripts/install-deps)";
  support::TempFolder runtime;
  support::TempFolder elsewhere;  // a runtime folder with no display in it
  support::TempFolder home;
  const std::string socket = runtime / "wayland-0";
  // Kept as the desktop runs keep theirs: it ends with this binary, however that ends.
  e2e::Process compositor({"weston", "--backend=headless-backend.so", "--socket=wayland-0", "--idle-time=0"},
                          {"XDG_RUNTIME_DIR=" + runtime.Path().string(), "WAYLAND_DISPLAY=", "DISPLAY="});
  ASSERT_TRUE(compositor.Started());
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (!Answers(socket) && std::chrono::steady_clock::now() < deadline && compositor.Wait(0) < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(Answers(socket)) << "weston does not serve " << socket << "\n" << compositor.Log();

  const std::string xdg = "XDG_RUNTIME_DIR=" + runtime.Path().string();
  const support::SilentXServer silentX;
  const std::string unserved = "DISPLAY=" + support::UnservedXDisplay();  // one the silent server does not hold
  struct Case {
    const char* what;
    std::vector<std::string> env;
    const char* says;       // the program's line, or nullptr where it opens the display
    bool handOver = false;  // a connection to the compositor goes in WAYLAND_SOCKET
  };
  const Case cases[] = {
      {"Wayland named, WAYLAND_DISPLAY unset", {"QT_QPA_PLATFORM=wayland", xdg}, nullptr},
      {"wayland-egl named", {"QT_QPA_PLATFORM=wayland-egl", xdg}, nullptr},
      {"Wayland named with an option", {"QT_QPA_PLATFORM=wayland:option", xdg}, nullptr},
      {"Wayland first in a list", {"QT_QPA_PLATFORM=wayland;xcb", xdg}, nullptr},
      {"X first in a list, no DISPLAY", {"QT_QPA_PLATFORM=xcb:nomitshm;wayland", xdg}, nullptr},
      {"X first in a list, its display gone", {"QT_QPA_PLATFORM=xcb;wayland", unserved, xdg}, nullptr},
      {"nothing named", {xdg}, nullptr},
      // Past the bound the program gives the X server to answer; and Qt, given the list, is not
      // to try that server again.
      {"nothing named, its X server never answers", {"DISPLAY=" + silentX.Display(), xdg}, nullptr},
      {"X first in a list, its X server never answers",
       {"QT_QPA_PLATFORM=xcb;wayland", "DISPLAY=" + silentX.Display(), xdg},
       nullptr},
      {"WAYLAND_DISPLAY a path", {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + socket}, nullptr},
      {"a connection handed over",
       {"QT_QPA_PLATFORM=wayland", "XDG_RUNTIME_DIR=" + elsewhere.Path().string()},
       nullptr,
       true},
      {"X named, no DISPLAY", {"QT_QPA_PLATFORM=xcb", xdg}, "pelmark: no display"},
      {"WAYLAND_DISPLAY empty", {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=", xdg}, "pelmark: no display"},
      {"no runtime folder", {"QT_QPA_PLATFORM=wayland"}, "pelmark: no display"},
      {"a connection handed over that is not open here", {"QT_QPA_PLATFORM=wayland", "WAYLAND_SOCKET=987", xdg},
       "pelmark: cannot open the Wayland connection"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = c.env;
    env.insert(env.end(), {"PELMARK_HOME=" + home.Path().string(), "WAYLAND_DEBUG=1"});
    int handed = -1;
    if (c.handOver) {
      // Left open across the start, as a launcher hands a client its connection.
      handed = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(handed, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
      ASSERT_EQ(::connect(handed, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      env.push_back("WAYLAND_SOCKET=" + std::to_string(handed));
    }
    ChildProcess p(PELMARK_BIN, {"alice$"}, env);
    if (handed >= 0) ::close(handed);
    ASSERT_TRUE(p.started()) << c.what;
    EXPECT_EQ(p.Wait(kWaitMs), 1) << c.what << ": " << p.Stderr();
    const std::string err = p.Stderr();
    if (c.says == nullptr) {
      EXPECT_NE(err.find("wl_compositor"), std::string::npos) << c.what << ": no answer from the compositor\n" << err;
      EXPECT_EQ(err.find("pelmark: "), std::string::npos) << c.what << ": " << err;
    } else {
      EXPECT_EQ(err.rfind(c.says, 0), 0u) << c.what << ": " << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": " << err;
    }
  }
}

// Every platform Qt can be asked for, beside an X server, with DISPLAY empty and with it unset:
// the program, given a whole command line, either opens its table (it finds the hall and tries
// the game server, until the hall goes, and then ends with the code for that) or ends at once
// with its one line and its failure code. Never by a signal, never with a core, and nothing it
// started is left running. A platform that needs nothing of the machine starts whatever DISPLAY
// says; one that needs what a machine may lack (EGL, a frame buffer, a graphics device) may do
// either, and names itself where it cannot.
TEST(Program, OpensOrSaysWhyOnEveryPlatformQtCanBeAskedFor) {
  if (!e2e::Have("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps)";
  e2e::Process xvfb(e2e::XvfbArgs("1024x768x24"));
  const std::string display = e2e::XvfbDisplay(xvfb, kWaitMs);
  ASSERT_FALSE(display.empty()) << xvfb.Log();
  const RefusingPort server;  // the table, once open, keeps trying it
  ASSERT_NE(server.Port(), 0);
  // The hall's own caption (its default, which the client looks for) in field 12.
  const std::string line = "alice$pw$127.0.0.1$" + std::to_string(server.Port()) + "$$0$$0$$$0$Quenby山庄$$0$0$";

  enum class Ends { kOpens, kSays, kOpensOrSays };
  struct Expected {
    Ends ends;
    std::string says;  // how its one line starts, where it does not open
  };
  const Expected opens{Ends::kOpens, {}};
  const Expected noDisplay{Ends::kSays, "pelmark: no display to open the table on"};
  const auto where = [](const std::string& platform) {
    return Expected{Ends::kOpensOrSays, "pelmark: cannot open the platform \"" + platform + "\" (QT_QPA_PLATFORM)\n"};
  };
  const Expected noSuch{Ends::kSays,
                        "pelmark: cannot open the platform \"nosuchplatform\" (QT_QPA_PLATFORM: this Qt has no such "
                        "platform)\n"};
  struct Platform {
    const char* name;  // QT_QPA_PLATFORM
    Expected withX, emptyDisplay, noDisplay;
  };
  const Platform platforms[] = {
      {"offscreen", opens, opens, opens},
      {"minimal", opens, opens, opens},
      // Port 0: the system picks one that is free, none is taken as free.
      {"vnc:port=0", opens, opens, opens},
      {"minimalegl", where("minimalegl"), where("minimalegl"), where("minimalegl")},
      {"eglfs", where("eglfs"), where("eglfs"), where("eglfs")},
      {"linuxfb", where("linuxfb"), where("linuxfb"), where("linuxfb")},
      // No compositor in the run's own runtime folder.
      {"wayland", noDisplay, noDisplay, noDisplay},
      {"xcb", opens, noDisplay, noDisplay},
      {"nosuchplatform", noSuch, noSuch, noSuch},
  };
  for (const Platform& platform : platforms) {
    const std::pair<const char*, const Expected*> displays[] = {
        {"DISPLAY an X server's", &platform.withX},
        {"DISPLAY empty", &platform.emptyDisplay},
        {"DISPLAY unset", &platform.noDisplay},
    };
    for (const auto& [state, expected] : displays) {
      const std::string what = std::string(platform.name) + ", " + state;
      support::TempFolder runtime;  // the hall link's, and no Wayland display in it
      support::TempFolder home;
      const std::string xdg = "XDG_RUNTIME_DIR=" + runtime.Path().string();
      e2e::Process hall({PELMARK_HALL_BIN, "--no-client", "--trace"}, {xdg});
      ASSERT_TRUE(hall.WaitFor("hall window: normal\n", kWaitMs)) << what << ": " << hall.Log();
      std::vector<std::string> env = {"QT_QPA_PLATFORM=" + std::string(platform.name),
                                      xdg,
                                      "PELMARK_HOME=" + home.Path().string(),
                                      "HOME=" + home.Path().string(),
                                      "SDL_AUDIODRIVER=dummy",
                                      e2e::kNoSessionBus};
      if (expected == &platform.withX) env.push_back("DISPLAY=" + display);
      if (expected == &platform.emptyDisplay) env.push_back("DISPLAY=");
      ChildProcess p(PELMARK_BIN, {line}, env);
      ASSERT_TRUE(p.started()) << what;
      // Open: the table has found the hall and told it it is connecting to the server.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
      bool opened = false;
      while (!(opened = hall.Log().find("HallConnectMsg") != std::string::npos) && p.Wait(0) < 0 &&
             std::chrono::steady_clock::now() < deadline) {
        hall.Pump(20);
      }
      std::vector<std::pair<pid_t, ProcessStat>> family;  // what it started, seen while it runs
      if (opened) {
        family = Descendants(p.pid());
        ASSERT_TRUE(hall.Command("quit")) << what << ": " << hall.Error();
      }
      const int code = p.Wait(MsLeft(deadline));
      const std::string err = p.Stderr();
      ASSERT_GE(code, 0) << what << ": still running\n" << err;
      EXPECT_EQ(p.EndedBy(), 0) << what << ": ended by signal " << p.EndedBy() << "\n" << err;
      EXPECT_FALSE(p.DumpedCore()) << what;
      if (expected->ends == Ends::kOpens) {
        EXPECT_TRUE(opened) << what << ": it did not open\n" << err;
      }
      if (expected->ends == Ends::kSays) {
        EXPECT_FALSE(opened) << what << ": it opened\n" << err;
      }
      if (opened) {
        EXPECT_EQ(code, 3) << what << ": the hall went, and so must it\n" << err;
        EXPECT_EQ(err.find("pelmark: "), std::string::npos) << what << ": " << err;
      } else {
        EXPECT_EQ(code, 1) << what << ": " << err;
        EXPECT_EQ(err.rfind(expected->says, 0), 0u) << what << ": " << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << what << ": " << err;
      }
      for (const auto& [pid, stat] : family) {
        EXPECT_FALSE(StillRuns(pid, stat)) << what << ": process " << pid << " is left running: " << CommandLine(pid);
      }
    }
  }
}

}  // namespace
}  // namespace pelmark
