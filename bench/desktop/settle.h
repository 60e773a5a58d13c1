// When a state the player waits for was reached, as the player sees it settle. A window manager
// may raise a window above the table, sink it under again a moment later and raise it once more:
// the player waits until the last rise, so a state counts at the last moment it became true, and
// only once it has then held for kHoldMs. A watch that times such a state therefore runs at least
// kHoldMs past the last change it saw.
#pragma once

namespace pelmark::bench {

constexpr double kHoldMs = 800;  // held this long after its last rise: the state has settled

class Reached {
 public:
  // The state as read at `at` (ms, never earlier than the last reading).
  void See(bool holds, double at) {
    if (holds && !holds_) {
      rise_ = at;
      ++rises_;
    }
    holds_ = holds;
  }
  // When it last became true, where it holds and has held kHoldMs by `now`; -1 otherwise.
  double At(double now) const { return holds_ && now - rise_ >= kHoldMs ? rise_ : -1; }
  // How many times it became true.
  int Rises() const { return rises_; }

 private:
  bool holds_ = false;
  double rise_ = -1;
  int rises_ = 0;
};

}  // namespace pelmark::bench
