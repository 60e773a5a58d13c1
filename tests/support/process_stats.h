// What this process costs, for the benchmarks that measure a client at rest: context switches
// of its threads, from /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace pelmark::support {

// Voluntary switches are sleeps (in poll, on a futex...) that something ended: wake-ups.
// Involuntary ones are the scheduler's and grow with the machine's load.
struct ContextSwitches {
  std::uint64_t voluntary = 0;
  std::uint64_t involuntary = 0;
};

// Of every thread of the process, or of thread `tid` alone.
inline ContextSwitches CountContextSwitches(pid_t tid = 0) {
  ContextSwitches total;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (tid != 0 && task.path().filename() != std::to_string(tid)) continue;
    std::ifstream in(task.path() / "status");
    std::string key;
    std::uint64_t value = 0;
    while (in >> key) {
      if (key == "voluntary_ctxt_switches:" && in >> value) total.voluntary += value;
      if (key == "nonvoluntary_ctxt_switches:" && in >> value) total.involuntary += value;
    }
  }
  return total;
}

}  // namespace pelmark::support
