// What a run starts ends with it, whatever happens: a write to a child that has ended fails the
// run with its reason and the binary goes on; a test binary ended by a signal leaves none of the
// processes it started (an X server that never ends by itself, a shell and its child) and none of
// its temporary folders; a short tool that does not end within its bound is killed and named.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace pelmark::e2e {
namespace {

constexpr int kStepMs = 30000;

// Whether process `pid` has ended: gone, or a zombie nobody has reaped yet.
bool Ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || line.compare(close + 1, 3, " Z ") == 0;
}

std::string CommandLine(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char& ch : s) {
    if (ch == '\0') ch = ' ';
  }
  return s;
}

TEST(WhatARunStarts, AWriteToAChildThatEndedFailsWithItsReason) {
  Process child({"/bin/sh", "-c", "exit 3"});
  ASSERT_EQ(child.Wait(kStepMs), 3) << child.Log();
  EXPECT_FALSE(child.Command("a line nobody reads"));
  EXPECT_NE(child.Error().find("Broken pipe"), std::string::npos) << child.Error();
  EXPECT_NE(child.Error().find("/bin/sh"), std::string::npos) << child.Error();
  // The binary lives on: a second write fails the same way, and a new child takes its lines.
  EXPECT_FALSE(child.Command("another"));
  Process cat({"/bin/sh", "-c", "read line; echo got $line"});
  ASSERT_TRUE(cat.Command("it")) << cat.Error();
  EXPECT_TRUE(cat.WaitFor("got it", kStepMs)) << cat.Log();
}

TEST(WhatARunStarts, EndsWithTheBinaryWhateverSignalEndsIt) {
  for (const int sig : {SIGTERM, SIGKILL, SIGABRT, SIGSEGV}) {
    const std::string what = std::string("killed by ") + ::strsignal(sig);
    Process binary({PELMARK_PROCESS_HOLDER_EXE});
    ASSERT_TRUE(binary.WaitFor("ready\n", kStepMs)) << what << "\n" << binary.Log();
    std::vector<int> started;
    std::string folder;
    std::istringstream lines(binary.Log());
    for (std::string name; lines >> name && name != "ready";) {
      if (name == "folder") {
        lines >> folder;
        continue;
      }
      int pid = 0;
      lines >> pid;
      ASSERT_GT(pid, 0) << what << "\n" << binary.Log();
      started.push_back(pid);
    }
    ASSERT_GE(started.size(), 2u) << binary.Log();
    for (int pid : started) ASSERT_FALSE(Ended(pid)) << what << ": " << pid << " ended before the binary";
    ASSERT_FALSE(folder.empty()) << binary.Log();
    ASSERT_TRUE(std::filesystem::exists(folder + "/log")) << what << ": " << folder;

    binary.Signal(sig);
    EXPECT_EQ(binary.Wait(kStepMs), 128 + sig) << what;
    const std::int64_t end = NowMs() + kStepMs;
    const auto allEnded = [&] {
      for (int pid : started) {
        if (!Ended(pid)) return false;
      }
      return true;
    };
    while (!allEnded() && NowMs() < end) ::usleep(50 * 1000);
    for (int pid : started) {
      if (Ended(pid)) continue;
      ADD_FAILURE() << what << ": " << pid << " (" << CommandLine(pid) << ") is left running";
      ::kill(pid, SIGKILL);
    }
    // Its temporary folder goes too, once what could write into it is gone.
    while (std::filesystem::exists(folder) && NowMs() < end) ::usleep(50 * 1000);
    EXPECT_FALSE(std::filesystem::exists(folder)) << what << ": " << folder << " is left behind";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

TEST(WhatARunStarts, AToolThatDoesNotEndIsKilledAndNamed) {
  std::string told;
  ToolRanOut() = [&told](const std::string& what) { told = what; };
  const Ran ran = RunShell("sleep 600 & echo $!; wait", 500);
  EXPECT_EQ(ran.status, -1);
  EXPECT_NE(told.find("`sleep 600 & echo $!; wait` did not end within 500 ms"), std::string::npos) << told;
  // Its whole group went with it, the shell's child too.
  const int sleeper = std::atoi(ran.output.c_str());
  ASSERT_GT(sleeper, 0) << ran.output;
  const std::int64_t end = NowMs() + kStepMs;
  while (!Ended(sleeper) && NowMs() < end) ::usleep(50 * 1000);
  EXPECT_TRUE(Ended(sleeper)) << CommandLine(sleeper);
  if (!Ended(sleeper)) ::kill(sleeper, SIGKILL);
  // A tool that ends in time gives its output and code.
  told.clear();
  const Ran quick = RunShell("echo hi; exit 4");
  EXPECT_EQ(quick.status, 4);
  EXPECT_EQ(quick.output, "hi\n");
  EXPECT_TRUE(told.empty()) << told;
}

}  // namespace
}  // namespace pelmark::e2e
