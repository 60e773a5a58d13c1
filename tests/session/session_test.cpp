// Start-up, the hall's messages, the dispatcher's failure path and the handlings of login,
// ready, kick, table state, player information and leaving.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "chat/forms.h"
#include "hand/play_forms.h"
#include "base/ini_file.h"
#include "hand/hand.h"
#include "session_fixture.h"
#include "sound/settings.h"
#include "table/exit_form.h"
#include "table/other_exit_form.h"

namespace pelmark::session {
namespace {

using connection::kHallConnectMsg;
using connection::kHallIdleMsg;
using connection::kHallInGameMsg;
using connection::kHallOnlineMsg;

// ---- Start-up ----

TEST_F(SessionTest, EmptyCommandLineSaysStartFromTheHall) {
  StartWith("   ");
  ASSERT_EQ(t.msgBox->shown.size(), 1u);
  EXPECT_EQ(t.msgBox->shown[0].Text, "本游戏需从游戏大厅中启动！");
  EXPECT_EQ(t.msgBox->shown[0].Title, "警告");
  EXPECT_EQ(t.c.EndCode(), client::kExitNotFromHall);
  EXPECT_TRUE(t.socket->connects.empty());
}

TEST_F(SessionTest, StartUpFailuresRestoreTheHallAndEnd) {
  // Custom titles, so the hall is found by field 12 from the moment the line is read.
  const std::string tail = "$0$$0$$$1$Quenby山庄$T$0$0$";
  for (const std::string& line : {"张三$pw$h$4000$" + tail,                        // double-byte account
                                 std::string(17, 'a') + "$pw$h$4000$" + tail,     // 17 bytes
                                 "abc$" + std::string(241, 'p') + "$h$4000$" + tail}) {
    support::TestClient client;
    session::Start(client.c, connection::ParseCommandLine(line));
    EXPECT_EQ(client.c.EndCode(), client::kExitFailure) << line;
    EXPECT_TRUE(client.socket->connects.empty()) << line;
    ASSERT_FALSE(client.hall->received.empty()) << line;
    EXPECT_EQ(client.hall->received.back().wParam, platform::kScRestore) << line;
  }
}

TEST_F(SessionTest, BadCommandLineNumberEndsBeforeTheHallIsKnown) {
  // The line is read no further than the bad port, so no hall title is known yet.
  StartWith("abc$pw$h$notaport$$0$$0$$$1$Quenby山庄$T$0$0$");
  EXPECT_EQ(t.c.EndCode(), client::kExitFailure);
  EXPECT_TRUE(t.hall->received.empty());
  EXPECT_TRUE(t.socket->connects.empty());
}

// The hall's location text shows in the strip at the bottom right: at 12 points, 10 on a small
// screen, 2 points less when it is longer than ten characters (a Chinese character counts one).
// A watcher's line carries it too.
TEST_F(SessionTest, TheLocationTextShowsWithItsFont) {
  struct Case {
    std::string line;
    int width, height;
    std::string location;
    double size;
  };
  const auto line = [](const std::string& location) { return "abc$pw$10.0.0.1$4000$" + location + "$0$$0$$$0$$$0$0$"; };
  const Case cases[] = {
      {line("北京朝阳"), 1024, 768, "北京朝阳", 12},
      {line("北京市朝阳区"), 1024, 768, "北京市朝阳区", 12},
      {line("一二三四五六七八九十"), 1024, 768, "一二三四五六七八九十", 12},      // ten
      {line("一二三四五六七八九十1"), 1024, 768, "一二三四五六七八九十1", 10},    // eleven
      {line("abcdefghijk"), 1024, 768, "abcdefghijk", 10},
      {line("abcdefghij"), 800, 600, "abcdefghij", 10},
      {line("北京市朝阳区"), 800, 600, "北京市朝阳区", 10},
      {line("北京市朝阳区abcde"), 800, 600, "北京市朝阳区abcde", 8},
      {line(""), 1024, 768, "", 12},
      {"abc$pw$10.0.0.1$4000$上海浦东$12345", 1024, 768, "上海浦东", 12},
  };
  for (const Case& k : cases) {
    support::TestClient client({.screenWidth = k.width, .screenHeight = k.height});
    client.socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
    session::Start(client.c, connection::ParseCommandLine(k.line));
    ASSERT_FALSE(client.c.Ended()) << k.line;
    const toolkit::Label& label = client.c.MainForm->Location;
    EXPECT_EQ(label.Caption(), k.location) << k.line;
    EXPECT_EQ(label.GetFont().Size, k.size) << k.line;
  }
}

// Through the proxy the first line says the proxy was reached; the login's reply, which writes
// the second line, leaves it there.
TEST_F(SessionTest, TheProxyLineStaysThroughTheLoginReply) {
  t.settings->webHost = "games.example";
  StartWith("abc$pw$10.0.0.1$4000$$5$127.0.0.1$1080$$$0$$$0$0$");
  ASSERT_FALSE(t.c.Ended());
  t.socket->Arrive({5, 0});                                  // no authentication
  t.socket->Arrive({5, 0, 0, 1, 127, 0, 0, 1, 0x04, 0x38});  // connected
  ASSERT_TRUE(t.c.conn.LoginSent);
  const auto lines = [&](int k) { return t.c.MainForm->Sysmsg[k].Items(); };
  EXPECT_EQ(lines(0), std::vector<std::string>{"连接代理服务器成功！"});
  LogIn();
  ASSERT_TRUE(t.c.session.LoggedIn);
  EXPECT_EQ(lines(0), std::vector<std::string>{"连接代理服务器成功！"});
  EXPECT_EQ(lines(1), std::vector<std::string>{"欢迎进入games.example"});
}

TEST_F(SessionTest, ProxyTypeThreeOpensNothingAndWaitsForTheHall) {
  StartWith(HallLine("abc", "3"));
  EXPECT_FALSE(t.c.Ended());
  EXPECT_TRUE(t.socket->connects.empty());
  EXPECT_TRUE(t.c.session.WindowProcInstalled);
  EXPECT_EQ(t.c.MainForm->GetWindowState(), toolkit::kMinimized);
  EXPECT_TRUE(t.c.MainForm->Visible());
  t.loop.RunFor(1000);
  EXPECT_TRUE(t.hall->Posted().empty());
}

TEST_F(SessionTest, DirectStartConnectsRestoresTheHallAndCaptions) {
  StartWith("abc$pw$10.0.0.1$4000$$0$$0$$$1$Quenby山庄$My table$0$0$");
  ASSERT_FALSE(t.c.Ended());
  EXPECT_EQ(t.socket->connects, (std::vector<std::pair<std::string, int>>{{"10.0.0.1", 4000}}));
  EXPECT_EQ(t.c.MainForm->Caption(), "My table");
  EXPECT_TRUE(Restored());
  EXPECT_EQ(t.c.custom[0].name, "abc");
  EXPECT_EQ(t.c.custom[0].SeatBit, 0);
}

TEST_F(SessionTest, StartUpFitsTheWindowToEachScreenWithoutTouchingTheHall) {
  struct Case {
    int width, height, depth;
    double formWidth, formHeight, feltLeft, feltTop;
    float scale;
  };
  // The window fit resizes the window while it loads; that is no restore of the table and must
  // not reach for the hall, whose caption is not known yet.
  const Case cases[] = {
      {1280, 1024, 32, 1040, 796, 8, 20, 1.0f},
      {1024, 768, 32, 1024, 768, 0, 0, 1.0f},
      {1366, 768, 32, 1040, 768, 8, 0, 1.0f},
      {1024, 800, 32, 1024, 796, 0, 20, 1.0f},
      {800, 600, 16, 800, 600, 0, 0, 0.78125f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height));
    support::TestClient client(support::TestClientOptions{k.width, k.height, k.depth});
    client.socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
    session::Start(client.c, connection::ParseCommandLine(HallLine()));
    ASSERT_FALSE(client.c.Ended());
    const table::MainForm& f = *client.c.MainForm;
    EXPECT_EQ(f.GetWindowState(), toolkit::kMinimized);
    EXPECT_EQ(client.hall->windowState, "normal");  // the start-up's restore, nothing since
    EXPECT_DOUBLE_EQ(f.Width(), k.formWidth);
    EXPECT_DOUBLE_EQ(f.Height(), k.formHeight);
    EXPECT_DOUBLE_EQ(f.Pic1.Left(), k.feltLeft);
    EXPECT_DOUBLE_EQ(f.Pic1.Top(), k.feltTop);
    EXPECT_EQ(client.c.table.ScaleX, k.scale);
    EXPECT_EQ(client.c.table.ColorBits, k.depth);
    EXPECT_EQ(f.Pic1.GetPicture(), (k.depth == 16 ? f.Pic7 : f.Pic5).GetPicture());
    // The card layout ran: the own hand's last card exists, laid out at the scale.
    ASSERT_TRUE(f.cardImage0.Exists(19));
    EXPECT_DOUBLE_EQ(f.cardImage0[19].Width(), 90 * k.scale);
  }
}

TEST_F(SessionTest, NoHallAtStartUpEnds) {
  t.hall->present = false;
  StartWith(HallLine());
  EXPECT_EQ(t.c.EndCode(), client::kExitHallGone);
  EXPECT_FALSE(t.c.session.WindowProcInstalled);
}

TEST_F(SessionTest, VideoSetting) {
  struct Case {
    const char* file;  // nullptr: no file
    bool on;
    const char* after;
  };
  for (const Case& k : {Case{nullptr, true, "1"}, Case{"[vidiosetting]\nvidiovalue=0\n", false, "0"},
                        Case{"[vidiosetting]\nvidiovalue=2\n", true, "2"},
                        Case{"[vidiosetting]\nvidiovalue=\n", true, "1"},
                        Case{"[vidiosetting]\nvidiovalue=on\n", true, "1"}}) {
    support::TestClient client;
    const std::string path = client.home->File("vidiosetting.ini");
    if (k.file) std::ofstream(path) << k.file;
    session::Start(client.c, connection::ParseCommandLine(HallLine()));
    EXPECT_FALSE(client.c.Ended());
    EXPECT_EQ(client.c.vchat.VideoOn, k.on) << (k.file ? k.file : "none");
    base::classIniFile ini;
    ini.INIFileName = path;
    EXPECT_EQ(ini.GetIniKey("vidiosetting", "vidiovalue"), k.after);
  }
}

TEST_F(SessionTest, OneClientPerProgramFolder) {
  auto first = TakeInstanceLock("/some/folder");
  ASSERT_TRUE(first);
  EXPECT_FALSE(TakeInstanceLock("/some/folder"));
  EXPECT_TRUE(TakeInstanceLock("/another/folder"));
  first.reset();
  EXPECT_TRUE(TakeInstanceLock("/some/folder"));
}

TEST_F(SessionTest, SecondCopyShowsTheWarningAndEnds) {
  auto held = TakeInstanceLock(t.home->Path());
  StartWith(HallLine());
  ASSERT_EQ(t.msgBox->shown.size(), 1u);
  EXPECT_EQ(t.msgBox->shown[0].Text, "QuenbyPelmark已经运行！");
  EXPECT_EQ(t.msgBox->shown[0].Title, "警告");
  EXPECT_EQ(t.c.EndCode(), client::kExitNotFromHall);
}

// The lock lives in the user's private folder. One that is not safe to use (open to others,
// a link to a folder elsewhere, not a folder) is a start-up failure whose message names it,
// not "already running", and the client does not wait for it to be mended.
TEST_F(SessionTest, ALockFolderItCannotUseIsAStartUpFailureNamingIt) {
  const std::string folder = runtime_.Path().string() + "/pelmark-hall";
  const std::string elsewhere = runtime_.Path().string() + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"open to other users", [&] { ::mkdir(folder.c_str(), 0700); ::chmod(folder.c_str(), 0755); }},
      {"a link to a folder elsewhere", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0); }},
      {"a file", [&] { std::ofstream(folder) << "x"; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::filesystem::remove_all(folder);
    k.make();
    support::TestClient client;
    session::Start(client.c, connection::ParseCommandLine(HallLine()));
    EXPECT_EQ(client.c.EndCode(), client::kExitFailure);
    ASSERT_EQ(client.msgBox->shown.size(), 1u);
    EXPECT_NE(client.msgBox->shown[0].Text.find(folder), std::string::npos) << client.msgBox->shown[0].Text;
    EXPECT_EQ(client.msgBox->shown[0].Text.find("已经运行"), std::string::npos);
  }
  // Mended, the client starts.
  std::filesystem::remove_all(folder);
  StartWith(HallLine());
  EXPECT_FALSE(t.c.Ended());
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// ---- The hall's messages ----

TEST_F(SessionTest, HallMessagesBeforeTheEndOfStartUpAreIgnored) {
  t.socket->onConnect = nullptr;
  session::Start(t.c, connection::ParseCommandLine("  "));  // ends in step 16
  EXPECT_EQ(t.hall->Deliver(kHallInGameMsg), 0u);
  EXPECT_TRUE(t.hall->Posted().empty());
}

TEST_F(SessionTest, HallStatusQuestions) {
  struct Case {
    std::uint32_t asked;
    bool connected;  // socket connected, login not answered yet
    bool inGame;
    std::uint32_t reply;
  };
  for (const Case& k : {Case{kHallInGameMsg, false, true, kHallInGameMsg},
                        Case{kHallInGameMsg, false, false, kHallIdleMsg},
                        Case{kHallOnlineMsg, true, false, connection::kHallConnectedMsg},
                        Case{kHallOnlineMsg, false, true, kHallInGameMsg},
                        Case{kHallOnlineMsg, false, false, kHallIdleMsg}}) {
    support::TestClient client;
    client.socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
    session::Start(client.c, connection::ParseCommandLine(HallLine()));
    client.loop.RunFor(250);
    protocol::LoginReplyMsg r;
    r.result = 1;
    const protocol::MessageBlock m = r.Build();
    client.socket->Arrive(std::span<const std::uint8_t>(m.data(), protocol::kMessageSize));
    client.loop.RunFor(120);
    client.c.conn.Connected = k.connected;
    client.c.hand.InGame = k.inGame;
    client.hall->received.clear();
    client.hall->Deliver(k.asked);
    ASSERT_FALSE(client.hall->Posted().empty()) << k.asked;
    EXPECT_EQ(client.hall->Posted().back(), k.reply) << k.asked << " " << k.inGame;
  }
}

TEST_F(SessionTest, HallOnlineWhileIdleAtTheTableLeaves) {
  Seated();
  t.hall->received.clear();
  t.hall->Deliver(kHallOnlineMsg);
  const auto leaves = SentOfType(protocol::msgtype::kSeatMsg);
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0].SeatBit(), 1);
  EXPECT_EQ(leaves[0].U8(protocol::seat::kReady), protocol::seat::kLeaveValue);
  EXPECT_EQ(Posted(), std::vector<std::uint32_t>{kHallIdleMsg});
  EXPECT_EQ(t.socket->State(), platform::kSocketClosed);
  EXPECT_EQ(t.c.MainForm->GetWindowState(), toolkit::kMinimized);
  EXPECT_TRUE(t.c.custom[1].name.empty());
  EXPECT_FALSE(t.c.MainForm->TimerBong.Enabled());
}

