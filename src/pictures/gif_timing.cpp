// Playing: one timer per engine, re-armed for each frame with that frame's display time.
#include <algorithm>

#include "pictures/gif_engine.h"

namespace pelmark::pictures {
namespace {

constexpr int kDelayedBuildMs = 20;

}  // namespace

int GifEngine::FrameInterval(int k) const {
  if (k < 1 || k > FrameTotal()) return MinFrameDelay;
  return std::max(static_cast<int>(Frame(k).Delay), MinFrameDelay);
}

void GifEngine::ArmTimer(int mode, int intervalMs) {
  KillTimer();
  timer_ = Loop->AddTimer(std::max(1, intervalMs), [this, mode] {
    if (mode == 1) {
      AnimationTimerProc();
    } else {
      DelayedLoadTimerProc();
    }
  });
  timerArmed_ = true;
}

void GifEngine::KillTimer() {
  if (timerArmed_ && Loop != nullptr) Loop->RemoveTimer(timer_);
  timerArmed_ = false;
}

bool GifEngine::StartAnimationTimer(int mode) {
  if (mode == 0) {
    KillTimer();
    PlayState = 0;
    return false;
  }
  if (mode != 1 && mode != 2) return false;
  if (PlayState == 1) return false;  // already running: the interval is not recomputed
  PlayState = 0;
  if (CurrentFrame == 0 || (FrameTotal() <= 1 && mode != 2)) return false;
  // A control whose container has no window does not animate.
  if (Loop == nullptr) return false;
  ArmTimer(mode, mode == 2 ? kDelayedBuildMs : FrameInterval(CurrentFrame));
  PlayState = 1;
  return true;
}

void GifEngine::StopAndBlank() {
  StartAnimationTimer(0);
  LoopsDone = 0;
  CurrentFrame = 0;
  if (Repaint) Repaint();
}

void GifEngine::AnimationTimerProc() {
  KillTimer();
  const int n = FrameTotal();
  if (n == 0) {
    PlayState = 0;
    return;
  }
  ++CurrentFrame;
  const bool wrapped = CurrentFrame > n;
  if (wrapped) CurrentFrame = 1;

  bool ended = false;
  if (n == 1) {
    LoopsDone = 1;
    PlayState = 0;
    ended = true;
  } else if (wrapped && loops != 0) {
    ++LoopsDone;
    // Compared with >= so that a count carried over from an interrupted run still ends.
    if (LoopsDone >= loops) {
      PlayState = 0;
      StopAndBlank();
      LoopsDone = 0;
      ended = true;
    }
  }

  if (!ended) {
    if (Repaint) Repaint();
    // The paint may have released the picture (a control that shows it only once).
    if (CurrentFrame != 0 && FrameTotal() != 0 && PlayState == 1) {
      ArmTimer(1, FrameInterval(CurrentFrame));
    }
    return;
  }
  if (LoopsEnded) LoopsEnded();
}

void GifEngine::DelayedLoadTimerProc() {
  StartAnimationTimer(0);
  bool firstPass = false;
  BuildFrames(firstPass);
}

}  // namespace pelmark::pictures
