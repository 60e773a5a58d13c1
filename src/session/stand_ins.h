// What the session asks of parts of the client that are not built yet: the hand flow, the
// clocks, the reconnection window, video and the props plug-in. Each stand-in records
// its call in c.session.StandInCalls and does nothing else; the issue that builds the real
// procedure replaces the call.
#pragma once

#include <string>

#include "client/client.h"
#include "protocol/message.h"

namespace pelmark::session::later {

// The message types the dispatcher hands on: settlement, player left and the props plug-in's
// frames.
void OnHandOver(Client& c, const protocol::MessageBlock& m);
void OnPlayerLeft(Client& c, const protocol::MessageBlock& m);
// The plug-in's Rec_MSG: a frame handed to the running props plug-in.
void PropRecMsg(Client& c, const protocol::MessageBlock& m);

// The main loop's props pump; its false ends the tick early.
bool PumpPropPlugin(Client& c);

// The props plug-in: told of the connection's state, started, shut down.
void PropConnectionState(Client& c, bool connected);
void InitPropPlugin(Client& c);
void ExitPropPlugin(Client& c, int code);

// Video: the own camera view, its start at the table, the links shut when leaving.
void ShowLocalVideo(Client& c, bool capturing);
void StartLocalVideo(Client& c);
void StopVideoLinks(Client& c);
void CloseVideo(Client& c);

// The result boards: the hero board shown before a kick closes the table, the score board
// when the local player is short of coins, and a player's name and avatar on both boards.
void ShowHeroBoard(Client& c);
void ShowScoreBoard(Client& c);
void ShowOnBoards(Client& c, int p, int avatarIndex);
// The return to idle empties both boards, the chat history and the speech bubbles.
void ClearBoards(Client& c);

// The table window was minimised: the speech bubbles and the video windows go, the music stops.
void HideBubblesAndVideoWindows(Client& c);

// The sound player at start-up and shutdown.
void StartSound(Client& c);
void StopSound(Client& c);

}  // namespace pelmark::session::later
