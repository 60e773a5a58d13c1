/*
 * Names the phases for the debug log and moves the phase, keeping the derived flags in step.
 * TablePhase reads through a reconnection to the phase saved when it began.
 */
#include "client/phase.h"

#include <algorithm>

#include "base/debug_log.h"

namespace pelmark::client {

const char* PhaseName(Phase p) {
  switch (p) {
    case Phase::Starting: return "Starting";
    case Phase::Connecting: return "Connecting";
    case Phase::Reconnecting: return "Reconnecting";
    case Phase::LoggedIn: return "LoggedIn";
    case Phase::Seated: return "Seated";
    case Phase::Dealing: return "Dealing";
    case Phase::Bidding: return "Bidding";
    case Phase::Doubling: return "Doubling";
    case Phase::Playing: return "Playing";
    case Phase::Settling: return "Settling";
  }
  return "?";
}

Phase TablePhase(const Client& c) {
  return c.session.phase == Phase::Reconnecting ? c.session.PhaseBeforeLoss : c.session.phase;
}

void SetPhase(Client& c, Phase p) {
  session::SessionState& s = c.session;
  // The phase is saved only on entering Reconnecting, so a second Reconnecting does not overwrite
  // it with Reconnecting itself.
  if (p == Phase::Reconnecting && s.phase != Phase::Reconnecting) s.PhaseBeforeLoss = s.phase;
  if (s.phase != p) base::DebugLog(std::string("phase ") + PhaseName(s.phase) + " -> " + PhaseName(p));
  s.phase = p;
  // InGame and HandClosed follow the table's phase, so a hand in Playing keeps InGame true while
  // reconnecting; LoggedIn follows p itself.
  const Phase table = TablePhase(c);
  s.LoggedIn = p >= Phase::LoggedIn;
  c.hand.InGame = table >= Phase::Dealing;
  s.HandClosed = table == Phase::Settling;
}

void ResumeAfterReconnect(Client& c) {
  const Phase back = In(c, Phase::Reconnecting) ? c.session.PhaseBeforeLoss : c.session.phase;
  // The LoggedIn floor means a connection lost in an earlier phase, such as Connecting, still
  // resumes as LoggedIn.
  SetPhase(c, std::max(back, Phase::LoggedIn));
}

void EndHand(Client& c) {
  session::SessionState& s = c.session;
  // The saved phase is lowered first, so a reconnection under way resumes at Seated rather than in
  // the ended hand. The hook is called only once it is wired.
  s.PhaseBeforeLoss = std::min(s.PhaseBeforeLoss, Phase::Seated);
  SetPhase(c, std::min(s.phase, Phase::Seated));
  if (c.hooks.endTurn) c.hooks.endTurn();
}

}  // namespace pelmark::client
