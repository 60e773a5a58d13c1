// The real program on an X server of the run's own under a window manager of the common
// desktops: the window manager's start, and what a run reads of the windows (xprop, xwininfo,
// import) and does to them (xdotool). X window ids are read from xprop's output and handed to
// wmctrl as hex.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/screen.h"
#include "process.h"
#include "support/table_window.h"
#include "support/test_client.h"
#include "table/main_form.h"

namespace pelmark::platform {

inline std::ostream& operator<<(std::ostream& out, const Area& a) {
  return out << a.width << "x" << a.height << " at " << a.left << "," << a.top;
}

}  // namespace pelmark::platform

namespace pelmark::e2e {

using WindowId = unsigned long;

inline std::string Hex(WindowId id) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lx", id);
  return buf;
}

// Every window id xprop names in `text` (0x... after a "#").
inline std::vector<WindowId> Ids(const std::string& text) {
  std::vector<WindowId> out;
  const std::size_t hash = text.find('#');
  if (hash == std::string::npos) return out;
  static const std::regex kId("0x[0-9a-fA-F]+");
  const std::string rest = text.substr(hash);
  for (auto it = std::sregex_iterator(rest.begin(), rest.end(), kId); it != std::sregex_iterator(); ++it) {
    out.push_back(std::stoul(it->str(), nullptr, 16));
  }
  return out;
}

// The number after `label` in `text`, -1 when it is not there.
inline int NumberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

// A window's place and size on the screen, or as the program asked for them.
struct Place {
  int x = -1, y = -1, width = -1, height = -1;
  bool operator==(const Place&) const = default;
};

