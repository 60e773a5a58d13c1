// SDL's disk audio driver pointed at a file in a folder of the test's own: what the mixer renders
// lands there as fast as the driver's one-millisecond delay lets it, and the test reads it back.
// A steady mono tone at 22,050 Hz is written beside it to play (the mixer converts it to the
// device's format). Waits are for the audio thread, bounded by a deadline.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "support/temp_folder.h"
#include "support/wav.h"

namespace pelmark::support {

class DiskMix {
 public:
  DiskMix() : out(dir / "mix.raw"), tone(dir / "tone.wav") {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "1", 1);
    WriteToneWav(tone, 22050, 1, 10.0, 441.0, 0.5);
  }

  // Bytes rendered so far.
  std::uintmax_t Size() const {
    std::error_code ec;
    const auto n = std::filesystem::file_size(out, ec);
    return ec ? 0 : n;
  }
  // Waits until at least `bytes` are rendered (20 s at most); the size then.
  std::uintmax_t WaitForSize(std::uintmax_t bytes) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Size() < bytes && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Size();
  }

  TempFolder dir;
  std::string out, tone;
};

}  // namespace pelmark::support
