#include "toolkit/qt/qt_view.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QPushButton>
#include <functional>
#include <utility>
#include <vector>

#include "toolkit/qt/form_widget.h"
#include "toolkit/qt/qt_convert.h"

namespace pelmark::toolkit::qt {

namespace {

class QtTextMeasurer : public TextMeasurer {
 public:
  TextSize Measure(const std::string& utf8, const Font& font, double wrapWidth) const override {
    const QFontMetricsF metrics(ToQFont(font));
    const QString text = DisplayText(utf8);
    QRectF r;
    if (wrapWidth > 0) {
      r = metrics.boundingRect(QRectF(0, 0, wrapWidth, 1e6), Qt::TextWordWrap, text);
    } else {
      r = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), 0, text);
    }
    return TextSize{r.width(), std::max(r.height(), metrics.height())};
  }
};

}  // namespace

std::shared_ptr<void> AttachView(Form& form) { return std::make_shared<FormWidget>(form); }

QImage RenderForm(Form& form) {
  auto draw = [](FormWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
  };
  if (auto* shown = dynamic_cast<FormWidget*>(form.View())) return draw(*shown);
  FormView* previous = form.View();
  QImage image;
  {
    FormWidget offscreen(form, /*onScreen=*/false);
    image = draw(offscreen);
  }
  form.SetView(previous);
  return image;
}

bool RenderFormToPng(Form& form, const std::string& path) {
  return RenderForm(form).save(Q(path), "PNG");
}

void UseQtTextMetrics() {
  static const QtTextMeasurer measurer;
  SetTextMeasurer(&measurer);
}

int QtMessageBox::Show(const std::string& text, int style, const std::string& title) {
  QMessageBox box;
  box.setWindowTitle(title.empty() ? QCoreApplication::applicationName() : Q(title));
  box.setTextFormat(Qt::PlainText);
  box.setText(Q(text));
  switch (style & kMsgBoxIconMask) {
    case kCritical: box.setIcon(QMessageBox::Critical); break;
    case kQuestion: box.setIcon(QMessageBox::Question); break;
    case kExclamation: box.setIcon(QMessageBox::Warning); break;
    case kInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  std::vector<std::pair<QMessageBox::StandardButton, int>> buttons;
  switch (style & kMsgBoxButtonsMask) {
    case kOkCancel: buttons = {{QMessageBox::Ok, kResultOk}, {QMessageBox::Cancel, kResultCancel}}; break;
    case kAbortRetryIgnore:
      buttons = {{QMessageBox::Abort, kResultAbort},
                 {QMessageBox::Retry, kResultRetry},
                 {QMessageBox::Ignore, kResultIgnore}};
      break;
    case kYesNoCancel:
      buttons = {{QMessageBox::Yes, kResultYes},
                 {QMessageBox::No, kResultNo},
                 {QMessageBox::Cancel, kResultCancel}};
      break;
    case kYesNo: buttons = {{QMessageBox::Yes, kResultYes}, {QMessageBox::No, kResultNo}}; break;
    case kRetryCancel:
      buttons = {{QMessageBox::Retry, kResultRetry}, {QMessageBox::Cancel, kResultCancel}};
      break;
    default: buttons = {{QMessageBox::Ok, kResultOk}}; break;
  }
  // Enter presses the first button; closing the box counts as Cancel where there is one, else
  // as the first button.
  std::vector<std::pair<QAbstractButton*, int>> made;
  int closeResult = buttons.front().second;
  QAbstractButton* closeButton = nullptr;
  for (const auto& [standard, result] : buttons) {
    QAbstractButton* b = box.addButton(standard);
    made.emplace_back(b, result);
    if (result == kResultCancel) {
      closeResult = result;
      closeButton = b;
    }
  }
  box.setDefaultButton(static_cast<QPushButton*>(made.front().first));
  box.setEscapeButton(closeButton != nullptr ? closeButton : made.front().first);
  // It stands to its owner's window as every window of the program does (OwnedWindow): over it,
  // its transient, minimised with it by the window manager; shown while the owner is minimised, a
  // window of its own (a dialog is, on X, the whole program's transient when it has no owner),
  // tied to the owner again once the owner is back.
  const Qt::WindowFlags asDialog = box.windowFlags();
  const Qt::WindowFlags ofItsOwn =
      Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  // Before the table was ever shown (a copy that found another one running, a start without the
  // hall's line) the box is all the player sees of the program, and only its answer ends it: it
  // stays above the other windows, also one that comes to the front meanwhile (the running copy's
  // table, which mutter stacked over the box at that table's next deal).
  const bool alone = Owner() == nullptr || !Owner()->Visible();
  std::function<void()> show;
  OwnedWindow owned(
      box, [this] { return Owner(); }, [] { return true; }, [&show] { show(); });
  show = [&] {
    owned.Decide();
    Qt::WindowFlags flags = owned.Standalone() ? ofItsOwn : asDialog;
    if (alone) flags |= Qt::WindowStaysOnTopHint;
    if (box.windowFlags() != flags) box.setWindowFlags(flags);
    owned.Showing();
    box.show();
  };
  // Modal as exec() makes it, but on a loop of its own that only an answer ends: exec()'s ends
  // as soon as the box is hidden, which tying it to its owner again does.
  box.setWindowModality(Qt::ApplicationModal);
  QEventLoop answered;
  QObject::connect(&box, &QDialog::finished, &answered, &QEventLoop::quit);
  show();
  answered.exec(QEventLoop::DialogExec);
  for (const auto& [b, result] : made) {
    if (box.clickedButton() == b) return result;
  }
  return closeResult;
}

}  // namespace pelmark::toolkit::qt
