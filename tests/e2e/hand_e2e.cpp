// A hand begins end to end: the deal, a bid turn and a doubling turn that the client's clocks
// answer for a player who does nothing. Once against a scripted server with the real program,
// once against the server's robots with the client in-process on a real clock.
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/card.h"
#include "connection/command_line.h"
#include "fixture.h"
#include "hand/hand.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "process.h"
#include "qt_app.h"
#include "rendered.h"
#include "session/session.h"
#include "support/test_client.h"
#include "support/wav.h"
#include "table/main_form.h"
#include "toolkit/controls.h"
#include "toolkit/qt/qt_view.h"

namespace pelmark::e2e {
namespace {

// Whether the image shows stored picture `number`, pixel for pixel.
bool Shows(const toolkit::Image& image, int number) {
  const toolkit::Picture want = pictures::DecodeStillGif(pictures::LoadResData(number, "GIF"));
  return image.GetPicture() && want && image.GetPicture()->Pixels == want->Pixels;
}

// The card codes as the deal and the landlord message carry them: four bytes, low byte first.
std::string CodeHex(CardCode code) {
  char out[9];
  const std::uint32_t v = CardBits(code);
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
  return out;
}

TEST_F(RealProgram, ScriptedBidAndDoublingTurnsAreAnsweredByTheClocks) {
  // 17 cards 3 to 7 of the four suits; the hole cards are the jokers and a two.
  std::string hand;
  for (int k = 0; k < 17; ++k) hand += CodeHex(MakeCard(3 + k / 4, 1 << (k % 4), false, k));
  const std::string hole = CodeHex(MakeCard(kSmallJoker, 1, false, 52)) +
                           CodeHex(MakeCard(kBigJoker, 1, false, 53)) +
                           CodeHex(MakeCard(kRankTwo, 1, false, 48));
  const std::string script = base_ + "/turns.txt";
  std::ofstream(script) << "expect 18 timeout=30000\n"
                           "send 18 15=1 11=20\n"
                           "# the local player at seat 1, the left at seat 2, the right at seat 4\n"
                           "send 20 6=1 226=1 168=\"e2e\"\n"
                           "send 20 6=1 226=2 168=\"robot1\"\n"
                           "send 20 6=1 226=4 168=\"robot2\"\n"
                           "send 1 6=1 16:" << hand << " 96=0\n"
                           "wait 3000\n"
                           "# the local seat bids first; its bid clock answers 0 after 20 s\n"
                           "send 4 6=1 15=2\n"
                           "expect 3 11=0 after=18500 timeout=" << ClockAnswerByMs(20) << "\n"
                           "# the left seat is the landlord with hole task 1 and last-play task 2\n"
                           "send 4 6=2 11=1 15=1 16:" << hole << " 32=1 36=2 40=5\n"
                           "send 5 6=2 11=0 15=1\n"
                           "# the local farmer doubles next; the clock says no after 10 s\n"
                           "expect 3 11=0 after=10500 timeout=16000\n";
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port), Env());
  EXPECT_EQ(server.Wait(3 * 30000), 0) << server.Log() << hall.Log();
  hall.Pump(200);
  EXPECT_EQ(CountOf(hall.Log(), "0x467"), 1) << hall.Log();
}

// The client process the hall started (its first child); 0 while there is none.
int ClientOf(const Process& hall) {
  std::ifstream in("/proc/" + std::to_string(hall.Pid()) + "/task/" + std::to_string(hall.Pid()) + "/children");
  int pid = 0;
  in >> pid;
  return pid;
}

bool Maps(int pid, const std::string& library) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(in, line);) {
    if (line.find(library) != std::string::npos) return true;
  }
  return false;
}

// The RMS of what SDL's disk driver has mixed into `mix` once it holds sound, while the hall
// runs (0 when nothing is heard before the deadline).
double HeardIn(Process& hall, const std::string& mix) {
  double rms = 0;
  const std::int64_t end = NowMs() + kStepMs;
  while (rms == 0 && NowMs() < end) {
    hall.Pump(100);
    std::error_code ec;
    const auto size = std::filesystem::file_size(mix, ec);
    rms = ec ? 0 : support::RawRms(mix, 0, size);
  }
  return rms;
}

