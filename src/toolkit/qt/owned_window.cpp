#include "toolkit/qt/owned_window.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "toolkit/qt/live_draw.h"
#include "toolkit/qt/restacks.h"

namespace pelmark::toolkit::qt {

namespace {

// Owners stand a few deep (the table, the settings, the chooser, the hint); a chain longer than
// this is a circle of owners, which the walks stop at.
constexpr int kMaxDepth = 16;

// Restacks the rule asks in a row, without seeing the order right in between, before it leaves
// the order as the window manager has it: one that stacks the table's windows its own way
// whatever it is asked is not fought for ever.
constexpr int kRestacks = 3;

xcb_connection_t* Connection() { return static_cast<xcb_connection_t*>(XConnection()); }

// The X atoms the rule asks about, each interned once (XCB_ATOM_NONE where the server has none).
struct Atoms {
  xcb_atom_t wmState = XCB_ATOM_NONE;
  xcb_atom_t stacking = XCB_ATOM_NONE;  // _NET_CLIENT_LIST_STACKING
  xcb_atom_t state = XCB_ATOM_NONE;     // _NET_WM_STATE
  xcb_atom_t skipTaskbar = XCB_ATOM_NONE;
  xcb_atom_t skipPager = XCB_ATOM_NONE;
  xcb_atom_t active = XCB_ATOM_NONE;  // _NET_ACTIVE_WINDOW
};

const Atoms& AtomsOf(xcb_connection_t* connection) {
  static xcb_connection_t* of = nullptr;
  static Atoms atoms;
  if (of == connection) return atoms;
  of = connection;
  const char* const names[] = {"WM_STATE", "_NET_CLIENT_LIST_STACKING", "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                               "_NET_WM_STATE_SKIP_PAGER", "_NET_ACTIVE_WINDOW"};
  xcb_atom_t* const into[] = {&atoms.wmState,     &atoms.stacking,  &atoms.state,
                              &atoms.skipTaskbar, &atoms.skipPager, &atoms.active};
  xcb_intern_atom_cookie_t asked[std::size(names)];
  for (std::size_t k = 0; k < std::size(names); ++k) {
    asked[k] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(names[k])), names[k]);
  }
  for (std::size_t k = 0; k < std::size(names); ++k) {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, asked[k], nullptr);
    *into[k] = atom != nullptr ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(atom);
  }
  return atoms;
}

xcb_window_t IdOf(const QWidget& window) { return static_cast<xcb_window_t>(window.internalWinId()); }

// What the property `atom` of `window` holds as 32-bit values of `type`, at most `most` of them;
// empty where it holds none.
std::vector<std::uint32_t> PropertyOnTheServer(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type,
                                               std::uint32_t most) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr || window == 0 || atom == XCB_ATOM_NONE) return {};
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom, type, 0, most), nullptr);
  std::vector<std::uint32_t> values;
  if (reply != nullptr && reply->format == 32) {
    const auto* at = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(at, at + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

// Whether the window manager holds `window` minimised (its WM_STATE says Iconic), asked of the X
// server itself. Qt learns of a minimise only as it reads the window manager's event, and a
// message of the server's that arrived just after the player minimised the table may be handled
// first: a window shown then as the table's transient would bring the table back with it (mutter).
bool IconicOnTheServer(const QWidget& window) {
  const xcb_atom_t wmState = AtomsOf(Connection()).wmState;
  const std::vector<std::uint32_t> state = PropertyOnTheServer(IdOf(window), wmState, wmState, 1);
  constexpr std::uint32_t kIconicState = 3;
  return !state.empty() && state.front() == kIconicState;
}

// The root window of the screen `window` is on, XCB_WINDOW_NONE where the server does not say.
xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
  const xcb_window_t root = tree != nullptr ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
  std::free(tree);
  return root;
}

// The desktop's windows from the lowest to the highest as the window manager stacks them, on the
// screen of `window`; empty where none says (no window manager).
std::vector<xcb_window_t> StackingOnTheServer(xcb_window_t window) {
  if (Connection() == nullptr || window == 0) return {};
  constexpr std::uint32_t kMostWindows = 1 << 16;
  return PropertyOnTheServer(RootOf(Connection(), window), AtomsOf(Connection()).stacking, XCB_ATOM_WINDOW,
                             kMostWindows);
}

// Which of `windows` the server shows (mapped, and their parents with them: a minimised window
// that mutter keeps mapped in an unmapped frame is not), asked all at once.
std::vector<bool> Viewable(const std::vector<xcb_window_t>& windows) {
  xcb_connection_t* connection = Connection();
  std::vector<xcb_get_window_attributes_cookie_t> asked;
  for (const xcb_window_t w : windows) asked.push_back(xcb_get_window_attributes(connection, w));
  std::vector<bool> viewable;
  for (const auto& cookie : asked) {
    xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(connection, cookie, nullptr);
    viewable.push_back(r != nullptr && r->map_state == XCB_MAP_STATE_VIEWABLE);
    std::free(r);
  }
  return viewable;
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
    SendToTheRoot(connection, root, gone);
  }
  xcb_flush(connection);
}

