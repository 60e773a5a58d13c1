// The Qt window of one toolkit Form. It paints the form from the model, hosts a real QLineEdit
// per TextBox and a QListWidget per ListBox (kept in step with the model both ways), and hands
// the user's mouse and keys to the form's *At / *FromView entry points, which do the hit testing
// and the delivery. Game code never sees this class; tests drive it with Qt events.
#pragma once

#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "toolkit/form.h"
#include "toolkit/qt/live_draw.h"
#include "toolkit/qt/owned_window.h"

namespace pelmark::toolkit::qt {

// The send buffer asked for on the connection to the X server (the system caps it).
inline constexpr int kDisplaySendBuffer = 1 << 20;

// A window's repaints go to the X server over the connection, one frame of the deal's moving card
// about 60 KiB, and the server reads them at its own pace: on a busy machine it may not have read
// one frame when the next is ready. A Unix socket counts as writable only while three quarters of
// its send buffer are free, and the X connection (libxcb) waits for that before each write, so
// with the system's default buffer the table slept until the server caught up at almost every
// frame. A larger buffer queues a few frames instead. Done once, by the first window shown on xcb.
void QueueRepaintsForTheServer();

// Repaints after which a stretched copy no repaint drew is let go (see ImageCache::GetScaled).
inline constexpr std::uint64_t kScaledCopyRepaints = 32;

// Pictures turned into Qt images once, while the picture lives.
class ImageCache {
 public:
  // The picture as a premultiplied image: over the picture's own pixels where they are already
  // premultiplied (each one opaque or 0), else a converted copy. Valid while the picture lives.
  const QImage& Get(const Picture& picture);
  // The picture stretched to width x height by nearest pixel, kept while the picture lives and
  // is drawn at that size: a stretched control repaints as a plain copy. A copy that no repaint
  // has drawn for kScaledCopyRepaints repaints goes, even though its picture lives on: every card
  // face is stretched (its picture is 92 x 122, the cards 90 x 120 and 80 x 108), and the hidden
  // card images of a hand hold most of a deck's faces, whose copies would otherwise stay with them.
  const QImage& GetScaled(const Picture& picture, int width, int height);
  // A kept drawing (a form's or a picture box's), turned into an image again only when `version`
  // differs from the last call for the same drawing.
  const QImage& GetCanvas(const Bitmap& canvas, std::uint64_t version);
  // After each repaint: forgets the images of pictures gone and the stretched copies left undrawn.
  void Prune();
  std::size_t ScaledCopies() const { return scaled_.size(); }

 private:
  struct Entry {
    std::weak_ptr<const Bitmap> source;
    QImage image;
  };
  struct ScaledEntry {
    std::weak_ptr<const Bitmap> source;
    int width = 0;
    int height = 0;
    QImage image;
    std::uint64_t drawnAt = 0;  // the repaint (counted by Prune) that last drew it
  };
  struct CanvasEntry {
    std::uint64_t version = 0;
    const std::uint32_t* pixels = nullptr;  // where the drawing's pixels were when last taken
    QImage image;
  };
  std::unordered_map<const Bitmap*, Entry> entries_;
  std::unordered_map<const Bitmap*, ScaledEntry> scaled_;
  std::unordered_map<const Bitmap*, CanvasEntry> canvases_;
  std::uint64_t repaints_ = 0;
};

class FormWidget : public QWidget, public FormView {
 public:
  // Attaches itself as the form's view; detaches in its destructor. Destroy it before the form.
  // Off screen, the widget is only ever rendered into images, never shown.
  explicit FormWidget(Form& form, bool onScreen = true);
  ~FormWidget() override;

  Form& GetForm() const { return form_; }
  // The real widget hosting a TextBox or ListBox, nullptr for other controls.
  QWidget* HostedWidget(const Control* control) const;

  // What needs painting since the last paint: the old and new rectangles of the controls that
  // changed, the whole window when the form itself or a picture box did.
  const QRegion& DirtyRegion() const { return dirty_; }
  // Opaque pictures drawn straight on the window (LiveDraw) instead of repainted, so far.
  std::uint64_t LiveDraws() const { return live_ ? live_->Draws() : 0; }

