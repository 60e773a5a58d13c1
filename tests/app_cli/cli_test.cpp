// The program's answers before it opens a window: --help, and no display to open one on. Both
// run the real program with an environment of the test's choosing.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace pelmark {
namespace {

using support::ChildProcess;

constexpr int kWaitMs = 10000;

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
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X633")) << "an X server serves :633 here";

  const std::string xdg = "XDG_RUNTIME_DIR=" + runtime.Path().string();
  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::vector<std::string> named;  // what the line names
  };
  const Case cases[] = {
      {"no X server there", {"DISPLAY=:633"}, {"X display", "\":633\""}},
      {"no X server there, xcb named", {"DISPLAY=:633", "QT_QPA_PLATFORM=xcb"}, {"X display", "\":633\""}},
      {"a malformed DISPLAY", {"DISPLAY=no display here"}, {"X display", "\"no display here\""}},
      {"a Wayland display nobody serves", {"WAYLAND_DISPLAY=wayland-9", xdg}, {"Wayland display", "wayland-9"}},
      {"a Wayland compositor gone", {"WAYLAND_DISPLAY=wayland-gone", xdg}, {"Wayland display", "wayland-gone"}},
      {"Wayland named, its display gone", {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + leftOver},
       {"Wayland display", leftOver}},
      {"neither answers",
       {"DISPLAY=:633", "WAYLAND_DISPLAY=wayland-gone", xdg},
       {"X display \":633\"", "Wayland display \"wayland-gone\""}},
  };
  for (const auto& c : cases) {
    ChildProcess p(PELMARK_BIN, {"alice$pw$127.0.0.1$9000$"}, c.env);
    ASSERT_TRUE(p.started()) << c.what;
    EXPECT_EQ(p.Wait(kWaitMs), 1) << c.what << ": " << p.Stderr();
    const std::string err = p.Stderr();
    EXPECT_EQ(err.rfind("pelmark: cannot open the ", 0), 0u) << c.what << ": " << err;
    for (const std::string& named : c.named) EXPECT_NE(err.find(named), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": " << err;
    EXPECT_EQ(p.Stdout(), "") << c.what;
  }
}

}  // namespace
}  // namespace pelmark