// The real program loads its sound device from beside it and the start-up's music is heard
// (SDL's disk driver mixes into a file) at a table that comes up; with no camera it never loads
// GStreamer.
TEST_F(RealProgram, TheMusicIsHeardAndNoCameraMapsNoGStreamer) {
  const std::string script = base_ + "/table.txt";
  std::ofstream(script) << "expect 18 timeout=30000\n"
                           "send 18 15=1 11=20\n"
                           "send 20 6=1 226=1 168=\"e2e\"\n"
                           "send 20 6=1 226=2 168=\"robot1\"\n"
                           "send 20 6=1 226=4 168=\"robot2\"\n"
                           "wait 8000\n";
  std::filesystem::create_directory_symlink(std::filesystem::path(PELMARK_RUNTIME_DIR) / ".." / "common",
                                            base_ + "/common");
  std::ofstream(home_ + "/pelmark.ini") << "[pelmark]\nCameraSource=none\n";
  const std::string mix = base_ + "/mix.raw";
  std::vector<std::string> env = Env();
  env.push_back("SDL_AUDIODRIVER=disk");
  env.push_back("SDL_DISKAUDIOFILE=" + mix);
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--script", script});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  Process hall(Hall(port), env);
  // The table came up for its players: the hall was minimised.
  ASSERT_TRUE(hall.WaitFor("hall window: minimised", 30000)) << hall.Log() << server.Log();
  const int client = ClientOf(hall);
  ASSERT_GT(client, 0);
  EXPECT_GT(HeardIn(hall, mix), 0.0) << hall.Log();
  EXPECT_TRUE(Maps(client, "libSDL2-2.0"));
  // The sounds are WAV files, which SDL reads itself: no mixer library and its decoders.
  EXPECT_FALSE(Maps(client, "libSDL2_mixer"));
  EXPECT_FALSE(Maps(client, "libfluidsynth"));
  EXPECT_FALSE(Maps(client, "libgst"));
  EXPECT_EQ(server.Wait(60000), 0) << server.Log() << hall.Log();
}

// The music plays from the start, before any login: also while the game server refuses the
// connection, until the client gives up and ends.
TEST_F(RealProgram, TheMusicPlaysWhileTheServerRefuses) {
  std::filesystem::create_directory_symlink(std::filesystem::path(PELMARK_RUNTIME_DIR) / ".." / "common",
                                            base_ + "/common");
  const std::string mix = base_ + "/mix.raw";
  std::vector<std::string> env = Env();
  env.push_back("SDL_AUDIODRIVER=disk");
  env.push_back("SDL_DISKAUDIOFILE=" + mix);
  Process hall(Hall(FreePort()), env);  // nothing listens there
  EXPECT_GT(HeardIn(hall, mix), 0.0) << hall.Log();
  const int client = ClientOf(hall);
  EXPECT_GT(client, 0) << hall.Log();
  EXPECT_EQ(hall.Log().find("0x303"), std::string::npos) << "the client says it is online:\n" << hall.Log();
}

// One message the server's verbose log shows coming in: its arrival and its bytes in hex.
struct LoggedIn {
  std::int64_t atMs;
  std::string hex;
};

