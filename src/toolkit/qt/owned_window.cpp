#include "toolkit/qt/owned_window.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <tuple>
#include <vector>

#include "toolkit/qt/live_draw.h"

namespace pelmark::toolkit::qt {

namespace {

// Owners stand a few deep (the table, the settings, the chooser, the hint); a chain longer than
// this is a circle of owners, which the walks stop at.
constexpr int kMaxDepth = 16;

xcb_connection_t* Connection() { return static_cast<xcb_connection_t*>(XConnection()); }

// The X atoms the rule asks about, each interned once (XCB_ATOM_NONE where the server has none).
struct Atoms {
  xcb_atom_t wmState = XCB_ATOM_NONE;
  xcb_atom_t stacking = XCB_ATOM_NONE;  // _NET_CLIENT_LIST_STACKING
  xcb_atom_t restack = XCB_ATOM_NONE;   // _NET_RESTACK_WINDOW
};

const Atoms& AtomsOf(xcb_connection_t* connection) {
  static xcb_connection_t* of = nullptr;
  static Atoms atoms;
  if (of == connection) return atoms;
  of = connection;
  const auto intern = [connection](const char* name, std::size_t size) {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(size), name), nullptr);
    const xcb_atom_t found = atom != nullptr ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(atom);
    return found;
  };
  constexpr char kWmState[] = "WM_STATE";
  constexpr char kStacking[] = "_NET_CLIENT_LIST_STACKING";
  constexpr char kRestack[] = "_NET_RESTACK_WINDOW";
  atoms = {intern(kWmState, sizeof kWmState - 1), intern(kStacking, sizeof kStacking - 1),
           intern(kRestack, sizeof kRestack - 1)};
  return atoms;
}

// Whether the window manager holds `window` minimised (its WM_STATE says Iconic), asked of the X
// server itself. Qt learns of a minimise only as it reads the window manager's event, and a
// message of the server's that arrived just after the player minimised the table may be handled
// first: a window shown then as the table's transient would bring the table back with it (mutter).
bool IconicOnTheServer(const QWidget& window) {
  xcb_connection_t* connection = Connection();
  const auto id = static_cast<xcb_window_t>(window.internalWinId());
  if (connection == nullptr || id == 0) return false;
  const xcb_atom_t wmState = AtomsOf(connection).wmState;
  if (wmState == XCB_ATOM_NONE) return false;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, wmState, wmState, 0, 1), nullptr);
  if (reply == nullptr) return false;
  constexpr std::uint32_t kIconicState = 3;
  const bool iconic = reply->format == 32 && xcb_get_property_value_length(reply) >= 4 &&
                      *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) == kIconicState;
  std::free(reply);
  return iconic;
}

// The root window of the screen `window` is on, XCB_WINDOW_NONE where the server does not say.
xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
  const xcb_window_t root = tree != nullptr ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
  std::free(tree);
  return root;
}

// The desktop's windows from the lowest to the highest as the window manager stacks them, empty
// where none says (no window manager).
std::vector<xcb_window_t> StackingOnTheServer(const QWidget& window) {
  xcb_connection_t* connection = Connection();
  const auto id = static_cast<xcb_window_t>(window.internalWinId());
  if (connection == nullptr || id == 0) return {};
  const xcb_atom_t stacking = AtomsOf(connection).stacking;
  const xcb_window_t root = RootOf(connection, id);
  if (stacking == XCB_ATOM_NONE || root == XCB_WINDOW_NONE) return {};
  constexpr std::uint32_t kMostWindows = 1 << 16;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, stacking, XCB_ATOM_WINDOW, 0, kMostWindows), nullptr);
  std::vector<xcb_window_t> windows;
  if (reply != nullptr && reply->format == 32) {
    const auto* at = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    windows.assign(at, at + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return windows;
}

// Restacks `window` right above `sibling` (XCB_WINDOW_NONE: above every window), asked of the
// window manager as a task bar or pager asks it, which every window manager follows where it may
// refuse a window's own request (a window that does not have the focus), and of the server where
// none manages the window.
// `alsoItsOwn` asks the window's own raise too, for a server with no window manager: only while
// the window refuses the focus, as a window manager may take a window's own raise for a request
// to activate it (xfwm4 gave it the keys).
void RestackOnTheDesktop(QWidget& window, xcb_window_t sibling, bool alsoItsOwn) {
  if (alsoItsOwn) window.raise();
  xcb_connection_t* connection = Connection();
  const auto id = static_cast<xcb_window_t>(window.internalWinId());
  if (connection == nullptr || id == 0) return;
  const xcb_atom_t restack = AtomsOf(connection).restack;
  const xcb_window_t root = RootOf(connection, id);
  if (restack == XCB_ATOM_NONE || root == XCB_WINDOW_NONE) return;
  constexpr std::uint32_t kFromAPager = 2;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = restack;
  message.data.data32[0] = kFromAPager;
  message.data.data32[1] = sibling;
  message.data.data32[2] = XCB_STACK_MODE_ABOVE;
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}

// Takes `window` off the screen again as Qt takes a window off it: unmapped, and told to the
// window manager (ICCCM's withdrawal).
void WithdrawAgain(xcb_window_t window) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t root = RootOf(connection, window);
  xcb_unmap_window(connection, window);
  if (root != XCB_WINDOW_NONE) {
    xcb_unmap_notify_event_t gone{};
    gone.response_type = XCB_UNMAP_NOTIFY;
    gone.event = root;
    gone.window = window;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&gone));
  }
  xcb_flush(connection);
}

