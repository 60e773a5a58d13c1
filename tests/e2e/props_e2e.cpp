// Props end to end: pelmark-server with props on, the stand-in plug-in from a program folder of
// the test's own, and the client in-process on a real clock playing two hands (its clocks
// answer its turns). Once with the plug-in's results at once, a chest for the local player every
// hand and a smoke frame queued after each settlement; once with the results never coming.
// PELMARK_PNG_DIR keeps the rendered table.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "connection/command_line.h"
#include "fixture.h"
#include "hand/boards.h"
#include "hand/hand.h"
#include "platform/dlopen_props.h"
#include "process.h"
#include "protocol/message_layout.h"
#include "qt_app.h"
#include "rendered.h"
#include "session/session.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "toolkit/qt/qt_view.h"

namespace pelmark::e2e {
namespace {

namespace msgtype = protocol::msgtype;

constexpr const char* kChoose = "请选择一个宝箱打开";
// The plug-in's line for the local player's board: its text, then its colour in 8 digits.
constexpr const char* kResultText = "道具奖励：金币+1000";
constexpr const char* kResultColour = "00000255";

// What each run's plug-in does besides answering GetScoreInfo: a frame of type 44 at its start,
// a chest with 1,000 gold and a board line for position 0 every hand, and a smoke frame (command
// word 1032) queued after each settlement.
std::string Script(const std::string& score) {
  return "score " + score + "\n" +
         "chest 0 聚宝箱 金币一袋|经验卡一张\n"
         "gold 0 1000\n"
         "result 0 " + kResultText + kResultColour + "\n"
         "item start frame 44\n"
         "item settled frame 45 1032\n";
}

// The index of the first logged block at or after `from` going `in` (else out) of `type`, with
// byte 15 = `byte15` when that is not negative; blocks.size() when none.
std::size_t Find(const std::vector<LoggedBlock>& blocks, std::size_t from, bool in, int type, int byte15 = -1) {
  for (std::size_t i = from; i < blocks.size(); ++i) {
    const LoggedBlock& b = blocks[i];
    if (b.in == in && b.m.Type() == type && (byte15 < 0 || b.m.U8(15) == byte15)) return i;
  }
  return blocks.size();
}

// Where each of `calls` is found in the call log, each after the one before; npos for the first
// one missing and all after it.
std::vector<std::size_t> InOrder(const std::string& log, const std::vector<std::string>& calls,
                                 std::size_t from = 0) {
  std::vector<std::size_t> at;
  for (const std::string& call : calls) {
    from = from == std::string::npos ? from : log.find(call + "\n", from);
    at.push_back(from);
  }
  return at;
}

class PropsTable : public E2e {
 protected:
  // The stand-in in the program folder's plugin/tools, its calls logged to a file of the
  // test's own.
  void SetUp() override {
    const std::string tools = home_ + "/plugin/tools";
    std::filesystem::create_directories(tools);
    for (const std::string& d : {home_, home_ + "/plugin", tools}) ::chmod(d.c_str(), 0755);
    const std::string lib = platform::DlopenPropsPlugin::LibraryPath(home_);
    std::filesystem::copy_file(PELMARK_PROPS_PLUGIN, lib);
    ::chmod(lib.c_str(), 0644);
    callLog_ = base_ + "/calls.log";
    ::setenv("PELMARK_PROPS_LOG", callLog_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("PELMARK_PROPS_LOG"); }

  // `script` beside the plug-in, the server with props on, and the client in-process with props
  // allowed by its command line, seated at a full table with the plug-in running.
  void Start(const std::string& script) {
    std::ofstream(home_ + "/plugin/tools/props.script") << script;
    server_ = std::make_unique<Process>(std::vector<std::string>{
        PELMARK_SERVER_EXE, "--port", "0", "--props", "--robot-delay", "0", "--turn-time", "2", "--seed", "4",
        "--verbose"});
    const int port = ServerPort(*server_);
    ASSERT_GT(port, 0) << server_->Log();
    t_ = std::make_unique<support::TestClient>(support::TestClientOptions{.realNetwork = true});
    t_->c.PropPlugin = std::make_unique<platform::DlopenPropsPlugin>(home_);
    // Field 14 allows the plug-in.
    session::Start(t_->c, connection::ParseCommandLine("e2e$pw$127.0.0.1$" + std::to_string(port) +
                                                       "$$0$$0$$$0$$$1$0$"));
    ASSERT_FALSE(t_->c.Ended());
    ASSERT_TRUE(Run([&] { return t_->c.session.PlayerCount == 3; })) << server_->Log();
    ASSERT_GT(c().props.Prop_GameDllState, 0) << Calls();
  }

  Client& c() { return t_->c; }
  table::MainForm& f() { return *t_->c.MainForm; }

  std::string Calls() const {
    std::ifstream in(callLog_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The local player: his bid and doubling turns answered by the clock at the next second; his
  // play turns by clicks, a pass where one is allowed, else the hint's cards played. Two play
  // turns in a row left to the clock would press the boss key for him and keep the table down.
  void Act() {
    table::MainForm& t = f();
    if (!c().hand.MyTurn) {
      HurryClocks(c());
      return;
    }
    const auto ready = [](const toolkit::Control& b) { return b.Visible() && b.Enabled(); };
    if (!ready(t.Operation[0])) return;
    if (ready(t.Operation[2])) {
      ClickAt(t, t.Operation[2]);
    } else {
      ClickAt(t, t.Operation[1]);
      if (c().hand.MyTurn) ClickAt(t, t.Operation[0]);
    }
  }

  // Runs the client and its player until `done` or the deadline.
  template <class Done>
  bool Run(Done done, int ms = kStepMs) {
    return RunUntil(*t_, [&] {
      if (!c().Ended()) Act();
      server_->Pump(0);
      return done();
    }, ms);
  }

  // Ready, clicked at the button's centre once it can be.
  void ClickReady() {
    const toolkit::Image& ready = f().AnNiu[2];
    ASSERT_TRUE(Run([&] { return ready.Visible() && ready.Enabled() && !c().table.ButtonDone[2]; }))
        << server_->Log();
    ClickAt(f(), ready, ready.Width() / 2, ready.Height() / 2);
  }

  // Waits for hand `hand` to be settled on the client.
  void UntilSettled(int hand) {
    ASSERT_TRUE(Run([&] { return c().table.GameCount == hand || c().Ended(); }, 150000)) << server_->Log();
    ASSERT_FALSE(c().Ended());
  }

  // The table as drawn now. The picture kept in PELMARK_PNG_DIR also has the score board laid
  // over it where it stands when shown, as a player sees them.
  QImage Rendered(const std::string& png) {
    toolkit::qt::testing::App();
    const QImage table = toolkit::qt::RenderForm(f());
    if (const char* dir = std::getenv("PELMARK_PNG_DIR"); dir != nullptr && dir[0] != '\0') {
      QImage seen = table;
      hand::ScoreForm& score = hand::Score(c());
      if (score.Visible()) {
        QPainter paint(&seen);
        paint.setOpacity(hand::ScoreForm::kAlpha / 255.0);
        paint.drawImage(static_cast<int>(score.Left() - f().Left()), static_cast<int>(score.Top() - f().Top()),
                        toolkit::qt::RenderForm(score));
      }
      EXPECT_TRUE(seen.save(QString::fromStdString(std::string(dir) + "/" + png), "PNG"));
    }
    return table;
  }

  // The server's log checked around each of the two settlements: the type-46 frame before it,
  // the client's ready after it, and the held smoke frame only after the next deal.
  void CheckServerLog() {
    server_->Pump(200);
    const std::vector<LoggedBlock> blocks = LoggedBlocks(server_->Log());
    EXPECT_LT(Find(blocks, 0, true, msgtype::kPropMsg44), blocks.size()) << server_->Log();
    std::size_t from = 0;
    for (int hand = 1; hand <= 2; ++hand) {
      SCOPED_TRACE(hand);
      const std::size_t settled = Find(blocks, from, false, msgtype::kHandOverMsg);
      ASSERT_LT(settled, blocks.size()) << server_->Log();
      const std::size_t frame46 = Find(blocks, from, false, msgtype::kPropMsg46);
      EXPECT_LT(frame46, settled);
      const std::size_t nextDeal = Find(blocks, settled, false, msgtype::kDealMsg);
      const std::size_t ready = Find(blocks, settled, true, msgtype::kSeatMsg, protocol::seat::kReadyValue);
      EXPECT_LT(ready, nextDeal) << server_->Log();
      const std::size_t smoke = Find(blocks, settled, true, msgtype::kPropMsg45);
      ASSERT_LT(smoke, blocks.size()) << server_->Log();
      EXPECT_LT(nextDeal, smoke) << server_->Log();
      EXPECT_EQ(blocks[smoke].m.U8(8) * 256 + blocks[smoke].m.U8(9), 1032);
      from = settled + 1;
    }
  }

  // After hand 2: Ready again, then the third deal, which lets the second smoke frame go.
  void ThroughTheThirdDeal() {
    ClickReady();
    const auto smokeAfterThirdDeal = [&] {
      const std::vector<LoggedBlock> blocks = LoggedBlocks(server_->Log());
      std::size_t deal = 0;
      for (int k = 0; k < 3 && deal < blocks.size(); ++k) {
        deal = Find(blocks, k == 0 ? 0 : deal + 1, false, msgtype::kDealMsg);
      }
      return deal < blocks.size() && Find(blocks, deal, true, msgtype::kPropMsg45) < blocks.size();
    };
    EXPECT_TRUE(Run(smokeAfterThirdDeal, 60000)) << server_->Log();
  }

  std::string callLog_;
  std::unique_ptr<Process> server_;
  std::unique_ptr<support::TestClient> t_;
};

TEST_F(PropsTable, TwoHandsWithAChestForTheLocalPlayer) {
  Start(Script("now"));
  ClickReady();

  // Hand 1: five chests in the first row at the plug-in's slots, the countdown over them.
  const auto chestsUp = [&] { return c().props.ChestChoosing && f().ImgProp.Exists(4) && f().ImgProp[4].Visible(); };
  ASSERT_TRUE(Run(chestsUp, 150000)) << server_->Log() << Calls();
  const platform::PropChestLayout& layout = c().props.Layout;
  {
    const QImage window = Rendered("props-chests.png");
    for (int k = 0; k < 5; ++k) {
      SCOPED_TRACE(k);
      const toolkit::Image& chest = f().ImgProp[k];
      EXPECT_TRUE(chest.Visible());
      EXPECT_TRUE(chest.Enabled());
      EXPECT_DOUBLE_EQ(chest.Left(), layout.chestSlots[static_cast<std::size_t>(k)][0]);
      EXPECT_DOUBLE_EQ(chest.Top(), layout.chestSlots[static_cast<std::size_t>(k)][1]);
      EXPECT_DOUBLE_EQ(chest.Width(), c().props.ChestPic->Width);
      EXPECT_TRUE(RenderedAt(window, chest, c().props.ChestPic));
    }
    EXPECT_FALSE(f().ImgProp[5].Visible());
    EXPECT_TRUE(f().LbProp.Visible());
    EXPECT_EQ(f().LbProp.Caption(), std::string(kChoose) + "\r\n5");
  }
  // Nobody picks: the countdown runs down a second at a time and picks for the player.
  std::vector<std::string> captions = {f().LbProp.Caption()};
  ASSERT_TRUE(Run([&] {
    if (c().props.ChestChoosing && captions.back() != f().LbProp.Caption()) captions.push_back(f().LbProp.Caption());
    return !c().props.ChestChoosing;
  }, 15000));
  std::vector<std::string> countdown;
  for (const char* n : {"5", "4", "3", "2", "1"}) countdown.push_back(std::string(kChoose) + "\r\n" + n);
  EXPECT_EQ(captions, countdown);

  // Then the award at the local seat, the gold counted up in the label, the board with the
  // plug-in's line.
  UntilSettled(1);
  {
    const QImage window = Rendered("props-settled.png");
    const int pick = c().props.Prop_BaoChs[0];
    ASSERT_GE(pick, 0);
    ASSERT_LT(pick, 5);
    const toolkit::Image& award = f().ImgProp[pick];
    EXPECT_TRUE(award.Visible());
    EXPECT_DOUBLE_EQ(award.Left(), layout.seats[0][0]);
    EXPECT_DOUBLE_EQ(award.Top(), layout.seats[0][1]);
    EXPECT_TRUE(RenderedAt(window, award, c().props.AwardPic, 0.5, 0.6));
    for (int k = 0; k < 5; ++k) {
      if (k != pick) {
        EXPECT_FALSE(f().ImgProp[k].Visible()) << k;
      }
    }
    EXPECT_NE(f().LbProp.Caption().find("聚宝箱"), std::string::npos) << f().LbProp.Caption();
    EXPECT_NE(f().LbProp.Caption().find("1000金币"), std::string::npos) << f().LbProp.Caption();
    EXPECT_NE(f().LbProp.Caption().find("经验卡一张"), std::string::npos) << f().LbProp.Caption();
    hand::ScoreForm& score = hand::Score(c());
    EXPECT_TRUE(score.Visible());
    const auto& lines = score.State[0].Items();
    EXPECT_NE(std::find(lines.begin(), lines.end(), kResultText), lines.end());
  }

  ClickReady();
  UntilSettled(2);
  ThroughTheThirdDeal();

  // Each hand: the plug-in prepared, gave its results at once, showed and hid its picture, and
  // was told the settlement is over.
  const std::string calls = Calls();
  std::size_t from = 0;
  for (int hand = 1; hand <= 2; ++hand) {
    SCOPED_TRACE(hand);
    const std::vector<std::size_t> at =
        InOrder(calls, {"InitShowEnd", "GetScoreInfo -> 1", "ShowGif 1 1", "ShowGif 1 0", "InitShowNext 0"}, from);
    for (std::size_t a : at) EXPECT_NE(a, std::string::npos) << calls;
    from = at.back();
  }
  EXPECT_EQ(CountOf(calls, "GetScoreInfo -> 0"), 0) << calls;
  CheckServerLog();
}

TEST_F(PropsTable, ResultsThatNeverComeHoldEachSettlementTenSeconds) {
  Start(Script("never"));
  ClickReady();
  for (int hand = 1; hand <= 2; ++hand) {
    SCOPED_TRACE(hand);
    std::int64_t heldSince = -1;
    ASSERT_TRUE(Run([&] {
      if (c().props.SettlePending && heldSince < 0) heldSince = c().props.SettleSince;
      return c().table.GameCount == hand || c().Ended();
    }, 150000)) << server_->Log();
    const std::int64_t shown = c().loop.NowMs();
    ASSERT_GE(heldSince, 0);
    // The wait ends on the first 50 ms tick at or after 10 s; the test looks every 20 ms, and a
    // busy machine may be late by a few ticks.
    EXPECT_GE(shown - heldSince, 10000);
    EXPECT_LE(shown - heldSince, 11500);
    std::printf("hand %d: the settlement showed %lld ms after its message\n", hand,
                static_cast<long long>(shown - heldSince));
    EXPECT_TRUE(hand::Score(c()).Visible());
    EXPECT_FALSE(f().ImgProp[0].Visible());
    if (hand == 1) ClickReady();
  }
  ThroughTheThirdDeal();

  const std::string calls = Calls();
  std::size_t from = 0;
  for (int hand = 1; hand <= 2; ++hand) {
    SCOPED_TRACE(hand);
    const std::vector<std::size_t> at = InOrder(calls, {"InitShowEnd", "GetScoreInfo -> 0", "InitShowNext 0"}, from);
    for (std::size_t a : at) EXPECT_NE(a, std::string::npos) << calls;
    from = at.back();
  }
  EXPECT_EQ(CountOf(calls, "GetScoreInfo -> 1"), 0) << calls;
  EXPECT_EQ(CountOf(calls, "ShowGif"), 0) << calls;
  CheckServerLog();
}

}  // namespace
}  // namespace pelmark::e2e
