// The entry point of the sound module (libpelmark_sdl_sound.so), which the program loads at its
// first sound (sound_loader.h).
#include "platform/sdl_sound.h"
#include "platform/sound_loader.h"

extern "C" __attribute__((visibility("default"))) pelmark::platform::SoundDevice* pelmark_create_sound_device() {
  return new pelmark::platform::SdlSound();
}
