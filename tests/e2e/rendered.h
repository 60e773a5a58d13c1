// Reading a form rendered offscreen: whether a control's picture shows where the control lies.
#pragma once

#include <QImage>

#include <algorithm>
#include <cstdint>

#include "toolkit/bitmap.h"
#include "toolkit/controls.h"

namespace pelmark::e2e {

// Whether the rendered window shows `control`'s picture at the fraction (fx, fy) of the control,
// the centre unless said: drawn there and covered by nothing. Fractional places round either
// way, so the picture's pixels around the point count.
inline bool RenderedAt(const QImage& window, const toolkit::Control& control, const toolkit::Picture& picture,
                       double fx = 0.5, double fy = 0.5) {
  if (!picture || picture->Empty()) return false;
  const int x = static_cast<int>(control.FormLeft() + control.Width() * fx);
  const int y = static_cast<int>(control.FormTop() + control.Height() * fy);
  if (!window.rect().contains(x, y)) return false;
  const std::uint32_t got = window.pixel(x, y) & 0xFFFFFFu;
  const int px = std::clamp(static_cast<int>(picture->Width * fx), 1, picture->Width - 2);
  const int py = std::clamp(static_cast<int>(picture->Height * fy), 1, picture->Height - 2);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if ((picture->At(px + dx, py + dy) & 0xFFFFFFu) == got) return true;
    }
  }
  return false;
}

}  // namespace pelmark::e2e
