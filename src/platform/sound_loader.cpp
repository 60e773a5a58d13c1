#include "platform/sound_loader.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/module.h"

namespace pelmark::platform {

namespace {

// The module loaded and its device made and opened; nullptr when the module cannot be loaded.
// A device that will not open is kept: every play on it is silence, as without a card.
std::unique_ptr<SoundDevice> LoadDevice(const std::string& path) {
  auto create = reinterpret_cast<CreateSoundDeviceFn>(LoadModuleEntry(path, kSoundModuleEntry, "sound"));
  std::unique_ptr<SoundDevice> device(create != nullptr ? create() : nullptr);
  if (device) device->Open();
  return device;
}

}  // namespace

// The device closes the audio before its code could go: the module itself stays mapped.
ModuleSound::~ModuleSound() {
  if (startTimer_ != 0) loop_->RemoveTimer(startTimer_);
  if (loader_.joinable()) loader_.join();
  if (doneFd_ >= 0) {
    loop_->RemoveWatch(doneWatch_);
    ::close(doneFd_);
  }
}

bool ModuleSound::Open() {
  wanted_ = true;
  if (device_) return device_->Present();
  if (loadFailed_) return false;
  if (loop_ != nullptr && !loading_) {
    loading_ = true;
    startTimer_ = loop_->AddTimer(kSoundLoadAfterMs, [this] {
      loop_->RemoveTimer(startTimer_);
      startTimer_ = 0;
      StartLoading();
    });
  }
  return true;
}

void ModuleSound::StartLoading() {
  doneFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Without the word from the thread the device is loaded at the next sound instead.
  if (doneFd_ < 0) {
    loading_ = false;
    loop_ = nullptr;
    return;
  }
  doneWatch_ = loop_->WatchFd(doneFd_, toolkit::kReadable, [this](int) { FinishLoading(); });
  loader_ = std::thread([this] {
    loaded_ = LoadDevice(path_);
    const std::uint64_t one = 1;
    // Cannot fail short of a full counter, and the thread writes once.
    [[maybe_unused]] const ssize_t n = ::write(doneFd_, &one, sizeof one);
  });
}

void ModuleSound::FinishLoading() {
  if (!loading_) return;
  loader_.join();
  loop_->RemoveWatch(doneWatch_);
  ::close(doneFd_);
  doneFd_ = -1;
  loading_ = false;
  device_ = std::move(loaded_);
  loadFailed_ = device_ == nullptr;
  const HeldMain main = std::move(heldMain_);
  heldMain_ = {};
  if (main.path.empty() || !PlayMain(main.path, main.looping)) return;
  if (main.volumeSet) SetMainVolume(main.volume);
  if (main.stopped) StopMain();
}

SoundDevice* ModuleSound::Device() {
  if (!wanted_ || loading_) return nullptr;
  if (!device_ && !loadFailed_) {
    device_ = LoadDevice(path_);
    loadFailed_ = device_ == nullptr;
  }
  return device_.get();
}

bool ModuleSound::PlayMain(const std::string& path, bool looping) {
  if (loading_) {
    heldMain_ = HeldMain{path, looping};
    return true;
  }
  SoundDevice* d = Device();
  return d != nullptr && d->PlayMain(path, looping);
}

void ModuleSound::StopMain() {
  if (loading_) {
    if (!heldMain_.path.empty()) heldMain_.stopped = true;
  } else if (device_) {
    device_->StopMain();
  }
}

bool ModuleSound::HasMain() const {
  if (loading_) return !heldMain_.path.empty();
  return device_ != nullptr && device_->HasMain();
}

void ModuleSound::SetMainVolume(int hundredthsDb) {
  if (loading_) {
    if (heldMain_.path.empty()) return;
    heldMain_.volumeSet = true;
    heldMain_.volume = hundredthsDb;
  } else if (device_) {
    device_->SetMainVolume(hundredthsDb);
  }
}

bool ModuleSound::PlayChannel(int channel, const std::string& path, int hundredthsDb) {
  if (channel < 0 || channel >= kEffectChannels || loading_) return false;
  SoundDevice* d = Device();
  return d != nullptr && d->PlayChannel(channel, path, hundredthsDb);
}

}  // namespace pelmark::platform
