// What the program uses of the Qt view: a window per form, offscreen rendering, the real text
// metrics and the message box on QMessageBox. A QApplication must exist first.
#pragma once

#include <QFont>
#include <QImage>
#include <memory>
#include <string>

#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/message_box.h"

namespace pelmark::toolkit::qt {

// Makes the Qt window for `form`; the window lives as long as the returned handle, which must be
// released before the form is destroyed.
std::shared_ptr<void> AttachView(Form& form);

// Draws the form as its window shows it (hosted text and list boxes included), without showing
// anything on the screen. Works with QT_QPA_PLATFORM=offscreen.
QImage RenderForm(Form& form);
bool RenderFormToPng(Form& form, const std::string& path);

// Lets labels with AutoSize measure their captions with the real font metrics.
void UseQtTextMetrics();

// The message box on QMessageBox, modal, running Qt's loop while it is up.
class QtMessageBox : public MessageBoxService {
 public:
  int Show(const std::string& text, int style = kOkOnly, const std::string& title = {}) override;
};

}  // namespace pelmark::toolkit::qt
