// The set-up the table's small windows share (the exit and reconnection dialogs, the play
// notices, the boards, the chat windows, the settings): no border, kept off the task bar, a
// fixed size, translucent, a window picture behind the controls. Each window names only what it
// sets; the rest of the form is left as it is.
#pragma once

#include <optional>
#include <string_view>

#include "toolkit/colour.h"
#include "toolkit/form.h"

namespace pelmark::pictures {

struct PopupLook {
  const char* caption = nullptr;  // nullptr: the caption is left alone
  // Pixels; 0 x 0: the size is left alone (the window sizes itself after its picture).
  double width = 0;
  double height = 0;
  std::optional<toolkit::Colour> backColour = std::nullopt;
  // The layout name of the background picture; empty: the background is left alone.
  std::string_view background = {};
  // The whole window's constant alpha; none: left alone.
  std::optional<int> alpha = std::nullopt;
};

void DesignPopup(toolkit::Form& form, const PopupLook& look);

}  // namespace pelmark::pictures
