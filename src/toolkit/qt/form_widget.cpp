#include "toolkit/qt/form_widget.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <sys/socket.h>
#include <xcb/xcb.h>

#include "toolkit/qt/paint.h"
#include "toolkit/qt/qt_convert.h"

namespace pelmark::toolkit::qt {

namespace {

// A list whose viewport paints its own background instead of being marked opaque. An opaque
// child cuts its rectangle out of the form's paint region, and a picture drawn into a region of
// many rectangles is blended line by line instead of copied: the full table's repaint took
// several times the background alone. Painted here, the background still covers what lies
// under the list, a list below it included.
//
// A framed list shows whole lines, as the platform's list box does: its lines' area is cut down
// to the last whole line, and the strip below it, inside the frame, is painted in the list's
// colour. The box and its frame stay where the form places them.
class ListLines final : public QListWidget {
 public:
  using QListWidget::QListWidget;

  // Lines of `lineHeight` pixels, as many whole ones as the box holds inside its frame (one at
  // least); with 0, the lines take the whole box.
  void KeepWholeLines(int lineHeight) {
    int spare = 0;
    if (lineHeight > 0) {
      const int inside = height() - 2 * frameWidth();
      spare = std::max(0, inside - std::max(1, inside / lineHeight) * lineHeight);
    }
    if (spare == spare_) return;
    spare_ = spare;
    setViewportMargins(0, 0, 0, spare);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    {
      QPainter p(viewport());
      p.fillRect(e->rect(), palette().brush(QPalette::Base));
    }
    QListWidget::paintEvent(e);
  }

  bool event(QEvent* e) override {
    if (e->type() == QEvent::Paint && spare_ > 0) {
      // The strip under the lines belongs to the box itself, which draws only its frame.
      const QRect lines = viewport()->geometry();
      QPainter p(this);
      p.fillRect(QRect(lines.left(), lines.bottom() + 1, lines.width(), spare_), palette().brush(QPalette::Base));
    }
    return QListWidget::event(e);
  }

 private:
  int spare_ = 0;
};

int PlatformButton(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return kLeftButton;
    case Qt::RightButton: return kRightButton;
    case Qt::MiddleButton: return kMiddleButton;
    default: return 0;
  }
}

int PlatformButtons(Qt::MouseButtons b) {
  int mask = 0;
  if (b & Qt::LeftButton) mask |= kLeftButton;
  if (b & Qt::RightButton) mask |= kRightButton;
  if (b & Qt::MiddleButton) mask |= kMiddleButton;
  return mask;
}

// The platform's cursor numbers; 99 is the control's own MouseIcon.
Qt::CursorShape CursorShapeOf(int pointer) {
  switch (pointer) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 5:
    case 15: return Qt::SizeAllCursor;
    case 16: return Qt::PointingHandCursor;  // the program's own code for the hand
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
  }
}

// The line pieces (a rectangle's lines) from which Qt's raster engine splits a fill or blend
// over its thread pool, and the lines of one band of a larger repaint, under that.
constexpr int kParallelLines = 96;
constexpr int kPaintBandRows = 64;

class ScopedCount {
 public:
  explicit ScopedCount(int& n) : n_(n) { ++n_; }
  ~ScopedCount() { --n_; }
  ScopedCount(const ScopedCount&) = delete;
  ScopedCount& operator=(const ScopedCount&) = delete;

 private:
  int& n_;
};

}  // namespace

void QueueRepaintsForTheServer() {
  static bool done = false;
  if (done) return;
  auto* connection = static_cast<xcb_connection_t*>(XConnection());
  if (connection == nullptr) return;
  done = true;
  const int fd = xcb_get_file_descriptor(connection);
  int size = 0;
  socklen_t length = sizeof size;
  if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length) == 0 && size >= kDisplaySendBuffer) return;
  size = kDisplaySendBuffer;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);  // the system caps it; no more to do
}

FormWidget::FormWidget(Form& form, bool onScreen)
    : QWidget(nullptr), form_(form), owned_(
          *this, [this] { return form_.Owner(); }, [this] { return form_.Visible() && !withdrawn_; },
          [this] { SyncWindow(); }) {
  if (onScreen) QueueRepaintsForTheServer();
  setAttribute(Qt::WA_DontShowOnScreen, !onScreen);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  // Clicking the painted table must not take the keyboard from a text box (images and labels
  // never take the focus); with no widget focused, keys still come to the window itself.
  setFocusPolicy(Qt::NoFocus);
  form_.SetView(this);
  lastChangeCount_ = form_.ChangeCount();
  EnsureHosted();
  SyncWindow();
}

