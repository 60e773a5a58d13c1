// The sound device on SDL2's audio alone. The sound set is WAV files only, which SDL itself reads
// and converts: a mixer library would bring a synthesiser and a dozen decoders (some MiB mapped
// into the program) for formats the table never plays. One voice is the main voice, four more
// the effect channels 0 to 3. Only this thread loads, starts, stops and frees sounds; SDL's
// audio thread mixes the voices under the device's lock and calls back into nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound_device.h"

namespace pelmark::platform {

class SdlSound final : public SoundDevice {
 public:
  SdlSound() = default;
  ~SdlSound() override;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  bool Open() override;
  bool Present() const override { return device_ != 0; }
  bool PlayMain(const std::string& path, bool looping) override;
  void StopMain() override;
  bool HasMain() const override { return !voices_[kMainVoice].samples.empty(); }
  void SetMainVolume(int hundredthsDb) override;
  bool PlayChannel(int channel, const std::string& path, int hundredthsDb) override;

 private:
  static constexpr std::size_t kMainVoice = 0;

  // One sound in the device's format and where it has got to. The audio thread reads and
  // advances it only under the device's lock.
  struct Voice {
    std::vector<std::uint8_t> samples;  // empty: the voice holds nothing
    std::size_t position = 0;
    bool playing = false;
    bool looping = false;
    int gain = kFullGain;
  };

  // SDL's callback: the voices mixed into `stream`.
  static void MixVoices(void* self, std::uint8_t* stream, int bytes);
  // The WAV file in the device's format; empty when it gives no sound.
  std::vector<std::uint8_t> Load(const std::string& path) const;
  // Puts `samples` on a voice, playing from its start; empty samples leave the voice empty.
  // Returns whether it plays.
  bool Start(std::size_t voice, std::vector<std::uint8_t> samples, bool looping, int gain);

  bool tried_ = false;
  std::uint32_t device_ = 0;  // SDL's device id; 0 while none is open
  int frameBytes_ = 4;
  std::uint8_t silence_ = 0;
  std::array<Voice, 1 + kEffectChannels> voices_{};
};

}  // namespace pelmark::platform