  // FormView
  void Changed(Control* control) override;
  void Removed(Control* control) override;
  void FocusChanged(Control* control) override;
  void StartMove() override;
  void Activate() override;
  void Raise() override;
  void* NativeWindow() override { return static_cast<QWidget*>(this); }
  void HostWindow(Control* control, void* window) override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct Hosted {
    QWidget* widget = nullptr;    // the QLineEdit or QListWidget, or another part's window
    QObject* mouseSource = nullptr;  // where its mouse events arrive (a list's viewport)
  };

  void SyncWindow();
  // Where and how large the form says its window is.
  QRect FormGeometry() const;
  // The window stands where and as large as its form says, whatever the window manager made of
  // it (full screen); done after the event that told of the change.
  void KeepTheFormsGeometryLater();
  void KeepTheFormsGeometry();
  // Where the X server has the window's top left corner now, in Qt's pixels (the widget's
  // geometry's); nothing off X or before the window exists.
  std::optional<QPoint> PlaceOnTheServer() const;
  // Whether a window shown on the screen at `geometry` would lie wholly off it.
  bool OffTheScreen(const QRect& geometry) const;
  void EnsureHosted();
  void EnsureHostedIn(const Container& container);
  // From the window's first showing or painting on: the hosted widgets made from then on.
  void StartHosting();
  void SyncHosted(Control* control);
  void SyncAllHosted();
  void RestackHosted();
  void RestackIn(const Container& container);
  Control* ControlOf(QObject* object) const;
  void UpdateCursor(double x, double y);
  void SettleWindowFocus();
  // Hands a mouse event at form pixel (x, y) to the form; false when it was not one.
  bool RouteMouse(QEvent::Type type, const QMouseEvent& e, QPointF formPos);
  // Copies an edit made by the user in the QLineEdit into its TextBox.
  void TextEditedByUser(TextBox& tb, QLineEdit& edit);
  // Runs a key press through the form's handlers; true when a handler swallowed it.
  bool RouteKeyPress(QKeyEvent* e, QWidget* target);

  // Marks a rectangle of the window for painting.
  void Invalidate(const QRect& r);
  // A control whose opaque picture changed and nothing else: drawn straight on the window after
  // the event that changed it, when it still may be then (DrawLive), else repainted as usual.
  bool MayDrawLive(const Control& c) const;
  void DrawLive();
  bool TryDrawLive(const Control& c, const QRect& r);
  bool NothingOver(const Control& c, const QRect& r) const;
  // The rectangle a control covers on the window now, empty while it is not shown.
  static QRect ShownRect(const Control& c);

  Form& form_;
  ImageCache images_;
  std::unordered_map<const Control*, QRect> painted_;  // each control's rectangle when last told
  QRegion dirty_;
  std::unique_ptr<LiveDraw> live_;
  std::unordered_set<const Control*> liveWaiting_;
  bool liveQueued_ = false;
  // Drawn live on the window and older in the backing store, which an expose would show: painted
  // again before the expose is answered.
  QRegion stale_;
  QPointer<QWindow> watchedWindow_;
  std::uint64_t formChanges_ = 0;  // changes of the form itself, seen by the painting
  std::unordered_map<const Control*, Hosted> hosted_;
  // The text boxes' and lists' widgets are made when the window is first shown or painted, not
  // with the view: the first of them starts Qt's accessibility bridge, which connects to the
  // session bus (where none is set, by starting a helper process, and then every page of memory
  // this process writes again is copied), and a window still hidden has no use for them.
  bool hosting_ = false;
  std::uint64_t lastChangeCount_ = 0;
  bool destroying_ = false;  // the hosted widgets are being deleted with the window
  int syncing_ = 0;  // > 0 while the model is being copied into Qt: Qt's echoes are not input
  int cursorShape_ = -1;
  QPoint lastPressGlobal_;
  bool swallowRelease_ = false;  // the release of a press that started a window move
  bool dragging_ = false;        // moving the window ourselves, without a window manager
  bool keepQueued_ = false;      // KeepTheFormsGeometry is on its way
  bool withdrawn_ = false;       // the form is shown, but off the screen: its window is not
  OwnedWindow owned_;            // how it stands to its owner's window
  QPoint dragOffset_;
};

}  // namespace pelmark::toolkit::qt
