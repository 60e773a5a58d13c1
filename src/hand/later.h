// What the hand flow asks of parts of the client not built yet: video, the props plug-in, the
// tool buttons' windows and the play. Each stand-in records its call in
// c.hand.LaterCalls and does nothing else; the issue that builds the real one replaces it.
#pragma once

#include <string>

#include "client/client.h"

namespace pelmark::hand::later {

// Video: asked again at every bidding step; at a deal, the log-in and the own camera pane.
void RequestVideo(Client& c);
void LoginVideoServer(Client& c);
void ShowLocalVideo(Client& c, bool capturing);

// The table's key handler with F1 (the boss key), the exit dialog, the failed web panel 2.
void BossKey(Client& c);
void UnloadExitDialog(Client& c);
bool Web2Failed(Client& c);

// The play: the illegal-play notice and the reading chooser, hidden at a play time-out.
void HideChuPai(Client& c);
void UnloadReadingChooser(Client& c);

}  // namespace pelmark::hand::later
