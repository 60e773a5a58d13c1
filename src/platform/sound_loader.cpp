#include "platform/sound_loader.h"

#include "platform/module.h"

namespace pelmark::platform {

// The device closes the audio before its code could go: the module itself stays mapped.
ModuleSound::~ModuleSound() = default;

bool ModuleSound::Open() {
  wanted_ = true;
  if (device_) return device_->Present();
  return !loadFailed_;
}

SoundDevice* ModuleSound::Device() {
  if (!wanted_) return nullptr;
  if (!device_ && !loadFailed_) {
    auto create = reinterpret_cast<CreateSoundDeviceFn>(LoadModuleEntry(path_, kSoundModuleEntry, "sound"));
    if (create != nullptr) device_.reset(create());
    loadFailed_ = device_ == nullptr;
    // A device that will not open stays: every play on it is silence, as without a card.
    if (device_) device_->Open();
  }
  return device_.get();
}

bool ModuleSound::PlayMain(const std::string& path, bool looping) {
  if (held_) {
    if (!wanted_ || loadFailed_) return false;
    heldMain_ = HeldMain{path, looping};
    return true;
  }
  SoundDevice* d = Device();
  return d != nullptr && d->PlayMain(path, looping);
}

void ModuleSound::StopMain() {
  if (held_) {
    if (!heldMain_.path.empty()) heldMain_.stopped = true;
  } else if (device_) {
    device_->StopMain();
  }
}

bool ModuleSound::HasMain() const {
  if (held_) return !heldMain_.path.empty();
  return device_ != nullptr && device_->HasMain();
}

void ModuleSound::SetMainVolume(int hundredthsDb) {
  if (held_) {
    if (heldMain_.path.empty()) return;
    heldMain_.volumeSet = true;
    heldMain_.volume = hundredthsDb;
  } else if (device_) {
    device_->SetMainVolume(hundredthsDb);
  }
}

bool ModuleSound::PlayChannel(int channel, const std::string& path, int hundredthsDb) {
  if (channel < 0 || channel >= kEffectChannels || held_) return false;
  SoundDevice* d = Device();
  return d != nullptr && d->PlayChannel(channel, path, hundredthsDb);
}

void ModuleSound::StartHeld() {
  if (!held_) return;
  held_ = false;
  const HeldMain main = std::move(heldMain_);
  heldMain_ = {};
  // Nothing asked for: the module still waits for the first sound.
  if (main.path.empty() || !PlayMain(main.path, main.looping)) return;
  if (main.volumeSet) SetMainVolume(main.volume);
  if (main.stopped) StopMain();
}

}  // namespace pelmark::platform
