// The hand flow, what the rest of the client may use: the reset of a hand's game data, and the
// bookkeeping of the card pictures each position has on the table (its latest play, what it had
// before, the frames over played wild cards).
#pragma once

#include <cstdint>
#include <span>

#include "client/client.h"

namespace pelmark::hand {

// Empties the per-hand fields before the next hand: every seat's last score, landlord flag,
// card pictures (the codes stay) and card count, the final scores, the wild card, the first
// player out and the hand-running flag. WildCount, WildCards and Multiple keep their values.
void ClearGameData(Client& c);
// The same operation under the name the paths of getting ready use.
void InitGameData(Client& c);

// A play of position p (`images` its card pictures) or a pass (empty) replaces what p shows:
// the pictures p had before are hidden, those on the table now are hidden and kept as the prior
// row, the new play becomes the table row, and p's wild-card frames are hidden.
void ReplaceShown(Client& c, int p, std::span<const std::int16_t> images);
// The turn comes to the local player: both own rows are hidden and kept as they are.
void HideOwnRowsForTurn(Client& c);
// The automatic lead on a time-out: the own table row is hidden and becomes the one card.
void ShowAutoLead(Client& c, std::int16_t image);
// The end of a trick: every position's table row and its frames are hidden, nothing is cleared.
void HideTrick(Client& c);
// Lays the next wild-card frame over `card` of position p while fewer than five are handed out
// this hand; returns the frame's index, or -1 when none is left.
int LayWildFrame(Client& c, int p, const toolkit::Image& card);

}  // namespace pelmark::hand