// An owner left unsure by the last pass (up for Qt, Iconic on the server): the rule runs again
// when the window manager next writes a window's WM_STATE, which is when the server catches up.
bool leftUnsure = false;

// What the window manager says of the program's windows, read as the server sends it, before Qt:
// - a window's WM_STATE written, while an owner was left unsure: the rule runs again;
// - a window mapped that the program holds as hidden: taken off again. A window shown and put
//   away right after, before the window manager handled its map, is mapped by some window managers
//   all the same (xfwm4): an empty box the program knows nothing of.
class WindowManagerWatch final : public QAbstractNativeEventFilter {
 public:
  static void Install() {
    static WindowManagerWatch watch;
    static QPointer<QCoreApplication> on;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || on == app || Connection() == nullptr) return;
    on = app;
    app->installNativeEventFilter(&watch);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_PROPERTY_NOTIFY: {
        const auto* e = static_cast<const xcb_property_notify_event_t*>(message);
        xcb_connection_t* connection = Connection();
        if (leftUnsure && connection != nullptr && e->atom == AtomsOf(connection).wmState) {
          leftUnsure = false;
          QMetaObject::invokeMethod(QCoreApplication::instance(), [] { OwnedWindow::Settle(); }, Qt::QueuedConnection);
        }
        break;
      }
      case XCB_MAP_NOTIFY: {
        const auto* e = static_cast<const xcb_map_notify_event_t*>(message);
        const QWidget* w = QWidget::find(e->window);
        if (w != nullptr && w->isWindow() && !w->isVisible()) WithdrawAgain(e->window);
        break;
      }
      default:
        break;
    }
    return false;
  }
};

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

// A window the program itself has just brought back, until the rule has run over it.
const Form* restoring = nullptr;

// The desktop's stacking as it was when the windows now put away went, read as the first of them
// went: they come back in that order.
std::vector<xcb_window_t> stoodBefore;

// The windows shown again by the last pass, in the order they stood, to be raised in turn once
// each has taken back its refusal of the focus: the window manager may restack a window whose
// flags change (openbox put the boards back in the reverse of their order when they changed after
// its raises).
std::vector<QPointer<QWidget>> raiseInTurn;
std::vector<QPointer<QWidget>> raiseWhenUp;

void RaiseEachInTurn() {
  xcb_window_t below = XCB_WINDOW_NONE;
  for (const QPointer<QWidget>& w : raiseInTurn) {
    if (w == nullptr || !w->isVisible()) continue;
    RestackOnTheDesktop(*w, below, LeavesTheKeys(*w));
    below = static_cast<xcb_window_t>(w->internalWinId());
  }
}

// `window` has taken the focus back: once every window of the last pass has, they are raised again
// in turn.
void UpWithTheFocus(const QWidget* window) {
  std::erase_if(raiseWhenUp, [window](const QPointer<QWidget>& w) { return w == nullptr || w == window || !w->isVisible(); });
  if (!raiseWhenUp.empty() || raiseInTurn.empty()) return;
  RaiseEachInTurn();
  raiseInTurn.clear();
}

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
          UpWithTheFocus(window);
        }
      }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
};

}  // namespace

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
  WindowManagerWatch::Install();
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

