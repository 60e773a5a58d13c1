// The main loop's pacing: the login, the receive and send steps, the keep-alive, the counters,
// and the dialect number the login carries.
#include <fstream>
#include <functional>
#include <limits>

#include "chat/forms.h"
#include "base/ini_file.h"
#include "session_fixture.h"
#include "sound/settings.h"
#include "table/reconnect_form.h"

namespace pelmark::session {
namespace {

using connection::kHallConnectMsg;
using connection::kHallOnlineMsg;

protocol::MessageBlock ChatLine() {
  protocol::ChatMsg m;
  m.seatBit = 2;
  m.text = "hi";
  return m.Build();
}

// Chat lines dispatched so far: each short line is one line of the chat history.
int Chats(const Client& c) { return c.Talk ? c.Talk->Text1.ListCount() : 0; }

TEST_F(SessionTest, LoginGoesOutOnTheFourthTickOnceConnected) {
  StartWith(HallLine());
  t.loop.RunFor(170);  // three ticks: the login step has not fired yet
  EXPECT_TRUE(SentOfType(protocol::msgtype::kLoginMsg).empty());
  t.loop.RunFor(50);
  const auto logins = SentOfType(protocol::msgtype::kLoginMsg);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(protocol::LoginMsg::Read(logins[0]).account, "abc");
  EXPECT_EQ(Posted(), (std::vector<std::uint32_t>{kHallConnectMsg, kHallOnlineMsg}));
  EXPECT_TRUE(t.c.conn.Connected);
  EXPECT_TRUE(t.c.conn.SoftTimers[connection::kDisconnectSlot].Flag);
  EXPECT_FALSE(t.c.conn.SoftTimers[connection::kLoginSlot].Flag);
}

// The background music plays from the start: before any login has gone out, and on with a
// server that refuses the connection, until the client gives up.
TEST_F(SessionTest, TheMusicPlaysFromTheStartWhateverTheServer) {
  t.socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(false); };
  StartWith(HallLine());
  ASSERT_FALSE(t.c.Ended());
  const std::string music = t.c.home->Path() + "/../common/music/majiang.wav";
  ASSERT_FALSE(t.sound->starts.empty());
  EXPECT_EQ(t.sound->starts[0], (support::RecordingSound::Start{support::RecordingSound::kMain, music, true,
                                                                platform::kFullGain}));
  t.loop.RunFor(5000);
  EXPECT_FALSE(t.c.conn.LoginSent);
  EXPECT_TRUE(t.socket->sent.empty());
  EXPECT_TRUE(t.sound->main.playing);
  EXPECT_EQ(t.sound->main.path, music);
}

TEST_F(SessionTest, LoginStepRetriesWhileTheSocketConnects) {
  t.socket->onConnect = nullptr;  // stays connecting
  StartWith(HallLine());
  t.loop.RunFor(1000);
  // Every 200 ms the hall hears that a connection is being made; nothing is sent.
  EXPECT_EQ(Posted(), std::vector<std::uint32_t>(5, kHallConnectMsg));
  EXPECT_TRUE(t.socket->sent.empty());
  t.socket->FinishConnect(true);
  t.loop.RunFor(200);
  EXPECT_EQ(SentOfType(protocol::msgtype::kLoginMsg).size(), 1u);
}

// A login that is never answered ends the client as a refused one does: the hall hears the
// connection failed and comes back, a line says why, and the client ends with a failure,
// whether the socket never connects, the server stays silent or closes the connection.
TEST_F(SessionTest, ALoginNeverAnsweredEndsAsARefusedOneDoes) {
  struct Case {
    const char* name;
    std::function<void(support::FakeSocket&)> connect;
  };
  const Case cases[] = {
      {"never connects", nullptr},
      {"connects, no answer", [](support::FakeSocket& s) { s.FinishConnect(true); }},
      {"closed before the login", [](support::FakeSocket& s) {
         s.FinishConnect(true);
         s.PeerCloseAfter(100);
       }},
      {"closed right after the login", [](support::FakeSocket& s) {
         s.FinishConnect(true);
         s.PeerCloseAfter(300);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    support::TestClient client;
    client.socket->onConnect = k.connect;
    session::Start(client.c, connection::ParseCommandLine(HallLine()));
    ASSERT_FALSE(client.c.Ended());
    client.loop.RunFor(kLoginAnswerMs - 200);
    EXPECT_FALSE(client.c.Ended());
    client.loop.RunFor(300);
    EXPECT_EQ(client.c.EndCode(), client::kExitFailure);
    EXPECT_TRUE(std::any_of(client.hall->received.begin(), client.hall->received.end(), [](const auto& m) {
      return m.sent && m.message == platform::kWmSysCommand && m.wParam == platform::kScRestore;
    }));
    EXPECT_EQ(client.hall->Posted().back(), kHallConnectMsg);
    EXPECT_EQ(client.c.MainForm->Sysmsg[0].List(0), "服务器没有响应，请重新在大厅就座后进入游戏！");
  }
  // An answered login waits for nothing more.
  StartAndConnect();
  LogIn();
  t.loop.RunFor(2 * kLoginAnswerMs);
  EXPECT_FALSE(t.c.Ended());
}

TEST_F(SessionTest, ReceivedMessagesAreDispatchedOnePerStep) {
  StartAndConnect();
  LogIn();
  // One message: the second tick after its arrival takes it.
  Arrive(ChatLine());
  t.loop.RunFor(50);
  EXPECT_EQ(Chats(t.c), 0);
  t.loop.RunFor(50);
  EXPECT_EQ(Chats(t.c), 1);
  // Three together: three consecutive ticks.
  protocol::MessageBlock m = ChatLine();
  std::vector<std::uint8_t> three;
  for (int i = 0; i < 3; ++i) three.insert(three.end(), m.bytes().begin(), m.bytes().end());
  t.socket->Arrive(three);
  t.loop.RunFor(100);
  EXPECT_EQ(Chats(t.c), 2);
  t.loop.RunFor(50);
  EXPECT_EQ(Chats(t.c), 3);
  t.loop.RunFor(50);
  EXPECT_EQ(Chats(t.c), 4);
}

TEST_F(SessionTest, PlayerLeftWaitsBehindAPendingSettlement) {
  StartAndConnect();
  LogIn();
  t.c.session.HandClosed = true;
  t.c.custom[1].name = "robot1";
  protocol::PlayerLeftMsg left;
  left.name = "robot1";
  Arrive(left.Build());
  Arrive(ChatLine());
  t.loop.RunFor(1000);
  EXPECT_EQ(t.c.custom[1].name, "robot1");
  EXPECT_EQ(Chats(t.c), 0);  // everything behind it waits too
  t.c.session.HandClosed = false;
  t.loop.RunFor(150);
  EXPECT_TRUE(t.c.custom[1].name.empty());
  EXPECT_EQ(Chats(t.c), 1);
}

TEST_F(SessionTest, KeepAliveEveryFiveSecondsFromTheLoginReply) {
  StartAndConnect();
  LogIn();
  t.loop.RunFor(10100);
  const auto keepAlives = SentOfType(protocol::msgtype::kKeepAliveMsg);
  EXPECT_EQ(keepAlives.size(), 2u);
}

TEST_F(SessionTest, QueuedMessagesWaitForTheConnection) {
  t.socket->onConnect = nullptr;
  StartWith(HallLine());
  protocol::KeepAliveMsg k;
  protocol::MessageBlock m = k.Build();
  connection::SendMsg(t.c, m);
  t.loop.RunFor(500);
  EXPECT_TRUE(SentOfType(protocol::msgtype::kKeepAliveMsg).empty());
  t.socket->FinishConnect(true);
  t.loop.RunFor(250);
  // The login goes first, then what was queued.
  ASSERT_EQ(t.socket->sent.size(), 2u);
  EXPECT_EQ(t.socket->sent[0][3], protocol::msgtype::kLoginMsg);
  EXPECT_EQ(t.socket->sent[1][3], protocol::msgtype::kKeepAliveMsg);
}

TEST_F(SessionTest, SmokeFramesAreHeldOnceWhileAsked) {
  StartAndConnect();
  t.c.props.HoldSmoke = true;
  auto smoke = [](std::uint8_t hi, std::uint8_t lo) {
    protocol::MessageBlock m;
    m.SetType(protocol::msgtype::kPropMsg45);
    m.SetU8(8, hi);
    m.SetU8(9, lo);
    return m;
  };
  // 1032 / 8 = 129: held; the next such frame goes; 0x8100 / 8 = 4128 is no smoke command.
  for (auto m : {smoke(0x04, 0x08), smoke(0x04, 0x08), smoke(0x81, 0x00)}) {
    connection::SendMsg(t.c, m);
  }
  t.loop.RunFor(300);
  EXPECT_EQ(t.c.props.HeldSmokeMsg.U8(9), 0x08);
  EXPECT_FALSE(t.c.props.HoldSmoke);
  EXPECT_EQ(SentOfType(protocol::msgtype::kPropMsg45).size(), 2u);
}

TEST_F(SessionTest, CountersDoNotOverflowInALongSession) {
  StartAndConnect();
  LogIn();
  t.loop.RunFor(40000 * 50);  // 40,000 ticks
  EXPECT_FALSE(t.c.Ended());
  EXPECT_EQ(t.c.conn.SoftTimers[4].Count, std::numeric_limits<std::int16_t>::max());
  for (std::size_t k : {0u, 1u, 2u, 3u, 5u}) EXPECT_GE(t.c.conn.SoftTimers[k].Count, 0) << k;
  EXPECT_TRUE(t.c.MainForm->TimerBong.Enabled());
}

TEST_F(SessionTest, WatchdogSendsAnIdlePlayerBackToTheHall) {
  StartAndConnect();
  LogIn();
  t.c.hand.InGame = true;
  const base::AliveToken hand = t.c.hand.Life.Token();
  t.c.conn.SoftTimers[connection::kRecvSlot].Start();
  // The receive step fires every second tick only while its slot runs; keep it running.
  for (int i = 0; i < 5000 && t.c.hand.InGame; ++i) {
    t.c.conn.SoftTimers[connection::kRecvSlot].Flag = true;
    t.loop.RunFor(100);
  }
  EXPECT_FALSE(t.c.hand.InGame);
  EXPECT_TRUE(Restored());
  EXPECT_FALSE(hand);  // the table was reset: the hand it showed is over
  EXPECT_EQ(t.socket->State(), platform::kSocketClosed);
}

TEST_F(SessionTest, ConnectionWatchEndsWhenTheHallIsGone) {
  StartAndConnect();
  LogIn();
  t.hall->present = false;
  t.socket->Break();
  t.loop.RunFor(100);
  EXPECT_EQ(t.c.EndCode(), client::kExitHallGone);
}

TEST_F(SessionTest, ConnectionWatchHandsALostLoginToTheReconnection) {
  StartAndConnect();
  LogIn();
  t.socket->Break();
  t.loop.RunFor(100);
  EXPECT_FALSE(t.c.Ended());
  EXPECT_FALSE(t.c.session.LoggedIn);
  EXPECT_TRUE(t.c.frmReconnect->Loaded());
  EXPECT_FALSE(t.c.conn.SoftTimers[connection::kDisconnectSlot].Flag);
}

// ---- The dialect number of the login ----

std::uint32_t SentDialect(const std::vector<protocol::MessageBlock>& logins) {
  return logins.empty() ? 0xFFFFFFFFu : protocol::LoginMsg::Read(logins.back()).dialect;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST_F(SessionTest, FirstLoginCopiesTheDialectList) {
  const std::string list = "[default]\r\nnum=2\r\n[dialect2]\r\nnum=2\r\n1=10\r\n2=21\r\n";
  WriteFile(t.home->File("dialect.ini"), list);
  StartAndConnect();
  EXPECT_EQ(SentDialect(SentOfType(protocol::msgtype::kLoginMsg)), 10u);
  EXPECT_EQ(ReadFile(t.home->File("abc_dialect.ini")), list);
  EXPECT_EQ(t.c.session.DialectIni, t.home->File("abc_dialect.ini"));
}

TEST_F(SessionTest, DialectOfTheUsersFile) {
  struct Case {
    const char* text;
    std::uint32_t number;
  };
  const Case cases[] = {
      {"[default]\nnum=2\n[dialect2]\nnum=3\n1=10\n2=21\n3=5\n", 21},
      {"[default]\nnum=5\n[dialect2]\nnum=3\n1=10\n2=21\n3=5\n", 10},       // beyond the list
      {"[default]\nnum=99999\n[dialect2]\nnum=3\n1=10\n", 10},              // far beyond
      {"[dialect2]\nnum=3\n1=10\n", 10},                                    // no default
      {"[default]\nnum=1\n[dialect2]\nnum=1\n1=1e12\n", 10},                // too large
      {"[default]\nnum=1\n[dialect2]\nnum=1\n1=-5\n", 10},                  // negative
      {"[default]\nnum=1\n[dialect2]\nnum=1\n1=x\n", 10},                   // not a number
      {"[default]\nnum=1.4\n[dialect2]\nnum=2\n1=33\n", 33},                // rounded
  };
  for (const Case& k : cases) {
    support::TestClient client;
    client.socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
    WriteFile(client.home->File("abc_dialect.ini"), k.text);
    session::Start(client.c, connection::ParseCommandLine(HallLine()));
    client.loop.RunFor(250);
    std::vector<protocol::MessageBlock> logins;
    const std::vector<std::uint8_t> all = client.socket->SentBytes();
    ASSERT_GE(all.size(), protocol::kMessageSize) << k.text;
    logins.push_back(protocol::MessageBlock::FromBytes(
        std::span<const std::uint8_t>(all.data(), protocol::kMessageSize)));
    EXPECT_EQ(SentDialect(logins), k.number) << k.text;
    const toolkit::ListBox& line = client.c.MainForm->Sysmsg[0];
    EXPECT_EQ(line.ListCount() > 0 && line.List(0) == "文件出错，方言使用普通话", k.number == 10) << k.text;
  }
}

// The user's dialect turns its label in the chooser red; the chooser is loaded for it, hidden.
TEST_F(SessionTest, TheUsersDialectIsMarkedInTheChooser) {
  WriteFile(t.home->File("dialect.ini"),
            "[dialect1]\nnum=3\n1=a\n2=b\n3=c\n[dialect2]\nnum=3\n1=10\n2=21\n3=5\n");
  WriteFile(t.home->File("abc_dialect.ini"), "[default]\nnum=2\n[dialect2]\nnum=3\n1=10\n2=21\n3=5\n");
  StartAndConnect();
  ASSERT_EQ(SentDialect(SentOfType(protocol::msgtype::kLoginMsg)), 21u);
  ASSERT_TRUE(t.c.FrmDialect && t.c.FrmDialect->Loaded());
  EXPECT_FALSE(t.c.FrmDialect->Visible());
  const auto& labels = t.c.FrmDialect->Lbl_dialect;
  EXPECT_EQ(labels[0].ForeColor(), sound::kDialectYellow);
  EXPECT_EQ(labels[1].ForeColor(), sound::kDialectRed);
  EXPECT_EQ(labels[2].ForeColor(), sound::kDialectYellow);
}

TEST_F(SessionTest, AccountsBecomeOneFileNameComponent) {
  EXPECT_EQ(SafeFileComponent("abc"), "abc");
  EXPECT_EQ(SafeFileComponent("张三"), "张三");
  EXPECT_EQ(SafeFileComponent("../x"), "..%2Fx");
  EXPECT_EQ(SafeFileComponent(".."), "%2E%2E");
  EXPECT_EQ(SafeFileComponent("a\\b\n%"), "a%5Cb%0A%25");
}

}  // namespace
}  // namespace pelmark::session
