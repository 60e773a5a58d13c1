// The automatic reconnection on the virtual clock: a logged-in client loses its socket and the
// hidden reconnection window's timers drive the attempts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/session_fixture.h"
#include "session/table_view.h"
#include "table/other_exit_form.h"
#include "table/reconnect_form.h"

namespace pelmark::session {
namespace {

using protocol::MessageBlock;

constexpr const char* kReconnectingLine = "正在重新连接服务器...";
constexpr const char* kGaveUp = "重连失败，请检查您的网络！";

class ReconnectTest : public SessionTest {
 protected:
  // Logged in and seated, then the connection breaks; connects are left pending unless the
  // test says otherwise. The loss is noticed within one tick.
  void SeatedThenLost() {
    Seated();
    loginSends = t.socket->sent.size();
    t.socket->onConnect = [this](support::FakeSocket&) { connectTimes.push_back(t.loop.NowMs()); };
    lostAt = t.loop.NowMs();
    t.socket->Break();
    t.loop.RunFor(60);
  }
  // From now on every connect succeeds at once.
  void ServerBack() {
    t.socket->onConnect = [this](support::FakeSocket& s) {
      connectTimes.push_back(t.loop.NowMs());
      s.FinishConnect(true);
    };
  }
  bool FormLoaded() const { return t.c.frmReconnect->Loaded(); }
  bool NoticeShown(const std::string& text) const {
    return t.c.frmOtherExit->Visible() && t.c.frmOtherExit->Label1.Caption() == text;
  }
  std::vector<std::uint8_t> SentTypes(std::size_t from) const {
    std::vector<std::uint8_t> types;
    for (std::size_t i = from; i < t.socket->sent.size(); ++i) types.push_back(t.socket->sent[i][3]);
    return types;
  }
  MessageBlock Reply29(std::uint8_t result) const {
    protocol::ReconnectReplyMsg r;
    r.result = result;
    MessageBlock m = r.Build();
    m.SetEchoToken({0x77, 0x66});  // never kept
    return m;
  }

