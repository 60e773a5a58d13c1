// The floor a window manager sets for the table's restore: a bare X client (Xlib, no toolkit)
// with a family of windows shaped like the table's: a table T, S transient for T, C transient for
// S and H transient for C, each made as Qt makes the program's windows (S, C and H utility
// windows without a frame, kept off the task bar and the pager; all four in one group under an
// unmapped leader), none in the window manager's above layer. It maps them one after another,
// each once the window manager has put it on the screen, names them on its output as
//   family T=0x... S=0x... C=0x... H=0x...
// and then does nothing, whatever is done to its windows, until its standard input ends: a
// minimise and a restore are the window manager's alone. The restore benchmark times it as it
// times the program, from outside.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFamily = 4;
constexpr std::array<char, kFamily> kNames = {'T', 'S', 'C', 'H'};
constexpr int kMapBoundMs = 10000;  // a window manager that has not put a window up by then never will
constexpr int kAskAgainMs = 500;    // a map not taken by then was dropped, or is on its way

Display* display = nullptr;

Atom Intern(const char* name) { return XInternAtom(display, name, False); }

void SetAtoms(Window w, const char* property, const std::vector<const char*>& names) {
  std::vector<Atom> atoms;
  for (const char* name : names) atoms.push_back(Intern(name));
  XChangeProperty(display, w, Intern(property), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

long WmState(Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long state = -1;
  const Atom wmState = Intern("WM_STATE");
  if (XGetWindowProperty(display, w, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && count >= 1) {
    state = reinterpret_cast<long*>(data)[0];
  }
  if (data != nullptr) XFree(data);
  return state;
}

bool OnTheScreen(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(display, w, &a) != 0 && a.map_state == IsViewable && WmState(w) == NormalState;
}

// Waits for the next event, up to `ms`; whether one came.
bool NextEvent(int ms) {
  if (XPending(display) == 0) {
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    // What came may be less than a whole event: never wait in XNextEvent for the rest.
    if (::poll(&p, 1, ms) <= 0 || XPending(display) == 0) return false;
  }
  XEvent e;
  XNextEvent(display, &e);
  return true;
}

// Maps `w` and reads the events it brings until the window manager has it on the screen. A window
// manager names itself on the root before it handles its first requests: openbox, just started,
// drops a map asked of it meanwhile, and the window stays unmapped. It is asked again while the
// window is still unmapped, as a client may.
bool MapAndWait(Window w) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(kMapBoundMs);
  auto askAgain = Clock::now();
  while (!OnTheScreen(w)) {
    if (Clock::now() >= end) return false;
    if (Clock::now() >= askAgain) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display, w, &a) != 0 && a.map_state == IsUnmapped) XMapWindow(display, w);
      XFlush(display);
      askAgain = Clock::now() + std::chrono::milliseconds(kAskAgainMs);
    }
    // Viewable can follow the frame's map, which is an event of the frame, not of ours: a
    // short wait, then a look again.
    NextEvent(20);
    while (XPending(display) > 0) NextEvent(0);
  }
  return true;
}

}  // namespace

int main() {
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "bare family: no display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));

  // The group's leader, as Qt makes it: a 1x1 window never mapped, its own client leader.
  const Window leader = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XChangeProperty(display, leader, Intern("WM_CLIENT_LEADER"), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&leader), 1);

  std::array<Window, kFamily> family{};
  for (int i = 0; i < kFamily; ++i) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x305070UL + 0x202000UL * static_cast<unsigned long>(i);
    // The table fills most of the screen; each of the others stands over the one it belongs to.
    const int w = i == 0 ? width * 3 / 4 : 360, h = i == 0 ? height * 3 / 4 : 260;
    const int x = i == 0 ? width / 8 : width / 4 + 80 * i, y = i == 0 ? height / 8 : height / 4 + 60 * i;
    family[i] = XCreateWindow(display, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                              CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
    const std::string name = std::string("bare-family-") + kNames[i];
    XStoreName(display, family[i], name.c_str());
    XClassHint classHint{const_cast<char*>(name.c_str()), const_cast<char*>("BareFamily")};
    XSetClassHint(display, family[i], &classHint);
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint | WindowGroupHint;
    hints->input = True;
    hints->initial_state = NormalState;
    hints->window_group = leader;
    XSetWMHints(display, family[i], hints);
    XFree(hints);
    XSizeHints* size = XAllocSizeHints();
    size->flags = USPosition | PPosition | PSize;
    size->x = x;
    size->y = y;
    size->width = w;
    size->height = h;
    XSetWMNormalHints(display, family[i], size);
    XFree(size);
    Atom deleteWindow = Intern("WM_DELETE_WINDOW");
    XSetWMProtocols(display, family[i], &deleteWindow, 1);
    XChangeProperty(display, family[i], Intern("WM_CLIENT_LEADER"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&leader), 1);
    // No frame, as Qt asks for a frameless window (Motif's hints: decorations given, none).
    const std::array<long, 5> motif = {2, 1, 0, 0, 0};
    XChangeProperty(display, family[i], Intern("_MOTIF_WM_HINTS"), Intern("_MOTIF_WM_HINTS"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif.data()), static_cast<int>(motif.size()));
    if (i == 0) {
      SetAtoms(family[i], "_NET_WM_WINDOW_TYPE", {"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL"});
    } else {
      SetAtoms(family[i], "_NET_WM_WINDOW_TYPE",
               {"_NET_WM_WINDOW_TYPE_UTILITY", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL"});
      SetAtoms(family[i], "_NET_WM_STATE", {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
      XSetTransientForHint(display, family[i], family[i - 1]);
    }
    XSelectInput(display, family[i], StructureNotifyMask | PropertyChangeMask);
  }
  for (int i = 0; i < kFamily; ++i) {
    if (!MapAndWait(family[i])) {
      std::fprintf(stderr, "bare family: %c never came on the screen\n", kNames[i]);
      return 1;
    }
  }
  std::printf("family");
  for (int i = 0; i < kFamily; ++i) std::printf(" %c=0x%lx", kNames[i], family[i]);
  std::printf("\n");
  std::fflush(stdout);

  // Nothing more to do: events are read only so that they never pile up.
  for (;;) {
    std::array<pollfd, 2> p{pollfd{ConnectionNumber(display), POLLIN, 0}, pollfd{STDIN_FILENO, POLLIN, 0}};
    if (XPending(display) == 0 && ::poll(p.data(), p.size(), -1) < 0) break;
    while (XPending(display) > 0) NextEvent(0);
    if (p[1].revents != 0) {
      char buffer[64];
      if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
    if (p[0].revents & (POLLERR | POLLHUP)) break;
  }
  XCloseDisplay(display);
  return 0;
}
