// What the hand flow asks of parts of the client not built yet: the sounds and voices, video,
// the props plug-in, and the tool buttons' windows. Each stand-in records its call in
// c.hand.LaterCalls and does nothing else; the issue that builds the real one replaces it.
#pragma once

#include <string>

#include "client/client.h"

namespace pelmark::hand::later {

// Sound: the deal's sound, the play clock's warning, a voice file on an effect channel.
void PlayDealSound(Client& c);
void PlayClockWarning(Client& c);
void PlayVoice(Client& c, const std::string& file, int channel);

// Video: asked again at every bidding step; at a deal, the log-in and the own camera pane.
void RequestVideo(Client& c);
void LoginVideoServer(Client& c);
void ShowLocalVideo(Client& c, bool capturing);

// The props plug-in's state for a new hand.
void ResetProps(Client& c);

// The table's key handler with F1 (the boss key), the exit dialog, the failed web panel 2.
void BossKey(Client& c);
void UnloadExitDialog(Client& c);
bool Web2Failed(Client& c);

}  // namespace pelmark::hand::later
