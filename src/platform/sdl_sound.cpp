#include "platform/sdl_sound.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

namespace pelmark::platform {

namespace {

// ALSA's library writes a line to standard error for every step of a device it cannot find
// (a machine without a sound card prints a dozen): the one line below says it all.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void SayOff(const char* why) {
  std::fprintf(stderr, "pelmark: no sound device (%s); sound is off\n", why);
}

// Holds the audio thread off the voices while this thread changes them.
class DeviceLock {
 public:
  explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) { SDL_LockAudioDevice(device_); }
  ~DeviceLock() { SDL_UnlockAudioDevice(device_); }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  SDL_AudioDeviceID device_;
};

}  // namespace

SdlSound::~SdlSound() {
  if (device_ == 0) return;
  // Closing waits for the audio thread to end: the voices are not read after it.
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSound::Open() {
  if (tried_) return Present();
  tried_ = true;
  snd_lib_error_set_handler(QuietAlsa);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SayOff(SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = kSoundRate;
  want.format = AUDIO_S16SYS;
  want.channels = kSoundChannels;
  want.samples = kSoundChunkSamples;
  want.callback = &SdlSound::MixVoices;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No change allowed: SDL converts to the device's own format, and the sounds are converted
  // once, when loaded, to this one.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    SayOff(SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  device_ = device;
  frameBytes_ = kSoundChannels * static_cast<int>(SDL_AUDIO_BITSIZE(AUDIO_S16SYS) / 8);
  silence_ = have.silence;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlSound::MixVoices(void* self, std::uint8_t* stream, int bytes) {
  auto& sound = *static_cast<SdlSound*>(self);
  std::memset(stream, sound.silence_, static_cast<std::size_t>(bytes));
  const auto total = static_cast<std::size_t>(bytes);
  for (Voice& v : sound.voices_) {
    std::size_t done = 0;
    while (v.playing && done < total) {
      const std::size_t n = std::min(v.samples.size() - v.position, total - done);
      SDL_MixAudioFormat(stream + done, v.samples.data() + v.position, AUDIO_S16SYS, static_cast<Uint32>(n),
                         v.gain);
      done += n;
      v.position += n;
      if (v.position < v.samples.size()) continue;
      // At its end a looping sound starts again; a one-shot is over but stays on its voice.
      v.position = 0;
      v.playing = v.looping;
    }
  }
}

std::vector<std::uint8_t> SdlSound::Load(const std::string& path) const {
  SDL_AudioSpec wav{};
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV(path.c_str(), &wav, &buffer, &length) == nullptr) return {};
  std::vector<std::uint8_t> samples;
  SDL_AudioCVT cvt{};
  const int needed =
      SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_S16SYS, kSoundChannels, kSoundRate);
  if (needed == 0) {
    samples.assign(buffer, buffer + length);
  } else if (needed > 0 && cvt.len_mult > 0) {
    samples.resize(static_cast<std::size_t>(length) * static_cast<std::size_t>(cvt.len_mult));
    std::memcpy(samples.data(), buffer, length);
    cvt.buf = samples.data();
    cvt.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&cvt) == 0) {
      samples.resize(static_cast<std::size_t>(cvt.len_cvt));
    } else {
      samples.clear();
    }
  }
  SDL_FreeWAV(buffer);
  // Whole frames only: the mixer steps through a sound a frame at a time.
  samples.resize(samples.size() - samples.size() % static_cast<std::size_t>(frameBytes_));
  return samples;
}

bool SdlSound::Start(std::size_t voice, std::vector<std::uint8_t> samples, bool looping, int gain) {
  const bool plays = !samples.empty();
  {
    // Only the swap under the lock: the sound the voice held is freed after it.
    DeviceLock lock(device_);
    Voice& v = voices_[voice];
    v.samples.swap(samples);
    v.position = 0;
    v.playing = plays;
    v.looping = looping;
    // Set before the start, so the first samples already play at the voice's level.
    v.gain = gain;
  }
  return plays;
}

bool SdlSound::PlayMain(const std::string& path, bool looping) {
  if (device_ == 0) return false;
  return Start(kMainVoice, Load(path), looping, kFullGain);
}

void SdlSound::StopMain() {
  if (device_ == 0 || !HasMain()) return;
  // Stopped and rewound: played again, it starts from the beginning.
  DeviceLock lock(device_);
  voices_[kMainVoice].playing = false;
  voices_[kMainVoice].position = 0;
}

void SdlSound::SetMainVolume(int hundredthsDb) {
  if (device_ == 0 || !HasMain()) return;
  DeviceLock lock(device_);
  voices_[kMainVoice].gain = GainFromVolume(hundredthsDb);
}

bool SdlSound::PlayChannel(int channel, const std::string& path, int hundredthsDb) {
  if (device_ == 0 || channel < 0 || channel >= kEffectChannels) return false;
  return Start(static_cast<std::size_t>(channel) + 1, Load(path), false, GainFromVolume(hundredthsDb));
}

}  // namespace pelmark::platform
