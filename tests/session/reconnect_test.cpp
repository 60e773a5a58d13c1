// The automatic reconnection on the virtual clock: a logged-in client loses its socket and the
// hidden reconnection window's timers drive the attempts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/phase.h"
#include "session/session_fixture.h"
#include "session/table_view.h"
#include "table/exit_form.h"
#include "table/main_form.h"
#include "table/other_exit_form.h"
#include "table/reconnect_form.h"

namespace pelmark::session {
namespace {

using protocol::MessageBlock;

constexpr const char* kReconnectingLine = "正在重新连接服务器...";
constexpr const char* kGaveUp = "重连失败，请检查您的网络！";
constexpr const char* kRefused = "重连服务器失败，退出后请重新入座！";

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

  // Notes when each reconnect request (or login) goes out, after whatever the socket's send
  // hook did; with cutAfterMs >= 0 the server closes the link that long after each.
  void RecordRequests(int cutAfterMs = -1) {
    t.socket->onSend = [this, cutAfterMs, before = t.socket->onSend](support::FakeSocket& s,
                                                                      std::span<const std::uint8_t> b) {
      if (before) before(s, b);
      if (b.size() != protocol::kMessageSize) return;
      if (b[3] != protocol::msgtype::kReconnectMsg && b[3] != protocol::msgtype::kLoginMsg) return;
      requests.push_back(t.loop.NowMs());
      if (cutAfterMs >= 0) s.PeerCloseAfter(cutAfterMs);
    };
  }
  // Runs to just before `at`: not ended; then just after it: ended as a refused reconnection.
  void EndsAsRefusedAt(std::int64_t at) {
    t.loop.RunFor(at - 100 - t.loop.NowMs());
    EXPECT_FALSE(t.c.Ended());
    t.loop.RunFor(200);
    EXPECT_TRUE(NoticeShown(kRefused));
    EXPECT_TRUE(Restored());
    EXPECT_EQ(t.c.EndCode(), client::kExitFailure);
  }

  std::size_t loginSends = 0;
  std::int64_t lostAt = 0;
  std::vector<std::int64_t> connectTimes;
  std::vector<std::int64_t> requests;  // when each reconnect request went out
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
  EXPECT_FALSE(t.c.hand.InGame);
  // The window stays loaded and hidden, its attempts over; the last attempt's connect is left
  // to finish (it never does here).
  EXPECT_TRUE(FormLoaded());
  EXPECT_FALSE(t.c.frmReconnect->Visible());
  EXPECT_FALSE(t.c.frmReconnect->TimerCount.Enabled());
  EXPECT_EQ(t.socket->State(), platform::kSocketConnecting);

