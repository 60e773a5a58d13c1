// What a stretch of work costs the process: its CPU time (user and system, every thread)
// against the wall time it took, for the goals stated as a share of one core.
#pragma once

#include <time.h>

#include <cstdint>

#include "toolkit/event_loop.h"

namespace pelmark::bench {

// The process's CPU time so far, in seconds.
inline double CpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct CpuUse {
  double cpu = 0;   // seconds of CPU
  double wall = 0;  // seconds on the clock

  double PercentOfCore() const { return wall > 0 ? 100.0 * cpu / wall : 0; }
  CpuUse& operator+=(const CpuUse& more) {
    cpu += more.cpu;
    wall += more.wall;
    return *this;
  }
};

// Runs `work` and measures it, the wall time on `loop`'s clock.
template <class Work>
CpuUse MeasureCpu(const toolkit::EventLoop& loop, Work&& work) {
  const double cpu0 = CpuSeconds();
  const std::int64_t wall0 = loop.NowMs();
  work();
  return {CpuSeconds() - cpu0, static_cast<double>(loop.NowMs() - wall0) / 1000.0};
}

}  // namespace pelmark::bench
