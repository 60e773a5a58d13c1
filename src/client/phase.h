// Where the client is with the server and the table: one ordered phase, changed only by
// SetPhase, which also keeps the flags other parts read (LoggedIn, InGame, HandClosed) in step.
// Every handler of a server message opens with its guard, written one way:
//   if (!AtLeast(c, Phase::LoggedIn)) return;    if (!In(c, Phase::Playing)) ...
#pragma once

#include "client/client.h"
#include "session/state.h"

namespace pelmark::client {

using session::Phase;

// The name of a phase as the debug log writes it.
const char* PhaseName(Phase p);

// The phase the table is in. During a reconnection, the phase the connection was lost in.
Phase TablePhase(const Client& c);

inline bool In(const Client& c, Phase p) { return c.session.phase == p; }
inline bool AtLeast(const Client& c, Phase p) { return c.session.phase >= p; }

// Moves to phase p (a debug line tells each change) and sets the flags read elsewhere:
// LoggedIn from LoggedIn on; InGame from the deal to the settlement shown; HandClosed while a
// settlement waits. Moving to Reconnecting remembers the table's phase, so messages received
// meanwhile and the accepted reconnection go on from it (ResumeAfterReconnect).
void SetPhase(Client& c, Phase p);
// The reconnection was accepted: back to the phase the connection was lost in.
void ResumeAfterReconnect(Client& c);
// Whatever hand was running is over (a reset, a leave, a closed table): a phase of the hand
// falls back to Seated, also the one a reconnection would resume, and the own turn ends with it
// (its buttons, clock and flags; hand::EndTurn through the hooks).
void EndHand(Client& c);

}  // namespace pelmark::client
