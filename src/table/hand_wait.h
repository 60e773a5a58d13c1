// The waits inside a hand. A handler that shows something over time (the deal's flights, a
// played card's slide, a bomb, a chest's flight, the leave's pause for the props plug-in) runs
// the loop while it waits, and what comes meanwhile may end the hand under it: a table reset (a
// new deal, a closed table, a leave, the receive watchdog), the table window's unload, the
// client's end. Every such wait goes through WaitInHand with the HandWatch its handler took when
// it began; when the wait answers false the handler returns at once, and nothing of the hand it
// began in is finished on the table of the next.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/lifetime.h"
#include "client/client.h"

namespace pelmark::table {

// What a handler holds from its start: alive while the client runs, the table window stays
// loaded and no table reset has come since (c.hand.Life).
class HandWatch {
 public:
  explicit HandWatch(const Client& c);
  // The same watch, also dead once `phase` reads dead: a phase inside the hand that may end
  // before it (the props plug-in's chests).
  HandWatch And(base::AliveToken phase) const;

  bool Alive() const;
  explicit operator bool() const { return Alive(); }

 private:
  const Client* c_;
  base::AliveToken form_;
  base::AliveToken hand_;
  std::optional<base::AliveToken> phase_;
};

// Processes events for `ms` milliseconds (ms < 0: for as long as it takes), or until `done`
// turns true. With ms == 0 and no `done` it runs what is ready now, once, without waiting.
// True when the time ran out or `done` turned true; false as soon as `watch` reads dead (looked
// at before the first pass and after every pass): the caller's handler ends there.
bool WaitInHand(Client& c, const HandWatch& watch, std::int64_t ms,
                const std::function<bool()>& done = {});
// The same with a watch taken now. A hand ends only while events run, that is inside a wait, so
// this watches the hand the handler began in as long as the handler returned at every earlier
// wait that answered false; a handler that lets events run any other way takes a HandWatch first.
bool WaitInHand(Client& c, std::int64_t ms, const std::function<bool()>& done = {});

}  // namespace pelmark::table
