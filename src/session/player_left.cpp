// A player left the table: his seat is emptied, the hand (when one was running) ends with the
// ready clock, and a watching client ends.
#include "client/phase.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "props/props.h"
#include "session/session.h"
#include "session/table_view.h"
#include "table/main_form.h"
#include "table/table.h"

namespace pelmark::session {

namespace {

constexpr const char* kWatchEnded = "有用户退出，旁观结束！";
constexpr int kShortReadySecs = 10;
constexpr int kReadySecs = 15;

// "nick退出了游戏 9:5:3": the local time without leading zeros.
std::string LeftLine(const Client& c, const std::string& nick) {
  const auto secs = static_cast<long>(c.loop.SecondsSinceMidnight());
  return nick + "退出了游戏 " + std::to_string(secs / 3600 % 24) + ":" + std::to_string(secs / 60 % 60) + ":" +
         std::to_string(secs % 60);
}

void EmptyLeaverSeat(Client& c, int p) {
  SessionState& s = c.session;
  const auto pp = static_cast<std::size_t>(p);
  PlayerInfoRec& info = c.PlayerInfo[pp];
  info.VoiceSet.clear();
  s.TableReady = false;
  if (s.PlayerCount > 0) --s.PlayerCount;
  view::HideReadyMark(c, p);
  view::ClearSeat(c, p);
  view::SysMsgClear(c, 0);
  view::SysMsgAdd(c, 0, LeftLine(c, info.Nick));
  view::SysMsgClear(c, 1);
  s.OtherNames[pp].clear();
  c.custom[pp].name.clear();
  info.ClearNickToLosses();
  hand::ClearFromBoards(c, p);
  props::BeforePlayerInfo(c, p);
  if (c.table.isWealthMutiple != 0) {
    c.table.SeatWealth[pp] = 0;
    view::ShowWealth(c, hand::MinWealthMultiple(c), false);
  } else {
    view::HideWealth(c);
  }
  // The leaver's video view went before this, in the video's own handling of the message.
}

}  // namespace

void OnPlayerLeft(Client& c, const protocol::PlayerLeftMsg& m) {
  SessionState& s = c.session;
  if (!AtLeast(c, Phase::LoggedIn) || !c.MainForm) return;
  table::StopShuffle(c);
  // A leave that names nobody (an anti-cheat name without its first character) empties no seat.
  const std::string& name = m.name;
  if (!name.empty() && name == c.custom[0].name) {
    connection::RestoreHall(c);
    c.End(client::kExitNormal);
    return;
  }
  for (int p = 1; p <= 2; ++p) {
    if (!name.empty() && name == c.custom[static_cast<std::size_t>(p)].name) EmptyLeaverSeat(c, p);
  }
  if (s.g_bTimeLimit) {
    s.g_bTimeLimit = false;
    c.table.ButtonDone[2] = false;
    // The hand ends here, and the own turn with it (its chooser, buttons and clock), so only the
    // ready clock counts and nothing is played or passed for the hand that is over.
    client::EndHand(c);
    s.ReadySent = false;
    s.TableReady = false;
    if (!s.IsWatching) hand::StartReadyClock(c, m.shortClock == 1 ? kShortReadySecs : kReadySecs);
  }
  if (!c.MainForm->TimerKeepAlive.Enabled()) c.MainForm->TimerKeepAlive.SetEnabled(true);
  if (s.IsWatching) {
    c.msgBox->Show(kWatchEnded, toolkit::kOkOnly);
    if (c.Ended()) return;
    connection::RestoreHall(c);
    c.End(client::kExitNormal);
  }
}

}  // namespace pelmark::session
