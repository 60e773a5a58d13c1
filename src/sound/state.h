// The sound subsystem's state that the Client holds (c.audio): what the table's voices and
// sounds need to remember between events.
#pragma once

#include <array>

namespace pelmark::sound {

// Index 1 to 3: voice set n has been given at this table (index 0 unused).
using VoiceSetFlags = std::array<bool, 4>;

struct SoundState {
  VoiceSetFlags VoiceSetUsed{};
};

}  // namespace pelmark::sound
