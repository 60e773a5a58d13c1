// The table client: the hall's command line, the program object on Qt's loop, the session's
// start-up, and the loop until the program ends.
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QRect>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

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

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// Whether Qt will find somewhere to open the window. Without one, Qt aborts with a page of
// advice; we say what is missing in one line instead. QT_QPA_PLATFORM may list several
// platforms ("wayland;xcb"), each with options after a colon; those that are not a display
// server (offscreen, vnc, a framebuffer) are taken at their word.
bool HaveDisplay() {
  const char* platforms = std::getenv("QT_QPA_PLATFORM");
  if (platforms == nullptr || *platforms == '\0') return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
  std::string_view rest(platforms);
  while (!rest.empty()) {
    const auto end = rest.find(';');
    std::string_view name = rest.substr(0, end);
    name = name.substr(0, name.find(':'));
    if (name == "xcb") {
      if (Set("DISPLAY")) return true;
    } else if (name.substr(0, 7) == "wayland") {
      if (Set("WAYLAND_DISPLAY")) return true;
    } else if (!name.empty()) {
      return true;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// The table places every window itself: the table at the top left of the screen, the boards and
// dialogs over it, a bubble at its seat or off the screen to wait. On Wayland a client cannot
// place its windows, the compositor does; so where an X display is there (a Wayland desktop runs
// XWayland beside it) the table runs on it, even in a Wayland session, where Qt would otherwise
// choose Wayland. A platform the user named (QT_QPA_PLATFORM) is the user's choice and stands.
void ChooseX11WhereThereIsOne() {
  if (!Set("QT_QPA_PLATFORM") && Set("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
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
  if (!HaveDisplay()) {
    std::fputs("pelmark: no display to open the table on: set DISPLAY or WAYLAND_DISPLAY "
               "(or QT_QPA_PLATFORM=offscreen to run without a screen)\n",
               stderr);
    return 1;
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

  // The hall's command line is read before Qt sees the arguments (Qt would take options of its
  // own out of it), and the passwords are wiped from the process's visible arguments.
  const connection::CommandLineResult line =
      connection::ParseCommandLine(connection::JoinArguments(argc, argv));
  // Qt keeps the program's name from its own copy: the wiping rewrites the argument block.
  static std::string programName = argv[0];
  static char* qtArgv[] = {programName.data(), nullptr};
  connection::HideSecretArguments(argc, argv, line);
  static int qtArgc = 1;
  // The window goes to the X server through the connection, not shared memory: with shared
  // memory the server answers every repaint with a completion event, which wakes Qt's reader
  // thread and then this one, tripling the wake-ups of each frame of the deal's moving card. The
  // table's repaints are small; a setting of the player's own is kept.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  ChooseX11WhereThereIsOne();
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName("pelmark");
  // Closing windows is the forms' business; the program ends only through Client::End.
  QApplication::setQuitOnLastWindowClosed(false);
  toolkit::qt::UseQtTextMetrics();

  toolkit::qt::QtLoop loop;
  client::Services services = client::DefaultServices(loop);
  // The screen as the window system reports it at start-up, with the part of it the desktop's
  // panels leave to windows (on X, the window manager's _NET_WORKAREA).
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect size = screen->geometry();
  const QRect work = screen->availableGeometry();
  services.screen = std::make_unique<platform::FixedScreen>(
      size.width(), size.height(), screen->depth(),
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
