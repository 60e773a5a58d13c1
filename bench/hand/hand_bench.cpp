// Goals: the slide of a 20-card play and a whole hand of play messages each use at most 10% of
// one core over their wall time on the real-clock loop; one other seat's play on the virtual
// clock is measured in microseconds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "hand/hand.h"
#include "pictures/tables.h"
#include "protocol/messages.h"
#include "session/table_view.h"
#include "support/table_window.h"
#include "support/test_client.h"
#include "table/table.h"
#include "shared/cpu_use.h"

namespace pelmark::hand {
namespace {

// A laid-out table, logged in at seat bit 1, with the side seats dealt.
std::unique_ptr<support::TestClient> Table(bool real) {
  support::TestClientOptions o;
  o.realNetwork = real;
  auto t = std::make_unique<support::TestClient>(o);
  Client& c = t->c;
  support::LayOutTableWindow(c);
  WireEvents(c);
  c.custom[0].SeatBit = 1;
  c.session.LoggedIn = true;
  return t;
}

void NewHand(Client& c) {
  session::view::ResetTableView(c);
  for (int p = 1; p <= 2; ++p) {
    c.custom[p].CardCount = 20;
    for (int m = 0; m < kMaxHandCards; ++m) c.custom[p].Cards[m].ImageIndex = static_cast<std::int16_t>(m);
  }
}

protocol::PlayStateMsg Play(std::uint8_t seat, std::uint8_t type, int n, std::uint8_t next, int firstRank) {
  protocol::PlayStateMsg m;
  m.seatBit = seat;
  m.nextSeat = next;
  m.count = static_cast<std::uint8_t>(n);
  m.comboType = type;
  for (int k = 0; k < n; ++k) m.cards[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(MakeCard(firstRank + k % 12, 1, false, k));
  m.turnSecs = 20;
  return m;
}

void Report(benchmark::State& state, const char* what, const bench::CpuUse& use) {
  const double percent = use.PercentOfCore();
  state.counters["cpu_percent_of_core"] = percent;
  std::printf("%s: %.2f%% of one core over %.0f ms (goal <= 10%%)\n", what, percent, use.wall * 1000);
}

void BM_TwentyCardSlideRealClock(benchmark::State& state) {
  auto t = Table(true);
  bench::CpuUse use;
  for (auto _ : state) {
    NewHand(t->c);
    use += bench::MeasureCpu(t->loop, [&] { OnPlayState(t->c, Play(2, kStraight, 20, 4, 3)); });
  }
  Report(state, "20-card slide", use);
}
BENCHMARK(BM_TwentyCardSlideRealClock)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_HandOfPlayMessagesRealClock(benchmark::State& state) {
  auto t = Table(true);
  bench::CpuUse use;
  for (auto _ : state) {
    NewHand(t->c);
    use += bench::MeasureCpu(t->loop, [&] {
      // Seventeen rounds: the left seat plays a single, the right a pair, the own seat passes.
      for (int round = 0; round < 9; ++round) {
        OnPlayState(t->c, Play(2, kSingle, 1, 4, 3 + round));
        OnPlayState(t->c, Play(4, kPair, 2, 1, 3 + round));
        OnPlayState(t->c, Play(1, 0, 0, 2, 0));
        t->loop.RunFor(50);
      }
    });
  }
  Report(state, "a hand of play messages", use);
}
BENCHMARK(BM_HandOfPlayMessagesRealClock)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_OtherSeatPlayVirtualClock(benchmark::State& state) {
  auto t = Table(false);
  const protocol::PlayStateMsg play = Play(2, kPair, 2, 4, 9);
  for (auto _ : state) {
    state.PauseTiming();
    NewHand(t->c);
    state.ResumeTiming();
    OnPlayState(t->c, play);
  }
}
BENCHMARK(BM_OtherSeatPlayVirtualClock)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmark::hand

BENCHMARK_MAIN();
