// The catalogue: each event with the system sounds on and off gives its file and its voice, or
// nothing; the names follow the players' voice sets, sexes and dialects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/card.h"
#include "sound/sound.h"
#include "support/test_client.h"

namespace pelmark::sound {
namespace {

using support::RecordingSound;
// Short name for the recorder's main target, so expected pairs read as {kMain, path} beside
// numbered targets such as 3 or a seat index.
constexpr int kMain = RecordingSound::kMain;

// Each test gets its own client with sound started, so the starts one test records never reach
// another.
class CatalogueTest : public ::testing::Test {
 protected:
  CatalogueTest() {
    StartSound(c);
    // StartSound may record starts of its own; clearing them here leaves the recorder empty for
    // the tests that read it directly instead of through Run.
    t.sound->starts.clear();
    // Played paths are expected below this directory beside the client's home; Run strips it so
    // the cases can name files relative to it.
    common = c.home->Path() + "/../common/";
    // Left: voice set 2, male; right: voice set 3, female, standard dialect.
    c.PlayerInfo[0] = {};
    // The own seat is voice set 1, male; all three seats share one dialect code, so every case
    // below uses the same dialect unless a test overrides it.
    c.PlayerInfo[0].VoiceSet = "1";
    c.PlayerInfo[0].Sex = 1;
    c.PlayerInfo[0].DialectCode = "0010";
    c.PlayerInfo[1].VoiceSet = "2";
    c.PlayerInfo[1].Sex = 1;
    c.PlayerInfo[1].DialectCode = "0010";
    c.PlayerInfo[2].VoiceSet = "3";
    c.PlayerInfo[2].Sex = 0;
    c.PlayerInfo[2].DialectCode = "0010";
  }

  // What one event starts: (voice, path below ../common/) pairs.
  std::vector<std::pair<int, std::string>> Run(const std::function<void()>& event) {
    // Cleared first so only what this event starts is returned, not what an earlier Run or the
    // constructor recorded.
    t.sound->starts.clear();
    event();
    std::vector<std::pair<int, std::string>> out;
    for (const auto& s : t.sound->starts) {
      std::string p = s.path;
      // rfind at position 0 tests only for a prefix: common + "pk/sys010.wav" becomes
      // "pk/sys010.wav", while a path outside common is kept whole and so fails the comparison
      // visibly.
      if (p.rfind(common, 0) == 0) p = p.substr(common.size());
      out.emplace_back(s.target, p);
    }
    return out;
  }

