/*
 * Fills the players' descriptions and derives values from them. ReadUserInfo decodes one
 * player-information message into the record of its position. It then gives that record a voice
 * set through DrawVoiceSet, which reads all three records and the shared used flags and draws
 * among the free sets with the given draw function. AvatarIndex turns an avatar code into an index
 * from 0 to 19, and CoinLevel turns coins into a level from 0 to 2.
 */
#include "common/player_info.h"

#include <random>

#include "common/fatal_error.h"
#include "common/messages.h"

namespace pelmark::common {

void PlayerInfoRec::ClearNickToLosses() {
  Nick.clear();
  Figure.clear();
  Sex = 0;
  LocationText.clear();
  Points = Credit = Coins = 0;
  Title.clear();
  Logins = Drops = Wins = Losses = 0;
}

int RandomDraw(int k) {
  // Seeded once, on the first call. Any k of 1 or less gives 0; otherwise the draw is uniform from
  // 0 to k - 1.
  static std::mt19937 gen{std::random_device{}()};
  if (k <= 1) return 0;
  return std::uniform_int_distribution<int>(0, k - 1)(gen);
}

std::optional<std::string> DialectDigits(std::uint32_t code) {
  if (code == 0) return std::string("0010");
  if (code >= 1000) return std::nullopt;
  // Example: 7 gives "0007" and 123 gives "0123". Below 1000 there are at most three digits, so
  // the padding is never negative.
  std::string digits = std::to_string(code);
  return std::string(4 - digits.size(), '0') + digits;
}

namespace {

int Digit(char ch) {
  if (ch < '0' || ch > '9') throw FatalError("avatar code with a character that is no digit");
  return ch - '0';
}

// Gives the record a voice set among those not yet given at this table.
void DrawVoiceSet(PlayerInfoRecs& info, PlayerInfoRec& rec, VoiceSetFlags& used, const DrawFn& draw) {
  rec.VoiceSet.clear();
  // k counts the records without a voice set, this one included because it was just cleared, so k
  // is 1 to 3. A draw outside 0 to k - 1 falls back to 0.
  int k = 0;
  for (const PlayerInfoRec& r : info) k += r.VoiceSet.empty() ? 1 : 0;
  int r = draw(k);
  if (r < 0 || r >= k) r = 0;
  auto give = [&](int set) {
    rec.VoiceSet = std::to_string(set);
    used[static_cast<std::size_t>(set)] = true;
  };
  if (k == 3) {
    // With every record empty, r from 0 to 2 picks set r + 1 directly, without reading the used
    // flags.
    give(r + 1);
  } else if (k == 2) {
    // The lowest or the highest set still free.
    if (r == 0) {
      // Example: with set 1 used, r = 0 gives set 2 and r = 1 gives set 3.
      for (int s = 1; s <= 3; ++s) {
        if (!used[static_cast<std::size_t>(s)]) {
          give(s);
          break;
        }
      }
    } else {
      for (int s = 3; s >= 1; --s) {
        if (!used[static_cast<std::size_t>(s)]) {
          give(s);
          break;
        }
      }
    }
  } else {
    // Every free set is given in turn, so the record ends with the highest of them.
    for (int s = 1; s <= 3; ++s) {
      // Each free set is marked used here, not only the one the record keeps.
      if (!used[static_cast<std::size_t>(s)]) give(s);
    }
  }
}

}  // namespace

void ReadUserInfo(PlayerInfoRecs& info, int p, VoiceSetFlags& used, const MessageBlock& msg,
                  const DrawFn& draw) {
  // Positions run from 0 to 2; any other aborts the read with FatalError.
  if (p < 0 || p > 2) throw FatalError("player information for position " + std::to_string(p));
  const PlayerInfoMsg m = PlayerInfoMsg::Read(msg);
  PlayerInfoRec& rec = info[static_cast<std::size_t>(p)];
  rec.Nick = m.nick;
  rec.Figure = m.figure.empty() ? "m1" : m.figure;
  rec.Sex = m.sex;
  rec.LocationText = m.location;
  rec.Points = WireDouble(m.points);
  rec.Credit = WireDouble(m.credit);
  rec.Coins = WireDouble(m.coins);
  rec.Title = m.title;
  rec.Logins = m.logins;
  rec.Drops = m.drops;
  rec.Wins = m.wins;
  rec.Losses = m.losses;
  rec.Remark = m.remark;
  // A dialect code of 1000 or more leaves the message's own dialect text in place.
  rec.DialectCode = DialectDigits(m.dialectCode).value_or(m.dialectText);
  // Drawn last, after the record is filled, because the draw counts the records whose voice set is
  // still empty.
  DrawVoiceSet(info, rec, used, draw);
}

int AvatarIndex(std::string_view figure, int fallback) {
  int index = fallback;
  // Example: "m3" gives 2. "w12" gives 11, then 0 by the rule below, then 10 for the w. Codes of
  // other lengths keep the fallback.
  if (figure.size() == 2) {
    index = Digit(figure[1]) - 1;
  } else if (figure.size() == 3) {
    index = 10 * Digit(figure[1]) + Digit(figure[2]) - 1;
  }
  if (figure.size() == 2 || figure.size() == 3) {
    if (index >= 10) index = 0;
  }
  if (!figure.empty() && figure[0] == 'w') index += 10;
  // Only 0 to 19 pass: "m0" gives -1 and throws, as does a non-digit through Digit.
  if (index < 0 || index > 19) throw FatalError("avatar code " + std::string(figure) + " out of range");
  return index;
}

int CoinLevel(double coins) {
  // Example: 20000 and 59999 coins are both level 1; 60000 or more is level 2.
  if (coins < 20000) return 0;
  if (coins < 60000) return 1;
  return 2;
}

}  // namespace pelmark::common
