// The sound device on SDL2_mixer. The main voice is one mixer channel reserved for it, the effect
// channels 0 to 3 four more. Only this thread loads, starts, stops and frees sounds; the mixer's
// audio thread mixes what it is given and calls back into nothing of ours.
#pragma once

#include <array>
#include <string>

#include "platform/sound_device.h"

struct Mix_Chunk;

namespace pelmark::platform {

class SdlSound final : public SoundDevice {
 public:
  SdlSound() = default;
  ~SdlSound() override;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  bool Open() override;
  bool Present() const override { return open_; }
  bool PlayMain(const std::string& path, bool looping) override;
  void StopMain() override;
  bool HasMain() const override { return main_ != nullptr; }
  void SetMainVolume(int hundredthsDb) override;
  bool PlayChannel(int channel, const std::string& path, int hundredthsDb) override;

 private:
  // Halts the mixer channel and frees the sound it held.
  void Release(int mixerChannel, Mix_Chunk*& chunk);

  bool tried_ = false;
  bool open_ = false;
  Mix_Chunk* main_ = nullptr;
  std::array<Mix_Chunk*, kEffectChannels> effects_{};
};

}  // namespace pelmark::platform