// Marks `window`, about to be mapped, as no window of its own to a task bar or a pager: a window
// the window manager takes down with its owner would otherwise stand there by itself under some
// (openbox, KWin). Qt keeps what the property holds as it adds its own states at the map.
void KeepOffTheTaskBar(const QWidget& window) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t id = IdOf(window);
  if (connection == nullptr || id == 0) return;
  const Atoms& atoms = AtomsOf(connection);
  if (atoms.state == XCB_ATOM_NONE) return;
  std::vector<xcb_atom_t> states = PropertyOnTheServer(id, atoms.state, XCB_ATOM_ATOM, 64);
  const std::size_t had = states.size();
  for (const xcb_atom_t skip : {atoms.skipTaskbar, atoms.skipPager}) {
    if (skip != XCB_ATOM_NONE && std::find(states.begin(), states.end(), skip) == states.end()) states.push_back(skip);
  }
  if (states.size() == had) return;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms.state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(states.size()), states.data());
}

// An owner left unsure by the last pass (up for Qt, Iconic on the server): the rule runs again
// when the window manager next writes a window's WM_STATE, which is when the server catches up.
bool leftUnsure = false;

// The order the windows tied to owners stood in as their owner went down, from the desktop's
// stacking then (`stoodBefore`), is to be put back (`afterRestore`) once the owner is back.
bool ownersAway = false;
bool afterRestore = false;
std::vector<xcb_window_t> stoodBefore;
int restacksLeft = 0;
std::set<xcb_window_t> askedBack;  // windows asked back since the last restore
// The order last asked (the lowest first), until the stacking shows it or the window manager has
// written the stacking as often as it was asked.
struct {
  std::vector<xcb_window_t> order;
  int writesLeft = 0;
} lastRestack;

// KeepTheOrder, on its way once the events now read are handled; `stackingWritten` once any of
// the calls it stands for follows the window manager's writing of the stacking.
void KeepTheOrderSoon(bool stackingWritten) {
  static bool queued = false;
  static bool written = false;
  written = written || stackingWritten;
  if (queued) return;
  queued = true;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
    queued = false;
    OwnedWindow::KeepTheOrder(std::exchange(written, false));
  }, Qt::QueuedConnection);
}

// What the window manager says of the program's windows, read as the server sends it, before Qt:
// - a window's WM_STATE written, while an owner was left unsure: the rule runs again;
// - the desktop's stacking or a window's WM_STATE written: the order is looked at again;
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
        if (connection == nullptr) break;
        const Atoms& atoms = AtomsOf(connection);
        if (e->atom == atoms.wmState && leftUnsure) {
          leftUnsure = false;
          QMetaObject::invokeMethod(QCoreApplication::instance(), [] { OwnedWindow::Settle(); }, Qt::QueuedConnection);
        }
        if (e->atom == atoms.stacking || ((e->atom == atoms.wmState || e->atom == atoms.active) && afterRestore)) {
          KeepTheOrderSoon(e->atom != atoms.wmState);
        }
        break;
      }
      case XCB_BUTTON_PRESS:
        afterRestore = false;  // the player's click may raise a window: the order is the player's
        break;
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

