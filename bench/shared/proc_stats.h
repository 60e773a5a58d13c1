// What the benchmarks read of a running program from /proc: its process tree, its proportional
// memory, its time on a CPU and its context switches (each a wake-up of a sleeping thread or a
// preemption).
#pragma once

#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace pelmark::bench {

inline std::vector<int> Children(int pid) {
  std::vector<int> out;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(dir, ec)) {
    std::ifstream in(task.path() / "children");
    for (int child; in >> child;) out.push_back(child);
  }
  return out;
}

// The process and all its descendants.
inline std::vector<int> Tree(int pid) {
  std::vector<int> all = {pid};
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (int c : Children(all[i])) all.push_back(c);
  }
  return all;
}

inline long PssKiB(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  }
  return 0;
}

// The resident set, as `ps` and a player's task manager show it.
inline long RssKiB(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

inline long TreePssKiB(int pid) {
  long sum = 0;
  for (int p : Tree(pid)) sum += PssKiB(p);
  return sum;
}

// The time each thread of the process spent on a CPU and its context switches, summed (or the
// main thread's alone), so far.
struct ThreadTotals {
  std::uint64_t cpuNs = 0;
  std::uint64_t switches = 0;
};

// Voluntary switches are sleeps (in poll, on a futex...) that something ended: wake-ups.
// Involuntary ones are the scheduler's and grow with the machine's load.
struct ContextSwitches {
  std::uint64_t voluntary = 0;
  std::uint64_t involuntary = 0;
};

inline ContextSwitches TaskSwitches(const std::filesystem::path& task) {
  ContextSwitches n;
  std::ifstream in(task / "status");
  std::string key;
  std::uint64_t value = 0;
  while (in >> key) {
    if (key == "voluntary_ctxt_switches:" && in >> value) n.voluntary += value;
    if (key == "nonvoluntary_ctxt_switches:" && in >> value) n.involuntary += value;
  }
  return n;
}

// Of every thread of this process, or of thread `tid` alone.
inline ContextSwitches CountContextSwitches(int tid = 0) {
  ContextSwitches total;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (tid != 0 && task.path().filename() != std::to_string(tid)) continue;
    const ContextSwitches n = TaskSwitches(task.path());
    total.voluntary += n.voluntary;
    total.involuntary += n.involuntary;
  }
  return total;
}

inline ThreadTotals TaskTotals(const std::filesystem::path& task) {
  ThreadTotals t;
  std::ifstream sched(task / "schedstat");
  sched >> t.cpuNs;
  const ContextSwitches n = TaskSwitches(task);
  t.switches = n.voluntary + n.involuntary;
  return t;
}

inline ThreadTotals ProcessTotals(int pid, bool mainThreadOnly = false) {
  const std::string proc = "/proc/" + std::to_string(pid);
  if (mainThreadOnly) return TaskTotals(proc + "/task/" + std::to_string(pid));
  ThreadTotals sum;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(proc + "/task", ec)) {
    const ThreadTotals t = TaskTotals(task.path());
    sum.cpuNs += t.cpuNs;
    sum.switches += t.switches;
  }
  return sum;
}

// Each thread's totals so far with its name (comm), by thread id: where a process's wake-ups come
// from, read twice and subtracted.
struct NamedThread {
  std::string name;
  ThreadTotals totals;
};

inline std::vector<std::pair<int, NamedThread>> ThreadsOf(int pid) {
  std::vector<std::pair<int, NamedThread>> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    NamedThread t;
    std::ifstream(task.path() / "comm") >> t.name;
    t.totals = TaskTotals(task.path());
    out.emplace_back(std::atoi(task.path().filename().c_str()), t);
  }
  return out;
}

// Puts every thread of the process on CPU `cpu`, or back on every CPU with -1 (threads it starts
// later take their creator's set). Two programs compared on CPU time run on one CPU, so that the
// core's own speed and what else runs on it fall on both alike.
inline void PinThreads(int pid, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  for (long c = 0; c < cpus && c < CPU_SETSIZE; ++c) {
    if (cpu < 0 || c == cpu) CPU_SET(static_cast<int>(c), &set);
  }
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    ::sched_setaffinity(std::atoi(task.path().filename().c_str()), sizeof set, &set);
  }
}

}  // namespace pelmark::bench
