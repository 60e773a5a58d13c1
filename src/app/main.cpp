// The table client: the hall's command line, the program object on Qt's loop, the session's
// start-up, and the loop until the program ends.
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QRect>
#include <QScreen>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "app/display.h"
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
  // An output nobody reads any more (a terminal closed, a pipe whose reader has gone) must not end
  // the program as it says its last line: the write fails, and the program ends with its code.
  // The programs it starts get the default back (a pipeline of theirs relies on it).
  std::signal(SIGPIPE, SIG_IGN);
  platform::SetUpHeap();
  // A command line from the hall always holds a "$" (its fields end with one), so it is never
  // this.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The hall's command line is read before Qt sees the arguments (Qt would take options of its
  // own out of it), and the passwords are wiped from the process's visible arguments at once,
  // before anything that can wait; the parsed line keeps them. Qt keeps the program's name from
  // its own copy: the wiping rewrites the argument block.
  const connection::CommandLineResult line =
      connection::ParseCommandLine(connection::JoinArguments(argc, argv));
  static std::string programName = argv[0];
  connection::HideSecretArguments(argc, argv, line);
  // Started by hand, without the hall's command line: that is what the user must hear where
  // there is no display, as where there is one (start-up then says it in a message box).
  const bool byHand = line.status == connection::CommandLineResult::Status::kEmpty;
  app::PlatformStart start(byHand ? app::Ending{kNotFromHall, client::kExitNotFromHall}
                                  : app::Ending{nullptr, client::kExitFailure});
  const app::DisplayChoice display = app::ChooseDisplay();
  if (display.platform.empty()) start.End(display);
  start.Watch(display);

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

  static std::string platformOption = "-platform";
  static std::string platform = display.platform;
  static char* qtArgv[] = {programName.data(), platformOption.data(), platform.data(), nullptr};
  static int qtArgc = 3;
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
  // A platform that started without a screen (a framebuffer it could not open) has nowhere to
  // show the table either.
  if (QGuiApplication::primaryScreen() == nullptr) start.End(display);
  start.Started();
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