// Whether `w` is still there: showing one window runs no game code, but a window is looked for
// all the same rather than trusted to outlive the pass.
bool Alive(const OwnedWindow* w) {
  return std::find(AllOwnedWindows().begin(), AllOwnedWindows().end(), w) != AllOwnedWindows().end();
}

// Settle is under way, and asked again meanwhile.
bool settling = false;
bool settleAgain = false;

// A window the program itself has just brought back, until the rule has run over it.
const Form* restoring = nullptr;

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

// Gives a window just shown again the keys once the window manager has mapped it. Asked at once,
// as the window is shown, the ask comes before the window manager is done with the window's
// unmap and map: xfwm4, the keys dropped to the root by an unmap, hands them back to the window
// it counts as focused (the table just brought back) after the ask, stamped with an older time,
// and the table kept them, the window shown last under the others' focus.
class ActivateOnceMapped final : public QObject {
 public:
  explicit ActivateOnceMapped(QWidget& window) : window_(&window) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr) {
      window.activateWindow();
      deleteLater();
      return;
    }
    setParent(handle);
    handle->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* handle = qobject_cast<QWindow*>(watched);
    if (e->type() != QEvent::Expose || handle == nullptr || !handle->isExposed()) return false;
    handle->removeEventFilter(this);
    QMetaObject::invokeMethod(this, [this] {
      if (window_ != nullptr && window_->isVisible()) window_->activateWindow();
      deleteLater();
    }, Qt::QueuedConnection);
    return false;
  }

 private:
  QPointer<QWidget> window_;
};

