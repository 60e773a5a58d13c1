// The sound device the table plays its sounds and voices on: one main voice, on which at most one
// sound plays at a time (the looping music, or a one-shot that replaces it), and four effect
// channels 0 to 3, each with one one-shot sound. Every play reads its WAV file anew; nothing is
// kept between plays. Volumes are in hundredths of a decibel: 0 full level, negative quieter.
// With no device every sound is silence and nothing reports a failure.
#pragma once

#include <cmath>
#include <string>

namespace pelmark::platform {

// The device's format: 44,100 Hz, 16-bit stereo, mixed in chunks of 2,048 samples.
inline constexpr int kSoundRate = 44100;
inline constexpr int kSoundChannels = 2;
inline constexpr int kSoundChunkSamples = 2048;
inline constexpr int kEffectChannels = 4;
// The mixer's full level.
inline constexpr int kFullGain = 128;

// The mixer gain, 0 to 128, for a volume in hundredths of a decibel: 128 x 10^(v / 2000),
// rounded (-800 gives 51, -1200 gives 32, -3000 gives 4); 0 and above give 128.
// Inline: the program and the sound module both use it.
inline int GainFromVolume(int hundredthsDb) {
  if (hundredthsDb >= 0) return kFullGain;
  const double gain = kFullGain * std::pow(10.0, hundredthsDb / 2000.0);
  return static_cast<int>(std::nearbyint(gain));
}

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Opens the device once; later calls only report whether it is open. False: there is no
  // device (or it would not open) and every play is silence. A device may put the real opening
  // off, to its first play or to a thread of its own (ModuleSound), and report true until that
  // fails.
  virtual bool Open() = 0;
  // The device is open.
  virtual bool Present() const = 0;

  // Stops and frees the main voice's sound, then reads `path` and plays it from its start, once
  // or looping, at full level. False when the file gives no sound: the main voice is then empty.
  virtual bool PlayMain(const std::string& path, bool looping) = 0;
  // Stops the main voice; its sound stays, rewound to its start. Nothing when it is empty.
  virtual void StopMain() = 0;
  // Whether the main voice holds a sound (playing or stopped).
  virtual bool HasMain() const = 0;
  // The main voice's volume; nothing when it is empty.
  virtual void SetMainVolume(int hundredthsDb) = 0;

  // Stops and frees what channel 0..3 held, then reads `path` and plays it once at `volume`.
  // False when the file gives no sound, or the channel is not 0 to 3 (nothing is touched).
  virtual bool PlayChannel(int channel, const std::string& path, int hundredthsDb) = 0;
};

// No sound device: the table is silent.
class NoSoundDevice final : public SoundDevice {
 public:
  bool Open() override { return false; }
  bool Present() const override { return false; }
  bool PlayMain(const std::string&, bool) override { return false; }
  void StopMain() override {}
  bool HasMain() const override { return false; }
  void SetMainVolume(int) override {}
  bool PlayChannel(int, const std::string&, int) override { return false; }
};

}  // namespace pelmark::platform
