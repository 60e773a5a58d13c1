// The player: the main voice and the four effect channels on the Client's sound device, and the
// sound files' folders.
#include <string>

#include "sound/sound.h"
#include "table/main_form.h"

namespace pelmark::sound {

namespace {

// The effect channels' volumes: the players' channels 0 to 2 and the effects' channel 3.
constexpr int kPlayerChannelVolume = -800;
constexpr int kEffectChannelVolume = -1200;
constexpr int kEffectChannel = 3;
constexpr int kMaxMainLevel = 3000;

bool TableMinimised(const Client& c) {
  return c.MainForm && c.MainForm->GetWindowState() == toolkit::kMinimized;
}

}  // namespace

void InitSound(Client& c) { c.sound->Open(); }

void PlayMainSound(Client& c, const std::string& path, bool looping) {
  if (TableMinimised(c)) return;
  c.sound->PlayMain(path, looping);
}

void StopMainSound(Client& c) { c.sound->StopMain(); }

void SetMainVolume(Client& c, int level) {
  if (level < 0 || level > kMaxMainLevel) return;
  c.sound->SetMainVolume(level - kMaxMainLevel);
}

void PlayChannelSound(Client& c, const std::string& path, int channel) {
  if (TableMinimised(c)) return;
  if (channel < 0 || channel > kEffectChannel) return;
  c.sound->PlayChannel(channel, path,
                       channel == kEffectChannel ? kEffectChannelVolume : kPlayerChannelVolume);
}

void StopMusic(Client&) {}

void InitSoundFiles(Client& c) {
  SoundState& s = c.audio;
  const std::string common = c.home->Path() + "/../common/";
  const std::string music = common + "music/";
  // Only entries 1 (the music) and 6 (the clock warning) are ever played.
  const char* names[] = {"majiang.wav", "dapai.wav", "qupai.wav", "xipai.wav", "zhise.wav",
                         "tishi.wav"};
  for (int i = 0; i < 6; ++i) s.SoundTable[static_cast<std::size_t>(i + 1)] = music + names[i];
  s.PlaySoundDir = common + "npmk/";
  s.SysSoundDir = common + "pk/";
  s.CommonDir = common;
  s.VoiceDir = common + "qypmk/";
}

void StartSound(Client& c) {
  SoundState& s = c.audio;
  s.MusicOn = true;
  s.SysSoundOn = true;
  s.VoiceOn = true;
  s.BlueTable = false;
  InitSoundFiles(c);
  if (!s.VoiceOn) return;
  InitSound(c);
  StopMainSound(c);
  PlayMusic(c);
}

void StopSound(Client& c) {
  if (c.audio.MusicOn) StopMusic(c);
  if (c.audio.VoiceOn) StopMainSound(c);
}

}  // namespace pelmark::sound
