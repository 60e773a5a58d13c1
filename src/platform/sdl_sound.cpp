#include "platform/sdl_sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <alsa/asoundlib.h>

#include <cstddef>
#include <cstdio>

namespace pelmark::platform {

namespace {

// Mixer channel 0 is the main voice; effect channel n is mixer channel n + 1.
constexpr int kMainMixerChannel = 0;
constexpr int MixerChannel(int effect) { return effect + 1; }

// ALSA's library writes a line to standard error for every step of a device it cannot find
// (a machine without a sound card prints a dozen): the one line below says it all.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void SayOff(const char* why) {
  std::fprintf(stderr, "pelmark: no sound device (%s); sound is off\n", why);
}

}  // namespace

SdlSound::~SdlSound() {
  if (!open_) return;
  Release(kMainMixerChannel, main_);
  for (int n = 0; n < kEffectChannels; ++n) {
    Release(MixerChannel(n), effects_[static_cast<std::size_t>(n)]);
  }
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSound::Open() {
  if (tried_) return open_;
  tried_ = true;
  snd_lib_error_set_handler(QuietAlsa);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SayOff(SDL_GetError());
    return false;
  }
  if (Mix_OpenAudio(kSoundRate, AUDIO_S16SYS, kSoundChannels, kSoundChunkSamples) != 0) {
    SayOff(Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_AllocateChannels(1 + kEffectChannels);
  // Kept out of the mixer's free-channel search: only PlayMain starts anything on it.
  Mix_ReserveChannels(1);
  open_ = true;
  return true;
}

void SdlSound::Release(int mixerChannel, Mix_Chunk*& chunk) {
  if (chunk == nullptr) return;
  // Halting takes the mixer's lock, so the audio thread no longer reads the chunk once this
  // returns.
  Mix_HaltChannel(mixerChannel);
  Mix_FreeChunk(chunk);
  chunk = nullptr;
}

bool SdlSound::PlayMain(const std::string& path, bool looping) {
  if (!open_) return false;
  Release(kMainMixerChannel, main_);
  main_ = Mix_LoadWAV(path.c_str());
  if (main_ == nullptr) return false;
  Mix_Volume(kMainMixerChannel, kFullGain);
  return Mix_PlayChannel(kMainMixerChannel, main_, looping ? -1 : 0) == kMainMixerChannel;
}

void SdlSound::StopMain() {
  if (!open_ || main_ == nullptr) return;
  // A halted channel starts its sound from the beginning when played again: stopped and rewound.
  Mix_HaltChannel(kMainMixerChannel);
}

void SdlSound::SetMainVolume(int hundredthsDb) {
  if (!open_ || main_ == nullptr) return;
  Mix_Volume(kMainMixerChannel, GainFromVolume(hundredthsDb));
}

bool SdlSound::PlayChannel(int channel, const std::string& path, int hundredthsDb) {
  if (!open_ || channel < 0 || channel >= kEffectChannels) return false;
  Mix_Chunk*& chunk = effects_[static_cast<std::size_t>(channel)];
  const int mixer = MixerChannel(channel);
  Release(mixer, chunk);
  chunk = Mix_LoadWAV(path.c_str());
  if (chunk == nullptr) return false;
  // Set before the start, so the first samples already play at the channel's level.
  Mix_Volume(mixer, GainFromVolume(hundredthsDb));
  return Mix_PlayChannel(mixer, chunk, 0) == mixer;
}

}  // namespace pelmark::platform