// The hall's leave returns to idle without the table reset: the return to idle itself puts away
// the hand's tasks, bubbles, wild-card markers, hovers and the wealth sign.
TEST_F(SessionTest, ReturnToIdleClearsWhatTheHandLeftOnTheTable) {
  Seated();
  table::MainForm& f = *t.c.MainForm;
  t.c.hand.DiPaiTask_flag = true;
  t.c.hand.FeiGeTask_flag = true;
  t.c.table.Word1Hover = true;
  t.c.table.Word2Hover = true;
  f.GifPlayer.setName("任务");
  f.lbwealth.SetCaption("8");
  std::vector<toolkit::Control*> shown{&f.ImgFont, &f.lblShow, &f.imgDipaiTask, &f.lbwealth};
  for (int i = 0; i <= 2; ++i) shown.push_back(&f.Speak[i]);
  for (int k = 0; k <= 3; ++k) shown.push_back(&f.imgQuenby[k]);
  for (toolkit::Control* control : shown) control->SetVisible(true);
  t.hall->Deliver(kHallIdleMsg);
  ASSERT_EQ(t.socket->State(), platform::kSocketClosed);
  EXPECT_FALSE(t.c.hand.DiPaiTask_flag);
  EXPECT_FALSE(t.c.hand.FeiGeTask_flag);
  EXPECT_FALSE(t.c.table.Word1Hover);
  EXPECT_FALSE(t.c.table.Word2Hover);
  EXPECT_EQ(f.GifPlayer.outCaption(), "");
  EXPECT_EQ(f.lbwealth.Caption(), "0");
  for (std::size_t k = 0; k < shown.size(); ++k) EXPECT_FALSE(shown[k]->Visible()) << k;
}

