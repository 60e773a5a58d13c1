// The sound subsystem's state that the Client holds (c.audio): the switches, the sound folders,
// the voice sets given at this table, the settings dialog's rows, the dialect list and the
// pictures shown in the bid and pass bubbles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>


namespace pelmark::sound {

// Index 1 to 3: voice set n has been given at this table (index 0 unused).
using VoiceSetFlags = std::array<bool, 4>;

// The sound table's bounds; entries 1 and 6 are played, 2 to 5 hold paths no file stands behind.
inline constexpr int kSoundTableSize = 101;

// The picture table a bubble shows from.
enum class BubbleTable : std::uint8_t { kNone, kBid, kPass };

// What one bubble Speak(p) shows: the table and the index into it, so that a colour switch
// moves each bubble on its own (BubbleSeat and BubblePic keep only the last one shown).
struct SpeakPicRec {
  BubbleTable table = BubbleTable::kNone;
  std::int16_t index = 0;
};

struct SoundState {
  VoiceSetFlags VoiceSetUsed{};

  // ---- Switches: set at start-up, changed only by the settings dialog ----
  bool MusicOn = true;
  bool SysSoundOn = true;
  bool VoiceOn = true;     // no row of the dialog changes it
  bool BlueTable = false;  // the table colour; green at every start

  // ---- Sound files, set once by InitSoundFiles ----
  std::array<std::string, kSoundTableSize> SoundTable{};
  std::string PlaySoundDir;  // combination effects, warnings, results, spring voices
  std::string SysSoundDir;   // clicks, deal, pass, hint, standard quick-phrase voices
  std::string CommonDir;     // the parent of the dialect folders
  std::string VoiceDir;      // the players' bid, bomb and cards-left voices

  // ---- Settings dialog ----
  // Index 1 to 3: row i pressed an odd number of times since the last OK or Cancel.
  std::array<bool, 4> RowChanged{};

  // ---- Dialect chooser ----
  // Dialects in use: the labels made from the list file, then the user's own count (never more
  // than the labels) each time the settings dialog opens the chooser.
  std::int16_t DialectCount = 0;
  std::vector<std::string> DialectNames;   // by label index
  std::vector<std::string> DialectCodes;   // by label index; fewer when the list has fewer
  std::int16_t DialectPageFirst = 0;
  std::int16_t DialectPageLast = 0;

  // ---- Bubbles and lamps as the colour switch sees them ----
  std::array<SpeakPicRec, 3> SpeakPic{};   // by position
  std::vector<std::uint8_t> WarnGifData;   // the lamp animation read last
};

}  // namespace pelmark::sound
