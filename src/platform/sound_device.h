// The sound device the table plays its sounds and voices on. The sound subsystem asks for what
// it needs here as it is built; with no device every sound is silence.
#pragma once

namespace pelmark::platform {

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // False: there is no device and every sound is silence.
  virtual bool Present() const = 0;
};

// No sound device: the table is silent.
class NoSoundDevice final : public SoundDevice {
 public:
  bool Present() const override { return false; }
};

}  // namespace pelmark::platform
