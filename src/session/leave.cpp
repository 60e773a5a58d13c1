// Leaving the table and returning to idle.
#include "client/phase.h"
#include "chat/chat.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "protocol/messages.h"
#include "props/props.h"
#include "session/session.h"
#include "session/table_view.h"
#include "table/exit_form.h"
#include "table/hand_wait.h"
#include "table/main_form.h"
#include "video/video.h"
#include "table/table.h"
#include "toolkit/wait.h"

namespace pelmark::session {

namespace {

constexpr double kLeaveWaitSeconds = 0.4;
constexpr double kLeaveWaitAfterReconnect = 0.8;
constexpr int kKeepAliveMs = 5000;
// How often the return to idle looks whether the socket has closed.
constexpr int kClosePollMs = 10;
// The props plug-in's time to tell the server its props before the player leaves.
constexpr int kPropsLeaveMs = 250;

// Slots 0 to 3 and 5 to 9 stop; the connection watch's counter starts afresh.
void StopSoftTimers(Client& c) {
  for (std::size_t k = 0; k < connection::kSoftSlots; ++k) {
    if (k != 4) c.conn.SoftTimers[k].Stop();
  }
  c.conn.SoftTimers[connection::kDisconnectSlot].Count = 0;
}

bool SocketConnected(const Client& c) { return c.Winsock1->State() == platform::kSocketConnected; }

// The task banner, its tooltip, the hole-card task stamp and the typed caption of the last-play
// task go with the hand.
void HideTasks(Client& c) {
  table::MainForm& f = *c.MainForm;
  f.ImgFont.SetVisible(false);
  f.lblShow.SetVisible(false);
  f.imgDipaiTask.SetVisible(false);
  f.GifPlayer.setLblFontBlank(c.table.ScaleX);
}

}  // namespace

void LeaveTable(Client& c) {
  SessionState& s = c.session;
  // Its wait lets hall messages in, which may ask to leave again.
  if (s.LeaveRunning) return;
  s.LeaveRunning = true;
  // The wait below lets the reconnection's timers in: after a leave they must find nothing to do.
  EndReconnection(c);
  protocol::SeatMsg leave;
  leave.seatBit = c.custom[0].SeatBit;
  leave.ready = false;
  const protocol::MessageBlock m = leave.Build();
  video::LeaveTable(c);
  c.custom[1].name.clear();
  c.custom[2].name.clear();
  StopSoftTimers(c);
  // A chooser open in the player's turn would leave the table window disabled.
  hand::ClosePlayWindows(c);
  c.MainForm->TimerBong.SetEnabled(false);
  c.MainForm->TimerKeepAlive.SetEnabled(false);
  if (SocketConnected(c)) {
    c.Winsock1->SendData(std::span<const std::uint8_t>(m.data(), protocol::kMessageSize));
  }
  const base::AliveToken token = c.MainForm ? c.MainForm->Token() : base::AliveToken{};
  toolkit::WaitSeconds(c.loop, s.Reconnected ? kLeaveWaitAfterReconnect : kLeaveWaitSeconds,
                       [&c, token] { return !c.Ended() && (!c.MainForm || token.Alive()); });
  s.ReconnectOk = false;
  table::StopShuffle(c);
  video::ClearCapture(c);
  s.LeaveRunning = false;
}

void ResetSession(Client& c) {
  SessionState& s = c.session;
  client::EndHand(c);
  c.hand.DiPaiTask_flag = false;
  c.hand.FeiGeTask_flag = false;
  c.table.ButtonDone[2] = true;
  StopSoftTimers(c);
  // A bid or doubling turn open at the leave closes with its buttons: the next table must not
  // show them outside its bidding.
  hand::CloseDecisionTurn(c);
  c.MainForm->TimerBong.SetEnabled(false);
  c.MainForm->TimerKeepAlive.SetEnabled(false);
  c.MainForm->TimerKeepAlive.SetInterval(kKeepAliveMs);
  HideTasks(c);
  view::SysMsgClear(c, 0);
  view::SysMsgClear(c, 1);
  EndReconnection(c);
  connection::CloseSocket(c);
  c.conn.Connected = false;
  c.table.BossHidden = false;
  s.TimeoutCount = 0;
  while (SocketConnected(c) && !c.Ended()) toolkit::WaitMs(c.loop, kClosePollMs);
  if (c.Ended()) return;
  for (int i = 0; i < kSeats; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    view::ClearSeat(c, i);
    c.custom[ii].name.clear();
    c.custom[ii].SeatBit = 0;
    c.PlayerInfo[ii].ClearNickToLosses();
    c.PlayerInfo[ii].VoiceSet.clear();
    view::HideReadyMark(c, i);
    if (c.MainForm->Speak.Exists(i)) c.MainForm->Speak[i].SetVisible(false);
  }
  c.audio.VoiceSetUsed = {};
  hand::ClearBoards(c);
  chat::ClearHistory(c);
  s.FirstGame = true;
  s.PlayerCount = 0;
  client::EndHand(c);
  c.table.Word1Hover = false;
  c.table.Word2Hover = false;
  for (int k = 0; k <= 3; ++k) {
    if (c.MainForm->imgQuenby.Exists(k)) c.MainForm->imgQuenby[k].SetVisible(false);
  }
  chat::UnloadSpeakBoxes(c);
  c.table.GameCount = 0;
  props::ResetPropSession(c);
  view::ClearChatBox(c);
  view::MinimizeTable(c);
  c.MainForm->lbwealth.SetCaption("0");
  view::HideWealth(c);
  c.table.SeatWealth = {};
}

bool BackToHall(Client& c) {
  if (!c.hall->Find()) {
    c.End(client::kExitHallGone);
    return false;
  }
  view::MinimizeTable(c);
  return connection::RestoreHall(c);
}

void ExitConfirmClick(Client& c) {
  SessionState& s = c.session;
  // A leave runs once: its waits let a second click, Esc or the exit button in.
  if (s.ExitRunning) return;
  s.ExitRunning = true;
  if (c.props.Prop_GameDllState > 0) {
    props::UpdataMyProp(c);
    // A hand that ends meanwhile (a closed table) cuts the wait short; the leave goes on.
    table::WaitInHand(c, kPropsLeaveMs);
    if (c.Ended()) return;
  }
  if (SocketConnected(c)) {
    // The socket's closing below is the leave, not a lost connection.
    c.conn.SoftTimers[connection::kDisconnectSlot].Stop();
    c.conn.SoftTimers[connection::kDisconnectSlot].Count = 0;
    LeaveTable(c);
    if (c.Ended()) return;
  }
  s.TableReady = false;
  ResetSession(c);
  if (c.Ended()) return;
  hand::ClearGameData(c);
  view::ResetTableView(c);
  s.Leaving = true;
  if (!BackToHall(c)) return;
  if (c.frmExit) c.frmExit->UnloadForm();
  s.ExitRunning = false;
}

void ExitCancelClick(Client& c) {
  if (c.session.ExitRunning) return;
  if (c.frmExit) c.frmExit->UnloadForm();
}

}  // namespace pelmark::session
