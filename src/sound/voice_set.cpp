#include "sound/voice_set.h"

#include <cstddef>

namespace pelmark::sound {

int DrawVoiceSet(int k, int r, VoiceSetFlags& used) {
  if (r < 0 || r >= k) r = 0;
  int given = 0;
  auto give = [&](int set) {
    given = set;
    used[static_cast<std::size_t>(set)] = true;
  };
  if (k == 3) {
    give(r + 1);
  } else if (k == 2) {
    // The lowest or the highest set still free.
    if (r == 0) {
      for (int s = 1; s <= 3 && given == 0; ++s) {
        if (!used[static_cast<std::size_t>(s)]) give(s);
      }
    } else {
      for (int s = 3; s >= 1 && given == 0; --s) {
        if (!used[static_cast<std::size_t>(s)]) give(s);
      }
    }
  } else {
    // Every free set is given in turn, so the player ends with the highest of them.
    for (int s = 1; s <= 3; ++s) {
      if (!used[static_cast<std::size_t>(s)]) give(s);
    }
  }
  return given;
}

}  // namespace pelmark::sound
