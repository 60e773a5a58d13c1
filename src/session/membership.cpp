// Table membership: the ready marks, the server closing the table (kick, coins short), the
// table-state message and the players' descriptions; the leave-table notice's buttons.
#include <cstdio>
#include <limits>
#include <utility>

#include "base/fatal_error.h"
#include "client/phase.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "protocol/message_layout.h"
#include "props/props.h"
#include "session/player_info.h"
#include "session/session.h"
#include "session/table_view.h"
#include "table/main_form.h"
#include "video/video.h"
#include "table/other_exit_form.h"
#include "table/table.h"
#include "toolkit/message_box.h"
#include "toolkit/wait.h"

namespace pelmark::session {

namespace {

constexpr const char* kCoinsShortRoom = "您的金币不够，请更换房间或充值后继续游戏！";
constexpr const char* kCoinsShortAllowance = "您的金币不够，请领取低保或充值后继续游戏！";
constexpr const char* kWatchEnded = "有用户退出，旁观结束！";
constexpr const char* kStartsSoon = "游戏将在15秒内开始";
constexpr double kClosedPauseSeconds = 2;

// Counters fed by the server stop at their top instead of wrapping.
void CountUp(std::int16_t& n) {
  if (n < std::numeric_limits<std::int16_t>::max()) ++n;
}

// Both other players are ready before the first hand after the login: the table is prepared.
void PrepareWhenBothReady(Client& c) {
  if (view::ReadyMarkShown(c, 1) && view::ReadyMarkShown(c, 2) && c.session.DealtSinceLogin == 0) {
    view::ResetTableView(c);
    hand::ClearGameData(c);
    c.session.TableReady = true;
  }
}

// Centres a window over the table window, in the topmost band.
void CentreOverTable(Client& c, toolkit::Form& f) {
  const toolkit::Form& t = *c.MainForm;
  f.Move(t.Left() + (t.Width() - f.Width()) / 2, t.Top() + (t.Height() - f.Height()) / 2);
}

// The player at position p is gone from the table: ready mark, name and description, keeping
// the remark and what follows it.
void ForgetPlayer(Client& c, int p) {
  const auto pp = static_cast<std::size_t>(p);
  view::HideReadyMark(c, p);
  view::SysMsgClear(c, 0);
  c.custom[pp].name.clear();
  c.session.OtherNames[pp].clear();
  c.PlayerInfo[pp].ClearNickToLosses();
}

// Empties seat j after the local player was found short of coins.
void EmptySeat(Client& c, int j) {
  SessionState& s = c.session;
  const std::string name = c.custom[static_cast<std::size_t>(j)].name;
  c.PlayerInfo[static_cast<std::size_t>(j)].VoiceSet.clear();
  s.TableReady = false;
  view::ClearSeat(c, j);
  ForgetPlayer(c, j);
  hand::ClearFromBoards(c, j);
  video::OnSeatEmptied(c, j, name);
}

// A whole number of coins as the label shows it, without a fraction or an exponent.
std::string WholeNumberText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

void StopClocksAndWatch(Client& c) {
  hand::CloseDecisionTurn(c);
  c.conn.SoftTimers[connection::kDisconnectSlot].Stop();
  c.conn.SoftTimers[connection::kDisconnectSlot].Count = 0;
}

// The table is gone under the player: the hand ends, the table closes and the player leaves it,
// unless closing it ended the client.
void CloseTableAndLeave(Client& c) {
  StopClocksAndWatch(c);
  client::EndHand(c);
  c.session.TableReady = false;
  CloseTableOnExit(c);
  if (c.Ended()) return;
  LeaveTable(c);
}

}  // namespace

void ShowOtherExit(Client& c) {
  if (!c.frmOtherExit || !c.MainForm) return;
  table::OtherExitForm& f = *c.frmOtherExit;
  f.LoadForm();
  f.SetTopMost(true);
  CentreOverTable(c, f);
  f.Show();
}

void OnReady(Client& c, const protocol::ReadyMsg& m) {
  if (!AtLeast(c, Phase::LoggedIn)) return;
  if (m.ready == 1) {
    for (int p = 0; p < kSeats; ++p) {
      if (view::SeatNameShown(c, p) && c.custom[static_cast<std::size_t>(p)].name == m.name) {
        view::ShowReadyMark(c, p);
      }
    }
  }
  PrepareWhenBothReady(c);
}

void OnKick(Client& c, const protocol::KickMsg& m) {
  if (!AtLeast(c, Phase::LoggedIn)) return;
  const bool shown = !view::TableMinimized(c);
  if (shown) {
    hand::ShowCentred(c, hand::Hero(c));
    // The board must be on the screen before the thread blocks.
    c.loop.ProcessEvents();
    if (c.Ended()) return;
    toolkit::SleepSeconds(c.loop, kClosedPauseSeconds);
  }
  props::OnTableClosed(c);
  // The notice comes up even over a table put away (the boss key, the task bar), and then says
  // the server's text as it does over a table in view: only the hero board's pause is skipped.
  if (c.frmOtherExit) {
    c.frmOtherExit->LoadForm();
    c.frmOtherExit->Label1.SetCaption(m.text);
  }
  CloseTableAndLeave(c);
}

void CloseTableOnExit(Client& c) {
  SessionState& s = c.session;
  EndReconnection(c);
  c.MainForm->TimerBong.SetEnabled(false);
  s.TableClosed = true;
  c.table.ButtonDone[2] = false;
  for (int p = 1; p <= 2; ++p) {
    view::ClearAvatar(c, p);
    ForgetPlayer(c, p);
  }
  c.Winsock1->Close();
  toolkit::SleepSeconds(c.loop, kClosedPauseSeconds);
  connection::ResetBuffers(c.conn);
  s.PlayerCount = 0;
  ShowOtherExit(c);
}

void OnTableState(Client& c, const protocol::TableStateMsg& m) {
  SessionState& s = c.session;
  if (!AtLeast(c, Phase::LoggedIn)) return;
  if (m.kind == protocol::tablestate::kKindStart) {
    if (s.g_bTimeLimit) {
      s.g_bTimeLimit = false;
      if (!s.IsWatching) {
        table::PrepareShuffle(c, m.shuffle == 1);
        if (m.showShuffle == 1) table::PlayShuffle(c);
        view::HideMultipleAndBaseScore(c);
      }
    }
    if (m.showShuffle != 1 && c.table.isWealthMutiple != 0) {
      // Read only here: a multiple that does not fit is the dispatcher's failure, never a
      // negative multiple for the next hand's scores.
      c.table.isWealthMutiple = protocol::FitSigned32(m.wealth, "table state: wealth multiple");
      view::ShowWealth(c, c.table.isWealthMutiple, false);
    } else {
      view::HideWealth(c);
    }
    return;
  }
  if (m.kind == 1 || m.kind == 2) return;

  // Players short of coins leave the game.
  table::StopShuffle(c);
  for (std::uint8_t b : {1, 2, 4}) {
    if ((m.shortSeats & 0x0F & b) == 0) continue;
    const int p = RelativePosition(c, b);
    view::SysMsgClear(c, 0);
    view::SysMsgAdd(c, 0, "玩家" + c.PlayerInfo[static_cast<std::size_t>(p)].Nick + "金币不够，退出游戏！");
    s.TableReady = false;
    client::EndHand(c);
    if (p != 0) continue;
    hand::ShowCentred(c, hand::Score(c));
    if (c.frmOtherExit) {
      c.frmOtherExit->LoadForm();
      c.frmOtherExit->Label1.SetCaption((m.shuffle & c.custom[0].SeatBit) != 0 ? kCoinsShortRoom
                                                                             : kCoinsShortAllowance);
    }
    if (!view::TableMinimized(c)) ShowOtherExit(c);
    for (int j = 1; j <= 2; ++j) {
      if (c.custom[static_cast<std::size_t>(j)].name.empty()) continue;
      props::ClearUser(c, j);
      EmptySeat(c, j);
    }
    c.MainForm->TimerKeepAlive.SetEnabled(false);
    CloseTableAndLeave(c);
    if (c.Ended()) return;
    props::OnTableClosed(c);
  }
  if (s.IsWatching) {
    c.msgBox->Show(kWatchEnded, toolkit::kOkOnly);
    c.End(client::kExitNormal);
  }
}

void OnPlayerInfo(Client& c, const protocol::PlayerInfoMsg& m) {
  SessionState& s = c.session;
  if (!AtLeast(c, Phase::LoggedIn)) return;
  // The counts and the wealth multiple are signed 32-bit values: one whose top byte is 0x80 or
  // more (negative as read) does not fit, and the description fails before any of it is taken.
  const std::pair<std::int32_t, const char*> signedFields[] = {
      {m.logins, "logins"}, {m.drops, "drops"}, {m.wins, "wins"}, {m.losses, "losses"}, {m.wealth, "wealth multiple"}};
  for (const auto& [value, what] : signedFields) {
    if (value < 0) throw FatalError(std::string("player information: ") + what + " does not fit 32 signed bits");
  }
  if (c.table.ShuffleRunning || c.table.ShuffleShown) table::StopShuffle(c);
  s.TableClosed = false;
  CountUp(c.hand.InfoMsgCount);
  if (c.custom[0].SeatBit == 0) c.custom[0].SeatBit = m.ownSeat & 0x0F;
  const int p = RelativePosition(c, m.describedSeat & 0x0F);
  const auto pp = static_cast<std::size_t>(p);
  if (p == 0) c.table.ButtonDone[2] = false;
  if (p == 0 && In(c, Phase::LoggedIn)) client::SetPhase(c, Phase::Seated);
  CountUp(s.PlayerCount);
  if (s.PlayerCount == 3 && s.DealtSinceLogin == 0) {
    view::RestoreTable(c);
    if (!connection::MinimizeHall(c)) return;
  }
  c.table.isWealthMutiple = m.wealth;
  if (c.table.isWealthMutiple != 0) {
    c.table.SeatWealth[pp] = c.table.isWealthMutiple;
    view::ShowWealth(c, hand::MinWealthMultiple(c), true);
  } else {
    view::HideWealth(c);
  }
  props::BeforePlayerInfo(c, p);
  c.custom[pp].name = m.account;
  if (p != 0) c.custom[pp].SeatBit = m.describedSeat & 0x0F;
  ReadUserInfo(c.PlayerInfo, p, c.audio.VoiceSetUsed, m, [&c](int k) {
    return c.random->Draw(k);
  });
  const PlayerInfoRec& info = c.PlayerInfo[pp];
  const int level = CoinLevel(info.Coins);
  props::AfterPlayerInfo(c, p, m.propsOff != 0);
  view::LoadReadyMark(c, p, level);
  if (m.ready == 1) view::ShowReadyMark(c, p);
  PrepareWhenBothReady(c);
  const int avatar = AvatarIndex(info.Figure);
  view::ShowAvatar(c, p, avatar);
  view::ShowSeatLabels(c, p, "[" + info.Remark + "] " + info.Nick,
                       WholeNumberText(info.Coins) + "金币", info.Title);
  hand::ShowOnBoards(c, p, avatar);
  if (s.PlayerCount == 3 && !s.TableReady) {
    view::ResetTableView(c);
    hand::ClearGameData(c);
    s.TableReady = true;
    view::SysMsgClear(c, 0);
    view::SysMsgAdd(c, 0, kStartsSoon);
  }
  if (c.hand.InfoMsgCount == 3) {
    c.hand.InfoMsgCount = 4;
    c.table.ButtonDone[5] = false;
    c.table.ButtonDone[6] = false;
  }
  if (p == 0) video::StartLocalVideo(c);
}

void OtherExitOk(Client& c) {
  // Runs once, until the notice is unloaded: the waits below let a second click in.
  if (c.session.ExitRunning) return;
  c.session.ExitRunning = true;
  c.session.TableReady = false;
  ResetSession(c);
  if (c.Ended()) return;
  hand::ClearGameData(c);
  view::ResetTableView(c);
  if (c.frmOtherExit) c.frmOtherExit->UnloadForm();
  if (!BackToHall(c)) return;
  c.session.ExitRunning = false;
}

void OtherExitCancel(Client& c) {
  if (c.hand.InGame) return;
  c.session.TableClosed = true;
  view::RestoreTable(c);
  if (c.frmOtherExit) c.frmOtherExit->UnloadForm();
}

}  // namespace pelmark::session