FormWidget::~FormWidget() {
  if (form_.View() == this) form_.SetView(nullptr);
  // The real widgets go now, while this object's members still exist: a list being torn down
  // may still signal, and the handlers look at them (and ignore everything while syncing).
  ++syncing_;
  destroying_ = true;
  for (auto& [control, h] : hosted_) delete h.widget;
  hosted_.clear();
}

QWidget* FormWidget::HostedWidget(const Control* control) const {
  auto it = hosted_.find(control);
  return it == hosted_.end() ? nullptr : it->second.widget;
}

// ---- Model to Qt ----

void FormWidget::Changed(Control* control) {
  // A new control only bumps the form's counter (it has no values worth telling yet): a jump of
  // more than this one change means the tree may have grown.
  const std::uint64_t count = form_.ChangeCount();
  if (count != lastChangeCount_ + 1) EnsureHosted();
  lastChangeCount_ = count;

  if (control == nullptr) {
    ++formChanges_;  // the window's kept drawing may be new
    SyncWindow();
    SyncAllHosted();
  } else if (hosted_.count(control) != 0) {
    SyncHosted(control);
    RestackHosted();
  } else if (control->Kind() == ControlKind::kPictureBox) {
    SyncAllHosted();  // its hosted children may have moved or changed visibility with it
  }
  // Only what changed is painted again: a control's old and new rectangles. The form itself or
  // a picture box (whose children move and hide with it) repaints everything.
  if (control == nullptr || control->Kind() == ControlKind::kPictureBox) {
    Invalidate(rect());
    // The controls inside may now stand elsewhere on the window: what each one's next change
    // paints again must be where it is drawn from now on, or a hidden control leaves strips.
    for (auto& [c, painted] : painted_) painted = ShownRect(*c);
    return;
  }
  const QRect now = ShownRect(*control);
  QRect& before = painted_[control];
  if (now == before && MayDrawLive(*control)) {
    liveWaiting_.insert(control);
    if (!liveQueued_) {
      liveQueued_ = true;
      QMetaObject::invokeMethod(this, [this] { DrawLive(); }, Qt::QueuedConnection);
    }
    return;
  }
  Invalidate(before);
  Invalidate(now);
  before = now;
}

bool FormWidget::MayDrawLive(const Control& c) const {
  if (testAttribute(Qt::WA_DontShowOnScreen) || c.Kind() != ControlKind::kCustom) return false;
  if (live_ ? !live_->Usable() : !LiveDraw::Possible()) return false;
  const Picture drawing = c.Drawing();
  return drawing && drawing->Opaque && !drawing->Empty();
}

void FormWidget::DrawLive() {
  liveQueued_ = false;
  const std::unordered_set<const Control*> waiting = std::move(liveWaiting_);
  liveWaiting_.clear();
  for (const Control* c : waiting) {
    const QRect r = ShownRect(*c);
    if (!TryDrawLive(*c, r)) Invalidate(r);
  }
  images_.Prune();
}

bool FormWidget::TryDrawLive(const Control& c, const QRect& r) {
  QWindow* window = windowHandle();
  if (r.isEmpty() || !isVisible() || window == nullptr || !window->isExposed()) return false;
  // A repaint already due there draws the picture with the rest.
  if (dirty_.intersects(r)) return false;
  const auto painted = painted_.find(&c);
  if (painted == painted_.end() || painted->second != r || !MayDrawLive(c) || !NothingOver(c, r)) return false;
  if (watchedWindow_ != window) {
    window->installEventFilter(this);
    watchedWindow_ = window;
  }
  if (!live_) live_ = std::make_unique<LiveDraw>(*this);
  if (!live_->Draw(images_.Get(c.Drawing()), r)) return false;
  stale_ += r;
  return true;
}

// Nothing is shown over any of the control's rectangle, which its boxes hold whole: neither a
// control in front of it or of a box holding it, nor a real widget (a text or list box, a web
// panel).
bool FormWidget::NothingOver(const Control& c, const QRect& r) const {
  const Control* node = &c;
  for (;;) {
    bool inFront = false;
    for (const Control* other : node->Parent().Children()) {
      if (other == node) {
        inFront = true;
      } else if (inFront && ShownRect(*other).intersects(r)) {
        return false;
      }
    }
    const Control* box = node->Parent().AsControl();
    if (box == nullptr) break;  // the form
    if (!ShownRect(*box).contains(r)) return false;  // the box cuts the drawing
    node = box;
  }
  for (const QObject* o : QWidget::children()) {
    const auto* w = qobject_cast<const QWidget*>(o);
    if (w != nullptr && !w->isWindow() && w->isVisible() && w->geometry().intersects(r)) return false;
  }
  return true;
}

