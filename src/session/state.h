// The session's share of the client's state (c.session): what start-up fixed, the login and
// table-membership flags, the counters the main loop keeps, and the main loop's two timers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/state.h"

namespace pelmark::session {

// Where the client is, in the order a run goes through: the start-up; waiting for the hall's
// connect and the login's answer; a lost connection being made again; logged in; seated
// between hands; the hand's deal, bidding, doubling and play; a settlement not yet shown.
// Changed only by client::SetPhase, which keeps the flags below that derive from it in step.
enum class Phase : std::uint8_t {
  Starting,
  Connecting,
  Reconnecting,
  LoggedIn,
  Seated,
  Dealing,
  Bidding,
  Doubling,
  Playing,
  Settling,
};

struct SessionState {
  Phase phase = Phase::Starting;
  Phase PhaseBeforeLoss = Phase::Starting;  // the table's phase while Reconnecting

  // ---- Fixed at start-up ----
  connection::CommandLine Line;  // the hall's command line as read
  bool IsWatching = false;       // watching mode: the line did not end with "$"
  bool CustomTitles = false;     // field 11 = 1: fields 12 and 13 name the captions
  std::string TableTitle;
  std::string HallTitle;         // the caption the hall is found by (also c.hall's caption)
  // The start-up's last step ran: from now on the hall's messages are handled.
  bool WindowProcInstalled = false;

  // ---- Login and connection ----
  // The server accepted the login or the reconnection: phase LoggedIn or later (SetPhase).
  bool LoggedIn = false;
  bool ReconnectOk = false;   // a login was accepted: a lost connection reconnects by itself
  bool Reconnected = false;   // a reconnection was accepted in this run
  // When a login still unanswered gives up (the loop's clock, ms); -1 while none waits.
  std::int64_t LoginDeadlineMs = -1;
  // When a reconnection whose request went out, still unanswered, gives up (the loop's clock,
  // ms); -1 while none waits. A cut before the answer does not renew it.
  std::int64_t ReconnectDeadlineMs = -1;
  // A connect from the hall is in progress (a SOCKS5 handshake waits inside it).
  bool Connecting = false;
  // The automatic reconnection: attempts made, the window's countdown, and an attempt under way
  // (a SOCKS5 connect waits inside it; the attempt tick skips meanwhile).
  std::int16_t ReconnectTries = 0;
  std::int16_t ReconnectSecs = 0;
  bool ReconnectRunning = false;
  // A proxy failure was shown in this outage: the attempts after it fail silently, or a proxy
  // refusing every attempt would stack a box per attempt over the table.
  bool ProxyFailureShown = false;
  std::string InfoPageUrl;    // the information page the login reply named
  std::string DialectIni;     // the user's dialect file, once found or made

  // ---- The table ----
  // A settlement is pending, phase Settling (SetPhase): a player-left message waits.
  bool HandClosed = false;
  std::int16_t DealtSinceLogin = 0;
  bool g_bTimeLimit = false;       // the next start form of the table state lays the clock out
  bool Leaving = false;            // the player confirmed leaving: the next deal skips his cards
  // A confirmed leave is running, from the confirm click until its dialog is unloaded: the
  // exit dialogs' buttons, the exit button and Esc do nothing meanwhile.
  bool ExitRunning = false;
  bool TableReady = false;         // the table has been prepared for the next hand
  bool TableClosed = false;        // closed under the player: Ready first resets the table
  bool ReadySent = false;
  bool FirstGame = true;
  std::int16_t PlayerCount = 0;    // player-information messages since the table was set up
  std::array<std::string, 3> OtherNames;  // the names at positions 1 and 2 since the deal

  // ---- Turn time and the boss key ----
  std::int16_t TurnSecs = 1;
  std::int16_t AutoBossLimit = 0;
  std::int16_t TimeoutCount = 0;
  bool BossKey = false;
  bool BossMode = false;
  bool BidClockIsBid = false;
  bool PlayAllowed = false;

  // ---- Main loop counters ----
  std::int32_t RecvWatchdog = 0;  // receive steps during a hand without a message

  // ---- Re-entry guards ----
  bool LeaveRunning = false;  // LeaveTable waits inside itself; a second call meanwhile is refused

  // The single-instance lock, held until the program ends; empty when none was taken.
  std::shared_ptr<void> InstanceLock;
};

}  // namespace pelmark::session
