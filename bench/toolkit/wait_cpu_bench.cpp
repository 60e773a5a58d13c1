// How much of a core the real-clock loop burns while a handler waits: WaitMs(2000) with the
// 50 ms main-loop timer running beside it. The goal is well under 1% of one core: the wait must
// sleep in poll between events, never spin.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "shared/cpu_use.h"
#include "toolkit/poll_loop.h"
#include "toolkit/timer.h"
#include "toolkit/wait.h"

namespace pelmark::toolkit {
namespace {

void BM_WaitMs2000WithA50msTimer(benchmark::State& state) {
  double cpuPercent = 0;
  int ticks = 0;
  for (auto _ : state) {
    PollLoop loop(PollLoop::Clock::kReal);
    Timer main(loop);
    main.OnTimer = [&] { ++ticks; };
    main.SetInterval(50);
    const bench::CpuUse use = bench::MeasureCpu(loop, [&] { WaitMs(loop, 2000); });
    cpuPercent = use.PercentOfCore();
    state.SetIterationTime(use.wall);
  }
  state.counters["cpu_percent_of_core"] = cpuPercent;
  state.counters["timer_ticks"] = ticks;
  std::printf("WaitMs(2000) with a 50 ms timer: %.3f%% of one core (goal < 1%%), %d ticks\n",
              cpuPercent, ticks);
}
BENCHMARK(BM_WaitMs2000WithA50msTimer)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmark::toolkit

BENCHMARK_MAIN();