void FormWidget::Invalidate(const QRect& r) {
  if (r.isEmpty()) return;
  dirty_ += r;
  update(r);
}

QRect FormWidget::ShownRect(const Control& c) {
  if (!c.ReallyVisible()) return QRect();
  return QRect(Px(c.FormLeft()), Px(c.FormTop()), Px(c.Width()), Px(c.Height()));
}

void FormWidget::Removed(Control* control) {
  auto it = hosted_.find(control);
  if (it != hosted_.end()) {
    // The widget may be delivering the event that removed its control: free it later.
    QWidget* w = it->second.widget;
    w->hide();
    w->disconnect(this);
    if (auto* list = qobject_cast<QListWidget*>(w)) list->verticalScrollBar()->disconnect(this);
    w->removeEventFilter(this);
    if (it->second.mouseSource != nullptr) it->second.mouseSource->removeEventFilter(this);
    w->deleteLater();
    hosted_.erase(it);
  }
  liveWaiting_.erase(control);
  auto painted = painted_.find(control);
  if (painted != painted_.end()) {
    Invalidate(painted->second);
    painted_.erase(painted);
  }
}

void FormWidget::FocusChanged(Control* control) {
  ScopedCount s(syncing_);
  if (QWidget* w = HostedWidget(control)) {
    w->setFocus(Qt::OtherFocusReason);
  } else {
    setFocus(Qt::OtherFocusReason);
  }
}

void FormWidget::StartMove() {
  // The press that started the move never gets its release delivered: the form has already
  // forgotten it.
  swallowRelease_ = true;
  // The window manager is told where on the screen the press was from the press's place in the
  // window and where Qt believes the window is. That belief is only as good as the last report
  // of a move, and a window shown again may keep a stale one (openbox, taking a board shown
  // again into its frame, has had it reported at 0, 0 while it stood where the form put it):
  // the window would jump by the difference as the move starts. Qt, and with it the form, learn
  // the server's place first.
  if (const auto place = PlaceOnTheServer(); place && *place != geometry().topLeft()) {
    setGeometry(QRect(*place, size()));
  }
  QWindow* w = windowHandle();
  if (w != nullptr && w->startSystemMove()) return;
  // No window manager to do it: the window follows the mouse until the button comes up.
  dragging_ = true;
  dragOffset_ = lastPressGlobal_ - pos();
}

void FormWidget::Activate() {
  MapLeavingTheKeys(*this, false);
  raise();
  activateWindow();
  // The keys go where the form has its focus: a text or list box's own widget, else the window,
  // whose keys reach a control drawn on it (the table picture) or the form.
  QWidget* focus = HostedWidget(form_.ActiveControl());
  ScopedCount s(syncing_);
  (focus != nullptr ? focus : this)->setFocus(Qt::ActiveWindowFocusReason);
}

void FormWidget::Raise() {
  if (isVisible()) raise();
}