// The local player short of coins: the other two seats are emptied on the result boards too.
TEST_F(SessionTest, CoinsShortEmptiesTheOtherSeatsOnTheBoards) {
  Seated();
  hand::HeroForm& hero = hand::Hero(t.c);
  hand::ScoreForm& score = hand::Score(t.c);
  for (int j = 1; j <= 2; ++j) {
    ASSERT_FALSE(hero.ID[j].Caption().empty()) << j;
    ASSERT_TRUE(hero.Tou[j].GetPicture()) << j;
  }
  protocol::TableStateMsg m;
  m.kind = 3;
  m.shortSeats = 1;
  Serve(m.Build());
  t.loop.RunFor(3000);
  for (int j = 1; j <= 2; ++j) {
    EXPECT_EQ(hero.ID[j].Caption(), "") << j;
    EXPECT_EQ(score.ID[j].Caption(), "") << j;
    EXPECT_FALSE(hero.Tou[j].GetPicture()) << j;
    EXPECT_FALSE(score.Tou[j].GetPicture()) << j;
  }
  EXPECT_EQ(hero.ID[0].Caption(), "abc");
}

// Brought up, the table takes the keys: the table picture has them at a fresh table, so Esc
// asks and a second Esc puts the question away; a chat box that had them keeps them when a deal
// brings the table back from the task bar.
TEST_F(SessionTest, TheTableBroughtUpTakesItsKeys) {
  Seated();
  table::MainForm& f = *t.c.MainForm;
  ASSERT_EQ(f.GetWindowState(), toolkit::kNormal);
  EXPECT_EQ(f.ActiveControl(), &f.Pic1);
  f.KeyDownFromView(hand::kKeyEsc, 0);
  ASSERT_TRUE(t.c.frmExit);
  EXPECT_TRUE(t.c.frmExit->Visible());
  f.KeyDownFromView(hand::kKeyEsc, 0);
  EXPECT_FALSE(t.c.frmExit->Visible());

  f.Chat.SetFocus();
  f.SetWindowState(toolkit::kMinimized);
  Serve(PlainDeal());
  EXPECT_EQ(f.GetWindowState(), toolkit::kNormal);
  EXPECT_EQ(f.ActiveControl(), &f.Chat);
  EXPECT_TRUE(t.c.table.ChatHasFocus);
}

// Minimised, the table stops its bomb animation's showing with the bubbles and the video.
TEST_F(SessionTest, MinimisingHidesTheBombAnimation) {
  Seated();
  table::MainForm& f = *t.c.MainForm;
  ASSERT_TRUE(f.Visible());
  f.bombPlayer.SetVisible(true);
  f.SetWindowState(toolkit::kMinimized);
  EXPECT_FALSE(f.bombPlayer.Visible());
}

// An accepted login puts away the exit dialog and the leave notice a former table left open.
TEST_F(SessionTest, AcceptedLoginHidesTheExitDialogAndTheNotice) {
  StartAndConnect();
  hand::ExitDialog(t.c).Show();
  t.c.frmOtherExit->Show();
  LogIn();
  EXPECT_FALSE(t.c.frmExit->Visible());
  EXPECT_FALSE(t.c.frmOtherExit->Visible());
}

TEST_F(SessionTest, LeavingClosesAnOpenReadingChooser) {
  Seated();
  t.c.hand.InGame = true;
  t.c.frmSelect->Show();
  t.c.MainForm->SetEnabled(false);
  t.hall->Deliver(kHallIdleMsg);
  EXPECT_FALSE(t.c.frmSelect->Loaded());
  EXPECT_TRUE(t.c.MainForm->Enabled());
}

