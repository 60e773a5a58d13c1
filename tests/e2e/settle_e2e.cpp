// End to end: hands played to their settlement against pelmark-server, the boards, balances,
// game scores and history file after each, the revealed hands on the rendered table; and a second
// client leaving the table under the first.
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/gbk.h"
#include "base/ini_file.h"
#include "common/card.h"
#include "connection/command_line.h"
#include "connection/connection.h"
#include "fixture.h"
#include "hand/boards.h"
#include "hand/hand.h"
#include "hand/play_forms.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "process.h"
#include "protocol/messages.h"
#include "qt_app.h"
#include "rendered.h"
#include "session/session.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "table/table.h"
#include "toolkit/qt/qt_view.h"

namespace pelmark::e2e {
namespace {

std::string Line(const std::string& account, int port) {
  return account + "$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$0$$$0$0$";
}

// The table window shown as the hall's start shows it (the in-process client has no hall).
void LayOutTable(Client& c) { c.MainForm->Show(); }

// The local player, acting by clicks the moment a turn is his, so a hand takes as long as the
// messages do: the highest bid offered (the lowest while not `bidHigh`), a double whenever asked;
// on a follow the hint and then 出牌 (the hint passes by itself when nothing beats), on a lead
// every card of the lowest natural rank. A notice of a refused play answers with a pass, or on a
// lead with the last card alone; an open reading chooser with its first reading. Ready only while
// `pressReady`.
struct QuickPlayer {
  Client& c;
  bool pressReady = true;
  bool bidHigh = true;  // else the lowest bid offered
  int readyPresses = 0;
  int plays = 0;

  static bool Shown(const toolkit::Control& b) { return b.Visible() && b.Enabled(); }

  void RaiseCard(int slot) {
    const int image = c.custom[0].Cards[static_cast<std::size_t>(slot)].ImageIndex;
    // Cards overlap: the left edge of each is its own.
    ClickAt(*c.MainForm, c.MainForm->cardImage0[image], 4, 30);
  }

