// Stand-ins on the table for views that another program part draws in a window of its own (the
// web panels, the video link control): the table only places them, sizes them
// and shows or hides them, so the control draws nothing itself.
#pragma once

#include "toolkit/controls.h"

namespace pelmark::table {

class ViewPlace : public toolkit::Control {
 public:
  explicit ViewPlace(toolkit::Container& parent) : Control(parent) {}
  toolkit::ControlKind Kind() const override { return toolkit::ControlKind::kCustom; }
};

}  // namespace pelmark::table
