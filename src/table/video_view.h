// A video view: a control that draws the last frame it was given, scaled to its size. The remote
// views and the own pane on the table and the view of each video window are VideoViews. Frames
// come from other players too, so a frame ReadFrame refuses is not drawn and changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "platform/frame.h"
#include "toolkit/controls.h"

namespace pelmark::table {

class VideoView : public toolkit::Control {
 public:
  explicit VideoView(toolkit::Container& parent) : Control(parent) {
    MouseMove = [this](int button, int shift, double x, double y) {
      if (MouseMoveOverlay) MouseMoveOverlay(Index(), button, shift, x, y);
    };
  }
  toolkit::ControlKind Kind() const override { return toolkit::ControlKind::kCustom; }

  // Draws the frame when it is one; anything else is ignored.
  void ShowFrame(std::span<const std::uint8_t> frame) { ShowPicture(platform::ReadFrame(frame)); }
  // Draws a frame already read (ReadFrame); nullptr is ignored.
  void ShowPicture(toolkit::Picture p) {
    if (!p) return;
    picture_ = std::move(p);
    ++framesShown_;
    Refresh();
  }
  void SetFormat(std::int32_t format) { format_ = format; }
  std::int32_t Format() const { return format_; }
  // Blank until the next frame.
  void ClearView() {
    if (!picture_) return;
    picture_.reset();
    Refresh();
  }

  // Recorded view settings.
  bool ViewSwitch0 = false;
  bool ViewSwitch1 = false;

  // The mouse over the view, in pixels of the view: (index, button, shift, x, y).
  std::function<void(int index, int button, int shift, double x, double y)> MouseMoveOverlay;

  toolkit::Picture Drawing() const override { return picture_; }
  // Frames drawn since the view was made (tests and benchmarks read it).
  std::uint64_t FramesShown() const { return framesShown_; }

 private:
  toolkit::Picture picture_;
  std::int32_t format_ = 0;
  std::uint64_t framesShown_ = 0;
};

}  // namespace pelmark::table