TEST_F(SessionTest, HallIdleDuringAHandLeavesAtOnce) {
  Seated();
  t.c.hand.InGame = true;
  t.hall->received.clear();
  t.hall->Deliver(kHallIdleMsg);
  EXPECT_EQ(SentOfType(protocol::msgtype::kSeatMsg).size(), 1u);
  EXPECT_FALSE(t.c.hand.InGame);
  EXPECT_EQ(Posted(), std::vector<std::uint32_t>{kHallIdleMsg});
}

TEST_F(SessionTest, HallConnectAfterIdleLogsInAgain) {
  Seated();
  t.hall->Deliver(kHallIdleMsg);
  t.c.conn.check.SetType(protocol::msgtype::kReconnectMsg);  // as a reconnection leaves it
  t.socket->sent.clear();
  t.hall->Deliver(kHallConnectMsg);
  EXPECT_EQ(t.c.conn.check.Type(), protocol::msgtype::kLoginMsg);
  EXPECT_FALSE(t.c.table.ButtonDone[2]);
  t.loop.RunFor(250);
  EXPECT_EQ(SentOfType(protocol::msgtype::kLoginMsg).size(), 1u);
  EXPECT_EQ(t.socket->connects.size(), 2u);
}

TEST_F(SessionTest, HallConnectWhileLoggedInStopsTheWatchFirst) {
  StartAndConnect();
  LogIn();
  t.hall->Deliver(kHallConnectMsg);
  t.loop.RunFor(60);
  EXPECT_FALSE(t.c.session.ReconnectRunning);
  EXPECT_FALSE(t.c.Ended());
}

TEST_F(SessionTest, HallConnectDuringAProxyConnectIsIgnored) {
  StartWith(HallLine("abc", "3"));
  t.c.conn.ProxyType = connection::kProxySocks5;
  t.socket->onConnect = nullptr;  // the proxy does not answer yet
  int inner = 0;
  t.socket->onConnect = [&](support::FakeSocket&) {
    if (++inner == 1) t.hall->Deliver(kHallConnectMsg);
  };
  t.hall->Deliver(kHallConnectMsg);
  EXPECT_EQ(t.socket->connects.size(), 1u);
}

TEST_F(SessionTest, HallGoneEndsTheClient) {
  StartAndConnect();
  t.hall->End();
  EXPECT_EQ(t.c.EndCode(), client::kExitHallGone);
}

// ---- Login replies ----

TEST_F(SessionTest, AcceptedLogin) {
  t.settings->webHost = "games.example";
  std::ofstream(t.home->File("dialect.ini")) << "[default]\nnum=1\n[dialect2]\nnum=1\n1=10\n";
  StartAndConnect();
  t.c.session.BossKey = false;
  protocol::LoginReplyMsg r;
  r.result = 1;
  r.turnSecs = 30;
  r.infoUrl = "http://games.example/info.php?u=abc";
  t.hall->received.clear();
  Serve(r.Build());
  EXPECT_TRUE(t.c.session.LoggedIn);
  EXPECT_TRUE(t.c.session.ReconnectOk);
  EXPECT_EQ(t.c.session.TurnSecs, 30);
  EXPECT_EQ(t.c.session.AutoBossLimit, 2);
  EXPECT_FALSE(t.c.conn.Connected);
  EXPECT_EQ(Posted(), std::vector<std::uint32_t>{kHallOnlineMsg});
  EXPECT_EQ(t.web->navigations,
            (std::vector<std::pair<int, std::string>>{{1, "http://games.example/info.php?u=abc"},
                                                      {2, "http://games.example/ad/adpmk.php"}}));
  // Both panels are kept on the web host from there on.
  EXPECT_EQ(t.web->hosts, (std::vector<std::string>{"http://games.example", "http://games.example"}));
  EXPECT_TRUE(t.c.MainForm->TimerKeepAlive.Enabled());
  ASSERT_EQ(t.c.MainForm->Sysmsg[0].ListCount(), 1);
  EXPECT_EQ(t.c.MainForm->Sysmsg[0].List(0), "连接服务器成功！");
}

TEST_F(SessionTest, LoginReplyWithTheBossKeyOnTakesTwoSeconds) {
  StartAndConnect();
  t.c.session.BossKey = true;
  LogIn(30);
  EXPECT_EQ(t.c.session.TurnSecs, 2);
}

TEST_F(SessionTest, InformationPageOnlyFromTheWebHost) {
  for (const char* url : {"http://elsewhere.example/x", "file:///etc/passwd", "javascript:1",
                          "http://games.example@evil.example/"}) {
    support::TestClient client;
    client.settings->webHost = "games.example";
    client.socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
    session::Start(client.c, connection::ParseCommandLine(HallLine()));
    client.loop.RunFor(250);
    protocol::LoginReplyMsg r;
    r.result = 1;
    r.infoUrl = url;
    const protocol::MessageBlock m = r.Build();
    client.socket->Arrive(std::span<const std::uint8_t>(m.data(), protocol::kMessageSize));
    client.loop.RunFor(120);
    ASSERT_EQ(client.web->navigations.size(), 1u) << url;
    EXPECT_EQ(client.web->navigations[0].first, 2) << url;
  }
  // Without a web host nothing is loaded at all.
  StartAndConnect();
  LogIn();
  EXPECT_TRUE(t.web->navigations.empty());
}

TEST_F(SessionTest, RefusedLoginRestoresTheHallAndEnds) {
  for (std::uint8_t result : {0, 2, 3}) {
    support::TestClient client;
    client.socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
    session::Start(client.c, connection::ParseCommandLine(HallLine()));
    client.loop.RunFor(250);
    protocol::LoginReplyMsg r;
    r.result = result;
    const protocol::MessageBlock m = r.Build();
    client.hall->received.clear();
    client.socket->Arrive(std::span<const std::uint8_t>(m.data(), protocol::kMessageSize));
    client.loop.RunFor(120);
    EXPECT_EQ(client.c.EndCode(), client::kExitFailure) << int(result);
    EXPECT_EQ(client.hall->Posted(), std::vector<std::uint32_t>{kHallConnectMsg});
    ASSERT_FALSE(client.hall->received.empty());
    EXPECT_EQ(client.hall->received.back().wParam, platform::kScRestore);
  }
}

TEST_F(SessionTest, ReconnectReplies) {
  StartAndConnect();
  LogIn();
  const auto token = t.c.conn.EchoToken;
  protocol::ReconnectReplyMsg ok;
  ok.result = 1;
  protocol::MessageBlock m = ok.Build();
  m.SetEchoToken({7, 9});
  Serve(m);
  EXPECT_TRUE(t.c.session.Reconnected);
  EXPECT_EQ(t.c.conn.EchoToken, token);
  // Refused, with the table window up: the notice shows, the hall comes back, the client ends.
  t.c.MainForm->SetWindowState(toolkit::kNormal);
  protocol::ReconnectReplyMsg no;
  Serve(no.Build());
  EXPECT_EQ(t.c.frmOtherExit->Label1.Caption(), "重连服务器失败，退出后请重新入座！");
  EXPECT_TRUE(t.c.frmOtherExit->Visible());
  EXPECT_EQ(t.c.EndCode(), client::kExitFailure);
}