void FormWidget::SyncWindow() {
  ScopedCount s(syncing_);
  owned_.SetTopMost(form_.TopMost());
  if (!isVisible()) owned_.Decide();
  Qt::WindowFlags flags = Qt::Window;
  if (form_.BorderStyle() == 0) flags |= Qt::FramelessWindowHint;
  if (owned_.AboveLayer()) flags |= Qt::WindowStaysOnTopHint;
  if (!form_.ShowInTaskbar() && !owned_.Standalone()) flags |= Qt::Tool;
  flags |= windowFlags() & Qt::WindowDoesNotAcceptFocus;  // MapLeavingTheKeys decides it
  if (windowFlags() != flags) {
    QWindow* window = windowHandle();
    if (window != nullptr && ((windowFlags() ^ flags) & ~Qt::WindowStaysOnTopHint) == 0) {
      // Only always-on-top changes: the window system is told so on the window there is,
      // instead of the window being hidden, destroyed and made again (a flicker and a full
      // repaint at every restore of the table).
      overrideWindowFlags(flags);
      window->setFlags(flags);
    } else {
      setWindowFlags(flags);  // hides the window; shown again below
    }
  }

  const QString title = Q(form_.Caption());
  if (windowTitle() != title) setWindowTitle(title);
  const QRect geometry = FormGeometry();
  // A window wholly off the screen is not kept on it, but taken off it: a window manager keeps
  // a part of every window it manages on the screen, so a bubble sent off the screen to wait
  // for its next phrase would stay as a strip over the table's frame. It is taken off before it
  // moves, so that no window manager sees it go, and comes back when the form moves onto the
  // screen again.
  withdrawn_ = form_.Visible() && OffTheScreen(geometry);
  if (withdrawn_ && isVisible()) hide();
  // The player never sizes a window of the table: its size hints say so (the least and the
  // largest size both its own), so that no window manager maximises it or offers to. mutter
  // and KWin maximise a window as large as the screen when they map it, and put it back at a
  // fraction of the screen when the program then makes it normal: the table was cut to a corner.
  // The place is set whenever it differed before the size was fixed (which may make the rest
  // match) or was never set: only a place set is one the window manager is told to keep.
  const bool placed = this->geometry() == geometry;
  if (minimumSize() != geometry.size() || maximumSize() != geometry.size()) setFixedSize(geometry.size());
  if (!placed || !testAttribute(Qt::WA_Moved) || this->geometry() != geometry) setGeometry(geometry);
  const double opacity = form_.Opacity() / 255.0;
  if (windowOpacity() != opacity) setWindowOpacity(opacity);
  if (const auto& shape = form_.Shape()) {
    QRegion region;
    for (const Rect& r : *shape) {
      region += QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    }
    setMask(region);
  } else if (!mask().isEmpty()) {
    clearMask();
  }
  setEnabled(form_.Enabled());

  if (!form_.Visible() || withdrawn_) {
    if (isVisible()) {
      hide();
      OwnedWindow::Settle();
    }
  } else {
    Qt::WindowStates state = Qt::WindowNoState;
    if (form_.GetWindowState() == kMinimized) state = Qt::WindowMinimized;
    if (form_.GetWindowState() == kMaximized) state = Qt::WindowMaximized;
    StartHosting();
    // A window that belongs to another is never minimised on its own: the window manager takes it
    // down and brings it back with its owner. It takes the model's state only as it is shown, which
    // drops a minimise the window manager gave it with its owner's before the program put it away.
    if (windowState() != state && (form_.Owner() == nullptr || !isVisible())) setWindowState(state);
    if (!isVisible()) {
      owned_.Showing();
      // A window shown over its owner leaves the keys where they are, with the table (its Esc and
      // F1), until the program gives it the focus (Form::SetFocus) or the player clicks it. Shown
      // again by OwnedWindow::Settle, the window was told there whether it takes the focus, told
      // again here in case new flags made the window afresh. Its showing may change where the
      // windows it owns stand.
      MapLeavingTheKeys(*this, owned_.TyingBack() ? LeavesTheKeys(*this)
                                                  : form_.Owner() != nullptr && !owned_.Standalone());
      show();
      OwnedWindow::Settle();
    }
  }
}

bool FormWidget::OffTheScreen(const QRect& geometry) const {
  if (testAttribute(Qt::WA_DontShowOnScreen) || geometry.isEmpty()) return false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr && !screen->virtualGeometry().intersects(geometry);
}

void FormWidget::EnsureHosted() { EnsureHostedIn(form_); }

void FormWidget::StartHosting() {
  if (hosting_) return;
  hosting_ = true;
  EnsureHosted();
  RestackHosted();
  // A text box given the focus while the window was hidden takes it now that it has a widget.
  if (QWidget* w = HostedWidget(form_.ActiveControl())) {
    ScopedCount s(syncing_);
    w->setFocus(Qt::OtherFocusReason);
  }
}

void FormWidget::EnsureHostedIn(const Container& container) {
  for (Control* c : container.Children()) {
    // Where each control stands when the view first sees it: its first change repaints there.
    painted_.try_emplace(c, ShownRect(*c));
    const ControlKind kind = c->Kind();
    if (kind == ControlKind::kPictureBox) {
      EnsureHostedIn(static_cast<const PictureBox&>(*c));
      continue;
    }
    if (const auto* inner = dynamic_cast<const Container*>(c)) EnsureHostedIn(*inner);
    if (!hosting_ || (kind != ControlKind::kTextBox && kind != ControlKind::kListBox)) continue;
    if (hosted_.count(c) != 0) continue;

    Hosted h;
    if (kind == ControlKind::kTextBox) {
      auto* tb = static_cast<TextBox*>(c);
      auto* edit = new QLineEdit(this);
      edit->setFrame(false);
      edit->setMouseTracking(true);
      connect(edit, &QLineEdit::textEdited, this, [this, tb, edit](const QString&) {
        if (syncing_ == 0) TextEditedByUser(*tb, *edit);
      });
      connect(edit, &QLineEdit::cursorPositionChanged, this, [this, tb](int, int now) {
        if (syncing_ > 0 || hosted_.count(tb) == 0) return;
        ScopedCount s(syncing_);
        tb->SetSelStart(now);
      });
      h.widget = edit;
    } else {
      auto* lb = static_cast<ListBox*>(c);
      auto* list = new ListLines(this);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
      list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      list->setUniformItemSizes(true);
      list->viewport()->setMouseTracking(true);
      list->viewport()->setAutoFillBackground(false);  // ListLines paints it
      connect(list, &QListWidget::currentRowChanged, this, [this, lb](int row) {
        if (syncing_ > 0 || hosted_.count(lb) == 0) return;
        if (row >= -1 && row < lb->ListCount()) lb->SelectFromView(row);
      });
      connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, lb](int top) {
        if (syncing_ > 0 || hosted_.count(lb) == 0) return;
        lb->ScrollFromView(top);
      });
      h.widget = list;
      h.mouseSource = list->viewport();
      h.mouseSource->installEventFilter(this);
    }
    h.widget->installEventFilter(this);
    hosted_.emplace(c, h);
    SyncHosted(c);
    RestackHosted();
  }
}

