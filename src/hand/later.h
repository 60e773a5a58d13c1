// What the hand flow asks of parts of the client not built yet: video. Each stand-in records its call in
// c.hand.LaterCalls and does nothing else; the issue that builds the real one replaces it.
#pragma once

#include <string>

#include "client/client.h"

namespace pelmark::hand::later {

// Video, through c.hand.videoHooks: asked again at every bidding step; at a deal, the log-in
// and the own camera pane.
void RequestVideo(Client& c);
void LoginVideoServer(Client& c);
void ShowLocalVideo(Client& c, bool capturing);


}  // namespace pelmark::hand::later
