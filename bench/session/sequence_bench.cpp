// Random sequences of the server's messages against a client on the virtual clock, far more of
// them than the suite runs (tests/session/sequence_runner.h: the same table, checks and
// replayable report). Counts sequences and 50 ms main-loop ticks a second of real time; a
// failing sequence stops the run with its seed and steps (replay it in the suite with
// PELMARK_SEQUENCE_SEED=<seed>). The seeds start past the suite's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "session/sequence_runner.h"

namespace {

void BM_Sequences(benchmark::State& state) {
  pelmark::session::sequences::Runner run;
  std::uint32_t seed = 1000000;
  for (auto _ : state) {
    const std::string failure = run.Run(seed++);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
  state.counters["sequences/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(run.ticks), benchmark::Counter::kIsRate);
  state.counters["clients"] = static_cast<double>(run.clientsStarted);
  state.counters["cuts"] = static_cast<double>(run.cuts);
  state.counters["settlements"] = static_cast<double>(run.settlementsShown);
}
BENCHMARK(BM_Sequences)->Unit(benchmark::kMillisecond)->MinTime(20.0);

}  // namespace

BENCHMARK_MAIN();