void FormWidget::HostWindow(Control* control, void* window) {
  auto* w = static_cast<QWidget*>(window);
  if (control == nullptr || w == nullptr || &control->OwnerForm() != &form_ || hosted_.count(control) != 0) return;
  if (w->parentWidget() != this) w->setParent(this);
  Hosted h;
  h.widget = w;
  hosted_.emplace(control, h);
  // Its maker may delete it first; the widget then leaves the control alone.
  connect(w, &QObject::destroyed, this, [this, control] {
    if (!destroying_) hosted_.erase(control);
  });
  SyncHosted(control);
  RestackHosted();
}

void FormWidget::SyncAllHosted() {
  for (auto& [control, h] : hosted_) SyncHosted(const_cast<Control*>(control));
  RestackHosted();
}

void FormWidget::RestackHosted() { RestackIn(form_); }

// Real widgets always lie over the painted controls; among themselves they keep the model's
// z-order: raised back to front, the frontmost ends on top.
void FormWidget::RestackIn(const Container& container) {
  for (const Control* c : container.Children()) {
    if (c->Kind() == ControlKind::kPictureBox) {
      RestackIn(static_cast<const PictureBox&>(*c));
    } else if (QWidget* w = HostedWidget(c)) {
      w->raise();
    }
  }
}

void FormWidget::SyncHosted(Control* control) {
  auto it = hosted_.find(control);
  if (it == hosted_.end()) return;
  ScopedCount s(syncing_);
  QWidget* w = it->second.widget;
  const QRect geometry(Px(control->FormLeft()), Px(control->FormTop()), Px(control->Width()),
                       Px(control->Height()));
  if (w->geometry() != geometry) w->setGeometry(geometry);
  w->setEnabled(control->ReallyEnabled());

  if (control->Kind() == ControlKind::kTextBox) {
    const auto& tb = static_cast<const TextBox&>(*control);
    auto* edit = static_cast<QLineEdit*>(w);
    const QString text = Q(tb.Text());
    // Text set by the program is never cut; the user may type up to MaxLength.
    if (edit->text() != text) {
      edit->setMaxLength(32767);
      edit->setText(text);
    }
    const int limit = tb.MaxLength() > 0 ? std::max<int>(tb.MaxLength(), text.size()) : 32767;
    if (edit->maxLength() != limit) edit->setMaxLength(limit);
    edit->setReadOnly(tb.Locked());
    if (edit->cursorPosition() != tb.SelStart()) edit->setCursorPosition(tb.SelStart());
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, ToQColor(tb.BackColor()));
    pal.setColor(QPalette::Text, ToQColor(tb.ForeColor()));
    edit->setPalette(pal);
    const QFont font = ToQFont(tb.GetFont());
    if (edit->font() != font) edit->setFont(font);
  } else if (control->Kind() == ControlKind::kListBox) {
    const auto& lb = static_cast<const ListBox&>(*control);
    auto* list = static_cast<QListWidget*>(w);
    const auto& items = lb.Items();
    // Lines are mostly appended (chat, history): keep the common front and redo only the rest.
    const int count = static_cast<int>(items.size());
    int same = 0;
    while (same < list->count() && same < count &&
           list->item(same)->text() == Q(items[static_cast<std::size_t>(same)])) {
      ++same;
    }
    while (list->count() > same) delete list->takeItem(list->count() - 1);
    for (int i = same; i < count; ++i) list->addItem(Q(items[static_cast<std::size_t>(i)]));
    if (list->currentRow() != lb.ListIndex()) list->setCurrentRow(lb.ListIndex());
    if (lb.ListIndex() < 0) list->clearSelection();
    QPalette pal = list->palette();
    pal.setColor(QPalette::Base, ToQColor(lb.BackColor()));
    pal.setColor(QPalette::Text, ToQColor(lb.ForeColor()));
    list->setPalette(pal);
    const QFont font = ToQFont(lb.GetFont());
    if (list->font() != font) list->setFont(font);
    // Without a border the list is a bare strip of lines: no frame, no scroll bar.
    const bool bare = lb.BorderStyle() == 0;
    list->setFrameShape(bare ? QFrame::NoFrame : QFrame::StyledPanel);
    list->setVerticalScrollBarPolicy(bare ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // One line exactly as high as a bare strip, the text centred in it: a line taller than the
    // strip would show with the tops of its characters cut. In a framed box, lines as high as
    // the font, as the platform's list box has them, as many whole ones as the box holds.
    const int lineHeight = bare ? w->height() : QFontMetrics(list->font()).height();
    const QSize line(std::max(1, w->width()), std::max(1, lineHeight));
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->sizeHint() != line) list->item(i)->setSizeHint(line);
    }
    if (auto* lines = dynamic_cast<ListLines*>(list)) lines->KeepWholeLines(bare ? 0 : line.height());
    if (lb.TopIndex() < list->count() && list->verticalScrollBar()->value() != lb.TopIndex()) {
      list->doItemsLayout();  // the scroll range is stale until the new lines are laid out
      list->scrollToItem(list->item(lb.TopIndex()), QAbstractItemView::PositionAtTop);
    }
  }
  const bool visible = control->ReallyVisible();
  if (w->isVisibleTo(this) != visible) w->setVisible(visible);
}