// `name` with every character but a letter or a digit made "_": a file's or a run's name.
inline std::string LettersAndDigits(std::string name) {
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

// A name for a desktop run of the parameter "[WM:]WIDTHxHEIGHT[/VARIANT]": its letters and
// digits, "S" before a screen's size.
inline std::string ParamName(const ::testing::TestParamInfo<std::string>& info) {
  return LettersAndDigits(std::isdigit(static_cast<unsigned char>(info.param.front())) ? "S" + info.param : info.param);
}

inline std::ostream& operator<<(std::ostream& out, const Place& p) {
  return out << p.width << "x" << p.height << " at " << p.x << "," << p.y;
}

// How a window manager is started on the run's display. Those that keep their settings on a
// session bus get one of their own (dbus-run-session), which ends with them: it and whatever it
// starts share the run's process group. KWin runs without its compositing, which a virtual screen
// only makes slow, except as "kwin_composited": as it runs by default, compositing through
// OpenGL, which Mesa draws in software on a virtual screen.
struct WindowManager {
  const char* name;
  const char* binary;
  std::vector<std::string> command;
  std::vector<std::string> env = {};  // beside the run's own
};

inline const WindowManager& WindowManagerNamed(const std::string& name) {
  static const std::vector<WindowManager> kAll = {
      {"openbox", "openbox", {"openbox", "--sm-disable"}},
      {"xfwm4", "xfwm4", {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"}},
      {"mutter", "mutter", {"dbus-run-session", "--", "mutter", "--x11", "--replace"}},
      {"kwin", "kwin_x11", {"dbus-run-session", "--", "kwin_x11", "--replace"}, {"KWIN_COMPOSE=N"}},
      {"kwin_composited", "kwin_x11", {"dbus-run-session", "--", "kwin_x11", "--replace"}},
  };
  for (const WindowManager& wm : kAll) {
    if (name == wm.name) return wm;
  }
  ADD_FAILURE() << "no window manager " << name;
  return kAll.front();
}

// A desktop run's parameter is "[WM:]WIDTHxHEIGHT[@SCALE[dpi]][/VARIANT]": the window manager,
// openbox where it names none; the screen, with the program's scale where it has one; and a
// variant of the run.
inline std::string WindowManagerOf(const std::string& param) {
  const std::size_t colon = param.find(':');
  return colon == std::string::npos ? "openbox" : param.substr(0, colon);
}
inline std::string ScreenOf(const std::string& param) {
  const std::size_t colon = param.find(':');
  const std::size_t from = colon == std::string::npos ? 0 : colon + 1;
  return param.substr(from, param.find('/', from) - from);
}

class Desktop : public RealProgram {
 protected:
  // An X server of `screen` ("WxH"), the window manager `wm` on it, waited for until it has taken
  // the screen, and the table laid out as the program lays it out on that screen. With a `scale`,
  // the program's Qt draws it that many device pixels to its own (QT_SCALE_FACTOR), and lays the
  // table out on the screen that many times smaller. Skips the run when a tool it needs is not
  // installed; the caller returns when it skipped or failed.
  void StartDesktop(const std::string& wm, const std::string& screen, int scale = 1) {
    scale_ = scale;
    const WindowManager& manager = WindowManagerNamed(wm);
    for (const char* tool : {"Xvfb", manager.binary, manager.command.front().c_str(), "xprop", "xwininfo", "xdotool",
                             "wmctrl", "import"}) {
      if (!Have(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps)";
    }
    StartX(screen + "x24");
    if (HasFatalFailure()) return;
    // The window manager keeps whatever it writes in the run's folder. It runs on X (KWin is a Qt
    // program too), without the accessibility bus GTK would start for it.
    const std::string wmHome = base_ + "/wm";
    std::filesystem::create_directories(wmHome);
    std::vector<std::string> env = {"DISPLAY=" + display_,      "HOME=" + wmHome,          "XDG_CONFIG_HOME=" + wmHome,
                                    "XDG_CACHE_HOME=" + wmHome, "XDG_DATA_HOME=" + wmHome, "QT_QPA_PLATFORM=xcb",
                                    "NO_AT_BRIDGE=1"};
    env.insert(env.end(), manager.env.begin(), manager.env.end());
    wm_ = std::make_unique<Process>(manager.command, env);
    // It has taken the screen once it names its check window on the root. KWin takes a while on
    // a busy machine: a generous bound. Its output is read meanwhile, so that a failure says why,
    // and a window manager that ended is not waited for.
    const std::int64_t started = NowMs();
    const bool up = Until([&] {
      wm_->Pump(0);
      return !Ids(Xprop("-root _NET_SUPPORTING_WM_CHECK")).empty() || wm_->Wait(0) >= 0;
    }, 4 * kStartMs) && wm_->Wait(0) < 0;
    ASSERT_TRUE(up) << wm << (wm_->Wait(0) >= 0 ? " ended with code " + std::to_string(wm_->Wait(0))
                                                : " did not take the screen")
                    << " after " << NowMs() - started << " ms:\n" << wm_->Log() << "\n"
                    << Output("ps -o pid,stat,wchan:24,time,args -g " + std::to_string(wm_->Pid()));

    // Where the table's controls lie on this screen, as the program lays them out.
    LayOutTable(std::stoi(screen) / scale_, std::stoi(screen.substr(screen.find('x') + 1)) / scale_);
  }

  // The table laid out as the program lays it out on a screen of width x height (in Qt's pixels)
  // whose desktop leaves `work` to windows (the whole screen when it is empty).
  void LayOutTable(int width, int height, platform::Area work = {}) {
    support::TestClientOptions options;
    options.screenWidth = width;
    options.screenHeight = height;
    options.workArea = work;
    layout_ = std::make_unique<support::TestClient>(options);
    support::LayOutTableWindow(layout_->c);
  }

  // The program's environment, at the run's scale unless the X server's resources give it.
  std::vector<std::string> Env() const {
    std::vector<std::string> env = RealProgram::Env();
    if (scale_ != 1 && !scaleByDpi_) env.push_back("QT_SCALE_FACTOR=" + std::to_string(scale_));
    return env;
  }
  // The run's scale given as a desktop gives it, by the X server's resources (Xft.dpi, 96 to a
  // scale of 1) instead of QT_SCALE_FACTOR: set before the program starts.
  void ScaleByDpi() {
    scaleByDpi_ = true;
    Xprop("-root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t" + std::to_string(96 * scale_) + "\n'");
  }

  // The part of the screen the window manager leaves to windows: the first desktop's
  // _NET_WORKAREA on the root; empty when it names none.
  platform::Area WorkArea() const {
    const std::string text = Xprop("-root _NET_WORKAREA");
    platform::Area a;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos ||
        std::sscanf(text.c_str() + equals + 1, " %d, %d, %d, %d", &a.left, &a.top, &a.width, &a.height) != 4) {
      return {};
    }
    return a;
  }

  std::string Xprop(const std::string& args) const {
    return Output("xprop -display " + display_ + " " + args + " 2>/dev/null");
  }

  // The client's windows the window manager has mapped, bottom to top as it stacks them.
  std::vector<WindowId> Stacking() const { return Ids(Xprop("-root _NET_CLIENT_LIST_STACKING")); }
  bool Mapped(WindowId id) const {
    const auto stack = Stacking();
    return std::find(stack.begin(), stack.end(), id) != stack.end();
  }
  // `upper` stands above `lower` in the window manager's stacking, both mapped.
  bool StacksAbove(WindowId upper, WindowId lower) const {
    const auto stack = Stacking();
    const auto u = std::find(stack.begin(), stack.end(), upper);
    const auto l = std::find(stack.begin(), stack.end(), lower);
    return u != stack.end() && l != stack.end() && u > l;
  }
  WindowId Active() const {
    const auto ids = Ids(Xprop("-root _NET_ACTIVE_WINDOW"));
    return ids.empty() ? 0 : ids.front();
  }
  // The window `id` says it belongs to (WM_TRANSIENT_FOR), 0 for none.
  WindowId OwnerOf(WindowId id) const {
    const auto ids = Ids(Xprop("-id " + Hex(id) + " WM_TRANSIENT_FOR"));
    return ids.empty() ? 0 : ids.front();
  }
  // "Normal" or "Iconic" (minimised), as the window manager says (WM_STATE).
  std::string StateOf(WindowId id) const {
    const std::string line = Xprop("-id " + Hex(id) + " WM_STATE");
    for (const char* state : {"Normal", "Iconic", "Withdrawn"}) {
      if (line.find(std::string("window state: ") + state) != std::string::npos) return state;
    }
    return {};
  }
  // The mapped window named `name`, 0 for none. Read from the window manager's list of the
  // windows it manages: xfwm4 names no stacking while it manages a single window.
  WindowId Named(const std::string& name) const {
    for (WindowId id : Ids(Xprop("-root _NET_CLIENT_LIST"))) {
      if (NameOf(id) == name) return id;
    }
    return 0;
  }
  // Does `act` and waits for a window of the program to map that was not mapped before; 0 when none
  // did.
  WindowId NewWindowFrom(const std::function<void()>& act) {
    const auto before = Stacking();
    act();
    WindowId found = 0;
    Until([&] {
      for (WindowId id : Stacking()) {
        if (std::find(before.begin(), before.end(), id) == before.end()) found = id;
      }
      return found != 0;
    });
    return found;
  }
  // Whether the window and every window it stands in are mapped (xwininfo's map state): not so
  // for a window put away, nor for one mapped in a frame the window manager took down. A
  // compositing window manager (mutter) keeps a minimised window mapped and only leaves it
  // unpainted: whether the player sees it is SeenOnTheScreen.
  bool Viewable(WindowId id) const {
    return Output("xwininfo -display " + display_ + " -id " + Hex(id) + " 2>/dev/null").find("Map State: IsViewable") !=
           std::string::npos;
  }
  // Whether the player sees the window (somewhere, if not covered): mapped, and not minimised.
  bool SeenOnTheScreen(WindowId id) const { return StateOf(id) == "Normal" && Viewable(id); }
  // The window manager marks the window as wanting the player's attention (a task bar flags its
  // entry, or its owner's).
  bool WantsAttention(WindowId id) const {
    return Xprop("-id " + Hex(id) + " _NET_WM_STATE").find("_NET_WM_STATE_DEMANDS_ATTENTION") != std::string::npos;
  }
  // Whether the window manager marks the window shown a moment ago as wanting attention: it
  // marks a window as it maps it, which a look just after the window showed may come before.
  bool MarkedAsWantingAttention(WindowId id) const {
    return Until([&] { return WantsAttention(id); }, 1000);
  }
  std::string NameOf(WindowId id) const {
    const std::string line = Xprop("-id " + Hex(id) + " _NET_WM_NAME");
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    return open == std::string::npos || close <= open ? std::string() : line.substr(open + 1, close - open - 1);
  }
  // Where the window stands on the screen and how large it is (xwininfo's absolute place).
  Place PlaceOf(WindowId id) const {
    const std::string info = Output("xwininfo -display " + display_ + " -id " + Hex(id) + " 2>/dev/null");
    return {NumberAfter(info, "Absolute upper-left X:"), NumberAfter(info, "Absolute upper-left Y:"),
            NumberAfter(info, "Width:"), NumberAfter(info, "Height:")};
  }

  // Whether a click in the window reaches it: the window stands on the screen, mapped in frames
  // that are mapped too, and not minimised (a window the window manager does not manage has no
  // WM_STATE). A compositing window manager (mutter) keeps a minimised window mapped, and a
  // click where it stood reaches whatever lies beneath.
  bool TakesClicks(WindowId w) const {
    const std::string state = StateOf(w);
    return (state.empty() || state == "Normal") && Viewable(w);
  }

  // The pointer moved to `at` in `w` once the window takes clicks, and xdotool's `presses` made
  // there (none: the move alone, which the window takes as the player's pointer only once it is
  // up too). Fails naming the window's state when it does not take clicks by the deadline; goes
  // on all the same, so that the run's own check says what did not follow.
  void PointAt(WindowId w, const std::string& at, const std::string& presses = "") const {
    if (!Until([&] { return TakesClicks(w); })) {
      ADD_FAILURE() << "the pointer at " << at << " in " << Hex(w) << " (" << NameOf(w) << "): the window is "
                    << (StateOf(w).empty() ? "unmanaged" : StateOf(w)) << ", viewable " << Viewable(w)
                    << "; stacking " << Xprop("-root _NET_CLIENT_LIST_STACKING");
    }
    Xdo("mousemove --window " + std::to_string(w) + " " + at + (presses.empty() ? "" : " " + presses));
  }

  // xdotool on a window: a move to a point of it ("x y"), and a click there, once the window takes
  // clicks. A click that comes earlier reaches nothing: the window shown a moment ago is not
  // mapped yet, or the one brought back not yet restored, on a busy machine for long after the
  // program asked.
  void ClickIn(WindowId w, const std::string& at) const { PointAt(w, at, "click 1"); }

  // A double click at `at` in `w`, once the window takes clicks. Its two presses and releases go
  // to the X server in one burst: the program takes two presses as a double click only within
  // the platform's interval by the X server's clock (Qt's 400 ms), and xdotool's pauses inside
  // and between its clicks, each a wait for the processor on a busy machine, could stretch past
  // it. A window manager that holds the pointer until it has focused the window (a first click
  // on a window not active) holds the events with the times they came at.
  void DoubleClickIn(WindowId w, const std::string& at) const {
    PointAt(w, at, "mousedown 1 mouseup 1 mousedown 1 mouseup 1");
  }

  // A click on `what` at `at` in the window `w`, then a wait until `done` holds: the click's
  // effect (a window mapped or put away, a state read back, a picture changed). A run moves the
  // pointer on only after it. A window manager that focuses a window on its first click (mutter
  // on a window mapped refusing the focus) holds the pointer until it has, and on a busy machine
  // hands the press and the release on late, the release where the pointer stands by then: a
  // move made meanwhile puts it on another control, and a press and a release on two controls
  // are no click. Fails, naming what was clicked and where, when the effect does not show by the
  // deadline.
  ::testing::AssertionResult ClickUntil(WindowId w, const std::string& at, const std::string& what,
                                        const std::function<bool()>& done, int ms = kStepMs) const {
    ClickIn(w, at);
    if (Until(done, ms)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the click on " << what << " at " << at << " in " << Hex(w) << " ("
                                         << NameOf(w) << ") showed no effect in " << ms << " ms; active "
                                         << Hex(Active()) << ", stacking " << Xprop("-root _NET_CLIENT_LIST_STACKING");
  }

  // The table the program brought up (a restore, a deal) is up and holds the keys the program
  // asked for it as it did. Only the keys tell that from the table's first map: the program shows
  // it minimised at its start, and under mutter on a busy machine the window may map as a normal
  // one for a moment before it goes down; a run that took that moment for the table brought up
  // clicked a window that went down under the pointer.
  ::testing::AssertionResult TableBroughtUp(int ms = kStepMs) const {
    if (Until([&] { return StateOf(table_) == "Normal" && Active() == table_; }, ms)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the table is " << StateOf(table_) << " and not active; active "
                                         << Hex(Active()) << " (" << NameOf(Active()) << ")";
  }

  // The player minimises the table as a task bar does, once the table is up and holds the keys
  // the program asked for it as it brought the table up. The window manager carries asks out in
  // the order they reach it: a minimise that overtakes the program's ask for the keys is undone
  // by it, under any window manager.
  ::testing::AssertionResult MinimiseTheTable() const {
    if (auto up = TableBroughtUp(); !up) return up;
    Xdo("windowminimize " + std::to_string(table_));
    if (Until([&] { return StateOf(table_) == "Iconic"; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "minimised, the table stays " << StateOf(table_);
  }

  // With PELMARK_PNG_DIR set, the screen as it stands, to look at, named after the run
  // (`keepAs_`) and `what`.
  void Keep(const std::string& what) const {
    const char* dir = std::getenv("PELMARK_PNG_DIR");
    if (dir == nullptr || *dir == '\0') return;
    const std::string file = LettersAndDigits(keepAs_ + "_" + what);
    Output("import -display " + display_ + " -window root " + std::string(dir) + "/" + file + ".png 2>/dev/null");
  }

  table::MainForm& Table() const { return *layout_->c.MainForm; }
  // The point (x, y) of a window in the screen's pixels, as xdotool takes it ("x y").
  std::string OnScreen(double x, double y) const {
    return std::to_string(static_cast<int>(x) * scale_) + " " + std::to_string(static_cast<int>(y) * scale_);
  }
  // The middle of a control in its window's pixels, shifted by (dx, dy): two clicks on one
  // button close in time and place make a double click, not a second click.
  std::string Middle(const toolkit::Control& c, int dx = 0, int dy = 0) const {
    return OnScreen(static_cast<int>(c.FormLeft() + c.Width() / 2) + dx,
                    static_cast<int>(c.FormTop() + c.Height() / 2) + dy);
  }
  // A point of the bare felt left of where the boards open: a click there puts the pop-ups away.
  std::string Felt() const {
    const auto& pic = Table().Pic1;
    return OnScreen(pic.FormLeft() + 150, pic.FormTop() + 470);
  }

  std::string keepAs_;
  int scale_ = 1;  // device pixels to one of the program's
  bool scaleByDpi_ = false;
  std::unique_ptr<Process> wm_;
  std::unique_ptr<support::TestClient> layout_;
  WindowId table_ = 0;
};

}  // namespace pelmark::e2e
