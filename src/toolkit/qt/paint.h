// Draws a form's model with QPainter: the background, then every visible control back to front,
// picture boxes clipping their children. Text and list boxes are real widgets and are skipped.
#pragma once

#include <QPainter>
#include <cstdint>

#include "toolkit/form.h"
#include "toolkit/qt/form_widget.h"

namespace pelmark::toolkit::qt {

// Paints what lies in `area` (window pixels); controls wholly outside it are skipped.
// `canvasVersion` changes whenever the form's kept drawing may have changed.
void PaintForm(QPainter& painter, Form& form, ImageCache& images, const QRect& area,
               std::uint64_t canvasVersion);

}  // namespace pelmark::toolkit::qt
