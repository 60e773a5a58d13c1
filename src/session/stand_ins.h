// What the session asks of parts of the client that are not built yet: the hand flow, the
// clocks, the reconnection window, video and the props plug-in. Each stand-in records
// its call in c.session.StandInCalls and does nothing else; the issue that builds the real
// procedure replaces the call.
#pragma once

#include <string>

#include "client/client.h"
#include "protocol/message.h"

namespace pelmark::session::later {

// The message types the dispatcher hands on: plays and player left.
void OnPlayState(Client& c, const protocol::MessageBlock& m);
void OnPlayerLeft(Client& c, const protocol::MessageBlock& m);

// Video: the own camera view, its start at the table, the links shut when leaving.
void ShowLocalVideo(Client& c, bool capturing);
void StartLocalVideo(Client& c);
void StopVideoLinks(Client& c);
void CloseVideo(Client& c);

// The table window was minimised: the speech bubbles and the video windows go, the music stops.
void HideBubblesAndVideoWindows(Client& c);

// The sound player at start-up and shutdown.
void StartSound(Client& c);
void StopSound(Client& c);

}  // namespace pelmark::session::later