  // t is declared before c because c is bound to t.c and members are initialized in declaration
  // order; common is filled in the constructor body.
  support::TestClient t;
  Client& c = t.c;
  std::string common;
};

using Starts = std::vector<std::pair<int, std::string>>;

TEST_F(CatalogueTest, EachEventWithTheSystemSoundsOnAndOff) {
  struct Case {
    const char* what;
    std::function<void(Client&)> event;
    Starts on;
    Starts off;
  };
  // An empty off list means the event is silent once system sounds are off; the clock warning,
  // bombs, rockets, some voices and spring start the same file either way.
  const Case cases[] = {
      {"clock warning", PlayClockWarning, {{kMain, "music/tishi.wav"}}, {{kMain, "music/tishi.wav"}}},
      {"deal", PlayDeal, {{kMain, "pk/sys010.wav"}}, {}},
      {"card raised", PlayCardRaised, {{kMain, "pk/sys020.wav"}}, {}},
      {"card lowered", PlayCardLowered, {{kMain, "pk/sys030.wav"}}, {}},
      {"hint", PlayHint, {{kMain, "pk/sys110.wav"}}, {}},
      {"pass", PlayPass, {{kMain, "pk/sys080.wav"}}, {}},
      {"cards-left warning", PlayCardsLeftWarning, {{kMain, "npmk/baojing.wav"}}, {}},
      {"own single", [](Client& c) { PlayComboEffect(c, 0, kSingle, 1); },
       {{3, "pk/sys070.wav"}}, {}},
      {"other pair", [](Client& c) { PlayComboEffect(c, 1, kPair, 2); },
       {{kMain, "pk/sys070.wav"}}, {}},
      {"straight", [](Client& c) { PlayComboEffect(c, 2, kStraight, 5); },
       {{3, "npmk/shunzi.wav"}}, {}},
      {"pair straight", [](Client& c) { PlayComboEffect(c, 0, kPairStraight, 6); },
       {{3, "npmk/liandui.wav"}}, {}},
      {"trio of 5", [](Client& c) { PlayComboEffect(c, 1, kTriosWithPairs, 5); },
       {{3, "npmk/sandai.wav"}}, {}},
      {"trios of 6", [](Client& c) { PlayComboEffect(c, 1, kTrios, 6); },
       {{3, "npmk/feiji.wav"}}, {}},
      {"four with two", [](Client& c) { PlayComboEffect(c, 2, kFourWithPairs, 8); },
       {{3, "npmk/sidai.wav"}}, {}},
      {"soft bomb", [](Client& c) { PlayComboEffect(c, 1, kSoftBomb, 4); },
       {{3, "npmk/zhadan.wav"}}, {{3, "npmk/zhadan.wav"}}},
      {"other rocket", [](Client& c) { PlayComboEffect(c, 2, kRocket, 2); },
       {{3, "npmk/zhadan.wav"}}, {{3, "npmk/zhadan.wav"}}},
      {"own rocket", [](Client& c) { PlayComboEffect(c, 0, kRocket, 2); },
       {{3, "npmk/huojian.wav"}}, {{3, "npmk/huojian.wav"}}},
      {"bomb voice", [](Client& c) { PlayVoice(c, 1, VoiceCategory::kBomb); },
       {{kMain, "qypmk/v3pmk2010501.wav"}}, {}},
      {"declines to bid", [](Client& c) { PlayVoice(c, 2, VoiceCategory::kNoBid); },
       {{3, "qypmk/v3pmk3000301.wav"}}, {{3, "qypmk/v3pmk3000301.wav"}}},
      {"becomes landlord", [](Client& c) { PlayVoice(c, 1, VoiceCategory::kLandlord); },
       {{3, "qypmk/v3pmk2010401.wav"}}, {{3, "qypmk/v3pmk2010401.wav"}}},
      {"cards left voice", [](Client& c) { PlayVoice(c, 2, VoiceCategory::kCardsLeft); },
       {{3, "qypmk/v3pmk3000601.wav"}}, {{3, "qypmk/v3pmk3000601.wav"}}},
      {"phrase 7 of list 2", [](Client& c) { PlayPhraseVoice(c, 2, 2, 7); },
       {{2, "pk/v3000207.wav"}}, {}},
      {"phrase 12 of list 1", [](Client& c) { PlayPhraseVoice(c, 2, 1, 12); },
       {{2, "pk/v3000112.wav"}}, {}},
      {"landlord wins", [](Client& c) { PlayLandlordResult(c, 1, 0); },
       {{1, "npmk/dizhuwin1.wav"}}, {}},
      {"landlord woman loses", [](Client& c) { PlayLandlordResult(c, 2, -40); },
       {{2, "npmk/wdizhufail1.wav"}}, {}},
      {"spring", [](Client& c) { PlaySpring(c, 0); },
       {{kMain, "npmk/v001011309.wav"}}, {{kMain, "npmk/v001011309.wav"}}},
  };
  // One client runs every case in turn; SysSoundOn is set before each Run, so no result depends on
  // the case before.
  for (const Case& k : cases) {
    c.audio.SysSoundOn = true;
    EXPECT_EQ(Run([&] { k.event(c); }), k.on) << k.what << ", system sounds on";
    c.audio.SysSoundOn = false;
    EXPECT_EQ(Run([&] { k.event(c); }), k.off) << k.what << ", system sounds off";
  }
}

// Seat 1's hard bomb with system sounds off: the main target keeps looping its music, the bomb
// effect goes to target 3, and the bomb voice, silent when off, does not interrupt the music.
TEST_F(CatalogueTest, WithSystemSoundsOffAnOtherPlayersBombKeepsTheMusicAndPlaysOnlyItsEffect) {
  PlayMusic(c);
  c.audio.SysSoundOn = false;
  PlayComboEffect(c, 1, kHardBomb, 4);
  PlayVoice(c, 1, VoiceCategory::kBomb);
  EXPECT_TRUE(t.sound->main.looping);
  EXPECT_TRUE(t.sound->main.playing);
  EXPECT_EQ(t.sound->channels[3].path, common + "npmk/zhadan.wav");
}

TEST_F(CatalogueTest, TheAlternativeAndTheResultDigitAreDrawnFromTheRandomSource) {
  // Values are handed out in order: 0.2 gives alternative 01 for the first bomb voice, 0.7 gives
  // 02 for the second, and the last 0.7 gives result digit 2.
  t.random->values = {0.2, 0.7, 0.7};
  const auto first = Run([&] { PlayVoice(c, 1, VoiceCategory::kBomb); });
  const auto second = Run([&] { PlayVoice(c, 1, VoiceCategory::kBomb); });
  const auto result = Run([&] { PlayLandlordResult(c, 0, 10); });
  EXPECT_EQ(first, (Starts{{kMain, "qypmk/v3pmk2010501.wav"}}));
  EXPECT_EQ(second, (Starts{{kMain, "qypmk/v3pmk2010502.wav"}}));
  EXPECT_EQ(result, (Starts{{0, "npmk/dizhuwin2.wav"}}));
  // seeds records any reseeding; empty means the values above were consumed exactly as given.
  EXPECT_TRUE(t.random->seeds.empty());  // never reseeded
}

TEST_F(CatalogueTest, APhraseInADialectFallsBackToTheStandardVoiceWhenItsFileIsMissing) {
  namespace fs = std::filesystem;
  c.PlayerInfo[1].DialectCode = "0021";
  fs::create_directories(common + "0021");
  // Only phrase 3 has a file in the dialect directory, so phrase 3 plays from there while phrase 4
  // falls back to the pk directory.
  std::ofstream(common + "0021/v2010103.wav") << "RIFF";
  EXPECT_EQ(Run([&] { PlayPhraseVoice(c, 1, 1, 3); }), (Starts{{1, "0021/v2010103.wav"}}));
  EXPECT_EQ(Run([&] { PlayPhraseVoice(c, 1, 1, 4); }), (Starts{{1, "pk/v2010104.wav"}}));
}

TEST_F(CatalogueTest, ADialectCodeThatIsNotFourDigitsNamesTheStandardFiles) {
  // Codes that are empty, too short, too long, with path characters or with a letter all give the
  // same standard names, so none of them becomes part of a path.
  for (const char* code : {"", "21", "00210", "../x", "00a1"}) {
    c.PlayerInfo[1].DialectCode = code;
    EXPECT_EQ(Run([&] { PlayPhraseVoice(c, 1, 1, 3); }), (Starts{{1, "pk/v2010103.wav"}})) << code;
    EXPECT_EQ(Run([&] { PlaySpring(c, 1); }), (Starts{{kMain, "npmk/v001021309.wav"}})) << code;
  }
}

// The last case below shows that a list number other than 1, here 97, names the second list.
TEST_F(CatalogueTest, PhraseNumbersAndListsInNames) {
  // Numbers below 10 are padded to two digits; larger ones are written as they are, so 255 takes
  // three.
  EXPECT_EQ(PhraseNumberText(0), "00");
  EXPECT_EQ(PhraseNumberText(9), "09");
  EXPECT_EQ(PhraseNumberText(10), "10");
  EXPECT_EQ(PhraseNumberText(255), "255");
  // Any list other than 1 is the second.
  EXPECT_EQ(Run([&] { PlayPhraseVoice(c, 0, 97, 1); }), (Starts{{0, "pk/v1010201.wav"}}));
}

TEST_F(CatalogueTest, APositionOutsideTheTablePlaysNothing) {
  // -1 and 3 lie just outside seats 0 to 2; all five player-based calls run in one Run, and
  // together they must start nothing.
  for (int p : {-1, 3}) {
    EXPECT_TRUE(Run([&] {
                  PlayVoice(c, p, VoiceCategory::kBomb);
                  PlayComboEffect(c, p, kRocket, 2);
                  PlayPhraseVoice(c, p, 1, 1);
                  PlayLandlordResult(c, p, 1);
                  PlaySpring(c, p);
                }).empty());
  }
}

}  // namespace
}  // namespace pelmark::sound