Control* FormWidget::ControlOf(QObject* object) const {
  for (const auto& [control, h] : hosted_) {
    if (h.widget == object || h.mouseSource == object) return const_cast<Control*>(control);
  }
  return nullptr;
}

// ---- Painting ----

void FormWidget::paintEvent(QPaintEvent* e) {
  StartHosting();
  EnsureHosted();
  QPainter painter(this);
  // Qt's raster engine hands a fill or blend of kParallelLines line pieces or more to its thread
  // pool and waits for it: every repaint of a moving card woke eight threads and put this one to
  // sleep in between. Such a region is painted one rectangle at a time, in bands of fewer lines,
  // so that the repaint runs on this thread alone; a repaint of a quarter of the window or more
  // (the start, a restore) is rare and keeps the pool's speed.
  const QRegion& region = e->region();
  int lines = 0;
  qint64 pixels = 0;
  for (const QRect& r : region) {
    lines += r.height();
    pixels += qint64{r.width()} * r.height();
  }
  if (lines < kParallelLines || pixels * 4 >= qint64{width()} * height()) {
    PaintForm(painter, form_, images_, e->rect(), formChanges_);
  } else {
    for (const QRect& area : region) {
      for (int top = area.top(); top <= area.bottom(); top += kPaintBandRows) {
        const QRect band(area.left(), top, area.width(), std::min(kPaintBandRows, area.bottom() + 1 - top));
        painter.save();
        PaintForm(painter, form_, images_, band, formChanges_);
        painter.restore();
      }
    }
  }
  images_.Prune();
  dirty_ -= e->region();
  stale_ -= e->region();
}

// ---- Qt to the model ----

bool FormWidget::RouteMouse(QEvent::Type type, const QMouseEvent& e, QPointF pos) {
  const int shift = PlatformShift(e.modifiers());
  const double x = pos.x();
  const double y = pos.y();
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      dragging_ = false;
      swallowRelease_ = false;
      lastPressGlobal_ = e.globalPosition().toPoint();
      break;
    case QEvent::MouseButtonRelease:
      if (swallowRelease_) {
        swallowRelease_ = dragging_ = false;
        return true;
      }
      break;
    case QEvent::MouseMove:
      if (dragging_) {
        move(e.globalPosition().toPoint() - dragOffset_);
        return true;
      }
      break;
    default:
      break;
  }
  switch (type) {
    case QEvent::MouseButtonPress: {
      // Qt may send the second press of a double click before the double click itself; the
      // platform delivers DblClick in its place, so that press is not a MouseDown.
      if (e.flags() & Qt::MouseEventCreatedDoubleClick) return true;
      if (const int b = PlatformButton(e.button())) form_.MouseDownAt(b, shift, x, y);
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (const int b = PlatformButton(e.button())) form_.MouseUpAt(b, shift, x, y);
      return true;
    case QEvent::MouseButtonDblClick:
      if (const int b = PlatformButton(e.button())) form_.DoubleClickAt(b, shift, x, y);
      return true;
    case QEvent::MouseMove:
      form_.MouseMoveAt(PlatformButtons(e.buttons()), shift, x, y);
      return true;
    default:
      return false;
  }
}

