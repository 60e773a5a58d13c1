// The sound player's start and stop, recorded in c.session.StandInCalls for the tests.
#pragma once

#include <string>

#include "client/client.h"
#include "protocol/message.h"

namespace pelmark::session::later {

// The sound player at start-up and shutdown.
void StartSound(Client& c);
void StopSound(Client& c);

}  // namespace pelmark::session::later
