// The table client: the program object on Qt's loop, the table window, and the loop until the
// program ends.
#include <QApplication>
#include <cstdio>
#include <memory>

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
  int exitCode = 0;
  pelmark::Client c(loop, [&](int code) {
    exitCode = code;
    loop.Quit();
  });
  c.msgBox = std::make_unique<pelmark::toolkit::qt::QtMessageBox>();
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
