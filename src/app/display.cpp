// The choice of the display the table opens on, made before Qt starts: Qt, given a display that
// does not answer, would abort with a page of advice.
#include "app/display.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pelmark::app {
namespace {

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// Whether the X display `name` (DISPLAY's value) answers: a malformed name, a display nobody
// serves and one that refuses us all fail here, where Qt would abort.
bool XDisplayOpens(const char* name) {
  xcb_connection_t* connection = xcb_connect(name, nullptr);
  const bool opens = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return opens;
}

// Whether the Unix socket at `path` takes a connection.
bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool opens = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return opens;
}

// The Wayland display Qt would open, and whether it answers. Qt leaves the choice to
// libwayland-client, whose rule this follows: a connection handed over in WAYLAND_SOCKET (a
// descriptor this process holds) comes first, whatever else is set; else WAYLAND_DISPLAY's
// socket, a path where it starts with "/" and otherwise a name in XDG_RUNTIME_DIR; else, with
// WAYLAND_DISPLAY unset, "wayland-0" there. `named` says the display where one was named and
// does not answer; a default that does not answer is no display at all, and so is an empty
// WAYLAND_DISPLAY, on which libwayland finds nothing.
struct WaylandProbe {
  bool opens = false;
  std::string named;
};

WaylandProbe ProbeWayland() {
  if (const char* handed = std::getenv("WAYLAND_SOCKET")) {
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(handed, &end, 10);
    if (end != handed && *end == '\0' && errno == 0 && fd >= 0 && fd <= INT_MAX &&
        ::fcntl(static_cast<int>(fd), F_GETFD) != -1) {
      return {true, {}};
    }
    return {false, std::string("the Wayland connection \"") + handed + "\" (WAYLAND_SOCKET)"};
  }
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name != nullptr && *name == '\0') return {};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const bool hasRuntime = runtime != nullptr && *runtime != '\0';
  if (name == nullptr) return {hasRuntime && SocketAnswers(std::string(runtime) + "/wayland-0"), {}};
  std::string path = name;
  if (path.front() != '/') path = hasRuntime ? std::string(runtime) + "/" + path : std::string();
  if (SocketAnswers(path)) return {true, {}};
  return {false, std::string("the Wayland display \"") + name + "\" (WAYLAND_DISPLAY)"};
}

// The table places every window itself: the table at the top left of the work area, the boards
// and dialogs over it, a bubble at its seat or off the screen to wait. On Wayland a client cannot
// place its windows, the compositor does; so where an X display is there (a Wayland desktop runs
// XWayland beside it) the table runs on it, even in a Wayland session, where Qt would otherwise
// choose Wayland. The choice goes to Qt alone, not into the environment, which the programs the
// table starts (xdg-open, the browser it starts) inherit. A platform the user named
// (QT_QPA_PLATFORM, which may list several, "wayland;xcb", each with options after a colon) is
// the user's choice and stands; those that are not a display server (offscreen, vnc, a
// framebuffer) are taken at their word. A display that is named but does not answer is said in
// one line: Qt would abort with a page of advice.
}  // namespace

DisplayChoice ChooseDisplay() {
  const char* named = std::getenv("QT_QPA_PLATFORM");
  const bool userNamed = named != nullptr && *named != '\0';
  std::string_view rest = userNamed ? named : "xcb;wayland";
  std::vector<std::string> unanswered;
  // A display two of the platforms would open ("wayland-egl;wayland") is one display.
  const auto unanswering = [&unanswered](const std::string& display) {
    if (std::find(unanswered.begin(), unanswered.end(), display) == unanswered.end()) unanswered.push_back(display);
  };
  while (!rest.empty()) {
    const auto end = rest.find(';');
    std::string_view name = rest.substr(0, end);
    name = name.substr(0, name.find(':'));
    const std::string opened = userNamed ? std::string() : std::string(name);
    if (name == "xcb") {
      // Without DISPLAY, xcb finds no display (it has no default).
      if (Set("DISPLAY")) {
        const char* display = std::getenv("DISPLAY");
        if (XDisplayOpens(display)) return {opened, {}};
        unanswering(std::string("the X display \"") + display + "\" (DISPLAY)");
      }
    } else if (name.substr(0, 7) == "wayland") {
      const WaylandProbe wayland = ProbeWayland();
      if (wayland.opens) return {opened, {}};
      if (!wayland.named.empty()) unanswering(wayland.named);
    } else if (!name.empty()) {
      return {};
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (unanswered.empty()) {
    return {{},
            "no display to open the table on: set DISPLAY or WAYLAND_DISPLAY (or QT_QPA_PLATFORM=offscreen to "
            "run without a screen)"};
  }
  std::string failure = "cannot open";
  for (std::size_t k = 0; k < unanswered.size(); ++k) failure += (k == 0 ? " " : " nor ") + unanswered[k];
  return {{}, failure};
}

}  // namespace pelmark::app
