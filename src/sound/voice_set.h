// The voice set a player speaks with: one of three recordings, drawn among those not yet given
// at this table.
#pragma once

#include "sound/state.h"

namespace pelmark::sound {

// Chooses a voice set for one player. `k` counts the players without a voice set (the one being
// described included), `r` is a uniform draw 0 to k - 1 (out of range counts as 0). Returns the
// set given, 1 to 3, or 0 when none is free; every set given is marked in `used`.
int DrawVoiceSet(int k, int r, VoiceSetFlags& used);

}  // namespace pelmark::sound
