// The table client: the hall's command line, the program object on Qt's loop, the session's
// start-up, and the loop until the program ends.
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QRect>
#include <QScreen>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "client/client.h"
#include "connection/command_line.h"
#include "platform/memory.h"
#include "platform/web_loader.h"
#include "session/session.h"
#include "table/table.h"
#include "toolkit/qt/qt_loop.h"
#include "toolkit/qt/qt_view.h"
#include "video/relay_link.h"

// Qt's hook for the one context every OpenGL user in the program shares (the web engine sets it
// the same way).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

constexpr char kUsage[] =
    "Usage: pelmark COMMAND-LINE\n"
    "The table client of pelmark, a card game for three players. The game hall (pelmark-hall)\n"
    "starts it with its command line: the account, the game server and the other fields, each\n"
    "ended by \"$\".\n"
    "Environment: PELMARK_HOME, the runtime folder with the settings file pelmark.ini and the\n"
    "files the program reads and writes (default: the folder of the program).\n";

constexpr char kNotFromHall[] =
    "pelmark: not started by the game hall: the hall starts the table with its command line (pelmark --help)\n";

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

// Where Qt is to open the table: `platform`, handed to Qt as its -platform argument (empty where
// the user named the platforms in QT_QPA_PLATFORM, which Qt reads itself), or, when there is
// nowhere, `failure`, the line that says why.
struct DisplayChoice {
  std::string platform;
  std::string failure;
};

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

// The web engine draws its pages in an OpenGL context that Qt's own widgets share. Qt would make
// that context at start-up (and with it load the whole GL driver, tens of MiB and a pool of
// render threads) for every client; it is made here instead, only when a page is first shown.
void ShareOpenGLContexts() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (qt_gl_global_share_context() != nullptr) return;
  auto* context = new QOpenGLContext;  // lives as long as the program, as Qt's own would
  context->create();
  qt_gl_set_global_share_context(context);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pelmark;
  platform::SetUpHeap();
  // A command line from the hall always holds a "$" (its fields end with one), so it is never
  // this.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The hall's command line is read before Qt sees the arguments (Qt would take options of its
  // own out of it); the passwords are wiped from the process's visible arguments further on.
  const connection::CommandLineResult line =
      connection::ParseCommandLine(connection::JoinArguments(argc, argv));
  const DisplayChoice display = ChooseDisplay();
  if (!display.failure.empty()) {
    // Started by hand, without the hall's command line: that is what the user must hear, with
    // or without a display (with one, start-up says it in a message box).
    if (line.status == connection::CommandLineResult::Status::kEmpty) {
      std::fputs(kNotFromHall, stderr);
      return client::kExitNotFromHall;
    }
    std::fprintf(stderr, "pelmark: %s\n", display.failure.c_str());
    return client::kExitFailure;
  }

  // The pictures the table window is made with, its backdrop first (3 MiB of pixels), are
  // decoded on a thread of their own while Qt starts, instead of after it on the way to the
  // window and the login. Joined at the end of main, whatever way the program ends.
  const std::jthread windowPictures([] { table::DecodeWindowPictures(); });
  // Beside them: fontconfig's configuration (some forty files) and font caches, which it would
  // read when the table measures its first text (the font lookups then find them loaded), and
  // the window's drawing, whose fresh memory the frame would otherwise wait for. Joined before
  // the table window is made: two threads in fontconfig's first lookup at once would each read
  // it all.
  std::jthread ahead([] {
    FcInit();
    table::PrepareWindowDrawing();
  });

  // Qt keeps the program's name from its own copy: the wiping rewrites the argument block.
  static std::string programName = argv[0];
  static std::string platformOption = "-platform";
  static std::string platform = display.platform;
  static char* qtArgv[] = {programName.data(), platform.empty() ? nullptr : platformOption.data(), platform.data(),
                           nullptr};
  connection::HideSecretArguments(argc, argv, line);
  static int qtArgc = platform.empty() ? 1 : 3;
  // The window goes to the X server through the connection, not shared memory: with shared
  // memory the server answers every repaint with a completion event, which wakes Qt's reader
  // thread and then this one, tripling the wake-ups of each frame of the deal's moving card. The
  // table's repaints are small; a setting of the player's own is kept.
  // Qt reads the switch as it connects to the X server; it is taken back at once, so that the
  // programs the table starts inherit the session's environment as it was.
  const bool noSharedMemory = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
  if (noSharedMemory) qputenv("QT_XCB_NO_MITSHM", "1");
  QApplication app(qtArgc, qtArgv);
  if (noSharedMemory) qunsetenv("QT_XCB_NO_MITSHM");
  QApplication::setApplicationName("pelmark");
  // Closing windows is the forms' business; the program ends only through Client::End.
  QApplication::setQuitOnLastWindowClosed(false);
  toolkit::qt::UseQtTextMetrics();

  toolkit::qt::QtLoop loop;
  client::Services services = client::DefaultServices(loop);
  // The screen as the window system reports it at start-up, with where it lies on the desktop
  // (not at 0,0 beside another monitor) and the part of it the desktop's panels leave to
  // windows (on X, the window manager's _NET_WORKAREA), both counted from the desktop's top left.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect whole = screen->geometry();
  const QRect work = screen->availableGeometry();
  services.screen = std::make_unique<platform::FixedScreen>(
      platform::Area{whole.x(), whole.y(), whole.width(), whole.height()}, screen->depth(),
      platform::Area{work.x(), work.y(), work.width(), work.height()});
  services.msgBox = std::make_unique<toolkit::qt::QtMessageBox>();
  services.video = video::MakeVideoDevices(loop, *services.settings);
  auto web = std::make_unique<platform::ModuleWebPanels>(services.home->File(platform::kWebEngineModuleFile));
  web->BeforeLoad = ShareOpenGLContexts;
  services.web = std::move(web);

  int exitCode = client::kExitNormal;
  Client c(loop, std::move(services), [&](int code) {
    exitCode = code;
    loop.Quit();
  });
  c.makeView = toolkit::qt::AttachView;

  ahead.join();
  try {
    session::Start(c, line);
    if (!c.Ended()) loop.Run();
  } catch (const FatalError& e) {
    std::fprintf(stderr, "pelmark: %s\n", e.what());
    return client::kExitFailure;
  }
  return exitCode;
}
