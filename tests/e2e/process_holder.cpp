// A stand-in for a test binary, for the runs that check that what a run starts ends with it: it
// starts an X server (when there is one to start) and a shell with a child of its own, the way
// the end-to-end runs start theirs, names their process ids on its output ("xvfb N", "shell N",
// "grandchild N"), makes a temporary folder with a file in it as the tests do ("folder PATH"),
// says "ready" and waits to be killed.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "process.h"
#include "support/temp_folder.h"

int main() {
  using namespace pelmark::e2e;
  // Killed by SIGABRT or SIGSEGV on purpose: no core file.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  constexpr int kStartMs = 30000;
  std::unique_ptr<Process> xvfb;
  if (Have("Xvfb")) {
    xvfb = std::make_unique<Process>(XvfbArgs("640x480x24"));
    if (XvfbDisplay(*xvfb, kStartMs).empty()) {
      std::fprintf(stderr, "the X server did not start: %s\n", xvfb->Log().c_str());
      return 1;
    }
    std::printf("xvfb %d\n", static_cast<int>(xvfb->Pid()));
  }
  Process shell({"/bin/sh", "-c", "sleep 600 & echo grandchild $!; wait"});
  if (!shell.WaitFor("\n", kStartMs)) {
    std::fprintf(stderr, "the shell did not start its child: %s\n", shell.Log().c_str());
    return 1;
  }
  const pelmark::support::TempFolder folder;
  std::FILE* file = std::fopen((folder / "log").c_str(), "w");
  if (file == nullptr || std::fputs("kept\n", file) < 0 || std::fclose(file) != 0) {
    std::fprintf(stderr, "no file in %s\n", folder.Path().c_str());
    return 1;
  }
  std::printf("shell %d\n%sfolder %s\nready\n", static_cast<int>(shell.Pid()), shell.Log().c_str(),
              folder.Path().c_str());
  std::fflush(stdout);
  for (;;) ::pause();
}
