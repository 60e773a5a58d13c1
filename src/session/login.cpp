// The login reply and the reconnect reply.
#include "client/phase.h"
#include "chat/chat.h"
#include "connection/connection.h"
#include "props/props.h"
#include "session/session.h"
#include "session/table_view.h"
#include "table/exit_form.h"
#include "table/main_form.h"
#include "table/other_exit_form.h"

namespace pelmark::session {

namespace {

constexpr int kKeepAliveMs = 5000;
constexpr const char* kConnectedLine = "连接服务器成功！";
constexpr const char* kWelcome = "欢迎进入";
constexpr const char* kStartFailed = "启动游戏失败，请重新在大厅就座后进入游戏！";
constexpr const char* kVerifyFailed = "验证错误，请重新在大厅就座后进入游戏！";
constexpr const char* kNoAnswer = "服务器没有响应，请重新在大厅就座后进入游戏！";
constexpr const char* kReconnecting = "正在重连服务器，请等待...！";
constexpr const char* kReconnectRefused = "重连服务器失败，退出后请重新入座！";
constexpr std::uint8_t kAccepted = 1;
constexpr std::uint8_t kStartFailedCode = 2;

// A login that did not succeed: the hall hears it, the line says why, and the client ends.
void EndLogin(Client& c, const char* why) {
  connection::PostToHall(c, connection::kHallConnectMsg);
  view::SysMsgClear(c, 0);
  view::SysMsgAdd(c, 0, why);
  if (!connection::RestoreHall(c)) return;
  c.End(client::kExitFailure);
}

// A reconnection that did not succeed: the props plug-in stops, the leave-table notice says so
// over a table in view, the hall comes back and the client ends.
void RefuseReconnection(Client& c) {
  props::ResetPropSession(c);
  if (!view::TableMinimized(c) && c.frmOtherExit) {
    c.frmOtherExit->LoadForm();
    c.frmOtherExit->Label1.SetCaption(kReconnectRefused);
    ShowOtherExit(c);
  }
  if (!connection::RestoreHall(c)) return;
  c.End(client::kExitFailure);
}

}  // namespace

bool LoginOverdue(Client& c) {
  SessionState& s = c.session;
  if (s.LoggedIn || s.ReconnectOk) {  // answered; a reconnection has its own attempts
    s.LoginDeadlineMs = -1;
    return false;
  }
  const std::int64_t now = c.loop.NowMs();
  if (s.LoginDeadlineMs < 0) s.LoginDeadlineMs = now + kLoginAnswerMs;
  return now >= s.LoginDeadlineMs;
}

void EndUnansweredLogin(Client& c) {
  c.session.LoginDeadlineMs = -1;
  EndLogin(c, kNoAnswer);
}

void AwaitReply(Client& c) {
  SessionState& s = c.session;
  if (In(c, Phase::Reconnecting) && s.ReconnectDeadlineMs < 0) {
    s.ReconnectDeadlineMs = c.loop.NowMs() + kReconnectAnswerMs;
  }
}

bool ReconnectOverdue(Client& c) {
  SessionState& s = c.session;
  if (!In(c, Phase::Reconnecting)) {
    s.ReconnectDeadlineMs = -1;
    return false;
  }
  return s.ReconnectDeadlineMs >= 0 && c.loop.NowMs() >= s.ReconnectDeadlineMs;
}

void EndUnansweredReconnect(Client& c) {
  ForgetReconnectWait(c);
  if (c.conn.check.Type() != protocol::msgtype::kReconnectMsg) {
    EndUnansweredLogin(c);
    return;
  }
  RefuseReconnection(c);
}

void ForgetReconnectWait(Client& c) { c.session.ReconnectDeadlineMs = -1; }

void OnLoginReply(Client& c, const protocol::LoginReplyMsg& m) {
  if (!AtLeast(c, Phase::Connecting)) return;
  SessionState& s = c.session;
  c.MainForm->TimerKeepAlive.SetInterval(kKeepAliveMs);
  c.MainForm->TimerKeepAlive.SetEnabled(true);
  props::ForgetHeldFrames(c);
  s.DealtSinceLogin = 0;
  s.g_bTimeLimit = true;
  s.BossMode = false;
  c.conn.Connected = false;

  if (m.result == kAccepted) {
    client::SetPhase(c, Phase::LoggedIn);
    view::HideVideoCovers(c);
    if (c.frmExit) c.frmExit->Hide();
    if (c.frmOtherExit) c.frmOtherExit->Hide();
    s.Leaving = false;
    view::SysMsgClear(c, 1);
    if (view::SysMsgFirst(c, 0).empty()) view::SysMsgAdd(c, 0, kConnectedLine);
    view::SysMsgAdd(c, 1, kWelcome + c.settings->WebHost());
    s.ReconnectOk = true;
    c.chat.ChatTarget = 0;
    c.chat.ChatPrefix.clear();
    view::ClearChatBox(c);
    c.audio.VoiceSetUsed = {};
    connection::PostToHall(c, connection::kHallOnlineMsg);
    s.AutoBossLimit = 2;
    s.TurnSecs = s.BossKey ? 2 : m.turnSecs;
    s.InfoPageUrl = m.infoUrl;
    view::ShowWebPanels(c, s.InfoPageUrl);
    return;
  }
  EndLogin(c, m.result == kStartFailedCode ? kStartFailed : kVerifyFailed);
}

void OnReconnectReply(Client& c, const protocol::ReconnectReplyMsg& m) {
  if (!AtLeast(c, Phase::Connecting)) return;
  SessionState& s = c.session;
  if (m.result == kAccepted) {
    client::ResumeAfterReconnect(c);
    // The reconnection ends here, not at its next 3-s tick: a table closed before that tick
    // (a kick, a table closed for coins) would leave it a closed socket to reconnect.
    EndReconnection(c);
    s.Reconnected = true;
    view::SysMsgClear(c, 0);
    view::SysMsgClear(c, 1);
    view::SysMsgAdd(c, 0, kReconnecting);
    props::RecState(c, 3, true);
    return;
  }
  RefuseReconnection(c);
}

}  // namespace pelmark::session
