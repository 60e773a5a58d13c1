// Reading the player-information message (type 20) into `PlayerInfo`, with the helpers the table
// derives from it: the voice set drawn for the player, the avatar index, the coin level, the
// location's font size and the dialect code.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/player_info.h"
#include "protocol/messages.h"
#include "sound/state.h"

namespace pelmark::session {

using sound::VoiceSetFlags;
// Draws a uniform whole number 0 to k - 1 (k is 1 to 3); the client draws from c.random.
using DrawFn = std::function<int(int k)>;

// Fills PlayerInfo(p) from a type-20 message and draws its voice set among the sets still free
// (the record's own set is emptied first). Every field but VoiceSex is written. Throws
// FatalError for a position outside 0 to 2.
void ReadUserInfo(PlayerInfoRecs& info, int p, VoiceSetFlags& used, const protocol::PlayerInfoMsg& m,
                  const DrawFn& draw);

using pelmark::DialectDigits;

// The avatar picture index 0 to 19 of an avatar code: m1-m10 give 0-9, w1-w10 give 10-19, a
// number of 10 or more counts as 0. A code that gives no number (a character that is no digit,
// m0 or w0, one character, four or more) takes 0, or 10 after a leading w.
int AvatarIndex(std::string_view figure);

// The font size of the location label: 12 (10 on a small screen), 2 less when the text is
// longer than 10 characters (code points, whatever their width in GBK).
int LocationFontSize(std::string_view location, double scaleX);

// The ready-mark level of a coin balance: 0 below 20000, 1 below 60000, else 2.
int CoinLevel(double coins);

}  // namespace pelmark::session
