// The animated pictures on the table: the clock, the landlord mark, the bomb animation and the
// warning lamps (Animated), and the task banner with its typed caption (AnimatedCaption).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "toolkit/controls.h"

namespace pelmark::table {

// Holds the place of an animated picture until the pictures' animated controls are in: it keeps
// the bytes it was given and draws nothing.
class AnimatedStandIn : public toolkit::Control {
 public:
  explicit AnimatedStandIn(toolkit::Container& parent) : Control(parent) {}
  toolkit::ControlKind Kind() const override { return toolkit::ControlKind::kCustom; }

  bool LoadAnimatedGIF_Array(std::span<const std::uint8_t> gif) {
    gif_.assign(gif.begin(), gif.end());
    return !gif_.empty();
  }
  void SetAnimatedGIF(std::nullptr_t) { gif_.clear(); }
  std::int32_t loops() const { return loops_; }
  void SetLoops(std::int32_t v) { loops_ = v; }
  void setLblFontBlank(float) { caption_.clear(); }
  std::string outCaption() const { return caption_; }
  int FrameCount() const { return gif_.empty() ? 0 : 1; }

 private:
  std::vector<std::uint8_t> gif_;
  std::int32_t loops_ = 0;
  std::string caption_;
};

using Animated = AnimatedStandIn;
using AnimatedCaption = AnimatedStandIn;

}  // namespace pelmark::table
