// The description of each player at the table (`PlayerInfo`, indexed by position), as the
// player-information message (type 20) fills it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace pelmark {

struct PlayerInfoRec {
  std::string Nick;
  std::string Figure;        // avatar code: m or w and 1 to 10; "m1" when the message has none
  std::uint8_t Sex = 0;      // 0 female
  std::string LocationText;
  double Points = 0;         // whole numbers, kept in floating point as the board shows them
  double Credit = 0;
  double Coins = 0;
  std::string Title;         // level title under the coins
  std::int32_t Logins = 0;
  std::int32_t Drops = 0;
  std::int32_t Wins = 0;
  std::int32_t Losses = 0;
  std::string Remark;
  std::string DialectCode;   // four decimal digits; "0010" the default dialect
  std::string VoiceSet;      // "1" to "3", empty when none was free
  std::uint8_t VoiceSex = 0; // 3 when Sex is non-zero, else 2 (set by the bidding message)

  // Empties every field from Nick to Losses; Remark and the fields after it stay, as a
  // closed table or a player leaving keeps them.
  void ClearNickToLosses() {
    Nick.clear();
    Figure.clear();
    Sex = 0;
    LocationText.clear();
    Points = Credit = Coins = 0;
    Title.clear();
    Logins = Drops = Wins = Losses = 0;
  }
};

using PlayerInfoRecs = std::array<PlayerInfoRec, 3>;

// The four-digit dialect text of a dialect code: 0 gives "0010", 1 to 999 the code with
// leading zeros; 1000 and above give nothing (the caller keeps what it has). The player
// information and the chat's dialect announcement both name a dialect this way.
inline std::optional<std::string> DialectDigits(std::uint32_t code) {
  if (code == 0) return std::string("0010");
  if (code >= 1000) return std::nullopt;
  std::string digits = std::to_string(code);
  return std::string(4 - digits.size(), '0') + digits;
}

}  // namespace pelmark
