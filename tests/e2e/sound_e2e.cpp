// The table's sounds end to end: the Client on a real clock against pelmark-server plays hands
// with the recording sound device and the build's sound set, and the test reads what was
// started, in order, with its path, voice and gain. Every sound also goes to the real SDL
// service (its module, as the program loads it) on its disk driver, whose mix must not be
// silence.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/card.h"
#include "connection/command_line.h"
#include "connection/connection.h"
#include "fixture.h"
#include "hand/hand.h"
#include "hand/play_forms.h"
#include "platform/sound_device.h"
#include "platform/sound_loader.h"
#include "process.h"
#include "protocol/messages.h"
#include "session/session.h"
#include "sound/settings.h"
#include "support/test_client.h"
#include "table/main_form.h"

namespace pelmark::e2e {
namespace {

using Start = support::RecordingSound::Start;
constexpr int kMain = support::RecordingSound::kMain;

// Presses a control with the left button at a pixel inside it.
void Press(toolkit::Form& form, const toolkit::Control& control, double dx = 5, double dy = 10) {
  form.MouseDownAt(toolkit::kLeftButton, 0, control.FormLeft() + dx, control.FormTop() + dy);
  form.MouseUpAt(toolkit::kLeftButton, 0, control.FormLeft() + dx, control.FormTop() + dy);
}

// A player who presses Ready, lets each own play clock tick once (its warning sound) and then
// acts by mouse: the hint's cards (or its pass) when following, the lowest natural single when
// leading. Bid and doubling turns are answered by their clocks at once. Never a play time-out,
// so never the boss key (which would minimise the table and silence it).
struct Player {
  Client& c;
  int plays = 0;
  int passes = 0;
  int clockAtTurn = -1;  // the own play clock when the turn was first seen

  void Step() {
    if (c.Ended() || !c.MainForm) return;
    table::MainForm& f = *c.MainForm;
    // Ready at once, for the first hand once the table is full, and after each settlement (which
    // counts the players again).
    const bool seated = c.session.PlayerCount == 3 || c.table.GameCount > 0;
    if (c.session.LoggedIn && seated && !c.table.ButtonDone[2] && !c.hand.InGame) {
      f.AnNiu.Click(2);
    }
    if (c.conn.SoftTimers[connection::kBidClockSlot].Flag && c.session.BidClockIsBid) c.hand.ClockSecs = 0;
    if (c.frmSelect && c.frmSelect->Visible()) {
      Press(*c.frmSelect, c.frmSelect->lbSelect[0]);
      return;
    }
    if (!c.hand.MyTurn || !f.Operation[0].Visible() || !c.hand.OwnClockRuns) {
      clockAtTurn = -1;
      return;
    }
    if (clockAtTurn < 0) clockAtTurn = c.hand.ClockSecs;
    if (c.hand.ClockSecs >= clockAtTurn) return;  // not ticked yet
    clockAtTurn = -1;
    if (c.ChuPai && c.ChuPai->Visible()) {
      Press(f, f.Operation[2]);
      ++passes;
      return;
    }
    if (f.Operation[2].Visible()) {
      // The hint's cards when it has some, else its pass.
      Press(f, f.Operation[1]);
      if (c.hand.MyTurn && c.table.RaisedCount > 0) {
        Press(f, f.Operation[0]);
        ++plays;
      } else {
        ++passes;
      }
      return;
    }
    Press(f, f.Operation[5]);
    const SeatRec& own = c.custom[0];
    int pick = -1;
    for (int k = 0; k < own.CardCount; ++k) {
      const CardCode code = own.Cards[static_cast<std::size_t>(k)].Code;
      if (pick < 0 || (!IsWild(code) && (IsWild(own.Cards[static_cast<std::size_t>(pick)].Code) ||
                                         CardRank(code) < CardRank(own.Cards[static_cast<std::size_t>(pick)].Code)))) {
        pick = k;
      }
    }
    if (pick < 0) return;
    Press(f, f.cardImage0[own.Cards[static_cast<std::size_t>(pick)].ImageIndex], 4, 30);
    Press(f, f.Operation[0]);
    ++plays;
  }
};

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool In(const std::string& path, const std::string& folder) {
  return path.find("/common/" + folder + "/") != std::string::npos;
}

// The file name of a path.
std::string Name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// One line a start: its voice (-1 the main one), file and gain.
std::string Listing(const std::vector<Start>& starts) {
  std::string out;
  for (const Start& s : starts) {
    out += std::to_string(s.target) + " " + Name(s.path) + " " + std::to_string(s.gain) + "\n";
  }
  return out;
}

// Where the first start from `from` on that `match` takes is; npos when none.
template <class Match>
std::size_t First(const std::vector<Start>& starts, Match match, std::size_t from = 0) {
  for (std::size_t i = from; i < starts.size(); ++i) {
    if (match(starts[i])) return i;
  }
  return std::string::npos;
}

class Sounds : public E2e {
 protected:
  Sounds() {
    // The program folder's ../common/ is the build's sound set.
    std::filesystem::create_directory_symlink(std::filesystem::path(PELMARK_RUNTIME_DIR) / ".." / "common",
                                              t_.home->Parent() / "common");
    // A start counts only when its file is there, as the real device reads it; a missing one is
    // noted.
    t_.sound->canLoad = [this](const std::string& path) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(path, ec)) return true;
      missing_.push_back(path);
      return false;
    };
    // The real service mixes everything to a file at the device's pace.
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", Mix().c_str(), 1);
    t_.sound->also = &sdl_;
  }
  ~Sounds() override {
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
  }