void FormWidget::UpdateCursor(double x, double y) {
  const Control* c = form_.HitTest(x, y);
  const int pointer = c != nullptr ? c->MousePointer() : form_.MousePointer();
  const Picture& icon = c != nullptr ? c->MouseIcon() : form_.MouseIcon();
  if (pointer == 99 && icon && !icon->Empty()) {
    cursorShape_ = -1;  // a picture cursor is set each time; they are rare
    setCursor(QCursor(QPixmap::fromImage(images_.Get(icon))));
    return;
  }
  const int shape = static_cast<int>(CursorShapeOf(pointer));
  if (shape != cursorShape_) {
    cursorShape_ = shape;
    setCursor(QCursor(static_cast<Qt::CursorShape>(shape)));
  }
}

void FormWidget::mousePressEvent(QMouseEvent* e) {
  RouteMouse(e->type(), *e, e->position());
  e->accept();
}

void FormWidget::mouseReleaseEvent(QMouseEvent* e) {
  RouteMouse(e->type(), *e, e->position());
  e->accept();
}

void FormWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  RouteMouse(e->type(), *e, e->position());
  e->accept();
}

void FormWidget::mouseMoveEvent(QMouseEvent* e) {
  RouteMouse(e->type(), *e, e->position());
  UpdateCursor(e->position().x(), e->position().y());
  e->accept();
}

void FormWidget::TextEditedByUser(TextBox& tb, QLineEdit& edit) {
  if (hosted_.count(&tb) == 0) return;
  const std::string text = edit.text().toStdString();
  if (text == tb.Text()) return;
  {
    // The caret first, so that copying the new text back into the edit leaves it in place.
    ScopedCount s(syncing_);
    tb.SetSelStart(edit.cursorPosition());
  }
  tb.TextFromView(text);
}

bool FormWidget::RouteKeyPress(QKeyEvent* e, QWidget* target) {
  const int shift = PlatformShift(e->modifiers());
  if (const int code = PlatformKeyCode(*e); code != 0) {
    if (form_.KeyDownFromView(code, shift) == 0) return true;
  }
  if (const int ascii = PlatformKeyAscii(*e); ascii != 0) {
    const int result = form_.KeyPressFromView(ascii);
    if (result == 0) return true;
    if (result != ascii) {
      // A handler changed the character: type its choice instead.
      auto* edit = qobject_cast<QLineEdit*>(target);
      Control* control = ControlOf(target);
      if (edit != nullptr && control != nullptr && !edit->isReadOnly()) {
        edit->insert(QString(QChar(result)));
        TextEditedByUser(static_cast<TextBox&>(*control), *edit);
      }
      return true;
    }
  }
  return false;
}

void FormWidget::SettleWindowFocus() {
  // A key that comes to the window itself means no text or list box has Qt's focus (say the
  // focused one was hidden); the model must not go on sending keys to that box.
  QWidget* w = HostedWidget(form_.ActiveControl());
  if (w != nullptr && !w->hasFocus()) form_.FocusFromView(nullptr);
}

void FormWidget::keyPressEvent(QKeyEvent* e) {
  SettleWindowFocus();
  RouteKeyPress(e, nullptr);
  e->accept();
}

void FormWidget::keyReleaseEvent(QKeyEvent* e) {
  SettleWindowFocus();
  if (!e->isAutoRepeat()) {
    if (const int code = PlatformKeyCode(*e); code != 0) {
      form_.KeyUpFromView(code, PlatformShift(e->modifiers()));
    }
  }
  e->accept();
}

void FormWidget::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // The window itself has the keys, as when it is active again after a window over it went. A
  // control drawn on it keeps the form's focus, as the platform's picture box keeps it while
  // another window is active: its keys come to the window. Only a text or list box, whose own
  // widget would have the keys, has lost it.
  if (syncing_ == 0) SettleWindowFocus();
}

void FormWidget::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  // Where a window taken off the screen lies tells the form nothing, nor does a place the window
  // manager gives it with a size of its own (full screen): only a move of the window as it is
  // (a drag) is the form's.
  if (syncing_ == 0 && isWindow() && !withdrawn_ && !isFullScreen() && size() == FormGeometry().size()) {
    form_.MovedFromView(x(), y());
  }
}

QRect FormWidget::FormGeometry() const {
  return QRect(Px(form_.Left()), Px(form_.Top()), Px(form_.Width()), Px(form_.Height()));
}

void FormWidget::KeepTheFormsGeometryLater() {
  if (keepQueued_) return;
  keepQueued_ = true;
  QMetaObject::invokeMethod(this, [this] { KeepTheFormsGeometry(); }, Qt::QueuedConnection);
}

