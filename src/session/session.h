// The session at the table, what the program and the tests use: start-up and shutdown of the
// table window, the 50 ms main loop, the hall's messages, the received-message dispatcher and
// the handlings of login, table membership and leaving. Every procedure takes the Client.
#pragma once

#include <cstdint>
#include <string>

#include "client/client.h"
#include "connection/command_line.h"
#include "platform/hall_link.h"
#include "protocol/message.h"
#include "protocol/messages.h"

namespace pelmark::session {

// ---- Start-up and shutdown ----

// Makes the table window and the leave-table notice, wires their events to the session and
// loads the table window, which runs the start-up (its Load event) with the command line the
// hall gave. Afterwards c.Ended() tells whether the start-up ended the program.
void Start(Client& c, const connection::CommandLineResult& line);

// Points every one of c.hooks at its real procedure: the calls the connection, the table, the
// settings, the hand flow and the video chat make into the subsystems above them. The first
// thing Start does (a test client does it at construction).
void WireHooks(Client& c);

// The table window's three events.
void MainFormLoad(Client& c, const connection::CommandLineResult& line);
void MainFormResize(Client& c);
void MainFormUnload(Client& c);

// The lock that lets only one client run for one program folder at a time: a file named after
// the program folder in the user's private folder that the hall link uses too
// ($XDG_RUNTIME_DIR/pelmark-hall, else $HOME/.cache/pelmark-hall; ours, mode 0700). Empty when
// another copy holds it, or when that folder cannot be used: then `error` says why, naming it.
std::shared_ptr<void> TakeInstanceLock(const std::string& programFolder, std::string* error = nullptr);

// ---- Main loop ----

// One tick of TimerBong.
void TimerBong(Client& c);
// The keep-alive timer's tick: queues a keep-alive message.
void TimerKeepAlive(Client& c);
// Starts the main loop, as the hall's connect request and the end of a SOCKS5 handshake do.
void StartMainLoop(Client& c);
// Connects to the game server through the SOCKS5 proxy, waiting inside (Connecting set) until
// the handshake ends or the table window goes; the handshake's end starts the main loop.
void ConnectThroughProxy(Client& c);
// An account made into one file-name component: separators, control characters and "%" are
// written as %XX, and "." and ".." have their dots encoded; ordinary accounts keep their names.
std::string SafeFileComponent(const std::string& name);
// The dialect number the login carries, from the user's dialect file (made when missing).
std::uint32_t LoginDialect(Client& c);

// ---- The hall ----

// The table window's window procedure for the hall's messages; the value answers a sent one.
// Messages before start-up has finished are not handled.
std::uint32_t WindowProc(Client& c, const platform::HallMessage& m);

// ---- Received messages ----

// Handles one message the main loop took from the receive ring. A message the client cannot
// take restores the hall and ends the program.
void HandleRecvMessage(Client& c, const protocol::MessageBlock& m);

// The handlings of this subsystem's message types, each opening with its phase check.
void OnLoginReply(Client& c, const protocol::LoginReplyMsg& m);
// How long a login may wait for its reply, from the first tick of the connection: a server
// that never answers (or a connection closed before it did) ends the client as a refused
// login does, rather than leaving it connecting for good.
inline constexpr std::int64_t kLoginAnswerMs = 30000;
// Whether the login has waited too long; arms the wait on the first tick that needs it.
bool LoginOverdue(Client& c);
void EndUnansweredLogin(Client& c);
void OnReconnectReply(Client& c, const protocol::ReconnectReplyMsg& m);
// How long a reconnection may wait for its reply, from its first request of the outage: a
// server that never answers ends the client as a refused reconnection does. A cut before the
// answer does not start the wait again, or a server that took each request and closed the
// link would keep the client reconnecting for good; the attempts without a connection have
// their own end (the leave-table notice).
inline constexpr std::int64_t kReconnectAnswerMs = 30000;
// The login buffer went out (a login, or a reconnect request): during a reconnection the wait
// for its answer starts, unless an earlier request of the outage started it.
void AwaitReply(Client& c);
// Whether the reconnection has waited too long for its answer.
bool ReconnectOverdue(Client& c);
// Ends a reconnection never answered as a refused one; a login sent in its place by the hall's
// connect ends as an unanswered login.
void EndUnansweredReconnect(Client& c);
// The reconnection is over (given up, or the hall's connect or a return to idle replaced it):
// a later request waits afresh.
void ForgetReconnectWait(Client& c);
void OnReady(Client& c, const protocol::ReadyMsg& m);
void OnKick(Client& c, const protocol::KickMsg& m);
void OnTableState(Client& c, const protocol::TableStateMsg& m);
void OnPlayerInfo(Client& c, const protocol::PlayerInfoMsg& m);
// A player left: his seat emptied; the own account leaving, or any leave while watching, ends
// the client after restoring the hall.
void OnPlayerLeft(Client& c, const protocol::PlayerLeftMsg& m);

// Closes the table after the server ended the player's place at it and shows the notice.
void CloseTableOnExit(Client& c);

// ---- Automatic reconnection ----

// One attempt: the login buffer becomes the reconnect request (type 28 with the echo token and
// the last deal's id), the socket closes and connects again, directly (the main loop's login
// step sends the request) or through the proxy (the handshake's end sends it).
void Reconnect(Client& c, protocol::MessageBlock& check);
// The connection watch lost the connection after a login: loads the hidden reconnection window
// (or, loaded but idle, starts it afresh). A reconnection already counting its attempts goes
// on counting.
void StartReconnection(Client& c);
// The attempts stop: both timers off, the window unloaded (an attempt waiting for the proxy
// ends its wait). The wait for the reply to a request already out goes on.
void StopReconnection(Client& c);
// The reconnection is over, accepted or replaced by the end of the table (a kick, a table
// closed for coins, a leave, a return to idle): nothing of it may act afterwards, or its next
// tick would reconnect to a table that has let the player go. The attempts stop, the wait for
// a reply is forgotten, an attempt not yet through to the server is dropped, and the phase is
// the table's again.
void EndReconnection(Client& c);
// A SOCKS5 failure's message box; during a reconnection only the outage's first one shows.
void ShowProxyFailure(Client& c, const std::string& text);
// The window's events.
void ReconnectFormLoad(Client& c);
void ReconnectCountdownTick(Client& c);
void ReconnectAttemptTick(Client& c);
void ReconnectNowClick(Client& c);
void ReconnectCancelClick(Client& c);

// ---- Leaving ----

// Tells the server the player leaves (when connected), stops the main loop and forgets the
// other seats. Refused while it already runs (it waits inside itself).
void LeaveTable(Client& c);
// Returns the client to idle: no socket, no main loop, no hand, no seats, window minimised.
void ResetSession(Client& c);
// Hands the player back to the hall: the table window minimised, the hall restored. False when
// the hall is gone: the client has ended (kExitHallGone) and the caller returns.
bool BackToHall(Client& c);

// The exit dialog's two buttons: confirm (leave the table, back to the hall) and cancel. A
// confirmed leave runs once; until the dialog is unloaded both buttons do nothing.
void ExitConfirmClick(Client& c);
void ExitCancelClick(Client& c);

// The leave-table notice's two buttons: leave (back to idle, the hall restored) and stay.
void OtherExitOk(Client& c);
void OtherExitCancel(Client& c);
// Centres the notice, its text set beforehand, over the table window in the topmost band and
// shows it.
void ShowOtherExit(Client& c);

// The position of a seat bit relative to the local seat: 0 local, 1 left, 2 right.
int RelativePosition(const Client& c, std::uint8_t seatBit);

}  // namespace pelmark::session