  void Step() {
    if (!c.MainForm || c.Ended()) return;
    table::MainForm& f = *c.MainForm;
    if (c.frmSelect && c.frmSelect->Visible()) {
      ClickAt(*c.frmSelect, c.frmSelect->lbSelect[0]);
      return;
    }
    if (pressReady && Shown(f.AnNiu[2]) && !c.table.ButtonDone[2] && !c.hand.InGame) {
      ClickAt(f, f.AnNiu[2]);
      ++readyPresses;
      return;
    }
    const std::initializer_list<int> high = {2, 1, 0, 3, 4, 5, 6};
    const std::initializer_list<int> low = {0, 1, 2, 3, 4, 5, 6};
    for (int b : bidHigh ? high : low) {
      if (Shown(f.btnJiaofen[b])) {
        ClickAt(f, f.btnJiaofen[b]);
        return;
      }
    }
    if (!c.hand.MyTurn || !Shown(f.Operation[0])) return;
    const bool follow = f.Operation[2].Visible();
    if (c.ChuPai && c.ChuPai->Visible()) {
      ClickAt(f, f.Operation[5]);
      if (follow) {
        ClickAt(f, f.Operation[2]);
        return;
      }
      RaiseCard(c.custom[0].CardCount - 1);
      ClickAt(f, f.Operation[0]);
      ++plays;
      return;
    }
    if (follow) {
      ClickAt(f, f.Operation[1]);
      if (c.hand.MyTurn) ClickAt(f, f.Operation[0]);
      ++plays;
      return;
    }
    ClickAt(f, f.Operation[5]);
    const SeatRec& own = c.custom[0];
    int lowest = 99;
    for (int k = 0; k < own.CardCount; ++k) {
      if (!IsWild(own.Cards[k].Code)) lowest = std::min(lowest, CardRank(own.Cards[k].Code));
    }
    if (lowest == 99) {
      RaiseCard(own.CardCount - 1);  // wild cards alone: one
    } else {
      for (int k = 0; k < own.CardCount; ++k) {
        if (!IsWild(own.Cards[k].Code) && CardRank(own.Cards[k].Code) == lowest) RaiseCard(k);
      }
    }
    ClickAt(f, f.Operation[0]);
    ++plays;
  }
};

// The game score of settlement entry `e` as this table scores a hand, worked out from what the
// client knows of it: its stake x its base score x its multiple (the hole-card task, doubles and
// bombs as it counted them), x2 for a spring either way, x the last-play task's factor and x2 for
// a single three, x2 again for the landlord; won by the side of the seat that played out first.
double ExpectedScore(const Client& c, const protocol::HandOverMsg& h, const protocol::HandOverMsg::Entry& e) {
  const int p = session::RelativePosition(c, e.seatBit);
  const bool landlord = c.custom[static_cast<std::size_t>(p)].Landlord;
  const bool landlordWon = c.custom[static_cast<std::size_t>(c.hand.FirstOut)].Landlord;
  double score = static_cast<double>(c.hand.RoomStake) * c.hand.BaseScore * c.hand.Multiple;
  if (h.spring != 0 || h.reverseSpring != 0) score *= 2;
  if (h.pigeonFactor != 0) score *= h.pigeonFactor;
  if (h.singleThree != 0) score *= 2;
  if (landlord) score *= 2;
  return landlord == landlordWon ? score : -score;
}

// The share of the pixels of the part [x0, x1) x [y0, y1) (fractions) of `control` that the
// rendered window shows as `picture`'s own there.
double ShareShown(const QImage& window, const toolkit::Control& control, const toolkit::Picture& picture, double x0,
                  double x1, double y0, double y1) {
  if (!picture || picture->Empty()) return 0;
  const double w = picture->Width;
  const double h = picture->Height;
  int same = 0;
  int all = 0;
  for (int py = static_cast<int>(h * y0); py < static_cast<int>(h * y1); ++py) {
    for (int px = static_cast<int>(w * x0); px < static_cast<int>(w * x1); ++px) {
      ++all;
      if (RenderedAt(window, control, picture, (px + 0.5) / w, (py + 0.5) / h)) ++same;
    }
  }
  return all == 0 ? 0 : static_cast<double>(same) / all;
}

std::vector<std::uint32_t> HeldCodes(const std::array<std::uint32_t, protocol::handover::kHandCards>& hand) {
  std::vector<std::uint32_t> out;
  std::copy_if(hand.begin(), hand.end(), std::back_inserter(out), [](std::uint32_t code) { return code != 0; });
  std::sort(out.begin(), out.end());
  return out;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A value as the history file gives it back: leading blanks are not kept.
std::string Stored(const std::string& line) {
  const std::size_t start = line.find_first_not_of(' ');
  return start == std::string::npos ? "" : line.substr(start);
}

class Settle : public E2e {
 protected:
  // Runs every client's loop (and `step` between slices) until `done` or the deadline.
  template <class Done>
  bool RunAll(std::vector<support::TestClient*> clients, Process& server, Done done, int ms,
              const std::function<void()>& step = {}) {
    const std::int64_t end = NowMs() + ms;
    while (!done() && NowMs() < end) {
      for (support::TestClient* t : clients) {
        if (!t->c.Ended()) t->loop.RunFor(10);
      }
      server.Pump(0);
      // What the client shows when `done` comes is looked at before the player acts on it.
      if (step && !done()) step();
    }
    return done();
  }

  // The revealed side hands on the table rendered offscreen: each side seat that held cards
  // shows them face up in its row at the reveal anchor, the codes the settlement carried.
  void CheckRevealedHands(Client& c, const protocol::HandOverMsg& h, const std::string& png) {
    table::MainForm& f = *c.MainForm;
    toolkit::qt::testing::App();
    const QImage window = toolkit::qt::RenderForm(f);
    window.save(QString::fromStdString(png));
    for (auto [codes, seatBit] : {std::pair{h.hand1, h.hand1Seat}, std::pair{h.hand2, h.hand2Seat}}) {
      const int p = session::RelativePosition(c, seatBit);
      if (p != 1 && p != 2) continue;
      SCOPED_TRACE(p);
      const SeatRec& seat = c.custom[static_cast<std::size_t>(p)];
      auto& images = table::CardImages(c, p);
      std::vector<std::uint32_t> shown;
      for (int k = 0; k < seat.CardCount; ++k) {
        const int first = c.table.NextShownSlot[static_cast<std::size_t>(p)];
        const CardSlot& slot = seat.Cards[static_cast<std::size_t>(first + k)];
        shown.push_back(static_cast<std::uint32_t>(slot.Code));
        ASSERT_TRUE(slot.ImageIndex >= 0 && slot.ImageIndex < kMaxHandCards) << k;
        const toolkit::Image& card = images[slot.ImageIndex];
        EXPECT_TRUE(card.Visible()) << k;
        // The row is the one the seat's reveal anchor places.
        EXPECT_NEAR(card.Top() + 1.5 * card.Height(), seat.RevealTop, 1.0) << k;
        const short number = pictures::PictureNumber(c.pictures.CardPics(CardPicture(slot.Code)));
        const toolkit::Picture face = pictures::DecodeStillGif(pictures::LoadResData(number, "GIF"));
        // The cards overlap: each shows its corner index, the last one the whole face.
        EXPECT_GT(ShareShown(window, card, face, 0.02, 0.18, 0.03, 0.35), 0.9) << k;
        if (k + 1 == seat.CardCount) {
          EXPECT_GT(ShareShown(window, card, face, 0.05, 0.95, 0.05, 0.95), 0.9) << k;
        }
      }
      std::sort(shown.begin(), shown.end());
      EXPECT_EQ(shown, HeldCodes(codes));
    }
  }

  // After settlement `hand`: the score board against the type-9 message, the game scores as
  // this table makes them, the coins, the hero board, the revealed hands and the history file.
  void CheckSettlement(Client& c, int hand, double startCoins, double& ownFinals) {
    const protocol::HandOverMsg& h = c.props.SettleMsg;
    const std::string unit = h.unit == 1 ? "金币" : "金条";
    hand::ScoreForm& score = hand::Score(c);
    EXPECT_TRUE(score.Visible());
    ASSERT_TRUE(c.hand.FirstOut >= 0 && c.hand.FirstOut < kSeats);
    for (const auto& e : h.entries) {
      const int p = session::RelativePosition(c, e.seatBit);
      SCOPED_TRACE(p);
      const auto& top = score.State[p].Items();
      const std::string scoreLine = "游戏得分：" + hand::NumberText(e.Score()) + unit;
      EXPECT_NE(std::find(top.begin(), top.end(), scoreLine), top.end()) << scoreLine;
      EXPECT_EQ(score.State[p + 4].List(0), "最终分：" + hand::NumberText(e.Final()) + unit);
      EXPECT_EQ(c.MainForm->Cash[p].Caption(),
                hand::NumberText(c.PlayerInfo[static_cast<std::size_t>(p)].Coins) + unit);
      EXPECT_EQ(ExpectedScore(c, h, e), e.Score())
          << "stake " << c.hand.RoomStake << ", base " << c.hand.BaseScore << ", multiple " << c.hand.Multiple
          << ", spring " << int{h.spring} << "/" << int{h.reverseSpring} << ", tasks " << int{h.pigeonFactor} << "/"
          << int{h.singleThree};
      EXPECT_EQ(c.custom[static_cast<std::size_t>(p)].LastScore, e.Score());
      if (p == 0) ownFinals += e.Final();
    }
    // A spring leaves both farmers with their whole deal.
    if (h.spring != 0) {
      for (const SeatRec& seat : c.custom) {
        if (!seat.Landlord) {
          EXPECT_EQ(seat.CardCount, 17);
        }
      }
    }
    EXPECT_EQ(c.PlayerInfo[0].Coins, std::max(0.0, startCoins + ownFinals));
    EXPECT_EQ(hand::Hero(c).Num.ListCount(), hand);
    const char* keep = std::getenv("PELMARK_PNG_DIR");
    CheckRevealedHands(c, h, (keep ? std::string(keep) : base_) + "/settle-reveal-" + std::to_string(hand) + ".png");

    // The history file holds the board just shown, every line, in GBK.
    base::classIniFile ini;
    ini.INIFileName = hand::HistoryFile(c);
    const auto section = ini.GetIniSection("juNum:" + std::to_string(hand));
    for (int i : {0, 1, 2, 4, 5, 6}) {
      const toolkit::ListBox& list = score.State[i];
      const std::string key = "count( " + std::to_string(i) + " )";
      ASSERT_EQ(section.Get(key), std::to_string(list.ListCount())) << key;
      for (int j = 0; j < list.ListCount(); ++j) {
        EXPECT_EQ(section.Get(key + "( " + std::to_string(j) + " )"), Stored(list.List(j))) << key << j;
      }
    }
    EXPECT_NE(FileText(hand::HistoryFile(c)).find(base::ToGbk(score.State[4].List(0))), std::string::npos);
  }

  // A damaged history file under the hero board: every line double-clicked, the board shows
  // what is whole of the hand asked for.
  void ReloadDamagedHistory(Client& c) {
    std::ofstream(hand::HistoryFile(c), std::ios::binary) << "[juNum:2]\r\ncount( 0 )=1\r\ncount( 0 )( 0 )=ok\r\n"
                                                            "count( 1 )=zz\r\n\x01\x02\xFF";
    hand::HeroForm& hero = hand::Hero(c);
    for (int k = 0; k < hero.Num.ListCount(); ++k) {
      hero.Num.SelectFromView(k);
      hero.Num.DblClick();
    }
    hero.Num.SelectFromView(1);
    hero.Num.DblClick();
    EXPECT_EQ(hand::Score(c).State[0].Items(), std::vector<std::string>{"ok"});
    EXPECT_TRUE(hand::Score(c).Visible());
    EXPECT_FALSE(c.Ended());
  }

  // Three hands against the server's players, the local one acting at once. The second hand
  // starts by the 15-second ready clock alone; the first and the third by a press of Ready (the
  // third while that clock runs: one wait of it a run is enough). He bids the highest offered in
  // the first and the third hand, the lowest in the second. After the second the history file is
  // damaged and reloaded; the third is played on and saved over it.
  void ThreeHands(const std::string& wild, const std::string& seed) {
    Process server({PELMARK_SERVER_EXE, "--port", "0", "--seed", seed, "--robot-delay", "0", "--turn-time", "2",
                    "--wild", wild});
    const int port = ServerPort(server);
    ASSERT_GT(port, 0) << server.Log();
    support::TestClient t(support::TestClientOptions{.realNetwork = true});
    Client& c = t.c;
    session::Start(c, connection::ParseCommandLine(Line("e2e", port)));
    ASSERT_FALSE(c.Ended());
    LayOutTable(c);
    ASSERT_TRUE(RunAll({&t}, server, [&] { return c.session.PlayerCount == 3; }, 20000)) << server.Log();
    const double startCoins = c.PlayerInfo[0].Coins;
    QuickPlayer player{c};
    const auto play = [&] { player.Step(); };
    double ownFinals = 0;
    const std::int64_t begun = NowMs();
    std::int64_t settledAt = 0;
    std::string hands;

    for (int hand = 1; hand <= 3; ++hand) {
      SCOPED_TRACE(hand);
      player.pressReady = hand != 2;
      player.bidHigh = hand != 2;
      ASSERT_TRUE(RunAll({&t}, server, [&] { return c.hand.InGame || c.Ended(); }, 30000, play)) << server.Log();
      if (hand == 2) {
        EXPECT_GE(NowMs() - settledAt, 14000) << "the hand came before the ready clock ran out";
      } else if (hand == 3) {
        // Sooner than the ready clock can run out (never before 14 s, as the second hand shows),
        // whatever the press itself took on a busy machine.
        EXPECT_LT(NowMs() - settledAt, 14000) << "the press of Ready did not start the hand";
      }
      const std::int64_t dealtAt = NowMs();
      ASSERT_TRUE(RunAll({&t}, server, [&] { return c.table.GameCount == hand || c.Ended(); }, 60000, play))
          << "my turn " << c.hand.MyTurn << ", cards " << c.custom[0].CardCount << ", plays " << player.plays << "\n"
          << server.Log();
      settledAt = NowMs();
      ASSERT_FALSE(c.Ended());
      const bool won =
          c.custom[static_cast<std::size_t>(std::max<int>(c.hand.FirstOut, 0))].Landlord == c.custom[0].Landlord;
      const protocol::HandOverMsg& h = c.props.SettleMsg;
      hands += " " + std::to_string(settledAt - dealtAt) + " ms, " + (c.custom[0].Landlord ? "landlord" : "farmer") +
               (won ? " won" : " lost") + ", base " + std::to_string(c.hand.BaseScore) + " multiple " +
               std::to_string(c.hand.Multiple) + (h.spring + h.reverseSpring != 0 ? " spring" : "") +
               (h.pigeonFactor != 0 ? " task x" + std::to_string(h.pigeonFactor) : "") +
               (h.singleThree != 0 ? " single three" : "") + ";";
      CheckSettlement(c, hand, startCoins, ownFinals);
      if (hand == 2) ReloadDamagedHistory(c);
    }
    EXPECT_EQ(player.readyPresses, 2);
    EXPECT_FALSE(c.Ended());
    std::printf("wild %s seed %s: three hands in %lld ms, %d plays; the hands:%s\n", wild.c_str(), seed.c_str(),
                static_cast<long long>(NowMs() - begun), player.plays, hands.c_str());
  }
};

// Seeds whose hands are short and end both ways, with the local player as landlord and (with the
// wild cards) as farmer, met last-play tasks and bombs among them.
TEST_F(Settle, ThreeHandsWithoutWildCards) { ThreeHands("0", "7"); }
TEST_F(Settle, ThreeHandsWithFourWildCards) { ThreeHands("4", "7"); }

TEST_F(Settle, ASecondClientLeavesByItsHall) {
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--seed", "5", "--robot-delay", "0"});
  const int port = ServerPort(server);
  ASSERT_GT(port, 0) << server.Log();
  support::TestClient first(support::TestClientOptions{.realNetwork = true});
  support::TestClient second(support::TestClientOptions{.realNetwork = true});
  session::Start(first.c, connection::ParseCommandLine(Line("first", port)));
  LayOutTable(first.c);
  ASSERT_TRUE(RunAll({&first}, server, [&] { return first.c.session.PlayerCount == 3; }, 20000));
  session::Start(second.c, connection::ParseCommandLine(Line("second", port)));
  LayOutTable(second.c);
  int seat = 0;
  ASSERT_TRUE(RunAll({&first, &second}, server, [&] {
    for (int p = 1; p <= 2; ++p) {
      if (first.c.custom[static_cast<std::size_t>(p)].name == "second") seat = p;
    }
    return seat != 0 && second.c.session.PlayerCount == 3;
  }, 20000)) << server.Log();
  const std::string nick = first.c.PlayerInfo[static_cast<std::size_t>(seat)].Nick;

  second.hall->Deliver(connection::kHallIdleMsg);
  ASSERT_TRUE(RunAll({&first, &second}, server, [&] {
    return first.c.custom[static_cast<std::size_t>(seat)].name != "second";
  }, 20000)) << server.Log();
  table::MainForm& f = *first.c.MainForm;
  const std::string line = f.Sysmsg[0].ListCount() > 0 ? f.Sysmsg[0].List(0) : "";
  EXPECT_EQ(line.rfind(nick + "退出了游戏 ", 0), 0u) << line;
  // The server may seat one of its own players at once; the leaver's name is gone either way.
  EXPECT_NE(f.Nid[seat].Caption().find("second"), 0u);
  EXPECT_TRUE(f.TimerKeepAlive.Enabled());
  RunAll({&first}, server, [] { return false; }, 6000);
  EXPECT_FALSE(first.c.Ended());
  EXPECT_TRUE(first.c.session.LoggedIn);
}

}  // namespace
}  // namespace pelmark::e2e