// ---- The dispatcher ----

TEST_F(SessionTest, MessagesTheClientCannotTakeEndIt) {
  auto deal = [](std::uint8_t wildCount, std::uint32_t wildCard, std::uint32_t card) {
    protocol::DealMsg d;
    for (auto& code : d.cards) code = 0x0301;
    d.cards[0] = card;
    d.wildCount = wildCount;
    d.wildCard = wildCard;
    for (auto& w : d.wildCards) w = 0x0501;
    return d.Build();
  };
  auto play = [](std::uint8_t count, std::uint32_t card) {
    protocol::PlayStateMsg p;
    p.count = 20;
    for (auto& code : p.cards) code = 0x0401;
    p.cards[0] = card;
    protocol::MessageBlock m = p.Build();
    m.SetU8(17, count);
    return m;
  };
  struct Case {
    const char* what;
    protocol::MessageBlock m;
    bool ends;
  };
  protocol::MessageBlock leftNoName;
  leftNoName.SetType(protocol::msgtype::kPlayerLeftMsg);
  leftNoName.SetU8(protocol::playerleft::kAntiCheat, 1);  // a shifted name without its first byte
  protocol::MessageBlock unknown;
  unknown.SetType(99);
  const Case cases[] = {
      {"deal ok", deal(2, 0x0A01, 0x1101), false},
      {"deal: five wild cards", [&] { auto m = deal(2, 0x0A01, 0x0301); m.SetU8(96, 5); return m; }(), true},
      {"deal: wild rank 16", deal(1, 0x1001, 0x0301), true},
      {"deal: card rank 18", deal(0, 0, 0x1201), true},
      {"deal: card rank 2", deal(0, 0, 0x0201), true},
      {"play: 20 cards", play(20, 0x0E01), false},
      {"play: 21 cards", play(21, 0x0E01), true},
      {"play: rank 0", play(3, 0x0001), true},
      {"player left: no name byte", leftNoName, false},  // names nobody; the client plays on
      {"a type without a case", unknown, false},
  };
  for (const Case& k : cases) {
    support::TestClient client;
    client.socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
    session::Start(client.c, connection::ParseCommandLine(HallLine()));
    client.loop.RunFor(250);
    client.hall->received.clear();
    client.socket->Arrive(std::span<const std::uint8_t>(k.m.data(), protocol::kMessageSize));
    client.loop.RunFor(120);
    EXPECT_EQ(client.c.Ended(), k.ends) << k.what;
    if (k.ends) {
      EXPECT_EQ(client.c.EndCode(), client::kExitFailure) << k.what;
      ASSERT_FALSE(client.hall->received.empty()) << k.what;
      EXPECT_EQ(client.hall->received.back().wParam, platform::kScRestore) << k.what;
    }
  }
}

// The numbers the client keeps as signed 32-bit values, as the server sends them: the table's
// wealth multiple (table state and description) and a description's counts.
// A value whose top byte is 0x80 or more does not fit: where the handling takes it, the client
// ends through the dispatcher's failure (the hall restored, no message shown), and a negative
// multiple never reaches the sign, the deal or a score. Where the handling does not read the
// field, the value does no harm.
class NumbersThatDoNotFit : public SessionTest {
 protected:
  struct Seated {
    support::TestClient t;
    void Serve(const protocol::MessageBlock& m) {
      t.socket->Arrive(std::span<const std::uint8_t>(m.data(), protocol::kMessageSize));
      t.loop.RunFor(120);
    }
  };

  // A client at seat 1 with the two robots, every description naming `wealth`.
  static void SeatAt(Seated& s, std::int32_t wealth) {
    s.t.socket->onConnect = [](support::FakeSocket& sock) { sock.FinishConnect(true); };
    session::Start(s.t.c, connection::ParseCommandLine(HallLine()));
    s.t.loop.RunFor(250);
    protocol::LoginReplyMsg r;
    r.result = 1;
    s.Serve(r.Build());
    for (const auto& [account, seat] : {std::pair{"abc", 1}, std::pair{"robot1", 2}, std::pair{"robot2", 4}}) {
      protocol::PlayerInfoMsg m = protocol::PlayerInfoMsg::Read(Info(account, 1, static_cast<std::uint8_t>(seat)));
      m.wealth = wealth;
      s.Serve(m.Build());
    }
    s.t.hall->received.clear();
  }

  // The dispatcher's failure, as the player sees it: the client ended with the failure code after
  // the hall came back, and no message box.
  static void ExpectFailure(Seated& s, const std::string& what) {
    EXPECT_EQ(s.t.c.EndCode(), client::kExitFailure) << what;
    ASSERT_FALSE(s.t.hall->received.empty()) << what;
    EXPECT_EQ(s.t.hall->received.back().wParam, platform::kScRestore) << what;
    EXPECT_TRUE(s.t.msgBox->shown.empty()) << what;
  }

  // A hand dealt and settled with a game score of 100 for the own seat.
  static void DealAndSettle(Seated& s) {
    s.Serve(PlainDeal());
    s.t.loop.RunFor(6000);  // the deal's animation
    protocol::HandOverMsg h;
    h.unit = 1;
    for (std::size_t i = 0; i < 3; ++i) {
      h.entries[i].seatBit = static_cast<std::uint8_t>(1u << i);
      h.entries[i].scoreSign = 1;
      h.entries[i].finalSign = 1;
    }
    h.entries[0].scoreMagnitude = 100;
    s.Serve(h.Build());
    s.t.loop.RunFor(1000);
  }
};

TEST_F(NumbersThatDoNotFit, TheTableStatesMultiple) {
  struct Case {
    const char* what;
    std::int32_t described;  // the descriptions' multiple: 0 none at the table
    std::uint8_t kind;
    std::uint8_t showShuffle;
    std::uint32_t wire;      // bytes 16-19
    bool ends;
    double score;            // the own game score after a hand of 100, when the client goes on
  };
  const Case cases[] = {
      {"top byte 0x80", 5, 0, 0, 0x80000000u, true, 0},
      {"all bits", 5, 0, 0, 0xFFFFFFFFu, true, 0},
      {"the largest that fits", 5, 0, 0, 0x7FFFFFFFu, false, 100.0 * 0x7FFFFFFF},
      {"the shuffle show now: not read", 5, 0, 1, 0x80000000u, false, 500},
      {"no multiple at the table: not read", 0, 0, 0, 0x80000000u, false, 100},
      {"kind 1: not read", 5, 1, 0, 0x80000000u, false, 500},
  };
  for (const Case& k : cases) {
    Seated s;
    SeatAt(s, k.described);
    protocol::TableStateMsg m;
    m.kind = k.kind;
    m.showShuffle = k.showShuffle;
    m.wealth = k.wire;
    s.Serve(m.Build());
    EXPECT_EQ(s.t.c.Ended(), k.ends) << k.what;
    if (k.ends) ExpectFailure(s, k.what);
    EXPECT_GE(s.t.c.table.isWealthMutiple, 0) << k.what;
    EXPECT_FALSE(s.t.c.MainForm->lbwealth.Caption().starts_with("-")) << k.what;
    // What the player would see next, had the client gone on: the hand's multiple and its score.
    DealAndSettle(s);
    EXPECT_FALSE(s.t.c.hand.strWealthMutiple.starts_with("-")) << k.what;
    EXPECT_EQ(s.t.c.custom[0].LastScore, k.score) << k.what;
  }
}

