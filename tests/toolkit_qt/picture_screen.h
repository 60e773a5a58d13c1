// A control that shows a picture scaled to itself, as a video view does: the tests of the view's
// repaints and of the live drawing put one in a window.
#pragma once

#include <utility>

#include "toolkit/controls.h"

namespace pelmark::toolkit::qt {

class PictureScreen : public Control {
 public:
  explicit PictureScreen(Container& parent) : Control(parent) {}
  ControlKind Kind() const override { return ControlKind::kCustom; }
  Picture Drawing() const override { return picture_; }
  void Show(Picture p) {
    picture_ = std::move(p);
    Refresh();
  }

 private:
  Picture picture_;
};

}  // namespace pelmark::toolkit::qt
