// The real sound device: SDL2's audio in a module of its own (libpelmark_sdl_sound.so beside the
// program), loaded at the first sound. SDL2 brings the whole of its stack with it (the audio
// servers' client libraries, the window systems' libraries it links, some MiB): a table with
// sound off, or one that has not played its first sound yet, maps none of it. A device made to
// hold its sounds does not even load at the first one: the start-up's music waits, as the main
// voice's request, until StartHeld (the table up and its login sent), so that loading SDL's stack
// and opening the audio device never stand between the start and the table's window and login.
#pragma once

#include <memory>
#include <string>

#include "platform/sound_device.h"

namespace pelmark::platform {

// The module and its one entry point, which makes an unopened device.
using CreateSoundDeviceFn = SoundDevice* (*)();
inline constexpr const char* kSoundModuleFile = "libpelmark_sdl_sound.so";
inline constexpr const char* kSoundModuleEntry = "pelmark_create_sound_device";

class ModuleSound final : public SoundDevice {
 public:
  // `modulePath`: the module's file, absolute. `hold`: sounds wait for StartHeld.
  explicit ModuleSound(std::string modulePath, bool hold = false) : path_(std::move(modulePath)), held_(hold) {}
  ~ModuleSound() override;
  ModuleSound(const ModuleSound&) = delete;
  ModuleSound& operator=(const ModuleSound&) = delete;

  // Sound is wanted from now on; the module is loaded and the device opened at the first play.
  // True until that has failed.
  bool Open() override;
  bool Present() const override { return device_ != nullptr && device_->Present(); }
  // While held: the request is kept (true) and replaces the one kept before.
  bool PlayMain(const std::string& path, bool looping) override;
  void StopMain() override;
  bool HasMain() const override;
  void SetMainVolume(int hundredthsDb) override;
  // While held: a one-shot effect is dropped (false); it would be stale by the time it played.
  bool PlayChannel(int channel, const std::string& path, int hundredthsDb) override;
  void StartHeld() override;

  // Whether the module has been loaded (for the memory measurements and the tests).
  bool Loaded() const { return device_ != nullptr; }

 private:
  // The opened device, loading the module first; nullptr when sound is not wanted yet or the
  // module cannot be loaded.
  SoundDevice* Device();

  // The main voice as asked for while held.
  struct HeldMain {
    std::string path;  // empty: nothing asked
    bool looping = false;
    bool stopped = false;
    bool volumeSet = false;
    int volume = 0;
  };

  std::string path_;
  bool held_ = false;
  HeldMain heldMain_;
  bool wanted_ = false;
  bool loadFailed_ = false;
  std::unique_ptr<SoundDevice> device_;
};

}  // namespace pelmark::platform
