#include "toolkit/qt/owned_window.h"

#include <QEvent>
#include <QPointer>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "toolkit/qt/live_draw.h"

namespace pelmark::toolkit::qt {

namespace {

// Owners stand a few deep (the table, the settings, the chooser, the hint); a chain longer than
// this is a circle of owners, which the walks stop at.
constexpr int kMaxDepth = 16;

// Whether the window manager holds `window` minimised (its WM_STATE says Iconic), asked of the X
// server itself. Qt learns of a minimise only as it reads the window manager's event, and a
// message of the server's that arrived just after the player minimised the table may be handled
// first: a window shown then as the table's transient would bring the table back with it (mutter).
bool IconicOnTheServer(const QWidget& window) {
  auto* connection = static_cast<xcb_connection_t*>(XConnection());
  const auto id = static_cast<xcb_window_t>(window.internalWinId());
  if (connection == nullptr || id == 0) return false;
  static xcb_atom_t wmState = XCB_ATOM_NONE;
  if (wmState == XCB_ATOM_NONE) {
    constexpr char kName[] = "WM_STATE";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr);
    if (atom == nullptr) return false;
    wmState = atom->atom;
    std::free(atom);
    if (wmState == XCB_ATOM_NONE) return false;
  }
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, wmState, wmState, 0, 1), nullptr);
  if (reply == nullptr) return false;
  constexpr std::uint32_t kIconicState = 3;
  const bool iconic = reply->format == 32 && xcb_get_property_value_length(reply) >= 4 &&
                      *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) == kIconicState;
  std::free(reply);
  return iconic;
}

// The window that shows `form`, nullptr where it has none (no form, no view, no window).
QWidget* WindowOf(const Form* form) {
  return form != nullptr && form->View() != nullptr ? static_cast<QWidget*>(form->View()->NativeWindow()) : nullptr;
}

// Whether Qt holds `w` up and not minimised (the server may not have caught up yet).
bool ShownByQt(const QWidget* w) { return w != nullptr && w->isVisible() && !w->isMinimized(); }

// Whether the program holds the form's window as shown.
bool Held(const Form* form) { return form->Visible() && WindowOf(form) != nullptr; }

// Every owned window there is.
std::vector<OwnedWindow*>& AllOwnedWindows() {
  static std::vector<OwnedWindow*> all;
  return all;
}

// Whether `w` is still there: showing one window or putting one away runs no game code, but a
// window is looked for all the same rather than trusted to outlive the pass.
bool Alive(const OwnedWindow* w) {
  return std::find(AllOwnedWindows().begin(), AllOwnedWindows().end(), w) != AllOwnedWindows().end();
}

// Settle is under way, and asked again meanwhile.
bool settling = false;
bool settleAgain = false;

// Takes a window's refusal of the focus back once the window manager has mapped it: the window
// manager decided about the focus as it mapped it.
class FocusAfterMap final : public QObject {
 public:
  static constexpr char kName[] = "focusAfterMap";