  std::size_t loginSends = 0;
  std::int64_t lostAt = 0;
  std::vector<std::int64_t> connectTimes;
};

TEST_F(ReconnectTest, NoServerMeansTwentyOneAttemptsThreeSecondsApartThenTheNotice) {
  SeatedThenLost();
  EXPECT_FALSE(t.c.session.LoggedIn);
  ASSERT_TRUE(FormLoaded());
  EXPECT_FALSE(t.c.frmReconnect->Visible());
  EXPECT_EQ(t.c.frmReconnect->lbTime.Caption(), "0 秒后自动重连");

  t.loop.RunFor(65900);
  ASSERT_EQ(connectTimes.size(), 21u);
  EXPECT_GE(connectTimes[0] - lostAt, 3000);
  EXPECT_LE(connectTimes[0] - lostAt, 3100);
  for (std::size_t i = 1; i < connectTimes.size(); ++i) EXPECT_EQ(connectTimes[i] - connectTimes[i - 1], 3000);
  EXPECT_EQ(view::SysMsgFirst(t.c, 0), kReconnectingLine);
  EXPECT_FALSE(t.c.frmOtherExit->Visible());

  t.loop.RunFor(200);  // 66 s after the loss
  EXPECT_TRUE(NoticeShown(kGaveUp));
  EXPECT_FALSE(FormLoaded());
  EXPECT_FALSE(t.c.conn.SoftTimers[connection::kLoginSlot].Flag);
  EXPECT_FALSE(t.c.hand.InGame);

  // The server comes back: nothing reconnects and nothing is sent.
  ServerBack();
  t.loop.RunFor(30000);
  EXPECT_EQ(connectTimes.size(), 21u);
  EXPECT_EQ(t.socket->sent.size(), loginSends);
  EXPECT_FALSE(t.c.Ended());
}

// The server comes back before the fourth attempt: that attempt reconnects with a type-28
// request and the window goes at the next 3-s tick.
TEST_F(ReconnectTest, TheFirstAttemptAfterTheServerIsBackReconnects) {
  SeatedThenLost();
  t.loop.RunFor(3 * 3000);  // three attempts fail
  ASSERT_EQ(connectTimes.size(), 3u);
  ServerBack();
  t.loop.RunFor(3300);
  ASSERT_EQ(connectTimes.size(), 4u);
  EXPECT_TRUE(FormLoaded());
  ASSERT_FALSE(SentTypes(loginSends).empty());
  EXPECT_EQ(SentTypes(loginSends)[0], protocol::msgtype::kReconnectMsg);
  t.loop.RunFor(3000);
  EXPECT_FALSE(FormLoaded());
  EXPECT_EQ(connectTimes.size(), 4u);
}

TEST_F(ReconnectTest, ConnectingAtTheFirstAttemptMakesOneAttempt) {
  SeatedThenLost();
  ServerBack();
  t.loop.RunFor(3300);
  ASSERT_EQ(connectTimes.size(), 1u);
  ASSERT_FALSE(SentTypes(loginSends).empty());
  EXPECT_EQ(SentTypes(loginSends)[0], protocol::msgtype::kReconnectMsg);
  t.loop.RunFor(3000);
  EXPECT_FALSE(FormLoaded());
  t.loop.RunFor(30000);
  EXPECT_EQ(connectTimes.size(), 1u);
}

TEST_F(ReconnectTest, TheRequestCarriesTheIdAndTheLastTokenAndKeepsTheLogin) {
  Seated();
  const MessageBlock login = SentOfType(protocol::msgtype::kLoginMsg).at(0);
  MessageBlock info = Info("robot3", 1, 2);
  info.SetEchoToken({0x12, 0x34});
  Serve(info);
  t.c.conn.ReconnectId = 511;
  ServerBack();
  t.socket->Break();
  t.loop.RunFor(3300);
  Serve(Reply29(1));  // a type 29 leaves the token alone
  t.socket->Break();
  t.c.conn.ReconnectId = 2147483648u;
  t.loop.RunFor(3300);

  const auto requests = SentOfType(protocol::msgtype::kReconnectMsg);
  ASSERT_EQ(requests.size(), 2u);
  const std::array<std::array<std::uint8_t, 4>, 2> ids = {{{0xFF, 0x01, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x80}}};
  for (std::size_t r = 0; r < 2; ++r) {
    const MessageBlock& m = requests[r];
    EXPECT_EQ(m.U8(260), 0x12);
    EXPECT_EQ(m.U8(261), 0x34);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(m.U8(268 + i), ids[r][i]);
    for (std::size_t i = 0; i < protocol::kMessageSize; ++i) {
      if (i == 3 || i == 260 || i == 261 || (i >= 268 && i <= 271)) continue;
      EXPECT_EQ(m.U8(i), login.U8(i)) << "byte " << i;
    }
  }
}

TEST_F(ReconnectTest, AnAcceptedReplyLogsInAgainWithoutTouchingTheLoginsState) {
  SeatedThenLost();
  ServerBack();
  t.loop.RunFor(3300);
  const auto token = t.c.conn.EchoToken;
  const auto webCalls = t.web->navigations.size();
  Serve(Reply29(1));
  EXPECT_TRUE(t.c.session.LoggedIn);
  EXPECT_TRUE(t.c.session.Reconnected);
  EXPECT_TRUE(t.c.session.ReconnectOk);
  EXPECT_EQ(t.c.conn.EchoToken, token);
  EXPECT_EQ(t.web->navigations.size(), webCalls);
  EXPECT_EQ(view::SysMsgFirst(t.c, 0), "正在重连服务器，请等待...！");
  EXPECT_FALSE(t.c.Ended());
}

TEST_F(ReconnectTest, ARefusedReplyShowsTheNoticeRestoresTheHallAndEnds) {
  SeatedThenLost();
  ServerBack();
  t.loop.RunFor(3300);
  Serve(Reply29(0));
  EXPECT_TRUE(NoticeShown("重连服务器失败，退出后请重新入座！"));
  EXPECT_TRUE(Restored());
  EXPECT_EQ(t.c.EndCode(), client::kExitFailure);
}

TEST_F(ReconnectTest, ARefusedReplyWhileMinimisedEndsWithoutTheNotice) {
  SeatedThenLost();
  ServerBack();
  t.loop.RunFor(3300);
  view::MinimizeTable(t.c);
  Serve(Reply29(0));
  EXPECT_FALSE(t.c.frmOtherExit->Visible());
  EXPECT_TRUE(Restored());
  EXPECT_EQ(t.c.EndCode(), client::kExitFailure);
}

TEST_F(ReconnectTest, ASecondLossInTheSameRunReconnectsAgain) {
  SeatedThenLost();
  ServerBack();
  t.loop.RunFor(6300);
  Serve(Reply29(1));
  ASSERT_FALSE(FormLoaded());
  t.socket->onConnect = [this](support::FakeSocket&) { connectTimes.push_back(t.loop.NowMs()); };
  t.socket->Break();
  t.loop.RunFor(9100);
  EXPECT_EQ(connectTimes.size(), 1u + 3u);
  EXPECT_TRUE(FormLoaded());
}

TEST_F(ReconnectTest, LeavingForTheHallDuringTheOutageEndsTheReconnection) {
  SeatedThenLost();
  t.loop.RunFor(3100);
  ASSERT_EQ(connectTimes.size(), 1u);
  t.hall->Deliver(connection::kHallIdleMsg);
  t.loop.RunFor(100);
  ServerBack();
  t.loop.RunFor(30000);
  EXPECT_EQ(connectTimes.size(), 1u);
  EXPECT_FALSE(FormLoaded());
  EXPECT_TRUE(SentOfType(protocol::msgtype::kReconnectMsg).empty());
}

TEST_F(ReconnectTest, TheHallsConnectDuringAnAttemptLogsInAfresh) {
  SeatedThenLost();
  t.loop.RunFor(3100);
  ServerBack();
  t.hall->Deliver(connection::kHallConnectMsg);
  t.loop.RunFor(300);
  EXPECT_FALSE(FormLoaded());
  const auto logins = SentOfType(protocol::msgtype::kLoginMsg);
  EXPECT_EQ(logins.size(), 2u);
  EXPECT_TRUE(SentOfType(protocol::msgtype::kReconnectMsg).empty());
  const auto before = connectTimes.size();
  t.loop.RunFor(10000);
  EXPECT_EQ(connectTimes.size(), before);
}

TEST_F(ReconnectTest, AConnectQueuedByAnEarlierAttemptFinishesNothing) {
  SeatedThenLost();
  // Each connect would finish 5 s later, after the next attempt has closed the socket.
  t.socket->onConnect = [this](support::FakeSocket& s) {
    connectTimes.push_back(t.loop.NowMs());
    s.FinishConnectAfter(5000, true);
  };
  t.loop.RunFor(70000);
  EXPECT_TRUE(NoticeShown(kGaveUp));
  t.loop.RunFor(10000);
  EXPECT_NE(t.socket->State(), platform::kSocketConnected);
  EXPECT_EQ(t.socket->sent.size(), loginSends);
}

// A message cut by the loss is dropped; the reconnection's messages are read whole, in order.
TEST_F(ReconnectTest, APartlyReceivedMessageIsDroppedAtTheAttempt) {
  Seated();
  // A settlement: its handling is still a recording stand-in, so the order can be read (the
  // play message this test used before is handled by the hand now and leaves no record).
  const MessageBlock bid = [] {
    MessageBlock m;
    m.SetType(protocol::msgtype::kHandOverMsg);
    return m;
  }();
  t.socket->Arrive(std::span<const std::uint8_t>(bid.data(), 100));
  ServerBack();
  t.socket->Break();
  t.loop.RunFor(3300);
  ASSERT_EQ(SentOfType(protocol::msgtype::kReconnectMsg).size(), 1u);
  t.c.session.StandInCalls.clear();
  MessageBlock left;
  left.SetType(protocol::msgtype::kPlayerLeftMsg);
  Arrive(Reply29(1));
  Arrive(bid);
  Arrive(left);
  t.loop.RunFor(400);
  EXPECT_TRUE(t.c.session.LoggedIn);
  EXPECT_EQ(t.c.session.StandInCalls, (std::vector<std::string>{"settlement", "player left"}));
  EXPECT_FALSE(t.c.Ended());
}

// What the table queued during the outage goes after the reconnect request, never before it.
TEST_F(ReconnectTest, MessagesQueuedDuringTheOutageLeaveAfterTheRequest) {
  SeatedThenLost();
  MessageBlock pass;
  pass.SetType(protocol::msgtype::kPlayStateMsg);
  connection::SendMsg(t.c, pass);
  ServerBack();
  t.loop.RunFor(3400);
  EXPECT_EQ(SentTypes(loginSends),
            (std::vector<std::uint8_t>{protocol::msgtype::kReconnectMsg, protocol::msgtype::kPlayStateMsg}));
}

}  // namespace
}  // namespace pelmark::session
