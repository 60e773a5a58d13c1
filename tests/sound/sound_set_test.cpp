// The sound set the build makes: every name the catalogue builds for the shipped dialect and
// quick-phrase lists is there, in every voice set, sex and alternative; the dialect folders hold
// only some phrases, and the others fall back to the standard voices.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "common/card.h"
#include "sound/sound.h"
#include "support/test_client.h"

namespace pelmark::sound {
namespace {

namespace fs = std::filesystem;

// The "num" key of a section in a runtime ini file; any exception from reading or converting it
// yields 0, which the ASSERT_GT checks below then catch.
int Count(const std::string& file, const char* section) {
  base::classIniFile ini;
  ini.INIFileName = std::string(PELMARK_RUNTIME_DIR) + "/" + file;
  try {
    return std::stoi(ini.GetIniKey(section, "num"));
  } catch (...) {
    return 0;
  }
}

// The codes of the shipped dialect list, four digits as the players' records carry them.
std::vector<std::string> DialectCodes() {
  base::classIniFile ini;
  ini.INIFileName = std::string(PELMARK_RUNTIME_DIR) + "/dialect.ini";
  std::vector<std::string> codes;
  for (int i = 1; i <= Count("dialect.ini", "dialect2"); ++i) {
    const int n = std::stoi(ini.GetIniKey("dialect2", std::to_string(i)));
    char text[8];
    // A listed 0 is written as 10, so 0 gives "0010" and 7 gives "0007"; the eight-byte buffer
    // holds the four digits and the terminator.
    std::snprintf(text, sizeof text, "%04d", n == 0 ? 10 : n);
    codes.push_back(text);
  }
  return codes;
}

// Each test gets a fresh fixture, and so a fresh TestClient and an empty missing set.
class SoundSetTest : public ::testing::Test {
 protected:
  // StartSound runs first, so the catalogue's folder strings exist before their prefixes are
  // rewritten below.
  SoundSetTest() {
    StartSound(c);
    // The catalogue's folders, pointed at the runtime folder the build made.
    const std::string mine = c.home->Path();
    const std::string runtime = PELMARK_RUNTIME_DIR;
    // In each of these paths, the first mine.size() characters (the client's home path) are
    // replaced, so a path like home + "/x.wav" becomes runtime + "/x.wav".
    for (std::string* path : {&c.audio.SoundTable[1], &c.audio.SoundTable[6],
                              &c.audio.PlaySoundDir, &c.audio.SysSoundDir, &c.audio.CommonDir,
                              &c.audio.VoiceDir}) {
      path->replace(0, mine.size(), runtime);
    }
    // Every path the sound code asks to load passes through here; an absent one is collected and
    // refused rather than stopping the run, so one test lists all absent files at once.
    t.sound->canLoad = [this](const std::string& path) {
      if (fs::is_regular_file(path)) return true;
      missing.insert(path);
      return false;
    };
    // This drops the plays made while starting, so starts holds only what the test body plays.
    t.sound->starts.clear();
  }

  support::TestClient t;
  Client& c = t.c;
  std::set<std::string> missing;
};

TEST_F(SoundSetTest, EveryNameTheCatalogueBuildsExists) {
  const int phrases1 = Count("chat.ini", "Phrase1");
  const int phrases2 = Count("chat.ini", "Phrase2");
  const std::vector<std::string> codes = DialectCodes();
  // The shipped list is expected to hold exactly twelve codes, the count the spring total below
  // rests on.
  ASSERT_EQ(codes.size(), 12u);
  ASSERT_GT(phrases1, 0);
  ASSERT_GT(phrases2, 0);
  PlayMusic(c);
  PlayClockWarning(c);
  PlayDeal(c);
  PlayCardRaised(c);
  PlayCardLowered(c);
  PlayHint(c);
  PlayPass(c);
  PlayCardsLeftWarning(c);
  for (int type = kSingle; type <= kRocket; ++type) {
    for (int p : {0, 1}) {
      PlayComboEffect(c, p, type, 5);
      PlayComboEffect(c, p, type, 6);
    }
  }
  for (const char* set : {"1", "2", "3"}) {
    for (std::uint8_t sex : {0, 1}) {
      c.PlayerInfo[1].VoiceSet = set;
      c.PlayerInfo[1].Sex = sex;
      for (int alt = 0; alt < 2; ++alt) {
        for (auto cat : {VoiceCategory::kNoBid, VoiceCategory::kLandlord, VoiceCategory::kBomb,
                         VoiceCategory::kCardsLeft}) {
          // One scripted value is queued per call, 0.2 on the first pass and 0.7 on the second, so
          // a choice made on the random value can go either way.
          t.random->values = {alt == 0 ? 0.2 : 0.7};
          PlayVoice(c, 1, cat);
        }
        for (long long score : {0LL, -1LL}) {
          t.random->values = {alt == 0 ? 0.2 : 0.7};
          PlayLandlordResult(c, 1, score);
        }
      }
      // Spring and phrase voices are played once per dialect code, in each set and sex.
      for (const std::string& code : codes) {
        c.PlayerInfo[1].DialectCode = code;
        PlaySpring(c, 1);
        for (int n = 1; n <= phrases1; ++n) PlayPhraseVoice(c, 1, 1, n);
        for (int n = 1; n <= phrases2; ++n) PlayPhraseVoice(c, 1, 2, n);
      }
    }
  }
  // The streamed message is built only when the expectation fails, so begin() is dereferenced only
  // on a non-empty set.
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first " << *missing.begin();
  // 24 fixed names, 48 play voices, 72 spring voices, and phrase voices.
  std::set<std::string> distinct;
  for (const auto& s : t.sound->starts) distinct.insert(s.path);
  // This is a lower bound on distinct paths: with phrases1 = 10 and phrases2 = 5 it is 24 + 48 +
  // 72 + 6 × 15 = 234, where 6 is three sets times two sexes.
  EXPECT_GE(distinct.size(), 24u + 48u + 72u + 6u * static_cast<unsigned>(phrases1 + phrases2));
}

TEST_F(SoundSetTest, TheDialectFoldersHoldSomePhrasesAndTheRestFallsBack) {
  const int phrases1 = Count("chat.ini", "Phrase1");
  for (const char* code : {"0021", "0022"}) {
    c.PlayerInfo[2].DialectCode = code;
    c.PlayerInfo[2].VoiceSet = "2";
    c.PlayerInfo[2].Sex = 0;
    PlayPhraseVoice(c, 2, 1, 1);
    // The first phrase of list 1 comes from the dialect's own folder under CommonDir.
    EXPECT_EQ(t.sound->channels[2].path, c.audio.CommonDir + code + "/v2000101.wav");
    // The last phrase of list 1 is not in the dialect folder, so it falls back to the standard
    // voices in SysSoundDir.
    PlayPhraseVoice(c, 2, 1, phrases1);
    EXPECT_EQ(t.sound->channels[2].path,
              c.audio.SysSoundDir + "v20001" + PhraseNumberText(phrases1) + ".wav");
  }
  EXPECT_TRUE(missing.empty());
}

}  // namespace
}  // namespace pelmark::sound
