// The real sound device: SDL2's audio in a module of its own (libpelmark_sdl_sound.so beside the
// program). SDL2 brings the whole of its stack with it (the audio servers' client libraries, the
// window systems' libraries it links, some MiB): a table with sound off maps none of it.
// Without a loop the module is loaded, and the device opened, at the first sound. With the
// program's loop they are done on a thread of their own, begun a moment after sound is wanted
// (the start-up's Open), so that the start-up's music plays from the start, whatever becomes of
// the connection, without loading SDL's stack and opening the audio device ever standing between
// the start and the table's window and login: what the main voice is asked meanwhile is kept and
// starts, on the loop's thread, once the device is ready.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/sound_device.h"
#include "toolkit/event_loop.h"

namespace pelmark::platform {

// The module and its one entry point, which makes an unopened device.
using CreateSoundDeviceFn = SoundDevice* (*)();
inline constexpr const char* kSoundModuleFile = "libpelmark_sdl_sound.so";
inline constexpr const char* kSoundModuleEntry = "pelmark_create_sound_device";
// From Open to the loading thread's start. Begun at once, the loading (some MiB of libraries
// mapped and relocated, the audio servers tried) slowed the table's first paint at the end of
// the start-up, and with it the main loop's first tick and the login, by some 30 ms
// (bench_session_start); begun this much later it runs once the table is drawn.
inline constexpr int kSoundLoadAfterMs = 200;

class ModuleSound final : public SoundDevice {
 public:
  // `modulePath`: the module's file, absolute. `loop`: the loop whose thread plays the sounds,
  // for loading the device beside it; it must outlive this device.
  explicit ModuleSound(std::string modulePath, toolkit::EventLoop* loop = nullptr)
      : path_(std::move(modulePath)), loop_(loop) {}
  // Waits for a load still running: the device it makes is closed here, not left behind.
  ~ModuleSound() override;
  ModuleSound(const ModuleSound&) = delete;
  ModuleSound& operator=(const ModuleSound&) = delete;

  // Sound is wanted from now on; with a loop the loading thread starts kSoundLoadAfterMs later.
  // True until the loading has failed.
  bool Open() override;
  bool Present() const override { return device_ != nullptr && device_->Present(); }
  // While loading: the request is kept (true) and replaces the one kept before.
  bool PlayMain(const std::string& path, bool looping) override;
  void StopMain() override;
  bool HasMain() const override;
  void SetMainVolume(int hundredthsDb) override;
  // While loading: a one-shot effect is dropped (false); it would be stale by the time it played.
  bool PlayChannel(int channel, const std::string& path, int hundredthsDb) override;

  // Whether the module has been loaded (for the memory measurements and the tests).
  bool Loaded() const { return device_ != nullptr; }
  // Whether the device is yet to be loaded beside the loop (kept requests are waiting for it).
  bool Loading() const { return loading_; }

 private:
  // The opened device, loading the module first on this thread; nullptr when sound is not
  // wanted yet, is still loading or the module cannot be loaded.
  SoundDevice* Device();
  void StartLoading();  // the thread
  // On the loop's thread, once the loading thread has ended: its device, and the main voice's
  // request started on it.
  void FinishLoading();

  // The main voice as asked for while loading.
  struct HeldMain {
    std::string path;  // empty: nothing asked
    bool looping = false;
    bool stopped = false;
    bool volumeSet = false;
    int volume = 0;
  };

  std::string path_;
  toolkit::EventLoop* loop_ = nullptr;
  HeldMain heldMain_;
  bool wanted_ = false;
  bool loadFailed_ = false;
  std::unique_ptr<SoundDevice> device_;

  bool loading_ = false;
  toolkit::TimerId startTimer_ = 0;  // until the thread starts
  std::thread loader_;
  // Written by the loading thread only, read after it has been joined.
  std::unique_ptr<SoundDevice> loaded_;
  int doneFd_ = -1;  // the loading thread's word that it has ended, watched on the loop
  toolkit::WatchId doneWatch_ = 0;
};

}  // namespace pelmark::platform
