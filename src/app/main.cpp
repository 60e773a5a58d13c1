// The table client: the program object on Qt's loop, the table window, and the loop until the
// program ends.
#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <cstdio>
#include <memory>
#include <utility>

#include "client/client.h"
#include "base/fatal_error.h"
#include "table/main_form.h"
#include "toolkit/qt/qt_loop.h"
#include "toolkit/qt/qt_view.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("pelmark");
  // Closing windows is the forms' business; the program ends only through Client::End.
  QApplication::setQuitOnLastWindowClosed(false);
  pelmark::toolkit::qt::UseQtTextMetrics();

  pelmark::toolkit::qt::QtLoop loop;
  pelmark::client::Services services = pelmark::client::DefaultServices(loop);
  // The screen as the window system reports it at start-up.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect size = screen->geometry();
  services.screen = std::make_unique<pelmark::platform::FixedScreen>(size.width(), size.height(),
                                                                     screen->depth());
  services.msgBox = std::make_unique<pelmark::toolkit::qt::QtMessageBox>();

  int exitCode = 0;
  pelmark::Client c(loop, std::move(services), [&](int code) {
    exitCode = code;
    loop.Quit();
  });
  c.makeView = pelmark::toolkit::qt::AttachView;

  try {
    c.MainForm = c.MakeForm<pelmark::table::MainForm>(c);
    c.MainForm->Show();
    if (!c.Ended()) loop.Run();
  } catch (const pelmark::FatalError& e) {
    std::fprintf(stderr, "pelmark: %s\n", e.what());
    return 1;
  }
  return exitCode;
}