void FormWidget::KeepTheFormsGeometry() {
  keepQueued_ = false;
  if (!isWindow() || !isVisible() || withdrawn_ || isMinimized() || isMaximized()) return;
  ScopedCount s(syncing_);
  // Full screen is no state of a form. The window manager is asked to end it, and then, in the
  // order it takes requests, to put the window back.
  if (isFullScreen()) setWindowState(windowState() & ~Qt::WindowFullScreen);
  const QRect geometry = FormGeometry();
  if (this->geometry() != geometry) setGeometry(geometry);
}

std::optional<QPoint> FormWidget::PlaceOnTheServer() const {
  auto* connection = static_cast<xcb_connection_t*>(XConnection());
  const auto window = static_cast<xcb_window_t>(internalWinId());
  if (connection == nullptr || window == 0) return std::nullopt;
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  if (geometry == nullptr) return std::nullopt;
  const xcb_window_t root = geometry->root;
  std::free(geometry);
  xcb_translate_coordinates_reply_t* corner =
      xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
  if (corner == nullptr) return std::nullopt;
  const QPoint onTheServer(corner->dst_x, corner->dst_y);
  std::free(corner);
  // The server counts the screen's pixels, Qt its own, devicePixelRatio() of the screen's to one
  // (QT_SCALE_FACTOR, a screen's scale, Xft.dpi). Qt scales a place about the top left corner of
  // its screen, which both count alike, and rounds as it does here: a place Qt has right reads
  // the same, whatever the scale.
  const QScreen* screen = windowHandle() != nullptr ? windowHandle()->screen() : nullptr;
  const QPoint origin = screen != nullptr ? screen->geometry().topLeft() : QPoint();
  return (onTheServer - origin) * (1.0 / devicePixelRatio()) + origin;
}

void FormWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A window's size is the program's: the layout of everything on it and over it (the boards
  // centred on the table) follows the form's size, never the window manager's. A size the
  // window manager gave the window (KWin makes even a window of a fixed size full screen when a
  // pager or a script asks) is not taken into the form, and the window is put back.
  if (syncing_ == 0) KeepTheFormsGeometryLater();
}

void FormWidget::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange) return;
  if (isMinimized()) {
    OwnedWindow::Settle();
  } else if (syncing_ > 0 && form_.Owner() == nullptr) {
    OwnedWindow::SettleAfterRestore(&form_);  // the program's own restore, from game code
  } else {
    OwnedWindow::Settle(&form_);
  }
  if (syncing_ > 0) return;
  if (isFullScreen()) KeepTheFormsGeometryLater();
  // An owned window is minimised and restored with its owner, not of its own.
  if (form_.Owner() != nullptr) return;
  int state = kNormal;
  if (isMinimized()) {
    state = kMinimized;
  } else if (isMaximized()) {
    state = kMaximized;
  }
  form_.WindowStateFromView(state);
}

void FormWidget::closeEvent(QCloseEvent* e) {
  // Closing is the form's business: its close request decides whether and how it goes.
  e->ignore();
  form_.CloseFromView();
}

bool FormWidget::eventFilter(QObject* watched, QEvent* e) {
  if (watched == watchedWindow_ && e->type() == QEvent::Expose && !stale_.isEmpty()) {
    // Marked before the expose is answered, which then paints it instead of sending the
    // backing store's older picture.
    update(stale_);
    dirty_ += stale_;
    return false;
  }
  Control* control = ControlOf(watched);
  if (control == nullptr) return QWidget::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(e);
      auto* source = static_cast<QWidget*>(watched);
      RouteMouse(e->type(), *me, source->mapTo(this, me->position()));
      return false;  // the real widget still handles it (caret, selection)
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* target = static_cast<QWidget*>(watched);
      auto* ke = static_cast<QKeyEvent*>(e);
      // A key reaching the widget means its control has the focus, whatever the model heard.
      if (form_.ActiveControl() != control) form_.FocusFromView(control);
      bool swallowed = false;
      if (e->type() == QEvent::KeyPress) {
        swallowed = RouteKeyPress(ke, target);
      } else if (!ke->isAutoRepeat()) {
        const int code = PlatformKeyCode(*ke);
        swallowed = code != 0 && form_.KeyUpFromView(code, PlatformShift(ke->modifiers())) == 0;
      }
      // The form has had the key: the widget gets it now, and it must not travel on to the
      // form's own window, which would hand it to the form a second time.
      if (!swallowed && hosted_.count(control) != 0) static_cast<QObject*>(target)->event(e);
      e->accept();  // an ignored key would be passed up to the parent widgets
      return true;
    }
    case QEvent::FocusIn:
      if (syncing_ == 0 && watched == HostedWidget(control)) form_.FocusFromView(control);
      return false;
    default:
      return false;
  }
}

}  // namespace pelmark::toolkit::qt
