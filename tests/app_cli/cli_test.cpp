// The program's answers before it opens a window: --help, no command line from the hall, no
// display to open one on, and the display it opens. Each runs the real program with an
// environment of the test's choosing.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/x_display.h"

namespace pelmark {
namespace {

using support::ChildProcess;

constexpr int kWaitMs = 10000;
// How long a compositor may take to set up its socket on a busy machine.
constexpr auto kStartWait = std::chrono::seconds(30);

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
  const std::string unserved = "DISPLAY=" + support::UnservedXDisplay();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"no display at all", {}, {}},
      {"a display that does not answer", {}, {unserved}},
      {"blanks for a command line", {"  "}, {"DISPLAY=no display here"}},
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

// A display that is named but does not answer: the program says which one in one line and ends
// with its failure code, where Qt would abort with a page of advice.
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
  const std::string unserved = support::UnservedXDisplay();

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
  };
  for (const auto& c : cases) {
    ChildProcess p(PELMARK_BIN, {"alice$pw$127.0.0.1$9000$"}, c.env);
    ASSERT_TRUE(p.started()) << c.what;
    EXPECT_EQ(p.Wait(kWaitMs), 1) << c.what << ": " << p.Stderr();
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
  const std::string unserved = "DISPLAY=" + support::UnservedXDisplay();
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

}  // namespace
}  // namespace pelmark