OwnedWindow* OwnedWindow::Of(const Form* form) {
  const QWidget* w = WindowOf(form);
  if (w == nullptr) return nullptr;
  const auto own = std::find_if(AllOwnedWindows().begin(), AllOwnedWindows().end(),
                                [w](const OwnedWindow* o) { return &o->window_ == w; });
  return own != AllOwnedWindows().end() ? *own : nullptr;
}

OwnedWindow::Stand OwnedWindow::StandOf(const Form& owner, const Form* restored) {
  const Form* at = &owner;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    const OwnedWindow* own = Of(at);
    if (own != nullptr && own->waiting_) return Stand::kDown;
    const QWidget* w = WindowOf(at);
    if (!ShownByQt(w)) return Stand::kDown;
    if (at == restored) return Stand::kUp;
    if (at == restoring) return Stand::kComing;
    // Over an owner of its own: it stands as that one stands. What the server says of it may be
    // from before the program showed it again.
    const Form* next = own != nullptr && !own->standalone_ ? own->Owner() : nullptr;
    if (next == nullptr) {
      // Up for Qt, minimised for the server: a minimise Qt has not read yet, or a restore the
      // window manager has not finished. Either way its windows are left as they are until the
      // server catches up.
      return IconicOnTheServer(*w) ? Stand::kUnsure : Stand::kUp;
    }
    at = next;
  }
  return Stand::kUnsure;  // a circle of owners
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
  const Stand stand = StandOf(*owner, nullptr);
  if (stand == Stand::kUnsure) leftUnsure = true;
  standalone_ = stand != Stand::kUp && stand != Stand::kComing;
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

void OwnedWindow::SettleAfterRestore(const Form* restored) {
  restoring = restored;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [window = QPointer<QWidget>(WindowOf(restored)), restored] {
    if (restoring != restored) return;  // a later restore has its own pass on its way
    restoring = nullptr;
    // Gone meanwhile: its form may be gone too, and nothing waits on it any more.
    Settle(window != nullptr ? restored : nullptr);
  }, Qt::QueuedConnection);
}

void OwnedWindow::SettleOnce(const Form* restored) {
  // Owners first: a window's place follows from what became of its owner in this same pass. Beside
  // each other, those put away in the order they stood, the others in the order they were shown.
  std::vector<OwnedWindow*> windows = AllOwnedWindows();
  const auto order = [](const OwnedWindow* w) {
    return std::tuple(w->Depth(), !w->waiting_, w->waiting_ ? w->stoodAt_ : w->shownAt_);
  };
  std::stable_sort(windows.begin(), windows.end(),
                   [&order](const OwnedWindow* a, const OwnedWindow* b) { return order(a) < order(b); });

  std::vector<OwnedWindow*> tyingBack;
  std::vector<OwnedWindow*> shownAgain;
  bool anyWaiting = std::any_of(windows.begin(), windows.end(), [](const OwnedWindow* w) { return w->waiting_; });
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
          if (!anyWaiting) stoodBefore = StackingOnTheServer(window);
          anyWaiting = true;
          const auto stood = std::find(stoodBefore.begin(), stoodBefore.end(),
                                       static_cast<xcb_window_t>(window.internalWinId()));
          // One that did not stand in it yet comes back above those that did, as it was shown.
          w->stoodAt_ = stood != stoodBefore.end()
                            ? static_cast<std::uint64_t>(stood - stoodBefore.begin())
                            : std::numeric_limits<std::uint32_t>::max() + w->shownAt_;
          w->waiting_ = true;
          window.hide();
        }
        break;
      case Stand::kComing:
        break;  // the pass after the restore brings them back
      case Stand::kUnsure:
        leftUnsure = true;
        break;
    }
  }

  // Mapped one right after the other, windows may reach a busy window manager in an order it
  // stacks another way (openbox put the hint under the chooser it belongs to, and the boards in
  // the reverse of their order): each is raised in turn, in the order they stood, the lowest first, as they are mapped and again once each has taken the focus back.
  if (!shownAgain.empty()) {
    std::stable_sort(shownAgain.begin(), shownAgain.end(),
                     [](const OwnedWindow* a, const OwnedWindow* b) { return a->stoodAt_ < b->stoodAt_; });
    raiseInTurn.clear();
    raiseWhenUp.clear();
    for (OwnedWindow* w : shownAgain) {
      if (!Alive(w) || !w->window_.isVisible()) continue;
      raiseInTurn.emplace_back(&w->window_);
      if (LeavesTheKeys(w->window_)) raiseWhenUp.emplace_back(&w->window_);
    }
    RaiseEachInTurn();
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