// Tells each window up that is tied to `owner` its owner again, and those tied to it in turn, the
// lowest first. A window manager that builds its tree of transients from WM_TRANSIENT_FOR
// (openbox) takes a window out of the tree with everything tied to it when the window's own
// WM_TRANSIENT_FOR changes, and puts back only the window: a hint left out of the tree of a
// chooser tied anew stayed on the screen over the minimised table, and stood under the chooser
// once the table was back. The same owner written again puts it back; xfwm4, mutter and KWin,
// which keep the tie, are told nothing new.
void TellTheTiedAgain(xcb_connection_t* connection, const QWindow& owner, int depth = 0) {
  if (depth >= kMaxDepth) return;
  for (QWindow* tied : QGuiApplication::topLevelWindows()) {
    if (tied->transientParent() != &owner || !tied->isVisible() || tied->handle() == nullptr) continue;
    const auto ownerId = static_cast<xcb_window_t>(owner.winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(tied->winId()),
                        XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &ownerId);
    TellTheTiedAgain(connection, *tied, depth + 1);
  }
}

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
  if (leave && handle != nullptr &&
      handle->findChild<QObject*>(FocusAfterMap::kName, Qt::FindDirectChildrenOnly) == nullptr) {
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
  xcb_connection_t* connection = Connection();
  const xcb_window_t id = IdOf(window);
  if (!window.isVisible() || connection == nullptr || id == 0) return;
  if (parent != nullptr) {
    const auto ownerId = static_cast<xcb_window_t>(parent->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &ownerId);
  } else {
    xcb_delete_property(connection, id, XCB_ATOM_WM_TRANSIENT_FOR);
  }
  TellTheTiedAgain(connection, *handle);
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

bool OwnedWindow::AboveTheOthers() const {
  const OwnedWindow* at = this;
  for (int depth = 0; at != nullptr && depth < kMaxDepth; ++depth) {
    if (at->topMost_) return true;
    at = at->standalone_ ? nullptr : Of(at->Owner());
  }
  return false;
}

const Form* OwnedWindow::Foot() const {
  const Form* foot = Owner();
  for (int depth = 0; depth < kMaxDepth && foot != nullptr; ++depth) {
    const OwnedWindow* own = Of(foot);
    if (own == nullptr || own->standalone_ || own->Owner() == nullptr) break;
    foot = own->Owner();
  }
  return foot;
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
    const QWidget* w = WindowOf(at);
    if (!ShownByQt(w)) return Stand::kDown;
    if (at == restored || at == restoring) return Stand::kUp;
    // Over an owner of its own: it stands as that one stands.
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
  standalone_ = stand != Stand::kUp;
}

void OwnedWindow::Showing() {
  static std::uint64_t showings = 0;
  shownAt_ = ++showings;
  const Form* owner = standalone_ ? nullptr : Owner();
  MakeTransientFor(window_, owner);
  if (owner != nullptr) KeepOffTheTaskBar(window_);
  restacksLeft = kRestacks;
  lastRestack = {};
}

void OwnedWindow::Settle(const Form* restored) {
  // Showing a window again may come back here (its maker settles after each showing): the pass
  // under way is run once more instead, with what changed meanwhile.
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
  std::vector<OwnedWindow*> tyingBack;
  const Form* foot = nullptr;  // the owner the tied windows stand on (the table)
  for (OwnedWindow* w : std::vector<OwnedWindow*>(AllOwnedWindows())) {
    if (!Alive(w) || !w->held_() || !w->window_.isVisible()) continue;
    const Form* owner = w->Owner();
    if (owner == nullptr) continue;
    switch (StandOf(*owner, restored)) {
      case Stand::kUp:
        if (w->standalone_) {
          tyingBack.push_back(w);
        } else {
          MakeTransientFor(w->window_, owner);  // its owner may have changed (the settings gone)
        }
        break;
      case Stand::kDown:
        // The window manager takes it down with its owner and brings it back with it, tied to the
        // owner it stands on now (the settings put away as the table went): KWin keeps a utility
        // window hidden, deaf to a map, while its chain of owners does not reach the active window. One
        // standing on its own stays so until the owner is back.
        if (!w->standalone_) MakeTransientFor(w->window_, owner);
        break;
      case Stand::kUnsure:
        leftUnsure = true;
        break;
    }
    if (!w->standalone_ && foot == nullptr) foot = w->Foot();
  }
  // As the table goes, the order its windows stood in, to be kept when they come back.
  const Stand footStands = foot != nullptr ? StandOf(*foot, restored) : Stand::kUnsure;
  if (footStands == Stand::kDown && !ownersAway) {
    ownersAway = true;
    afterRestore = false;
    stoodBefore = StackingOnTheServer(IdOf(*WindowOf(foot)));
  } else if (footStands == Stand::kUp && ownersAway) {
    ownersAway = false;
    afterRestore = true;
    restacksLeft = kRestacks;
    lastRestack = {};
    askedBack.clear();
    KeepTheOrderSoon(false);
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
    w->tyingBack_ = true;
    w->showAgain_();
    w->tyingBack_ = false;
  }
  OwnedWindow* last = tyingBack.back();
  if (Alive(last) && last->window_.isVisible()) new ActivateOnceMapped(last->window_);
  // The windows these own are decided over them in the next pass.
  settleAgain = true;
}

void OwnedWindow::KeepTheOrder(bool stackingWritten) {
  // The windows tied to the owner at the foot of their chains (the table) that Qt has up.
  std::vector<OwnedWindow*> tied;
  const Form* foot = nullptr;
  for (OwnedWindow* w : AllOwnedWindows()) {
    if (!w->held_() || !w->window_.isVisible() || w->standalone_ || w->Owner() == nullptr) continue;
    if (foot == nullptr) foot = w->Foot();
    if (w->Foot() == foot) tied.push_back(w);
  }
  const bool anyTopMost = std::any_of(tied.begin(), tied.end(), [](const OwnedWindow* w) { return w->topMost_; });
  if (tied.empty() || (!afterRestore && !anyTopMost) || Connection() == nullptr) {
    afterRestore = afterRestore && !tied.empty();
    return;
  }
  const xcb_window_t table = IdOf(*WindowOf(foot));
  const std::vector<xcb_window_t> stacking = StackingOnTheServer(table);
  const auto at = [](const std::vector<xcb_window_t>& in, xcb_window_t w) {
    return static_cast<std::size_t>(std::find(in.begin(), in.end(), w) - in.begin());
  };
  // The window manager is still on the restacks last asked: an order read meanwhile is on its way
  // there (openbox raises one window at a time, each a stacking of its own), and the restacks
  // asked again from it would undo what it does next.
  if (!lastRestack.order.empty()) {
    if (!StandsInOrder(stacking, lastRestack.order) && (!stackingWritten || --lastRestack.writesLeft > 0)) return;
    lastRestack = {};
  }
  std::vector<xcb_window_t> ids = {table};
  for (const OwnedWindow* w : tied) ids.push_back(IdOf(w->window_));
  const std::vector<bool> viewable = Viewable(ids);
  bool allBack = viewable[0];
  for (std::size_t k = 1; k < ids.size(); ++k) {
    if (viewable[k] && at(stacking, ids[k]) < stacking.size()) continue;
    allBack = false;
    // Its owner is back and it is not: a window manager that left it minimised (the settings put
    // away with the table, openbox, KWin and xfwm4 left the dialect chooser and its hint so) is
    // asked to map it, as ICCCM has a minimised window brought back, leaving the keys with the
    // table (xfwm4 gives a window it maps so the focus). Owners first: a window manager keeps a
    // transient of a minimised window minimised.
    const std::size_t owner = at(ids, IdOf(*WindowOf(tied[k - 1]->Owner())));
    if (!afterRestore || owner >= ids.size() || !viewable[owner] || !askedBack.insert(ids[k]).second) continue;
    MapLeavingTheKeys(tied[k - 1]->window_, true);
    xcb_map_window(Connection(), ids[k]);
  }
  xcb_flush(Connection());
  if (!allBack) return;  // looked at again as the window manager brings them back

  // The table lowest, its windows in the order they stood (one that did not stand in it above those
  // that did, where it stands now), the topmost ones above the others.
  std::vector<xcb_window_t> now = ids;
  std::sort(now.begin(), now.end(), [&](xcb_window_t a, xcb_window_t b) { return at(stacking, a) < at(stacking, b); });
  std::vector<xcb_window_t> want = ids;
  const auto stood = [&](xcb_window_t w) {
    const std::size_t i = afterRestore ? at(stoodBefore, w) : stoodBefore.size();
    return w == table ? 0 : 1 + (i < stoodBefore.size() ? i : stoodBefore.size() + at(stacking, w));
  };
  std::sort(want.begin(), want.end(), [&](xcb_window_t a, xcb_window_t b) { return stood(a) < stood(b); });
  const auto aboveTheOthers = [&](xcb_window_t w) { return w != table && tied[at(ids, w) - 1]->AboveTheOthers(); };
  std::stable_partition(want.begin(), want.end(), [&](xcb_window_t w) { return !aboveTheOthers(w); });
  // Each window over its owner, as every window manager stacks them anyway: xfwm4 moves a window
  // with the transients over it, and a window asked under its owner would take them there.
  want = OwnersUnder(want, [&](std::uint32_t w) { return w == table ? 0 : IdOf(*WindowOf(tied[at(ids, w) - 1]->Owner())); });
  // One under the table is out of place wherever it is.
  now.erase(now.begin(), std::find(now.begin(), now.end(), table));
  const std::size_t differs =
      static_cast<std::size_t>(std::mismatch(want.begin(), want.end(), now.begin(), now.end()).first - want.begin());
  const xcb_window_t root = RootOf(Connection(), table);
  if (differs == want.size() || restacksLeft <= 0) {
    // The order looked right before the window manager has written the stacking of the restore is
    // not its last word: openbox maps the windows and writes the stacking, then raises the table
    // with its windows, which turns some round, and then activates it.
    afterRestore = afterRestore && differs == want.size() && (!stackingWritten || !ActiveAmong(Connection(), root, ids));
    if (differs == want.size()) restacksLeft = kRestacks;
    return;
  }
  --restacksLeft;
  // From the first out of place on, in the way and the form the window manager follows.
  const std::vector<Restack> asked =
      RestacksFor(want, differs, now, RestackWayOf(WindowManagerName(Connection(), root)));
  AskRestacks(Connection(), root, asked);
  lastRestack = {want, static_cast<int>(asked.size())};
  xcb_flush(Connection());
}

}  // namespace pelmark::toolkit::qt