  std::string Mix() const { return base_ + "/mix.raw"; }

  // The root mean square of the mixed 16-bit samples so far, full scale 1.
  double MixRms() const {
    std::ifstream in(Mix(), std::ios::binary);
    double sum = 0;
    std::uint64_t n = 0;
    for (char b[2]; in.read(b, 2); ++n) {
      const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(b[0]) |
                                                    (static_cast<std::uint8_t>(b[1]) << 8));
      sum += (sample / 32768.0) * (sample / 32768.0);
    }
    return n == 0 ? 0 : std::sqrt(sum / static_cast<double>(n));
  }

  // Runs the client and the player until `done` (checked before the player acts, so that what
  // ended a hand is read before a Ready clears it); a new one-shot on the main voice must be at
  // full level.
  template <class Done>
  bool Play(Process& server, Player& player, Done done, int ms) {
    const std::int64_t end = NowMs() + ms;
    std::size_t seen = t_.sound->starts.size();
    const auto fullLevel = [&] {
      const auto& starts = t_.sound->starts;
      bool main = false;
      for (; seen < starts.size(); ++seen) main = main || starts[seen].target == kMain;
      if (main && t_.sound->main.playing) {
        EXPECT_EQ(t_.sound->main.gain, platform::kFullGain) << t_.sound->main.path;
      }
    };
    while (NowMs() < end && !t_.c.Ended()) {
      t_.loop.RunFor(20);
      server.Pump(0);
      fullLevel();
      if (done()) return true;
      player.Step();
      fullLevel();
    }
    return done();
  }

  // The device as the program has it: the sound module, here loaded at the first sound (the
  // start-up's music). It outlives the client, which plays on it to the end.
  platform::ModuleSound sdl_{PELMARK_SOUND_MODULE};
  support::TestClient t_{support::TestClientOptions{.realNetwork = true}};
  std::vector<std::string> missing_;
};

