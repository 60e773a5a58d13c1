// The automatic reconnection after a lost connection: up to 21 attempts, 3 seconds apart, paced
// by the hidden reconnection window's timers, then the leave-table notice.
#include "client/phase.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "protocol/messages.h"
#include "props/props.h"
#include "session/session.h"
#include "session/table_view.h"
#include "table/other_exit_form.h"
#include "table/reconnect_form.h"
#include "table/table.h"
#include "toolkit/message_box.h"

namespace pelmark::session {

namespace {

constexpr const char* kReconnectingLine = "正在重新连接服务器...";
constexpr const char* kGaveUp = "重连失败，请检查您的网络！";
constexpr const char* kSecondsSuffix = " 秒后自动重连";
// Attempts are made while fewer than this many were made.
constexpr std::int16_t kLastTry = 20;

void ShowSeconds(table::ReconnectForm& f, int secs) {
  f.lbTime.SetCaption(std::to_string(secs) + kSecondsSuffix);
}

// Counts as reconnected: the socket is up and, through the proxy, the handshake is over (a
// proxy that refused the CONNECT leaves the socket open for a moment).
bool Reconnected(const Client& c) {
  if (c.Winsock1->State() != platform::kSocketConnected) return false;
  if (c.conn.ProxyType != connection::kProxySocks5) return true;
  return c.conn.RecvToRing && c.conn.Sock5Step == connection::kSock5Idle;
}

// The window's starting values, as its Load event sets them.
void ResetCountdown(Client& c) {
  table::ReconnectForm& f = *c.frmReconnect;
  c.session.ReconnectTries = 0;
  c.session.ReconnectSecs = 0;
  ShowSeconds(f, 0);
  f.TimerReconnect.SetEnabled(true);
  f.TimerCount.SetEnabled(false);
}

// The countdown is over: the attempts begin, the window stays hidden.
void BeginAttempts(Client& c) {
  table::ReconnectForm& f = *c.frmReconnect;
  f.TimerReconnect.SetEnabled(false);
  c.session.ReconnectSecs = 0;
  ShowSeconds(f, 0);
  f.TimerCount.SetEnabled(true);
  f.Hide();
}

bool Running(const Client& c) {
  const auto& f = c.frmReconnect;
  return f && f->Loaded() && (f->TimerReconnect.Enabled() || f->TimerCount.Enabled());
}

// After the last attempt: no more attempts, the hand is over for the client and the notice
// waits for the player. The window stays loaded and hidden, and the last attempt's connect and
// the login step are left running: a network back in the last seconds still carries the
// request, and the server's reply decides as at any attempt (its own wait bounds it).
void GiveUp(Client& c) {
  c.frmReconnect->TimerCount.SetEnabled(false);
  ForgetReconnectWait(c);
  client::EndHand(c);
  props::ResetPropSession(c);
  if (!c.frmOtherExit) return;
  c.frmOtherExit->LoadForm();
  c.frmOtherExit->Label1.SetCaption(kGaveUp);
  ShowOtherExit(c);
}

}  // namespace

void Reconnect(Client& c, protocol::MessageBlock& check) {
  connection::ConnState& s = c.conn;
  view::SysMsgClear(c, 0);
  view::SysMsgClear(c, 1);
  view::SysMsgAdd(c, 0, kReconnectingLine);
  protocol::MakeReconnectRequest(check, s.EchoToken, s.ReconnectId);
  connection::BeginConnection(s);
  c.Winsock1->Close();
  switch (s.ProxyType) {
    case connection::kProxyDirect: {
      connection::DropPartialMessage(s);
      c.Winsock1->Connect();
      s.SoftTimers[connection::kLoginSlot].Start();
      break;
    }
    case connection::kProxySocks5: {
      s.SoftTimers[connection::kLoginSlot].Stop();
      c.session.ReconnectRunning = true;
      const base::AliveToken token = c.frmReconnect ? c.frmReconnect->Token() : base::AliveToken{};
      connection::ConnectToSock5Server(c, [token] { return token.Alive(); }, true);
      c.session.ReconnectRunning = false;
      break;
    }
    default:
      break;
  }
}

void StartReconnection(Client& c) {
  if (!c.frmReconnect || Running(c)) return;
  c.session.ProxyFailureShown = false;
  if (!c.frmReconnect->Loaded()) {
    c.frmReconnect->LoadForm();  // its Load event sets the starting values
  } else {
    ResetCountdown(c);
  }
  c.frmReconnect->Hide();
}

void StopReconnection(Client& c) {
  if (!c.frmReconnect) return;
  c.frmReconnect->TimerReconnect.SetEnabled(false);
  c.frmReconnect->TimerCount.SetEnabled(false);
  // An attempt still connecting to the proxy waits on the window: unloaded, its wait ends.
  if (c.frmReconnect->Loaded()) c.frmReconnect->UnloadForm();
}

void EndReconnection(Client& c) {
  StopReconnection(c);
  ForgetReconnectWait(c);
  if (!In(c, Phase::Reconnecting)) return;
  // An attempt that has not reached the server yet would carry its request to a table that has
  // let the player go.
  if (!Reconnected(c)) {
    c.conn.SoftTimers[connection::kLoginSlot].Stop();
    connection::CloseSocket(c);
  }
  // Whatever ended it lowered the table's phase already (a hand ends with the table).
  client::SetPhase(c, c.session.PhaseBeforeLoss);
}

void ShowProxyFailure(Client& c, const std::string& text) {
  if (Running(c)) {
    if (c.session.ProxyFailureShown) return;
    c.session.ProxyFailureShown = true;
  }
  c.msgBox->Show(text, toolkit::kOkOnly);
}

void ReconnectFormLoad(Client& c) {
  table::ReconnectForm& f = *c.frmReconnect;
  pictures::LoadGifResource(pictures::PictureNumber(c.pictures.DialogPics(0)), "GIF", f.pbReconnect);
  pictures::LoadGifResource(pictures::PictureNumber(c.pictures.DialogPics(2)), "GIF", f.pbCancel);
  ResetCountdown(c);
}

void ReconnectCountdownTick(Client& c) {
  SessionState& s = c.session;
  --s.ReconnectSecs;
  ShowSeconds(*c.frmReconnect, s.ReconnectSecs);
  if (s.ReconnectSecs > 0) return;
  BeginAttempts(c);
}

void ReconnectNowClick(Client& c) { BeginAttempts(c); }

void ReconnectCancelClick(Client& c) {
  if (c.Winsock1->State() != platform::kSocketConnected) {
    view::MinimizeTable(c);
    if (!connection::RestoreHall(c)) return;
    c.session.TableReady = false;
    ResetSession(c);
    if (c.Ended()) return;
    hand::ClearGameData(c);
    view::ResetTableView(c);
  }
  StopReconnection(c);
}

void ReconnectAttemptTick(Client& c) {
  SessionState& s = c.session;
  // A proxy attempt still waiting for its connect: the next tick looks again.
  if (s.ReconnectRunning) return;
  if (Reconnected(c)) {
    // The request goes out on this connection; its reply (or its wait running out) decides.
    StopReconnection(c);
    return;
  }
  if (s.ReconnectTries <= kLastTry) {
    ++s.ReconnectTries;
    Reconnect(c, c.conn.check);
    return;
  }
  GiveUp(c);
}

}  // namespace pelmark::session
