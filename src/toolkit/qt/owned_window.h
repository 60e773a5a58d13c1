// How each window of the program that belongs to another stands to it on the screen: one rule,
// decided in one place for every such window at any depth (a board over the table, the dialect
// chooser over the settings, the chooser's hint over the chooser), whatever moved.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "toolkit/form.h"

namespace pelmark::toolkit::qt {

// Makes `window` a transient of the window that shows `owner` (none: of no window), which a
// window manager then keeps it above: a plain tie between two windows, not a Qt parent, so that
// neither hides, disables or deletes the other. Qt tells the window system as it maps the window
// (WM_TRANSIENT_FOR on X): call it before each showing, also after new flags made the window
// afresh; a window up already is told here, which window managers follow for its stacking. An
// owner whose window was never made is left out.
void MakeTransientFor(QWidget& window, const Form* owner);

// Whether `window`, about to be shown, leaves the keys where they are as the window manager maps
// it (`leave`) or may take them. Told the window wants no focus (the input hint of its WM_HINTS
// off), no window manager gives it the focus as it maps it, while the window still carries the
// time of the click that opened it (_NET_WM_USER_TIME), so that none takes it for a window that
// came unasked and marks it as wanting attention, as KWin marks a window mapped with the time
// 0. Once mapped, the window takes the focus again when the player clicks it or the program
// activates it.
void MapLeavingTheKeys(QWidget& window, bool leave);
// Whether the window was last shown, or is about to be, leaving the keys where they are.
bool LeavesTheKeys(const QWidget& window);

// A window that belongs to a form's window (its owner: a form's window or a message box).
//
// The rule. A window the program holds as shown belongs to its nearest owner that the program
// holds as shown (the settings gone by 方言 pressed again while the dialect chooser they opened
// stays up hand the chooser to the table). Shown while that owner is on the screen, it stands over
// it, its transient; shown while the owner is away (minimised, a kick's leave notice or a watch's
// end over the minimised table), it stands on its own, which every window manager shows without
// bringing the owner back, and is tied to the owner once the owner is back. No owner held as
// shown: it stands as it stands.
//
// A minimise and a restore are the window manager's: every window manager takes a table's
// transients down with it and brings them back with it, in the order they stood, faster than the
// program could by putting them away and showing them again (each would be managed afresh). What
// is left to the program, after a restore: a window the window manager left away while its owner
// is back is asked back, and the windows are restacked only where the desktop's stacking differs
// from the order they stood before the minimise (KWin brings some back in the reverse order).
//
// Topmost, for a window tied to an owner, means above the owner's other windows: the program
// restacks it there when a window of the table that is not topmost stands over it. The window
// manager's above layer would put it over every other program too, and xfwm4 leaves a window in
// that layer on the screen over its minimised owner. A window of no owner keeps the real topmost.
class OwnedWindow {
 public:
  // `owner` says whose the window is (nullptr: nobody's); `held` whether the program holds it as
  // shown; `showAgain` shows the hidden window again as its maker shows it, which runs Decide()
  // and Showing() before the showing.
  OwnedWindow(QWidget& window, std::function<const Form*()> owner, std::function<bool()> held,
              std::function<void()> showAgain);
  ~OwnedWindow();
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;

  // Decided as the window is about to be shown, kept while it stays up.
  void Decide();
  // On its own: no transient, and the window's flags must not make it anyone's (a tool window or
  // a dialog is, on X, the whole program's transient when it has no owner).
  bool Standalone() const { return standalone_; }
  // Right before each showing: counted in the order of all showings, made the owner's transient
  // or, standing on its own, nobody's, and kept out of the task bar and the pager while it is
  // the owner's.
  void Showing();
  // Being shown again by the rule, tied to its owner back on the screen, which has said whether
  // it takes the focus.
  bool TyingBack() const { return tyingBack_; }
  // Topmost as the form asks: above its owner's other windows, or the window manager's above
  // layer for a window of no owner held as shown (`AboveLayer`).
  void SetTopMost(bool topMost) { topMost_ = topMost; }
  bool AboveLayer() const { return topMost_ && Owner() == nullptr; }

  // Applies the rule to every owned window there is. `restored` is a window whose restore Qt has
  // just read: it counts as on the screen even where the X server still says otherwise (openbox
  // writes the restore's _NET_WM_STATE, which Qt reads, before its WM_STATE).
  static void Settle(const Form* restored = nullptr);
  // The program itself has just brought `restored` back (the table at a deal): it counts as on
  // the screen from now on, and the rule runs once the code that brought it back has returned, so
  // that a window that code puts away in the same step (the exit question at a deal) is never
  // shown again on its way out.
  static void SettleAfterRestore(const Form* restored);
  // Looks at the desktop's stacking of the windows tied to owners, and restacks them where it
  // differs from the order they stood before their owner's minimise or a topmost one stands under
  // another; asks back a window left away with its owner back. The rule calls it after a restore
  // and whenever the window manager writes the stacking (`stackingWritten`): an order found right
  // before the window manager wrote the stacking of a restore is looked at again once it has.
  static void KeepTheOrder(bool stackingWritten = true);

 private:
  enum class Stand { kUp, kDown, kUnsure };

  // The nearest owner the program holds as shown, nullptr for none.
  const Form* Owner() const;
  static Stand StandOf(const Form& owner, const Form* restored);
  // The owned window that shows `form`, nullptr where it has none (the table).
  static OwnedWindow* Of(const Form* form);
  static void SettleOnce(const Form* restored);
  // The owner at the foot of its chain of owners (the table), nullptr for none.
  const Form* Foot() const;
  // Topmost itself, or over an owner that is.
  bool AboveTheOthers() const;

  QWidget& window_;
  std::function<const Form*()> owner_;
  std::function<bool()> held_;
  std::function<void()> showAgain_;
  bool standalone_ = false;
  bool topMost_ = false;
  bool tyingBack_ = false;
  std::uint64_t shownAt_ = 0;
};

}  // namespace pelmark::toolkit::qt
