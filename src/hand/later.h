// What the hand flow asks of parts of the client not built yet: the sounds and voices, video,
// the props plug-in, the tool buttons' windows and the play. Each stand-in records its call in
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

// The result boards, Score (the last game) and Hero (the games so far): their visibility, the
// centring over the table window, and the score board's fill with game n (0 loads nothing).
enum class Board { kScore, kHero };
bool BoardVisible(Client& c, Board board);
void HideBoard(Client& c, Board board);
void ShowBoardCentred(Client& c, Board board);
void LoadScoreBoard(Client& c, int n);
// The number of games on the hero board's list: the last game settled.
int HeroGameCount(Client& c);

// The running props plug-in: its store's state, a key passed on (it may change the code), and
// its own props told to the server before the player leaves.
void PropSetBankState(Client& c, int state);
void PropSetKeyDown(Client& c, int& keyCode);
void PropUpdataMyProp(Client& c, bool value);

// The play: the illegal-play notice and the reading chooser, hidden at a play time-out.
void HideChuPai(Client& c);
void UnloadReadingChooser(Client& c);

}  // namespace pelmark::hand::later
