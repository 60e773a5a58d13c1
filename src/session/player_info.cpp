#include "session/player_info.h"

#include "base/fatal_error.h"
#include "protocol/messages.h"
#include "sound/voice_set.h"
#include "base/gbk.h"

namespace pelmark::session {

std::optional<std::string> DialectDigits(std::uint32_t code) {
  if (code == 0) return std::string("0010");
  if (code >= 1000) return std::nullopt;
  std::string digits = std::to_string(code);
  return std::string(4 - digits.size(), '0') + digits;
}

namespace {

int Digit(char ch) {
  if (ch < '0' || ch > '9') throw FatalError("avatar code with a character that is no digit");
  return ch - '0';
}

}  // namespace

void ReadUserInfo(PlayerInfoRecs& info, int p, VoiceSetFlags& used, const protocol::MessageBlock& msg,
                  const DrawFn& draw) {
  if (p < 0 || p > 2) throw FatalError("player information for position " + std::to_string(p));
  const protocol::PlayerInfoMsg m = protocol::PlayerInfoMsg::Read(msg);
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
  rec.DialectCode = DialectDigits(m.dialectCode).value_or(m.dialectText);
  rec.VoiceSet.clear();
  int k = 0;
  for (const PlayerInfoRec& r : info) k += r.VoiceSet.empty() ? 1 : 0;
  const int set = sound::DrawVoiceSet(k, draw(k), used);
  if (set != 0) rec.VoiceSet = std::to_string(set);
}

int AvatarIndex(std::string_view figure, int fallback) {
  int index = fallback;
  if (figure.size() == 2) {
    index = Digit(figure[1]) - 1;
  } else if (figure.size() == 3) {
    index = 10 * Digit(figure[1]) + Digit(figure[2]) - 1;
  }
  if (figure.size() == 2 || figure.size() == 3) {
    if (index >= 10) index = 0;
  }
  if (!figure.empty() && figure[0] == 'w') index += 10;
  if (index < 0 || index > 19) throw FatalError("avatar code " + std::string(figure) + " out of range");
  return index;
}

int LocationFontSize(std::string_view location, double scaleX) {
  int size = scaleX < 1 ? 10 : 12;
  if (base::CodePoints(location) > 10) size -= 2;
  return size;
}

int CoinLevel(double coins) {
  if (coins < 20000) return 0;
  if (coins < 60000) return 1;
  return 2;
}

}  // namespace pelmark::session