  FocusAfterMap(QWidget& window, QWindow& handle) : QObject(&handle), window_(&window) {
    setObjectName(kName);
    handle.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const auto* handle = qobject_cast<const QWindow*>(watched);
    if (e->type() == QEvent::Expose && handle != nullptr && handle->isExposed() && window_ != nullptr &&
        LeavesTheKeys(*window_)) {
      QMetaObject::invokeMethod(this, [window = window_] {
        // Still the showing that was mapped, not a new one on its way to the window manager.
        if (window != nullptr && window->windowHandle() != nullptr && window->windowHandle()->isExposed()) {
          MapLeavingTheKeys(*window, false);
        }
      }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
};

}  // namespace

bool ShownOnTheScreen(const Form* form) {
  const QWidget* w = WindowOf(form);
  return ShownByQt(w) && !IconicOnTheServer(*w);
}

bool LeavesTheKeys(const QWidget& window) { return window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus); }

void MapLeavingTheKeys(QWidget& window, bool leave) {
  Qt::WindowFlags flags = window.windowFlags();
  flags.setFlag(Qt::WindowDoesNotAcceptFocus, leave);
  QWindow* handle = window.windowHandle();
  if (flags != window.windowFlags()) {
    window.overrideWindowFlags(flags);
    if (handle != nullptr) handle->setFlags(flags);
  }
  if (leave && handle != nullptr && handle->findChild<QObject*>(FocusAfterMap::kName, Qt::FindDirectChildrenOnly) == nullptr) {
    new FocusAfterMap(window, *handle);
  }
}

void MakeTransientFor(QWidget& window, const Form* owner) {
  QWidget* ownerWindow = WindowOf(owner);
  QWindow* parent = ownerWindow != nullptr ? ownerWindow->windowHandle() : nullptr;
  if (parent == nullptr && window.windowHandle() == nullptr) return;
  window.winId();  // the window exists from here on, to be told its owner
  QWindow* handle = window.windowHandle();
  if (handle->transientParent() == parent) return;
  handle->setTransientParent(parent);
  // Qt writes the owner only as it maps the window: one up already is told here.
  auto* connection = static_cast<xcb_connection_t*>(XConnection());
  const auto id = static_cast<xcb_window_t>(window.internalWinId());
  if (!window.isVisible() || connection == nullptr || id == 0) return;
  if (parent != nullptr) {
    const auto ownerId = static_cast<xcb_window_t>(parent->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &ownerId);
  } else {
    xcb_delete_property(connection, id, XCB_ATOM_WM_TRANSIENT_FOR);
  }
  xcb_flush(connection);
}

OwnedWindow::OwnedWindow(QWidget& window, std::function<const Form*()> owner, std::function<bool()> held,
                         std::function<void()> showAgain)
    : window_(window), owner_(std::move(owner)), held_(std::move(held)), showAgain_(std::move(showAgain)) {
  AllOwnedWindows().push_back(this);
}

OwnedWindow::~OwnedWindow() { std::erase(AllOwnedWindows(), this); }

const Form* OwnedWindow::Owner() const {
  // A window among owners that name each other in a circle belongs to none of them: tied to one,
  // it would be tied to itself in the end, which no window manager can stack.
  int depth = 0;
  for (const Form* above = owner_(); above != nullptr; above = above->Owner(), ++depth) {
    if (WindowOf(above) == &window_ || depth >= kMaxDepth) return nullptr;
  }
  for (const Form* owner = owner_(); owner != nullptr; owner = owner->Owner()) {
    if (Held(owner)) return owner;
  }
  return nullptr;
}

int OwnedWindow::Depth() const {
  int depth = 0;
  for (const Form* owner = owner_(); owner != nullptr && depth < kMaxDepth; owner = owner->Owner()) ++depth;
  return depth;
}

OwnedWindow::Stand OwnedWindow::StandOf(const Form& owner, const Form* restored) {
  const QWidget* w = WindowOf(&owner);
  const auto own = std::find_if(AllOwnedWindows().begin(), AllOwnedWindows().end(),
                                [w](const OwnedWindow* o) { return &o->window_ == w; });
  if (own != AllOwnedWindows().end() && (*own)->waiting_) return Stand::kDown;
  if (!ShownByQt(w)) return Stand::kDown;
  if (&owner == restored) return Stand::kUp;
  // Up for Qt, minimised for the server: a minimise Qt has not read yet, or a restore the window
  // manager has not finished. Either way its windows are left as they are until Qt reads more.
  return IconicOnTheServer(*w) ? Stand::kUnsure : Stand::kUp;
}

void OwnedWindow::Decide() {
  const Form* owner = Owner();
  if (tyingBack_) {
    // Shown again because the rule found the owner back on the screen.
    standalone_ = false;
    return;
  }
  if (owner == nullptr) {
    // No owner held as shown: of its own where it has one at all.
    standalone_ = owner_() != nullptr;
    return;
  }
  standalone_ = StandOf(*owner, nullptr) != Stand::kUp;
}

void OwnedWindow::Showing() {
  static std::uint64_t showings = 0;
  shownAt_ = ++showings;
  waiting_ = false;
  MakeTransientFor(window_, standalone_ ? nullptr : Owner());
}

void OwnedWindow::ShowAgainTiedBack() {
  tyingBack_ = true;
  showAgain_();
  tyingBack_ = false;
}

void OwnedWindow::Settle(const Form* restored) {
  // Showing a window again or putting one away may come back here (its maker settles after each
  // showing): the pass under way is run once more instead, with what changed meanwhile.
  if (settling) {
    settleAgain = true;
    return;
  }
  settling = true;
  for (int pass = 0; pass < kMaxDepth; ++pass) {
    settleAgain = false;
    SettleOnce(restored);
    if (!settleAgain) break;
  }
  settling = false;
}

void OwnedWindow::SettleOnce(const Form* restored) {
  // Owners first: a window's place follows from what became of its owner in this same pass. Beside
  // each other, in the order they were shown, so that those put away come back in that order.
  std::vector<OwnedWindow*> windows = AllOwnedWindows();
  std::stable_sort(windows.begin(), windows.end(), [](const OwnedWindow* a, const OwnedWindow* b) {
    const int depthA = a->Depth();
    const int depthB = b->Depth();
    return depthA != depthB ? depthA < depthB : a->shownAt_ < b->shownAt_;
  });

  std::vector<OwnedWindow*> tyingBack;
  std::vector<OwnedWindow*> shownAgain;
  for (OwnedWindow* w : windows) {
    if (!Alive(w)) continue;
    if (!w->held_()) {
      w->waiting_ = false;
      continue;
    }
    const Form* owner = w->Owner();
    if (owner == nullptr) continue;
    QWidget& window = w->window_;
    switch (StandOf(*owner, restored)) {
      case Stand::kUp:
        if (w->waiting_) {
          // Put away with the owner: back over it as it stood, leaving the owner the keys.
          w->waiting_ = false;
          MapLeavingTheKeys(window, true);
          w->ShowAgainTiedBack();
          shownAgain.push_back(w);
        } else if (window.isVisible() && w->standalone_) {
          tyingBack.push_back(w);
        } else if (window.isVisible()) {
          MakeTransientFor(window, owner);
        }
        break;
      case Stand::kDown:
        // Tied to a window that is not on the screen, it would stay on the screen under some
        // window managers (xfwm4), or be minimised apart and stay so when the owner comes back
        // (openbox, KWin): it goes, and comes back with the owner.
        if (window.isVisible() && !w->standalone_) {
          w->waiting_ = true;
          window.hide();
        }
        break;
      case Stand::kUnsure:
        break;
    }
  }

  // Mapped one right after the other, a window and the one it owns may reach a busy window manager
  // in an order it stacks the other way (openbox put the hint under the chooser it belongs to):
  // each is raised in turn, owners first, as it was shown.
  for (OwnedWindow* w : shownAgain) {
    if (Alive(w) && w->window_.isVisible()) w->window_.raise();
  }

  // Those that stood on their own are tied to the owner back on the screen, each shown as a
  // window that may take the focus, in the order they were shown, and the last is then made
  // active, so that the window shown last (a kick's notice over the score board of a player
  // short of coins) stands on top: an earlier one mapped refusing the focus, and given it back
  // once up, came out above it under mutter.
  if (tyingBack.empty()) return;
  std::sort(tyingBack.begin(), tyingBack.end(),
            [](const OwnedWindow* a, const OwnedWindow* b) { return a->shownAt_ < b->shownAt_; });
  for (OwnedWindow* w : tyingBack) {
    if (!Alive(w)) continue;
    w->window_.hide();
    MapLeavingTheKeys(w->window_, false);
    w->ShowAgainTiedBack();
  }
  OwnedWindow* last = tyingBack.back();
  if (Alive(last) && last->window_.isVisible()) last->window_.activateWindow();
  // The windows these own are decided over them in the next pass.
  settleAgain = true;
}

}  // namespace pelmark::toolkit::qt