TEST_F(NumbersThatDoNotFit, ADescriptionsCountsAndMultiple) {
  for (const protocol::Field f : {protocol::playerinfo::kLogins, protocol::playerinfo::kDrops,
                                  protocol::playerinfo::kWins, protocol::playerinfo::kLosses,
                                  protocol::playerinfo::kWealth}) {
    for (const std::uint32_t wire : {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
      const std::string what = std::to_string(f.offset) + ": " + std::to_string(wire);
      Seated s;
      SeatAt(s, 5);
      protocol::MessageBlock m = Info("robot1", 1, 2);
      m.SetU32Le(f, wire);
      s.Serve(m);
      const bool fits = wire <= 0x7FFFFFFFu;
      EXPECT_EQ(s.t.c.Ended(), !fits) << what;
      if (!fits) ExpectFailure(s, what);
      for (const PlayerInfoRec& info : s.t.c.PlayerInfo) {
        EXPECT_GE(std::min({info.Logins, info.Drops, info.Wins, info.Losses}), 0) << what;
      }
      EXPECT_GE(std::min({s.t.c.table.SeatWealth[0], s.t.c.table.SeatWealth[1], s.t.c.table.SeatWealth[2]}), 0)
          << what;
      EXPECT_GE(s.t.c.table.isWealthMutiple, 0) << what;
    }
  }
}

TEST_F(SessionTest, EchoTokenOfEveryMessageButTheReconnectReply) {
  StartAndConnect();
  protocol::MessageBlock m;
  m.SetType(45);  // dropped: no plug-in runs
  m.SetEchoToken({1, 2});
  Serve(m);
  EXPECT_EQ(t.c.conn.EchoToken, (std::array<std::uint8_t, 2>{1, 2}));
}

TEST_F(SessionTest, ChatFramesOfThePlugInNeverReachTheChat) {
  StartAndConnect();
  LogIn();
  protocol::ChatMsg frame;
  frame.subtype = protocol::chat::kSubtypePropFrame1;
  Serve(frame.Build());
  EXPECT_FALSE(t.c.Talk && t.c.Talk->Text1.ListCount() > 0);
  EXPECT_TRUE(t.props->received.empty());
  protocol::ChatMsg line;
  line.text = "hi";
  Serve(line.Build());
  ASSERT_TRUE(t.c.Talk);
  EXPECT_EQ(t.c.Talk->Text1.ListCount(), 1);
}

// ---- Player information, ready, table state ----

TEST_F(SessionTest, ThreePlayersFillTheTable) {
  StartAndConnect();
  LogIn();
  t.hall->received.clear();
  t.c.hand.FirstOut = 1;  // left from an earlier hand: the full table clears it
  const base::AliveToken before = t.c.hand.Life.Token();
  Serve(Info("abc", 2, 2));
  EXPECT_EQ(t.c.custom[0].SeatBit, 2);
  EXPECT_EQ(t.c.custom[0].name, "abc");
  Serve(Info("robot1", 2, 4));  // seat 4 from seat 2: on the left
  Serve(Info("robot2", 2, 1));  // seat 1 from seat 2: on the right
  EXPECT_EQ(t.c.custom[1].name, "robot1");
  EXPECT_EQ(t.c.custom[1].SeatBit, 4);
  EXPECT_EQ(t.c.custom[2].name, "robot2");
  EXPECT_EQ(t.c.session.PlayerCount, 3);
  EXPECT_TRUE(t.c.session.TableReady);
  EXPECT_EQ(t.c.MainForm->GetWindowState(), toolkit::kNormal);
  EXPECT_EQ(t.hall->windowState, "minimised");
  EXPECT_EQ(t.c.hand.FirstOut, -1);
  EXPECT_FALSE(before);  // the full table was reset for its first hand
  EXPECT_EQ(t.c.PlayerInfo[1].Nick, "robot1");
  EXPECT_FALSE(t.c.PlayerInfo[1].VoiceSet.empty());
}

TEST_F(SessionTest, PlayerInformationBeforeTheLoginIsDropped) {
  StartAndConnect();
  Serve(Info("abc", 1, 1));
  EXPECT_EQ(t.c.custom[0].SeatBit, 0);
  EXPECT_EQ(t.c.session.PlayerCount, 0);
}

TEST_F(SessionTest, OddAvatarsAreTaken) {
  StartAndConnect();
  LogIn();
  protocol::MessageBlock m = Info("abc", 1, 1);
  m.SetU32Le(protocol::playerinfo::kWins, 0x7FFFFFFFu);
  m.SetText(protocol::playerinfo::kFigure, "m0");
  Serve(m);
  EXPECT_FALSE(t.c.Ended());
  EXPECT_EQ(t.c.PlayerInfo[0].Wins, 0x7FFFFFFF);
}

TEST_F(SessionTest, PlayerCountSaturates) {
  StartAndConnect();
  LogIn();
  t.c.session.PlayerCount = std::numeric_limits<std::int16_t>::max();
  t.c.hand.InfoMsgCount = std::numeric_limits<std::int16_t>::max();
  Serve(Info("abc", 1, 1));
  EXPECT_EQ(t.c.session.PlayerCount, std::numeric_limits<std::int16_t>::max());
  EXPECT_EQ(t.c.hand.InfoMsgCount, std::numeric_limits<std::int16_t>::max());
}

TEST_F(SessionTest, TableStateStartLaysTheShuffleOutOncePerLogin) {
  Seated();
  protocol::TableStateMsg start;
  start.kind = protocol::tablestate::kKindStart;
  start.shuffle = 1;
  start.showShuffle = 1;
  Serve(start.Build());
  EXPECT_TRUE(t.c.table.ShuffleOn);
  EXPECT_TRUE(t.c.table.ShuffleShown);
  EXPECT_FALSE(t.c.session.g_bTimeLimit);
  t.c.table.ShuffleShown = false;
  Serve(start.Build());
  EXPECT_FALSE(t.c.table.ShuffleShown);
}

TEST_F(SessionTest, TableStateOneOrTwoChangesNothing) {
  Seated();
  for (std::uint8_t kind : {1, 2}) {
    protocol::TableStateMsg m;
    m.kind = kind;
    m.shortSeats = 7;
    Serve(m.Build());
    EXPECT_EQ(t.c.session.PlayerCount, 3);
    EXPECT_EQ(t.socket->State(), platform::kSocketConnected);
  }
}

TEST_F(SessionTest, OwnSeatShortOfCoinsClosesTheTable) {
  for (std::uint8_t byte11 : {1, 2}) {
    support::TestClient client;
    client.socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
    session::Start(client.c, connection::ParseCommandLine(HallLine()));
    client.loop.RunFor(250);
    auto serve = [&](const protocol::MessageBlock& m) {
      client.socket->Arrive(std::span<const std::uint8_t>(m.data(), protocol::kMessageSize));
      client.loop.RunFor(120);
    };
    protocol::LoginReplyMsg r;
    r.result = 1;
    serve(r.Build());
    serve(Info("abc", 1, 1));
    serve(Info("robot1", 1, 2));
    serve(Info("robot2", 1, 4));
    protocol::TableStateMsg m;
    m.kind = 3;
    m.shortSeats = 0x11;  // the high nibble does not count: seat 1 only
    m.shuffle = byte11;
    client.socket->sent.clear();
    serve(m.Build());
    client.loop.RunFor(3000);
    EXPECT_EQ(client.c.frmOtherExit->Label1.Caption(),
              byte11 == 1 ? "您的金币不够，请更换房间或充值后继续游戏！"
                          : "您的金币不够，请领取低保或充值后继续游戏！");
    EXPECT_TRUE(client.c.frmOtherExit->Visible());
    EXPECT_TRUE(client.c.custom[1].name.empty());
    EXPECT_TRUE(client.c.custom[2].name.empty());
    EXPECT_EQ(client.c.custom[0].name, "abc");
    EXPECT_EQ(client.c.session.PlayerCount, 0);
    EXPECT_TRUE(client.c.session.TableClosed);
    EXPECT_TRUE(client.socket->sent.empty());  // the socket was closed before the leave
    EXPECT_FALSE(client.c.Ended());
  }
}

TEST_F(SessionTest, ReadyMarksAndKick) {
  Seated();
  protocol::KickMsg kick;
  kick.text = "桌子已关闭";
  t.c.MainForm->SetWindowState(toolkit::kNormal);
  t.socket->sent.clear();
  Arrive(kick.Build());
  t.loop.RunFor(120);
  // The hero board stands centred over the table.
  ASSERT_TRUE(t.c.Hero);
  EXPECT_TRUE(t.c.Hero->Visible());
  const toolkit::Form& table = *t.c.MainForm;
  EXPECT_DOUBLE_EQ(t.c.Hero->Left(), table.Left() + (table.Width() - t.c.Hero->Width()) / 2);
  EXPECT_DOUBLE_EQ(t.c.Hero->Top(), table.Top() + (table.Height() - t.c.Hero->Height()) / 2);
  EXPECT_EQ(t.c.frmOtherExit->Label1.Caption(), "桌子已关闭");
  EXPECT_TRUE(t.c.frmOtherExit->Visible());
  EXPECT_EQ(t.socket->State(), platform::kSocketClosed);
  EXPECT_TRUE(t.socket->sent.empty());
  EXPECT_EQ(connection::RecvWaiting(t.c.conn), 0);
  EXPECT_EQ(t.c.session.PlayerCount, 0);
  EXPECT_TRUE(t.c.custom[1].name.empty());
  EXPECT_EQ(t.c.custom[0].name, "abc");
  EXPECT_EQ(t.c.PlayerInfo[0].Nick, "abc");
  // The tick that dispatched the kick still switches the loop on at its end.
  EXPECT_TRUE(t.c.MainForm->TimerBong.Enabled());
  EXPECT_FALSE(t.c.Ended());
}

// A kick over a table put away (by each boss key or the task bar) skips the hero board and its
// pause, but its notice, which still comes up, says the server's text as over a table in view.
class KickOverAHiddenTable : public SessionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KickOverAHiddenTable, TheNoticeSaysTheKicksText) {
  Seated();
  table::MainForm& f = *t.c.MainForm;
  const std::string how = GetParam();
  int f1 = hand::kKeyF1;
  if (how == "TableF1") f.Pic1.KeyDown(f1, 0);
  if (how == "ChatF1") f.Chat.KeyDown(f1, 0);
  if (how == "WindowF1") f.KeyDown(f1, 0);
  if (how == "TaskBar") f.SetWindowState(toolkit::kMinimized);
  ASSERT_EQ(f.GetWindowState(), toolkit::kMinimized);
  protocol::KickMsg kick;
  kick.text = "桌子已关闭";
  Serve(kick.Build());
  t.loop.RunFor(3000);
  ASSERT_TRUE(t.c.frmOtherExit);
  EXPECT_TRUE(t.c.frmOtherExit->Visible());
  EXPECT_EQ(t.c.frmOtherExit->Label1.Caption(), "桌子已关闭");
  EXPECT_FALSE(t.c.Hero && t.c.Hero->Visible());
  EXPECT_EQ(f.GetWindowState(), toolkit::kMinimized);
  EXPECT_TRUE(t.c.session.TableClosed);
  EXPECT_FALSE(t.c.Ended());
}