  // The server comes back: no new attempt, nothing is sent, and the notice waits for the
  // player however long he takes.
  ServerBack();
  t.loop.RunFor(600000);
  EXPECT_EQ(connectTimes.size(), 21u);
  EXPECT_EQ(t.socket->sent.size(), loginSends);
  EXPECT_TRUE(NoticeShown(kGaveUp));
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
  EXPECT_TRUE(NoticeShown(kRefused));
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

// The network comes back in the last seconds: the last attempt's connect finishes after the
// give-up (each one takes 4 s, so the next attempt closes every earlier one first). It still
// carries the request, and the reply decides as at any attempt; an answer that never comes
// ends the client 30 s after the request.
enum class LateReply { kAccepted, kRefused, kNone };

class LateConnectTest : public ReconnectTest, public ::testing::WithParamInterface<LateReply> {};

TEST_P(LateConnectTest, TheLastAttemptsConnectFinishingAfterTheGiveUpCarriesTheRequest) {
  SeatedThenLost();
  t.socket->onConnect = [this](support::FakeSocket& s) {
    connectTimes.push_back(t.loop.NowMs());
    s.FinishConnectAfter(4000, true);
  };
  RecordRequests();
  t.loop.RunFor(66200);
  ASSERT_TRUE(NoticeShown(kGaveUp));
  EXPECT_TRUE(requests.empty());
  t.loop.RunFor(1200);  // the last connect finishes 4 s after the attempt at 63 s
  ASSERT_EQ(connectTimes.size(), 21u);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_GE(requests[0] - connectTimes.back(), 4000);
  EXPECT_LE(requests[0] - connectTimes.back(), 4250);
  EXPECT_EQ(SentTypes(loginSends).at(0), protocol::msgtype::kReconnectMsg);

  switch (GetParam()) {
    case LateReply::kAccepted:
      Serve(Reply29(1));
      EXPECT_TRUE(t.c.session.LoggedIn);
      EXPECT_TRUE(t.c.session.Reconnected);
      t.loop.RunFor(120000);
      EXPECT_FALSE(t.c.Ended());
      EXPECT_EQ(connectTimes.size(), 21u);
      break;
    case LateReply::kRefused:
      Serve(Reply29(0));
      EXPECT_TRUE(NoticeShown(kRefused));
      EXPECT_TRUE(Restored());
      EXPECT_EQ(t.c.EndCode(), client::kExitFailure);
      break;
    case LateReply::kNone:
      EndsAsRefusedAt(requests[0] + kReconnectAnswerMs);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, LateConnectTest,
                         ::testing::Values(LateReply::kAccepted, LateReply::kRefused, LateReply::kNone));

// A reply that comes in the last seconds before the give-up is used: no notice.
TEST_F(ReconnectTest, AReplyJustBeforeTheGiveUpIsUsed) {
  SeatedThenLost();
  t.loop.RunFor(62000);  // twenty attempts fail
  ASSERT_EQ(connectTimes.size(), 20u);
  ServerBack();
  t.loop.RunFor(2000);  // the 21st connects
  ASSERT_EQ(SentOfType(protocol::msgtype::kReconnectMsg).size(), 1u);
  t.loop.RunFor(1500);
  Serve(Reply29(1));
  t.loop.RunFor(60000);
  EXPECT_TRUE(t.c.session.LoggedIn);
  EXPECT_FALSE(FormLoaded());
  EXPECT_FALSE(t.c.frmOtherExit->Visible());
  EXPECT_FALSE(t.c.Ended());
}

// The notice's OK after the give-up returns to idle: what the give-up left running (the last
// connect, the login step, the hidden window) ends with it.
TEST_F(ReconnectTest, TheNoticesOkAfterTheGiveUpEndsWhatWasLeftRunning) {
  SeatedThenLost();
  t.loop.RunFor(66200);
  ASSERT_TRUE(NoticeShown(kGaveUp));
  ASSERT_TRUE(t.c.conn.SoftTimers[connection::kLoginSlot].Flag);
  t.c.frmOtherExit->imgOK.Click();
  EXPECT_TRUE(Restored());
  EXPECT_FALSE(FormLoaded());
  EXPECT_FALSE(t.c.conn.SoftTimers[connection::kLoginSlot].Flag);
  EXPECT_NE(t.socket->State(), platform::kSocketConnecting);
  ServerBack();
  t.loop.RunFor(60000);
  EXPECT_EQ(t.socket->sent.size(), loginSends);
  EXPECT_FALSE(t.c.Ended());
}

// ---- What ends the table after an accepted reconnection ----

// How the table ends for the player right after the server accepted the reconnection.
enum class TableEnd { kKick, kOwnCoinsShort, kExitDialog, kHallLeave, kReset };

struct EndCase {
  const char* name;
  TableEnd end;
  int afterMs;  // from the accepted reply; both before the attempts' next 3-s tick
};

class EndAfterReconnectTest : public ReconnectTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  // Dealt, the connection cut, the first attempt reconnects and the server accepts it.
  void ReconnectedInAHand() {
    Seated();
    Serve(PlainDeal(1));
    t.loop.RunFor(6000);
    ASSERT_TRUE(t.c.hand.InGame);
    ServerBack();
    t.socket->Break();
    t.loop.RunFor(3300);
    ASSERT_EQ(connectTimes.size(), 1u);
    ASSERT_EQ(SentOfType(protocol::msgtype::kReconnectMsg).size(), 1u);
    Serve(Reply29(1));
    ASSERT_TRUE(t.c.session.LoggedIn);
  }

  void EndTheTable(TableEnd end) {
    switch (end) {
      case TableEnd::kKick: {
        protocol::KickMsg k;
        k.text = "你已被请出本桌";
        Serve(k.Build());
        break;
      }
      case TableEnd::kOwnCoinsShort: {
        protocol::TableStateMsg m;
        m.kind = 3;
        m.shortSeats = 1;  // the own seat
        Serve(m.Build());
        break;
      }
      case TableEnd::kExitDialog:
        t.c.MainForm->AnNiu.Click(8);
        ASSERT_TRUE(t.c.frmExit->Visible());
        t.c.frmExit->pbCloseMe.Click();
        break;
      case TableEnd::kHallLeave:
        t.hall->Deliver(connection::kHallIdleMsg);
        t.loop.RunFor(100);
        break;
      case TableEnd::kReset:
        ResetSession(t.c);
        break;
    }
  }

  // Nothing of the reconnection is left: its window, its timers, an attempt or its connect.
  void ExpectNoReconnectionLeft() {
    const table::ReconnectForm& f = *t.c.frmReconnect;
    EXPECT_FALSE(f.Loaded());
    EXPECT_FALSE(f.TimerReconnect.Enabled());
    EXPECT_FALSE(f.TimerCount.Enabled());
    EXPECT_FALSE(t.c.session.ReconnectRunning);
    EXPECT_FALSE(client::In(t.c, client::Phase::Reconnecting));
    EXPECT_EQ(t.c.session.ReconnectDeadlineMs, -1);
    EXPECT_FALSE(t.c.conn.SoftTimers[connection::kLoginSlot].Flag);
  }
};

TEST_P(EndAfterReconnectTest, StartsNoNewReconnection) {
  ReconnectedInAHand();
  t.loop.RunFor(GetParam().afterMs);
  EndTheTable(GetParam().end);
  ASSERT_FALSE(t.c.Ended());
  t.loop.RunFor(70000);
  EXPECT_EQ(SentOfType(protocol::msgtype::kReconnectMsg).size(), 1u);
  EXPECT_EQ(connectTimes.size(), 1u);
  EXPECT_NE(view::SysMsgFirst(t.c, 0), kReconnectingLine);
  ExpectNoReconnectionLeft();
  EXPECT_FALSE(t.c.Ended());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndAfterReconnectTest,
    ::testing::Values(EndCase{"kick_at_once", TableEnd::kKick, 0},
                      EndCase{"kick_later", TableEnd::kKick, 2500},
                      EndCase{"coins_short_at_once", TableEnd::kOwnCoinsShort, 0},
                      EndCase{"coins_short_later", TableEnd::kOwnCoinsShort, 2500},
                      EndCase{"exit_dialog_at_once", TableEnd::kExitDialog, 0},
                      EndCase{"exit_dialog_later", TableEnd::kExitDialog, 2500},
                      EndCase{"hall_leave_at_once", TableEnd::kHallLeave, 0},
                      EndCase{"hall_leave_later", TableEnd::kHallLeave, 2500},
                      EndCase{"reset_at_once", TableEnd::kReset, 0},
                      EndCase{"reset_later", TableEnd::kReset, 2500}),
    [](const auto& info) { return std::string(info.param.name); });

// The accepted reply ends the reconnection, not reconnecting for good: a cut again soon after
// starts a reconnection of its own (its first attempt 3 s after the cut, counted from none),
// which the server accepts in turn.
class CutAgainTest : public ReconnectTest, public ::testing::WithParamInterface<int> {};

TEST_P(CutAgainTest, ACutSoonAfterAnAcceptedReconnectionReconnectsAfresh) {
  SeatedThenLost();
  ServerBack();
  t.loop.RunFor(3300);
  ASSERT_EQ(SentOfType(protocol::msgtype::kReconnectMsg).size(), 1u);
  Serve(Reply29(1));
  EXPECT_FALSE(FormLoaded());
  t.loop.RunFor(GetParam());
  connectTimes.clear();
  const std::int64_t cutAt = t.loop.NowMs();
  t.socket->Break();
  t.loop.RunFor(3300);
  ASSERT_EQ(connectTimes.size(), 1u);
  EXPECT_GE(connectTimes[0] - cutAt, 3000);
  EXPECT_EQ(SentOfType(protocol::msgtype::kReconnectMsg).size(), 2u);
  Serve(Reply29(1));
  EXPECT_TRUE(t.c.session.LoggedIn);
  EXPECT_FALSE(FormLoaded());
  t.loop.RunFor(30000);
  EXPECT_EQ(connectTimes.size(), 1u);
  EXPECT_FALSE(t.c.Ended());
}

INSTANTIATE_TEST_SUITE_P(AfterMs, CutAgainTest, ::testing::Values(500, 2500));

// What takes the client off the table during the outage (the hall's connect, the window's
// cancel, the hall's leave) ends the reconnection whole: the fresh login that follows is a
// table of its own, logged in for good, never a reconnection still waiting for its answer.
enum class OutageEnd { kHallConnect, kCancel, kHallLeave };

class EndDuringOutageTest : public ReconnectTest, public ::testing::WithParamInterface<OutageEnd> {};

TEST_P(EndDuringOutageTest, TheNextLoginIsATableOfItsOwn) {
  SeatedThenLost();
  t.loop.RunFor(3100);
  ASSERT_EQ(connectTimes.size(), 1u);
  ASSERT_TRUE(client::In(t.c, client::Phase::Reconnecting));
  switch (GetParam()) {
    case OutageEnd::kHallConnect:
      break;
    case OutageEnd::kCancel:
      t.c.frmReconnect->pbCancel.Click();
      break;
    case OutageEnd::kHallLeave:
      t.hall->Deliver(connection::kHallIdleMsg);
      t.loop.RunFor(100);
      break;
  }
  ASSERT_FALSE(t.c.Ended());
  ServerBack();
  t.hall->Deliver(connection::kHallConnectMsg);
  t.loop.RunFor(300);
  ASSERT_EQ(SentOfType(protocol::msgtype::kLoginMsg).size(), 2u);
  LogIn();
  Serve(Info("abc", 1, 1));
  Serve(Info("robot1", 1, 2));
  Serve(Info("robot2", 1, 4));
  EXPECT_TRUE(client::In(t.c, client::Phase::Seated));
  t.loop.RunFor(60000);
  EXPECT_FALSE(t.c.Ended());
  EXPECT_TRUE(t.c.session.LoggedIn);
  EXPECT_TRUE(client::In(t.c, client::Phase::Seated));
  EXPECT_TRUE(SentOfType(protocol::msgtype::kReconnectMsg).empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, EndDuringOutageTest,
                         ::testing::Values(OutageEnd::kHallConnect, OutageEnd::kCancel, OutageEnd::kHallLeave),
                         [](const auto& info) {
                           switch (info.param) {
                             case OutageEnd::kHallConnect: return std::string("hall_connect");
                             case OutageEnd::kCancel: return std::string("cancel");
                             case OutageEnd::kHallLeave: return std::string("hall_leave");
                           }
                           return std::string("?");
                         });

// ---- A reconnection never answered ----

// How the server keeps quiet once it took the request: it holds the link, or closes it (at
// once, or after the 3-s tick has unloaded the window, so that every cut starts a new
// reconnection) and takes the next attempt's request the same way.
struct Silence {
  const char* name;
  int cutAfterMs;  // -1: the link is held
};

class UnansweredReconnectTest : public ReconnectTest, public ::testing::WithParamInterface<Silence> {};

TEST_P(UnansweredReconnectTest, EndsAsARefusedOne30sAfterTheFirstRequest) {
  SeatedThenLost();
  ServerBack();
  RecordRequests(GetParam().cutAfterMs);
  t.loop.RunFor(3300);
  ASSERT_EQ(requests.size(), 1u);
  EndsAsRefusedAt(requests[0] + kReconnectAnswerMs);
  if (GetParam().cutAfterMs >= 0) {
    EXPECT_GE(requests.size(), 3u);  // each cut reconnected
  }
}

// An answer late but within the wait is used, and the next outage waits afresh from its own
// first request.
TEST_P(UnansweredReconnectTest, ALateAnswerWithinTheWaitIsUsedAndTheNextOutageWaitsAfresh) {
  SeatedThenLost();
  ServerBack();
  RecordRequests(GetParam().cutAfterMs);
  t.loop.RunFor(3300);
  ASSERT_EQ(requests.size(), 1u);
  // From 20 s on the server holds the link it gets, and answers just within the wait.
  t.loop.RunFor(requests[0] + 20000 - t.loop.NowMs());
  t.socket->onSend = nullptr;
  t.loop.RunFor(requests[0] + kReconnectAnswerMs - 400 - t.loop.NowMs());
  ASSERT_FALSE(t.c.Ended());
  ASSERT_EQ(t.socket->State(), platform::kSocketConnected);
  Serve(Reply29(1));
  ASSERT_TRUE(t.c.session.LoggedIn);
  t.loop.RunFor(60000);
  EXPECT_FALSE(t.c.Ended());

  requests.clear();
  RecordRequests(GetParam().cutAfterMs);
  t.socket->Break();
  t.loop.RunFor(3400);
  ASSERT_EQ(requests.size(), 1u);
  EndsAsRefusedAt(requests[0] + kReconnectAnswerMs);
}

INSTANTIATE_TEST_SUITE_P(Silences, UnansweredReconnectTest,
                         ::testing::Values(Silence{"held", -1}, Silence{"cut_at_once", 1},
                                           Silence{"cut_after_5s", 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hall's connect during the outage logs in afresh: a login never answered there ends as
// an unanswered login does, 30 s after it went out.
TEST_F(ReconnectTest, TheHallsConnectDuringTheOutageNeverAnsweredEndsAsAnUnansweredLogin) {
  SeatedThenLost();
  t.loop.RunFor(3100);
  ServerBack();
  RecordRequests();
  t.hall->Deliver(connection::kHallConnectMsg);
  t.loop.RunFor(300);
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(SentOfType(protocol::msgtype::kLoginMsg).size(), 2u);
  t.loop.RunFor(requests[0] + kLoginAnswerMs - 100 - t.loop.NowMs());
  EXPECT_FALSE(t.c.Ended());
  t.loop.RunFor(200);
  EXPECT_EQ(t.c.EndCode(), client::kExitFailure);
  EXPECT_TRUE(Restored());
  EXPECT_EQ(Posted().back(), connection::kHallConnectMsg);
  EXPECT_EQ(view::SysMsgFirst(t.c, 0), "服务器没有响应，请重新在大厅就座后进入游戏！");
}

// A message cut by the loss is dropped; the reconnection's messages are read whole, in order.
TEST_F(ReconnectTest, APartlyReceivedMessageIsDroppedAtTheAttempt) {
  Seated();
  // A settlement cut after 100 bytes; if its head stayed in the ring, the leave after the
  // reconnection would be read out of step and empty no seat.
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
  protocol::PlayerLeftMsg left;
  left.name = "leaver";
  t.c.custom[2].name = "leaver";
  Arrive(Reply29(1));
  Arrive(bid);
  Arrive(left.Build());
  t.loop.RunFor(400);
  EXPECT_TRUE(t.c.session.LoggedIn);
  EXPECT_TRUE(t.c.custom[2].name.empty());  // the leave was read whole after the settlement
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

// ---- Through the SOCKS5 proxy ----

// A client that logged in through a scripted proxy: every connect reaches the proxy (unless the
// test holds it), the greeting is answered "no authentication", and the CONNECT is granted or
// refused as `refuse` says.
class ProxyReconnectTest : public ReconnectTest {
 protected:
  ProxyReconnectTest() {
    t.socket->onConnect = [this](support::FakeSocket& s) {
      connectTimes.push_back(t.loop.NowMs());
      if (connectDelayMs > 0) {
        s.FinishConnectAfter(connectDelayMs, true);
      } else {
        s.FinishConnect(true);
      }
    };
    t.socket->onSend = [this](support::FakeSocket& s, std::span<const std::uint8_t> b) {
      if (b.size() == 4 && b[0] == 5) {
        ++greetings;
        s.ArriveAfter(1, {5, 0});
      } else if (b.size() == 10 && b[0] == 5 && b[1] == 1) {
        s.ArriveAfter(1, {5, static_cast<std::uint8_t>(refuse ? 5 : 0), 0, 1, 127, 0, 0, 1, 0x0F, 0xA0});
      }
    };
  }
  void SeatedThroughTheProxyThenLost() {
    StartWith("abc$pw$10.0.0.1$4000$$5$10.0.0.2$1080$$$0$$$0$0$");
    ASSERT_FALSE(t.c.Ended());
    t.loop.RunFor(250);
    LogIn();
    Serve(Info("abc", 1, 1));
    Serve(Info("robot1", 1, 2));
    Serve(Info("robot2", 1, 4));
    ASSERT_TRUE(t.c.session.LoggedIn);
    loginSends = t.socket->sent.size();
    connectTimes.clear();
    greetings = 0;
    lostAt = t.loop.NowMs();
    t.socket->Break();
    t.loop.RunFor(60);
  }

  // The reconnect requests sent (the handshakes' bytes are sent apart from the blocks).
  std::size_t Requests() const {
    return static_cast<std::size_t>(
        std::count_if(t.socket->sent.begin(), t.socket->sent.end(), [](const auto& b) {
          return b.size() == protocol::kMessageSize && b[3] == protocol::msgtype::kReconnectMsg;
        }));
  }

  bool refuse = false;
  int connectDelayMs = 0;
  int greetings = 0;
};

// Each attempt is one handshake, with the login step of the direct path off; a refused CONNECT
// is a failed attempt (not a reconnection), and the first granted one sends the request.
TEST_F(ProxyReconnectTest, EachAttemptIsOneHandshakeAndARefusedConnectIsAFailedAttempt) {
  SeatedThroughTheProxyThenLost();
  refuse = true;
  t.loop.RunFor(2 * 3000 + 300);  // two attempts, both refused
  EXPECT_EQ(connectTimes.size(), 2u);
  EXPECT_EQ(greetings, 2);
  EXPECT_FALSE(t.c.conn.SoftTimers[connection::kLoginSlot].Flag);
  EXPECT_TRUE(Requests() == 0);
  EXPECT_TRUE(FormLoaded());
  refuse = false;
  t.loop.RunFor(3000);
  EXPECT_EQ(greetings, 3);
  EXPECT_FALSE(t.c.conn.SoftTimers[connection::kLoginSlot].Flag);
  ASSERT_EQ(Requests(), 1u);
  t.loop.RunFor(3000);
  EXPECT_FALSE(FormLoaded());
  EXPECT_EQ(connectTimes.size(), 3u);
  Serve(Reply29(1));
  EXPECT_TRUE(t.c.session.LoggedIn);
}

// A proxy that refuses every CONNECT: 21 handshakes, then the leave-table notice. The failure's
// box is modal (attempts go on under it) and shows once in the outage, not once per attempt.
TEST_F(ProxyReconnectTest, AProxyRefusingEveryAttemptShowsOneBoxThenTheNotice) {
  SeatedThroughTheProxyThenLost();
  refuse = true;
  t.msgBox->whileShown = [this] { t.loop.RunFor(10000); };  // the player reads it for a while
  t.loop.RunFor(66300);
  EXPECT_EQ(greetings, 21);
  EXPECT_TRUE(NoticeShown(kGaveUp));
  ASSERT_EQ(t.msgBox->shown.size(), 1u);
  EXPECT_EQ(t.msgBox->shown[0].Text, connection::kProxyConnectFailed);
  EXPECT_EQ(Requests(), 0u);
  EXPECT_FALSE(t.c.Ended());
}

// A proxy slow to accept: the 3-s tick that comes during the handshake's wait makes no second
// attempt; the next tick finds the handshake done.
TEST_F(ProxyReconnectTest, ATickDuringTheProxysConnectIsSkipped) {
  SeatedThroughTheProxyThenLost();
  connectDelayMs = 4000;
  t.loop.RunFor(3000 + 4300);  // the attempt at 3 s, the tick at 6 s inside it, done at 7 s
  EXPECT_EQ(connectTimes.size(), 1u);
  EXPECT_EQ(greetings, 1);
  EXPECT_EQ(Requests(), 1u);
  t.loop.RunFor(2000);  // the tick at 9 s
  EXPECT_FALSE(FormLoaded());
  EXPECT_EQ(connectTimes.size(), 1u);
}

// A player-left message waits in the ring behind a settlement held for the props plug-in; a cut
// meanwhile must not lose it: the reconnection keeps what came whole before the loss (through
// the proxy too), and once the settlement is shown the leave is handled at the table as it
// stood, before the reconnect reply behind it: the seat is emptied.
class HeldLeaveTest : public ProxyReconnectTest {
 protected:
  void SettlementHeldThenLeftThenCut(const std::string& line) {
    t.props->load = platform::PropLoad::kLoaded;
    StartWith(line);
    ASSERT_FALSE(t.c.Ended());
    t.loop.RunFor(250);
    LogIn();
    Serve(Info("abc", 1, 1));
    Serve(Info("robot1", 1, 2));
    Serve(Info("robot2", 1, 4));
    ASSERT_GE(t.c.props.Prop_GameDllState, 1);
    MessageBlock notice;
    notice.SetType(protocol::msgtype::kPropMsg46);
    Serve(notice);
    Serve(protocol::HandOverMsg().Build());
    ASSERT_TRUE(t.c.props.SettlePending);
    protocol::PlayerLeftMsg left;
    left.name = "robot2";
    Serve(left.Build());
    ASSERT_EQ(t.c.custom[2].name, "robot2");  // it waits for the settlement

    t.socket->Break();
    t.loop.RunFor(3300);
    ASSERT_EQ(Requests(), 1u);
    Serve(Reply29(1));     // it waits behind the held player-left, as everything does
    t.loop.RunFor(11000);  // the plug-in gives no results: the settlement shows after 10 s
    EXPECT_EQ(t.c.table.GameCount, 1);
    EXPECT_TRUE(t.c.custom[2].name.empty());
    EXPECT_TRUE(t.c.session.LoggedIn);
    EXPECT_FALSE(t.c.Ended());
  }
};

TEST_F(HeldLeaveTest, DirectConnection) {
  SettlementHeldThenLeftThenCut("abc$pw$10.0.0.1$4000$$0$$0$$$0$$$1$0$");
}

TEST_F(HeldLeaveTest, ThroughTheProxy) {
  SettlementHeldThenLeftThenCut("abc$pw$10.0.0.1$4000$$5$10.0.0.2$1080$$$0$$$1$0$");
}

// The hall's connect during the outage logs in afresh through the proxy too: the buffer the
// attempts made a reconnect request goes out as a login again.
TEST_F(ProxyReconnectTest, TheHallsConnectThroughTheProxyLogsInAfresh) {
  SeatedThroughTheProxyThenLost();
  refuse = true;
  t.loop.RunFor(3100);
  ASSERT_EQ(greetings, 1);
  ASSERT_EQ(t.c.conn.check.Type(), protocol::msgtype::kReconnectMsg);
  refuse = false;
  t.hall->Deliver(connection::kHallConnectMsg);
  t.loop.RunFor(300);
  EXPECT_FALSE(FormLoaded());
  ASSERT_EQ(t.socket->sent.back().size(), protocol::kMessageSize);
  EXPECT_EQ(t.socket->sent.back()[3], protocol::msgtype::kLoginMsg);
  EXPECT_EQ(Requests(), 0u);
}

// Through the proxy the request goes out at the end of the handshake; unanswered, it ends the
// client 30 s later as a refused reconnection does.
TEST_F(ProxyReconnectTest, ARequestNeverAnsweredThroughTheProxyEndsAsARefusedOne) {
  SeatedThroughTheProxyThenLost();
  RecordRequests();
  t.loop.RunFor(3300);
  ASSERT_EQ(requests.size(), 1u);
  EndsAsRefusedAt(requests[0] + kReconnectAnswerMs);
}

}  // namespace
}  // namespace pelmark::session