// A hand with every switch on: the deal, the side seats' bid voices in their own voice sets,
// the plays' sounds, then the landlord's result voice; every file there, every gain right. Then
// the system sounds off through the settings dialog: the next hand has no system sound and no
// combination effect, and the clock's warning still sounds.
TEST_F(Sounds, AHandSoundsInOrderAndTheSystemSwitchSilencesTheNext) {
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--wild", "4", "--seed", "5", "--robot-delay", "0",
                  "--turn-time", "5", "--verbose"});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Client& c = t_.c;
  session::Start(c, connection::ParseCommandLine("e2e$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$0$$$0$0$"));
  ASSERT_FALSE(c.Ended());
  Player player{c};
  const std::int64_t begun = NowMs();
  ASSERT_TRUE(Play(server, player, [&] { return c.table.GameCount >= 1; }, 90000)) << server.Log();
  const std::vector<Start> hand = t_.sound->starts;
  SCOPED_TRACE("the first hand's sounds:\n" + Listing(hand));

  EXPECT_EQ(missing_, std::vector<std::string>{});
  // The real service opened and played every sound, and they were heard.
  EXPECT_TRUE(sdl_.Present());
  EXPECT_EQ(t_.sound->alsoRefused, 0);
  const double rms = MixRms();
  EXPECT_GT(rms, 0.001);
  std::printf("[ note ] the first hand's mix: RMS %.4f of full scale\n", rms);
  // Channel gains: 0 to 2 at -8 dB, 3 at -12 dB.
  for (const Start& s : hand) {
    if (s.target == kMain) continue;
    EXPECT_EQ(s.gain, s.target == 3 ? 32 : 51) << s.path;
  }

  // The players' voices: each in its seat's voice set and sex; a bomb's on the main voice (the
  // own seat's too), the others, side seats only, on the effects' channel.
  std::vector<std::string> seatVoices;
  for (int p = 0; p <= 2; ++p) {
    const PlayerInfoRec& info = c.PlayerInfo[static_cast<std::size_t>(p)];
    ASSERT_FALSE(info.VoiceSet.empty()) << p;
    seatVoices.push_back("v3pmk" + info.VoiceSet + "0" + std::to_string(info.Sex));
  }
  const std::regex voice("v3pmk[1-3]0[01]0[3-6]0[12]\\.wav");
  const auto isVoice = [&](const Start& s) { return In(s.path, "qypmk"); };
  for (const Start& s : hand) {
    if (!isVoice(s)) continue;
    const std::string name = Name(s.path);
    EXPECT_TRUE(std::regex_match(name, voice)) << s.path;
    const bool bomb = name.substr(8, 2) == "05";
    const auto seat = std::find_if(seatVoices.begin() + (bomb ? 0 : 1), seatVoices.end(),
                                   [&](const std::string& v) { return name.rfind(v, 0) == 0; });
    EXPECT_NE(seat, seatVoices.end()) << s.path << " is no voice of a seat that speaks it";
    EXPECT_EQ(s.target, bomb ? kMain : 3) << s.path;
  }

  // In order: the deal, a bid voice, the plays, the landlord's result.
  const std::size_t deal = First(hand, [](const Start& s) { return s.target == kMain && EndsWith(s.path, "/pk/sys010.wav"); });
  const std::size_t bid = First(hand, [&](const Start& s) {
    return isVoice(s) && (Name(s.path).substr(8, 2) == "03" || Name(s.path).substr(8, 2) == "04");
  });
  const auto isPlay = [](const Start& s) {
    static const std::vector<std::string> plays = {"pk/sys070.wav", "pk/sys080.wav", "npmk/shunzi.wav",
                                                   "npmk/liandui.wav", "npmk/sandai.wav", "npmk/feiji.wav",
                                                   "npmk/sidai.wav", "npmk/zhadan.wav", "npmk/huojian.wav"};
    return std::any_of(plays.begin(), plays.end(), [&](const std::string& p) { return EndsWith(s.path, "/" + p); });
  };
  const std::size_t play = First(hand, isPlay);
  const auto isResult = [](const Start& s) { return Name(s.path).find("dizhu") != std::string::npos; };
  const std::size_t result = First(hand, isResult);
  ASSERT_NE(deal, std::string::npos);
  ASSERT_NE(bid, std::string::npos);
  ASSERT_NE(play, std::string::npos);
  ASSERT_NE(result, std::string::npos);
  EXPECT_LT(deal, bid);
  EXPECT_LT(bid, play);
  EXPECT_LT(play, result);
  EXPECT_EQ(First(hand, isPlay, result), std::string::npos) << "a play sound after the settlement";
  EXPECT_EQ(First(hand, isResult, result + 1), std::string::npos);

  // The result voice: the landlord's, on his channel, won or lost as the settlement says.
  int landlord = -1;
  for (int p = 0; p <= 2; ++p) {
    if (c.custom[static_cast<std::size_t>(p)].Landlord) landlord = p;
  }
  ASSERT_GE(landlord, 0);
  const PlayerInfoRec& lord = c.PlayerInfo[static_cast<std::size_t>(landlord)];
  const bool won = c.hand.FinalScore[static_cast<std::size_t>(landlord)] >= 0;
  EXPECT_EQ(hand[result].target, landlord);
  EXPECT_TRUE(std::regex_match(Name(hand[result].path),
                               std::regex(std::string(lord.Sex == 0 ? "w" : "") + (won ? "dizhuwin" : "dizhufail") +
                                          "[12]\\.wav")))
      << hand[result].path;
  EXPECT_TRUE(In(hand[result].path, "npmk"));
  std::printf("[ note ] the first hand took %lld ms, %d own plays, %d own passes\n",
              static_cast<long long>(NowMs() - begun), player.plays, player.passes);
  const std::int64_t second = NowMs();

  // The system sounds off by the settings dialog's row 2, then OK.
  table::MainForm& f = *c.MainForm;
  Press(f, f.AnNiu[3]);
  ASSERT_TRUE(c.VosSet && c.VosSet->Visible());
  Press(*c.VosSet, c.VosSet->Command2[sound::kRowSysSound]);
  Press(*c.VosSet, c.VosSet->Command1[0]);
  EXPECT_FALSE(c.audio.SysSoundOn);
  EXPECT_FALSE(c.VosSet->Visible());

  t_.sound->starts.clear();
  player.plays = player.passes = 0;
  ASSERT_TRUE(Play(server, player, [&] { return c.table.GameCount >= 2; }, 90000)) << server.Log();
  const std::vector<Start> next = t_.sound->starts;
  SCOPED_TRACE("the second hand's sounds:\n" + Listing(next));
  EXPECT_GT(player.plays + player.passes, 0);
  // Bombs and rockets sound whatever the switch says; every other effect is a system sound.
  for (const Start& s : next) {
    EXPECT_FALSE(In(s.path, "pk")) << s.path;
    EXPECT_FALSE(isPlay(s) && !EndsWith(s.path, "/zhadan.wav") && !EndsWith(s.path, "/huojian.wav")) << s.path;
    EXPECT_FALSE(isResult(s)) << s.path;
    EXPECT_FALSE(EndsWith(s.path, "/baojing.wav")) << s.path;
  }
  EXPECT_NE(First(next, [](const Start& s) { return EndsWith(s.path, "/music/tishi.wav"); }), std::string::npos);
  EXPECT_EQ(missing_, std::vector<std::string>{});
  EXPECT_FALSE(c.Ended());
  std::printf("[ note ] the second hand took %lld ms\n", static_cast<long long>(NowMs() - second));
}

}  // namespace
}  // namespace pelmark::e2e