INSTANTIATE_TEST_SUITE_P(Ways, KickOverAHiddenTable, ::testing::Values("TableF1", "ChatF1", "WindowF1", "TaskBar"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(SessionTest, NoticeButtons) {
  Seated();
  protocol::KickMsg kick;
  Serve(kick.Build());
  t.loop.RunFor(3000);
  // Cancel keeps the table (not during a hand).
  t.c.hand.InGame = true;
  t.c.frmOtherExit->imgCancel.Click();
  EXPECT_TRUE(t.c.frmOtherExit->Visible());
  t.c.hand.InGame = false;
  t.c.frmOtherExit->imgCancel.Click();
  EXPECT_FALSE(t.c.frmOtherExit->Loaded());
  EXPECT_TRUE(t.c.session.TableClosed);
  EXPECT_EQ(t.c.MainForm->GetWindowState(), toolkit::kNormal);
  // OK leaves: idle, the table minimised, the hall restored.
  ShowOtherExit(t.c);
  t.hall->received.clear();
  t.c.frmOtherExit->imgOK.Click();
  EXPECT_FALSE(t.c.frmOtherExit->Loaded());
  EXPECT_EQ(t.c.MainForm->GetWindowState(), toolkit::kMinimized);
  EXPECT_TRUE(Restored());
  EXPECT_FALSE(t.c.Ended());
}

// ---- Leaving ----

TEST_F(SessionTest, LeaveTableRunsOnceEvenWhenAskedAgainDuringItsWait) {
  Seated();
  protocol::KeepAliveMsg k;
  protocol::MessageBlock queued = k.Build();
  connection::SendMsg(t.c, queued);
  // A hall message arrives during the leave's wait and asks to leave again.
  bool asked = false;
  t.c.loop.AddTimer(100, [&] {
    if (asked) return;
    asked = true;
    t.hall->Deliver(kHallIdleMsg);
  });
  t.hall->Deliver(kHallIdleMsg);
  EXPECT_TRUE(asked);
  EXPECT_EQ(SentOfType(protocol::msgtype::kSeatMsg).size(), 1u);
  // The queued message never went: the leave went out ahead of it.
  EXPECT_TRUE(SentOfType(protocol::msgtype::kKeepAliveMsg).empty());
}

TEST_F(SessionTest, LeaveWaitsLongerAfterAReconnection) {
  for (bool reconnected : {false, true}) {
    support::TestClient client;
    client.socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
    session::Start(client.c, connection::ParseCommandLine(HallLine()));
    client.loop.RunFor(250);
    client.c.session.Reconnected = reconnected;
    const std::int64_t before = client.loop.NowMs();
    LeaveTable(client.c);
    const std::int64_t waited = client.loop.NowMs() - before;
    EXPECT_GE(waited, reconnected ? 800 : 400);
    EXPECT_LT(waited, reconnected ? 900 : 500);
    EXPECT_FALSE(client.c.session.ReconnectOk);
  }
}

TEST_F(SessionTest, ResetSessionKeepsRemarkAndDialect) {
  Seated();
  t.c.PlayerInfo[1].Remark = "vip";
  t.c.PlayerInfo[1].DialectCode = "0021";
  ResetSession(t.c);
  EXPECT_EQ(t.c.PlayerInfo[1].Remark, "vip");
  EXPECT_EQ(t.c.PlayerInfo[1].DialectCode, "0021");
  EXPECT_TRUE(t.c.PlayerInfo[1].Nick.empty());
  EXPECT_EQ(t.c.PlayerInfo[1].Coins, 0);
  EXPECT_EQ(t.c.custom[0].SeatBit, 0);
  EXPECT_EQ(t.c.table.GameCount, 0);
  EXPECT_TRUE(t.c.table.ButtonDone[2]);
}

TEST_F(SessionTest, RelativePositions) {
  StartWith(HallLine("abc", "3"));
  EXPECT_EQ(RelativePosition(t.c, 4), 2);  // own seat not known yet: the seat index
  for (auto [own, seat, p] : {std::tuple{1, 4, 2}, std::tuple{2, 4, 1}, std::tuple{4, 4, 0}}) {
    t.c.custom[0].SeatBit = static_cast<std::uint8_t>(own);
    EXPECT_EQ(RelativePosition(t.c, static_cast<std::uint8_t>(seat)), p);
  }
}

// Closing the table window closes the settings dialog, the dialect chooser and its hint with it
// (left loaded they would keep the program's windows up after its end).
TEST_F(SessionTest, ClosingTheTableUnloadsTheSoundWindows) {
  base::classIniFile ini;
  ini.INIFileName = t.c.home->File("dialect.ini");
  ini.WriteIniKey("dialect1", "num", "2");
  ini.WriteIniKey("dialect1", "1", "普通话");
  ini.WriteIniKey("dialect1", "2", "粤语");
  ini.WriteIniKey("dialect2", "num", "2");
  ini.WriteIniKey("dialect2", "1", "0");
  ini.WriteIniKey("dialect2", "2", "21");
  StartAndConnect();
  sound::ToggleSettings(t.c);
  sound::SettingsRowClick(t.c, sound::kRowDialect);
  sound::DialectShowHint(t.c, 1);
  ASSERT_TRUE(t.c.VosSet && t.c.FrmDialect && t.c.frmTiShi);
  ASSERT_TRUE(t.c.VosSet->Loaded() && t.c.FrmDialect->Loaded() && t.c.frmTiShi->Loaded());
  t.c.MainForm->UnloadForm();
  EXPECT_FALSE(t.c.VosSet->Loaded());
  EXPECT_FALSE(t.c.FrmDialect->Loaded());
  EXPECT_FALSE(t.c.frmTiShi->Loaded());
  EXPECT_TRUE(t.c.Ended());
}

}  // namespace
}  // namespace pelmark::session

