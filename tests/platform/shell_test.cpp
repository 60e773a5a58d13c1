// The desktop's opener as the program starts it.
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/shell.h"
#include "support/temp_folder.h"

namespace pelmark::platform {
namespace {

// The program ignores SIGPIPE; xdg-open, a shell script whose pipelines end by it, gets it back at
// its default. Here xdg-open is a stand-in, first on PATH, that writes down the signals it ignores.
TEST(DesktopShell, StartsTheOpenerWithSigpipeAtItsDefault) {
  support::TempFolder folder;
  const std::string status = folder / "status";
  std::ofstream(folder / "xdg-open") << "#!/bin/sh\ngrep SigIgn /proc/self/status > '" << status << ".part'\nmv '"
                                     << status << ".part' '" << status << "'\n";
  std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::string oldPath = path != nullptr ? path : "/usr/bin:/bin";
  ::setenv("PATH", (folder.Path().string() + ":" + oldPath).c_str(), 1);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before = {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
  const bool started = DesktopShell().Open(folder.Path().string());
  ::sigaction(SIGPIPE, &before, nullptr);
  ::setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(started);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(status) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream in(status);
  std::string name, mask;
  in >> name >> mask;
  ASSERT_EQ(name, "SigIgn:") << "the stand-in xdg-open did not run";
  EXPECT_EQ(std::stoull(mask, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << mask;
}

}  // namespace
}  // namespace pelmark::platform
