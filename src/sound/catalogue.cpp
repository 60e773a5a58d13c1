// The catalogue of the table's sounds: for each game event its switch, its file name and the
// voice it plays on.
#include <filesystem>
#include <string>

#include "common/card.h"
#include "sound/sound.h"

namespace pelmark::sound {

namespace {

// Effects play on channel 3, while phrase and result voices use the seat number 0 to 2 as their
// channel.
constexpr int kEffectChannel = 3;
constexpr int kFullLevel = 3000;
// The fallback of DialectFolderCode; a phrase whose code equals it goes straight to SysSoundDir.
constexpr const char* kStandardDialect = "0010";

// A one-shot on the main voice, at full level; it ends the music.
void Main(Client& c, const std::string& path) {
  PlayMainSound(c, path, false);
  SetMainVolume(c, kFullLevel);
}

// Every function taking a seat checks this first, which keeps Info's index within 0 to 2.
bool Seat(int p) { return p >= 0 && p <= 2; }

// "01" or "02", drawn with equal chances.
std::string Alternative(Client& c) { return c.random->Draw(2) == 0 ? "01" : "02"; }

const PlayerInfoRec& Info(const Client& c, int p) {
  // Unchecked index: callers check Seat before calling.
  return c.PlayerInfo[static_cast<std::size_t>(p)];
}

std::string SexText(const PlayerInfoRec& info) { return std::to_string(info.Sex); }

}  // namespace

std::string DialectFolderCode(const std::string& code) {
  // Example: "0023" is kept; "123" or "12a4" gives the standard code.
  if (code.size() != 4) return kStandardDialect;
  for (char ch : code) {
    if (ch < '0' || ch > '9') return kStandardDialect;
  }
  return code;
}

std::string PhraseNumberText(int number) {
  // Example: 7 gives "07", 12 gives "12" and -1 gives "-1", since only 0 to 9 get a leading zero.
  if (number >= 0 && number <= 9) return "0" + std::to_string(number);
  return std::to_string(number);
}

void PlayMusic(Client& c) {
  // Looped, unlike the one-shots that Main plays.
  PlayMainSound(c, c.audio.SoundTable[1], true);
  SetMainVolume(c, kFullLevel);
}

void PlayClockWarning(Client& c) { Main(c, c.audio.SoundTable[6]); }

void PlayDeal(Client& c) {
  if (c.audio.SysSoundOn) Main(c, c.audio.SysSoundDir + "sys010.wav");
}

void PlayCardRaised(Client& c) {
  if (c.audio.SysSoundOn) Main(c, c.audio.SysSoundDir + "sys020.wav");
}

void PlayCardLowered(Client& c) {
  if (c.audio.SysSoundOn) Main(c, c.audio.SysSoundDir + "sys030.wav");
}

void PlayHint(Client& c) {
  if (c.audio.SysSoundOn) Main(c, c.audio.SysSoundDir + "sys110.wav");
}

void PlayPass(Client& c) {
  if (c.audio.SysSoundOn) Main(c, c.audio.SysSoundDir + "sys080.wav");
}

void PlayVoice(Client& c, int p, VoiceCategory category) {
  if (!Seat(p)) return;
  // Only the bomb category is silenced by SysSoundOn; the others play with it off.
  if (category == VoiceCategory::kBomb && !c.audio.SysSoundOn) return;
  const PlayerInfoRec& info = Info(c, p);
  // Example: VoiceSet "05", Sex 1, category 3 and a draw of 0 give VoiceDir + "v3pmk05010301.wav".
  const std::string path = c.audio.VoiceDir + "v3pmk" + info.VoiceSet + "0" + SexText(info) +
                           PhraseNumberText(static_cast<int>(category)) + Alternative(c) + ".wav";
  if (category == VoiceCategory::kBomb) {
    Main(c, path);
  } else {
    PlayChannelSound(c, path, kEffectChannel);
  }
}

void PlayComboEffect(Client& c, int p, int type, int count) {
  if (!Seat(p)) return;
  const SoundState& s = c.audio;
  const char* effect = nullptr;
  bool gated = true;
  switch (type) {
    case kSingle:
    case kPair:
      if (!s.SysSoundOn) return;
      // The own click goes to the effects' channel, so it does not cut the music.
      if (p == 0) {
        PlayChannelSound(c, s.SysSoundDir + "sys070.wav", kEffectChannel);
      } else {
        Main(c, s.SysSoundDir + "sys070.wav");
      }
      return;
    case kStraight: effect = "shunzi.wav"; break;
    case kPairStraight: effect = "liandui.wav"; break;
    case kTrios:
    case kTriosWithSingles:
    // A count of 5 or less gives sandai.wav; 6 or more gives feiji.wav.
    case kTriosWithPairs: effect = count <= 5 ? "sandai.wav" : "feiji.wav"; break;
    case kFourWithSingles:
    case kFourWithPairs: effect = "sidai.wav"; break;
    case kSoftBomb:
    // Bombs and the rocket leave gated false, so they sound even with SysSoundOn off.
    case kHardBomb: effect = "zhadan.wav"; gated = false; break;
    case kRocket: effect = p == 0 ? "huojian.wav" : "zhadan.wav"; gated = false; break;
    default: return;
  }
  if (gated && !s.SysSoundOn) return;
  PlayChannelSound(c, s.PlaySoundDir + effect, kEffectChannel);
}

void PlayCardsLeftWarning(Client& c) {
  if (c.audio.SysSoundOn) Main(c, c.audio.PlaySoundDir + "baojing.wav");
}

void PlayPhraseVoice(Client& c, int p, int list, int number) {
  if (!Seat(p) || !c.audio.SysSoundOn) return;
  const PlayerInfoRec& info = Info(c, p);
  // Example: VoiceSet "05", Sex 0, list 1 and number 3 give "v05000103.wav"; any list other than 1
  // takes "02".
  const std::string name = "v" + info.VoiceSet + "0" + SexText(info) + (list == 1 ? "01" : "02") +
                           PhraseNumberText(number) + ".wav";
  const std::string code = DialectFolderCode(info.DialectCode);
  // A non-standard code first tries CommonDir/code/name; a missing file or a failed check falls
  // back to SysSoundDir, both on the seat's channel.
  if (code != kStandardDialect) {
    const std::string dialect = c.audio.CommonDir + code + "/" + name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(dialect, ec)) {
      PlayChannelSound(c, dialect, p);
      return;
    }
  }
  PlayChannelSound(c, c.audio.SysSoundDir + name, p);
}

void PlayLandlordResult(Client& c, int p, long long score) {
  if (!Seat(p) || !c.audio.SysSoundOn) return;
  const PlayerInfoRec& info = Info(c, p);
  // A score of 0 counts as a win; example: Sex 0, score -10 and a draw of 1 give
  // "wdizhufail2.wav".
  const std::string path = c.audio.PlaySoundDir + (info.Sex == 0 ? "w" : "") +
                           (score >= 0 ? "dizhuwin" : "dizhufail") +
                           (c.random->Draw(2) == 0 ? "1" : "2") + ".wav";
  PlayChannelSound(c, path, p);
}

void PlaySpring(Client& c, int p) {
  if (!Seat(p)) return;
  const PlayerInfoRec& info = Info(c, p);
  const std::string voiceSex = info.Sex != 0 ? "3" : "2";
  // Not gated on SysSoundOn. Example: dialect "0010", VoiceSet "05" and Sex 1 give
  // "v0010051309.wav", with the "3" from voiceSex.
  Main(c, c.audio.PlaySoundDir + "v" + DialectFolderCode(info.DialectCode) + info.VoiceSet +
              SexText(info) + voiceSex + "09.wav");
}

}  // namespace pelmark::sound
