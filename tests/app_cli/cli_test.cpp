// The program's answers before it opens a window: --help, and no display to open one on. Both
// run the real program with an environment of the test's choosing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"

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

}  // namespace
}  // namespace pelmark
