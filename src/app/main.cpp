// The table client: the hall's command line, the program object on Qt's loop, the session's
// start-up, and the loop until the program ends.
#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <cstdio>
#include <memory>
#include <utility>

#include "base/fatal_error.h"
#include "client/client.h"
#include "connection/command_line.h"
#include "session/session.h"
#include "toolkit/qt/qt_loop.h"
#include "toolkit/qt/qt_view.h"

int main(int argc, char** argv) {
  using namespace pelmark;
  // The hall's command line is read before Qt sees the arguments (Qt would take options of its
  // own out of it), and the passwords are wiped from the process's visible arguments.
  const connection::CommandLineResult line =
      connection::ParseCommandLine(connection::JoinArguments(argc, argv));
  connection::HideSecretArguments(argc, argv, line);
  static int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setApplicationName("pelmark");
  // Closing windows is the forms' business; the program ends only through Client::End.
  QApplication::setQuitOnLastWindowClosed(false);
  toolkit::qt::UseQtTextMetrics();

  toolkit::qt::QtLoop loop;
  client::Services services = client::DefaultServices(loop);
  // The screen as the window system reports it at start-up.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect size = screen->geometry();
  services.screen = std::make_unique<platform::FixedScreen>(size.width(), size.height(), screen->depth());
  services.msgBox = std::make_unique<toolkit::qt::QtMessageBox>();

  int exitCode = client::kExitNormal;
  Client c(loop, std::move(services), [&](int code) {
    exitCode = code;
    loop.Quit();
  });
  c.makeView = toolkit::qt::AttachView;

  try {
    session::Start(c, line);
    if (!c.Ended()) loop.Run();
  } catch (const FatalError& e) {
    std::fprintf(stderr, "pelmark: %s\n", e.what());
    return client::kExitFailure;
  }
  return exitCode;
}
