// Sound and settings, what the rest of the client may use:
// - The player: the main voice (the looping music, or one one-shot sound that replaces it) and
//   the effect channels 0 to 3, on the Client's sound device. Nothing starts while the table
//   window is minimised; no failure reaches the caller.
// - The sound files: InitSoundFiles sets the folders under the program folder's ../common/.
// - The catalogue: one function per game event, which tests its switch, builds the file name
//   and picks the voice; the game code calls these and never builds a sound path itself.
// - settings.h: the settings dialog VosSet, the dialect chooser FrmDialect with its hint
//   frmTiShi, the table colour switch and the bubbles' pictures.
#pragma once

#include <string>

#include "client/client.h"

namespace pelmark::sound {

// ---- The player ----

// Opens the sound device, once; without one every later play is silence.
void InitSound(Client& c);
// Plays `path` on the main voice, once or looping, after stopping and freeing what played there
// (the music too, even when `path` gives no sound). Nothing while the table is minimised.
void PlayMainSound(Client& c, const std::string& path, bool looping);
// Stops the main voice and rewinds it; its sound stays for SetMainVolume.
void StopMainSound(Client& c);
// Level 0 to 3000 sets the main voice's volume to level - 3000; other levels do nothing.
void SetMainVolume(Client& c, int level);
// Plays `path` once on effect channel 0 to 3 (volume -800, channel 3 -1200), replacing that
// channel's sound only. Any other channel, or a minimised table, does nothing.
void PlayChannelSound(Client& c, const std::string& path, int channel);
// The shutdown's music stop: no music segment is ever set, so there is nothing to stop.
void StopMusic(Client& c);

// ---- Sound files and the start-up's and shutdown's steps ----

// The sound table's entries 1 to 6 and the four folders, from the program folder.
void InitSoundFiles(Client& c);
// Start-up: the switches on, the sound files, and (voices being on) the device and the music.
void StartSound(Client& c);
// Shutdown: the music and the main voice stop.
void StopSound(Client& c);

// ---- Names ----

// The dialect code as a folder and file name takes it: four ASCII digits, else "0010".
std::string DialectFolderCode(const std::string& code);
// The quick-phrase number in a file name: "0" and the digit below 10, else the decimal text.
std::string PhraseNumberText(int number);

// ---- The catalogue, one function per event ----

// The start-up's and the music row's background music, looping on the main voice.
void PlayMusic(Client& c);
// Each second of the own play clock below six.
void PlayClockWarning(Client& c);
// A deal arrives; and each step of the deal animation.
void PlayDeal(Client& c);
// The own card raised or lowered with the mouse; the hint button; a pass (own or other).
void PlayCardRaised(Client& c);
void PlayCardLowered(Client& c);
void PlayHint(Client& c);
void PlayPass(Client& c);

// The voice categories of a player's voice.
enum class VoiceCategory { kNoBid = 3, kLandlord = 4, kBomb = 5, kCardsLeft = 6 };
// Player p's voice of the category: a bomb's on the main voice behind SysSoundOn, the others on
// channel 3 without a switch. The alternative 01 or 02 is drawn from c.random.
void PlayVoice(Client& c, int p, VoiceCategory category);
// The sound of player p's play of combination `type` with `count` cards: the single or pair
// click, or the combination, bomb or rocket effect on channel 3.
void PlayComboEffect(Client& c, int p, int type, int count);
// An other player is down to one or two cards.
void PlayCardsLeftWarning(Client& c);
// Player p's quick phrase `number` of list `list` (1 for the first, anything else the second),
// in p's dialect when its file exists, else in the standard voice; on channel p.
void PlayPhraseVoice(Client& c, int p, int list, int number);
// The landlord at position p won (score 0 or more) or lost: on channel p.
void PlayLandlordResult(Client& c, int p, long long score);
// The spring of a hand, in the voice of player p who emptied his hand first.
void PlaySpring(Client& c, int p);

}  // namespace pelmark::sound
