// What the session asks of parts of the client that are not built yet: the hand flow, the
// clocks, the reconnection window and the props plug-in. Each stand-in records
// its call in c.session.StandInCalls and does nothing else; the issue that builds the real
// procedure replaces the call.
#pragma once

#include <string>

#include "client/client.h"
#include "protocol/message.h"

namespace pelmark::session::later {

// The message type the dispatcher hands on: plays.
void OnPlayState(Client& c, const protocol::MessageBlock& m);


// The sound player at start-up and shutdown.
void StartSound(Client& c);
void StopSound(Client& c);

}  // namespace pelmark::session::later
