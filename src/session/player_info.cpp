#include "session/player_info.h"

#include "base/fatal_error.h"
#include "protocol/messages.h"
#include "sound/voice_set.h"
#include "base/gbk.h"

namespace pelmark::session {

namespace {

// A digit's value, or nullopt for any other character.
std::optional<int> Digit(char ch) {
  if (ch < '0' || ch > '9') return std::nullopt;
  return ch - '0';
}

bool IsFourDigits(const std::string& text) {
  if (text.size() != 4) return false;
  for (char ch : text) {
    if (!Digit(ch)) return false;
  }
  return true;
}

}  // namespace

void ReadUserInfo(PlayerInfoRecs& info, int p, VoiceSetFlags& used, const protocol::PlayerInfoMsg& m,
                  const DrawFn& draw) {
  if (p < 0 || p > 2) throw FatalError("player information for position " + std::to_string(p));
  PlayerInfoRec& rec = info[static_cast<std::size_t>(p)];
  rec.Nick = m.nick;
  rec.Figure = m.figure.empty() ? "m1" : m.figure;
  rec.Sex = m.sex;
  rec.LocationText = m.location;
  rec.Points = protocol::WireDouble(m.points);
  rec.Credit = protocol::WireDouble(m.credit);
  rec.Coins = protocol::WireDouble(m.coins);
  rec.Title = m.title;
  rec.Logins = m.logins;
  rec.Drops = m.drops;
  rec.Wins = m.wins;
  rec.Losses = m.losses;
  rec.Remark = m.remark;
  // A code of 1000 or more travels as text, which must be four digits to name a dialect.
  rec.DialectCode = DialectDigits(m.dialectCode).value_or(IsFourDigits(m.dialectText) ? m.dialectText : "0010");
  rec.VoiceSet.clear();
  int k = 0;
  for (const PlayerInfoRec& r : info) k += r.VoiceSet.empty() ? 1 : 0;
  const int set = sound::DrawVoiceSet(k, draw(k), used);
  if (set != 0) rec.VoiceSet = std::to_string(set);
}

int AvatarIndex(std::string_view figure) {
  // m1-m10 and w1-w10; a number of 10 or more counts as the first picture. A code that gives
  // no number (not digits, m0, one character or four and more) shows the first picture too.
  int index = 0;
  if (figure.size() == 2) {
    if (auto d = Digit(figure[1]); d && *d >= 1) index = *d - 1;
  } else if (figure.size() == 3) {
    auto tens = Digit(figure[1]);
    auto ones = Digit(figure[2]);
    if (tens && ones && 10 * *tens + *ones >= 1) index = 10 * *tens + *ones - 1;
  }
  if (index >= 10) index = 0;
  if (!figure.empty() && figure[0] == 'w') index += 10;
  return index;
}

int LocationFontSize(std::string_view location, double scaleX) {
  int size = scaleX < 1 ? 10 : 12;
  // A player reads characters: a Chinese name is as long as it looks, not twice that.
  if (base::CodePoints(location) > 10) size -= 2;
  return size;
}

int CoinLevel(double coins) {
  if (coins < 20000) return 0;
  if (coins < 60000) return 1;
  return 2;
}

}  // namespace pelmark::session