class RobotHand : public E2e {
 protected:
  // The client's bid messages the server got so far, with the time each was first seen.
  void CollectBids(Process& server) {
    server.Pump(0);
    std::istringstream in(server.Log());
    int seen = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("in  ", 0) != 0) continue;
      const std::size_t hex = line.find(' ', 4);
      if (hex == std::string::npos || line.size() < hex + 1 + 32) continue;
      const std::string bytes = line.substr(hex + 1);
      if (bytes.substr(6, 2) != "03") continue;
      if (++seen > static_cast<int>(bids_.size())) bids_.push_back({NowMs(), bytes});
    }
  }

  // The last multiple the server logged.
  static int LoggedMultiple(const std::string& log) {
    const std::size_t at = log.rfind("multiple ");
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + 9);
  }

  // Runs one hand with the given wild cards and seed: the local player clicks Ready and does
  // nothing after, each of his turns is answered by the clocks.
  void Run(int wild, int seed) {
    Process server({PELMARK_SERVER_EXE, "--port", "0", "--wild", std::to_string(wild), "--seed",
                    std::to_string(seed), "--robot-delay", "0", "--verbose"});
    const int port = ServerPort(server);
    ASSERT_GT(port, 0) << server.Log();
    support::TestClient t(support::TestClientOptions{.realNetwork = true});
    session::Start(t.c, connection::ParseCommandLine("e2e$pw$127.0.0.1$" + std::to_string(port) +
                                                     "$$0$$0$$$0$$$0$0$"));
    ASSERT_FALSE(t.c.Ended());
    ASSERT_TRUE(RunUntil(t, [&] { return t.c.session.PlayerCount == 3; })) << server.Log();
    table::MainForm& f = *t.c.MainForm;

    // Ready, clicked at the button's centre.
    const toolkit::Image& ready = f.AnNiu[2];
    const double x = ready.FormLeft() + ready.Width() / 2;
    const double y = ready.FormTop() + ready.Height() / 2;
    f.MouseDownAt(toolkit::kLeftButton, 0, x, y);
    f.MouseUpAt(toolkit::kLeftButton, 0, x, y);
    ASSERT_TRUE(RunUntil(t, [&] { return t.c.custom[0].CardCount == 17; })) << server.Log();

    // The deal: 17 faces sorted from the highest, each showing its card; three backs.
    const SeatRec& own = t.c.custom[0];
    for (int k = 0; k < 17; ++k) {
      const CardSlot& slot = own.Cards[static_cast<std::size_t>(k)];
      if (k > 0) {
        // By value alone at the deal: a wild card stands at its own rank.
        EXPECT_GE(CardRank(own.Cards[static_cast<std::size_t>(k - 1)].Code), CardRank(slot.Code)) << k;
      }
      ASSERT_TRUE(slot.ImageIndex >= 0 && slot.ImageIndex < 20) << k;
      const toolkit::Image& face = f.cardImage0[slot.ImageIndex];
      EXPECT_TRUE(face.Visible()) << k;
      EXPECT_TRUE(Shows(face, pictures::PictureNumber(t.c.pictures.CardPics(CardPicture(slot.Code))))) << k;
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(f.imgDipai[k].Visible()) << k;
      EXPECT_TRUE(Shows(f.imgDipai[k], pictures::kCardBackPic)) << k;
    }

    // The bid turn: open, then one 0 from the clock 20 s later.
    const auto turnOpen = [&] { return t.c.session.BidClockIsBid && f.btnJiaofen[3].Visible(); };
    ASSERT_TRUE(RunUntil(t, turnOpen, 60000)) << server.Log();
    const std::int64_t bidOpened = NowMs();
    ASSERT_TRUE(RunUntil(t, [&] { CollectBids(server); return !bids_.empty(); }, 30000)) << server.Log();
    const std::int64_t bidTook = bids_[0].atMs - bidOpened;
    EXPECT_EQ(bids_[0].hex.substr(22, 2), "00");
    EXPECT_GE(bidTook, 18500);
    EXPECT_LE(bidTook, ClockAnswerByMs(20));

    // The doubling turn of the farmer: both buttons, the clock at the own seat, the hole cards
    // face up, the last-play task typed out.
    const auto doubleOpen = [&] { return t.c.session.BidClockIsBid && f.btnJiaofen[4].Visible(); };
    ASSERT_TRUE(RunUntil(t, doubleOpen, 60000)) << server.Log();
    const std::int64_t doubleOpened = NowMs();
    EXPECT_TRUE(t.c.hand.FeiGeTask_flag);
    EXPECT_EQ(f.GifPlayer.outCaption(), t.c.hand.FeiGeTaskText);
    EXPECT_FALSE(t.c.hand.FeiGeTaskText.empty());
    EXPECT_TRUE(f.btnJiaofen[6].Visible());
    EXPECT_TRUE(f.Time_Img.Visible());
    EXPECT_DOUBLE_EQ(f.Time_Img.Left(), 800 * t.c.table.ScaleX);
    EXPECT_DOUBLE_EQ(f.Time_Img.Top(), 550 * t.c.table.ScaleY);
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(f.imgDipai[k].Visible()) << k;
      EXPECT_FALSE(Shows(f.imgDipai[k], pictures::kCardBackPic)) << k;
    }
    // The window as it would be drawn now: the clock, both buttons and the hole cards on top.
    toolkit::qt::testing::App();
    const QImage window = toolkit::qt::RenderForm(f);
    EXPECT_TRUE(RenderedAt(window, f.Time_Img, f.Time_Img.Drawing()));
    for (int k : {4, 6}) EXPECT_TRUE(RenderedAt(window, f.btnJiaofen[k], f.btnJiaofen[k].GetPicture())) << k;
    // Low on the cards: the hole-card task's stamp lies over the middle card's upper half.
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(RenderedAt(window, f.imgDipai[k], f.imgDipai[k].GetPicture(), 0.5, 0.85)) << k;
    }
    // Meanwhile the client's loop stood still: its clock counts its next second that much later.
    const std::int64_t checksTook = NowMs() - doubleOpened;
    ASSERT_TRUE(RunUntil(t, [&] { CollectBids(server); return bids_.size() >= 2; }, 30000)) << server.Log();
    const std::int64_t doubleTook = bids_[1].atMs - doubleOpened;
    EXPECT_EQ(bids_[1].hex.substr(22, 2), "00");
    EXPECT_GE(doubleTook, 8500);
    EXPECT_LE(doubleTook - checksTook, ClockAnswerByMs(10)) << "the checks took " << checksTook << " ms";

    // The rest of the doubling goes by: it is over once the client has taken the first play
    // turn. The client's multiple then is the server's.
    int multipleAtPlay = -1;
    EXPECT_TRUE(RunUntil(t, [&] {
      if (t.c.session.phase != session::Phase::Playing) return false;
      multipleAtPlay = t.c.hand.Multiple;
      return true;
    })) << server.Log();
    CollectBids(server);
    EXPECT_EQ(bids_.size(), 2u) << server.Log();
    EXPECT_EQ(multipleAtPlay, LoggedMultiple(server.Log())) << server.Log();
    std::printf("wild %d seed %d: the bid answered after %lld ms, the doubling after %lld ms (%lld ms of checks)\n",
                wild, seed, static_cast<long long>(bidTook), static_cast<long long>(doubleTook),
                static_cast<long long>(checksTook));
  }

  std::vector<LoggedIn> bids_;
};

// Seeds chosen so that the robots leave the local player a bid turn (no robot bids 3 before
// him), take the landlord's seat themselves after his pass (so he doubles as a farmer), and the
// hand carries a last-play task; each in one deal, without a redeal.
TEST_F(RobotHand, FourWildCards) { Run(4, 6); }
TEST_F(RobotHand, NoWildCards) { Run(0, 7); }

}  // namespace
}  // namespace pelmark::e2e
