// The sound device at rest with the music looping: our service on an idle real-clock loop
// beside a bare SDL2_mixer program that opens the device with the same parameters and loops the
// same file on one channel. Over ten seconds each: wake-ups per second (context switches of all
// the process's threads) and CPU time. Goal: ours at most 1.1 times the bare program on both.
//
// One driver for both: the real device when SDL opens one, else the disk driver writing to
// /dev/null at the pace of a real device. Run: build/bench/sound/bench_sound
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/sdl_sound.h"
#include "shared/proc_stats.h"
#include "support/wav.h"
#include "shared/cpu_use.h"
#include "toolkit/poll_loop.h"

namespace {

constexpr int kSeconds = 10;

// Context switches of every thread of the process so far.
std::uint64_t ContextSwitches() {
  const pelmark::bench::ContextSwitches n = pelmark::bench::CountContextSwitches();
  return n.voluntary + n.involuntary;
}

using pelmark::bench::CpuSeconds;

const std::string& Music() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "pelmark-bench-music.wav").string();
    pelmark::support::WriteToneWav(p, 22050, 2, 4.0, 330.0, 0.3);
    return p;
  }();
  return path;
}

// The real device when one opens, else the disk driver into /dev/null (paced like a device).
void ChooseDriver() {
  static bool chosen = false;
  if (chosen) return;
  chosen = true;
  if (getenv("SDL_AUDIODRIVER") == nullptr && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    const bool device = Mix_OpenAudio(pelmark::platform::kSoundRate, AUDIO_S16SYS,
                                      pelmark::platform::kSoundChannels,
                                      pelmark::platform::kSoundChunkSamples) == 0;
    if (device) Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (device) return;
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
}

// Measures `kSeconds` of `rest` after `start`; reports wake-ups and CPU per second.
template <class Start, class Rest>
void Measure(benchmark::State& state, Start start, Rest rest) {
  ChooseDriver();
  for (auto _ : state) {
    if (!start()) {
      state.SkipWithError("the sound device did not open");
      return;
    }
    const std::uint64_t switches = ContextSwitches();
    const double cpu = CpuSeconds();
    rest();
    state.counters["wakeups_per_s"] =
        static_cast<double>(ContextSwitches() - switches) / kSeconds;
    state.counters["cpu_ms_per_s"] = (CpuSeconds() - cpu) * 1000.0 / kSeconds;
  }
  state.SetLabel(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none");
}

void BM_BareMixer(benchmark::State& state) {
  Mix_Chunk* chunk = nullptr;
  Measure(
      state,
      [&] {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        if (Mix_OpenAudio(pelmark::platform::kSoundRate, AUDIO_S16SYS,
                          pelmark::platform::kSoundChannels,
                          pelmark::platform::kSoundChunkSamples) != 0) {
          return false;
        }
        chunk = Mix_LoadWAV(Music().c_str());
        return chunk != nullptr && Mix_PlayChannel(-1, chunk, -1) >= 0;
      },
      [] { std::this_thread::sleep_for(std::chrono::seconds(kSeconds)); });
  state.SetLabel(std::string("bare, ") + (SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none"));
  Mix_HaltChannel(-1);
  if (chunk != nullptr) Mix_FreeChunk(chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
BENCHMARK(BM_BareMixer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SoundService(benchmark::State& state) {
  pelmark::toolkit::PollLoop loop(pelmark::toolkit::PollLoop::Clock::kReal);
  pelmark::platform::SdlSound sound;
  Measure(
      state,
      [&] { return sound.Open() && sound.PlayMain(Music(), true); },
      [&] { loop.RunFor(kSeconds * 1000); });
  state.SetLabel(std::string("ours, ") + (SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none"));
}
BENCHMARK(BM_SoundService)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