namespace pelmark::session {
namespace {

// The props plug-in through the dispatcher: started by the first player information of a table
// that allows it, told of every player, handed its frames, and told of the players a close
// removes.
TEST_F(SessionTest, PropsPluginThroughTheDispatcher) {
  t.props->load = platform::PropLoad::kLoaded;
  StartAndConnect("abc$pw$10.0.0.1$4000$$0$$0$$$0$$$1$7$");
  LogIn();
  Serve(Info("abc", 1, 1));
  Serve(Info("robot1", 1, 2));
  Serve(Info("robot2", 1, 4));
  ASSERT_EQ(t.props->starts.size(), 1u);
  EXPECT_EQ(t.props->starts[0].password, "pw");
  EXPECT_EQ(t.props->starts[0].propArg, 7);
  EXPECT_TRUE(t.c.session.Line.Password.empty());
  for (const char* call : {"SetUserinfo 0", "SetUserinfo 1", "SetUserinfo 2"}) {
    EXPECT_TRUE(t.props->Called(call)) << call;
  }
  protocol::MessageBlock frame;
  frame.SetType(44);
  Serve(frame);
  EXPECT_TRUE(t.props->Called("Rec_MSG 44"));
  // The table window brought back from the task bar: the plug-in places its windows again.
  t.c.MainForm->SetWindowState(toolkit::kMinimized);
  t.c.MainForm->SetWindowState(toolkit::kNormal);
  EXPECT_TRUE(t.props->Called("FixBuffPos"));

  protocol::TableStateMsg m;
  m.kind = 3;
  m.shortSeats = 1;  // the own seat: the table closes and the others are removed
  Serve(m.Build());
  t.loop.RunFor(3000);
  EXPECT_TRUE(t.props->Called("ClearUser 1"));
  EXPECT_TRUE(t.props->Called("ClearUser 2"));
  EXPECT_EQ(t.props->Count("InitExit 0"), 1);
  EXPECT_EQ(t.c.props.Prop_GameDllState, props::kPropsNotStarted);
}

// The settings dialog's system-sound switch tells the running plug-in the new value.
TEST_F(SessionTest, SystemSoundSwitchTellsThePlugin) {
  t.props->load = platform::PropLoad::kLoaded;
  StartAndConnect("abc$pw$10.0.0.1$4000$$0$$0$$$0$$$1$7$");
  LogIn();
  Serve(Info("abc", 1, 1));
  ASSERT_GE(t.c.props.Prop_GameDllState, 1);
  sound::ToggleSettings(t.c);
  sound::SettingsRowClick(t.c, sound::kRowSysSound);
  sound::SettingsRowClick(t.c, sound::kRowSysSound);
  EXPECT_EQ(t.props->Count("rec_state 1 0 -1"), 1);
  EXPECT_EQ(t.props->Count("rec_state 1 1 -1"), 1);
}

}  // namespace
}  // namespace pelmark::session
