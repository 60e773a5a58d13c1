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
// holds as shown: an owner put away (the settings gone by 方言 pressed again while the dialect
// chooser they opened stays up) hands its windows to its own owner. Then:
// - that owner on the screen: the window stands over it, its transient, which a window manager
//   keeps above it; a window put away earlier comes back, and one that stood on its own is tied
//   to it again;
// - that owner down (minimised, or itself put away until its own owner is back): a window up over
//   it is put away with it, until the owner is back; a window shown anew meanwhile (a kick's
//   leave notice, a watch's end over a minimised table) stands on its own, which every window
//   manager shows without bringing the owner back, where a transient of a minimised window is
//   treated each its own way (mutter brings the owner back with it, KWin and openbox keep it
//   minimised with the owner, xfwm4 leaves it on the screen);
// - no owner held as shown at all: it stands as it stands.
// The program's model and the screen agree afterwards: a window the program holds as shown is
// on the screen, or comes back with its owner. Settle() applies the rule to every window, owners
// before the windows they own, after any window of the program was shown, put away, minimised or
// restored, and when the window manager says a window of the program was minimised or restored.
//
// Where an owner stands is what Qt says of it, and for a window that stands on its own (the table)
// what the X server says too: Qt reads a minimise only as it reads the window manager's event. A
// window that stands over its owner stands as its owner stands, whatever the server still says of
// it: shown again by the program, it reads Iconic from before it was put away until the window
// manager has mapped it again, and the windows over it come back with it in the same step.
//
// Windows put away together come back in the order they stood, the lowest first: each is mapped
// over its owner, owners first, then raised in that order.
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
  // Right before each showing: counted in the order of all showings, and made the owner's
  // transient or, standing on its own, nobody's.
  void Showing();
  // Being shown again by the rule, which has said whether it takes the focus.
  bool TyingBack() const { return tyingBack_; }
  // Put away by the rule until the window it belongs to is back on the screen.
  bool Waiting() const { return waiting_; }
  // Its maker put it away meanwhile: nothing to show when the owner is back.
  void StopWaiting() { waiting_ = false; }

  // Applies the rule to every owned window there is. `restored` is a window whose restore Qt has
  // just read: it counts as on the screen even where the X server still says otherwise (openbox
  // writes the restore's _NET_WM_STATE, which Qt reads, before its WM_STATE).
  static void Settle(const Form* restored = nullptr);
  // The program itself has just brought `restored` back (the table at a deal): it counts as on
  // the screen from now on, and the rule runs once the code that brought it back has returned, so
  // that a window that code puts away in the same step (the exit question at a deal) is never
  // mapped on its way out, which a window manager may map all the same (xfwm4).
  static void SettleAfterRestore(const Form* restored);

 private:
  // kComing: brought back by the program, with its pass on the way: a window shown over it now
  // is its transient, and those put away wait for that pass.
  enum class Stand { kUp, kDown, kUnsure, kComing };

  // The nearest owner the program holds as shown, nullptr for none.
  const Form* Owner() const;
  // How many owners stand above it, the first of them its own.
  int Depth() const;
  static Stand StandOf(const Form& owner, const Form* restored);
  // The owned window that shows `form`, nullptr where it has none (the table).
  static OwnedWindow* Of(const Form* form);
  static void SettleOnce(const Form* restored);
  // Shown again as its maker shows it, over the owner back on the screen (TyingBack holds meanwhile).
  void ShowAgainTiedBack();

  QWidget& window_;
  std::function<const Form*()> owner_;
  std::function<bool()> held_;
  std::function<void()> showAgain_;
  bool standalone_ = false;
  bool tyingBack_ = false;
  bool waiting_ = false;
  std::uint64_t shownAt_ = 0;
  std::uint64_t stoodAt_ = 0;  // its place among the windows put away with it, the lowest first
};

}  // namespace pelmark::toolkit::qt
