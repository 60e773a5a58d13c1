// One QApplication for the whole test binary, on the offscreen platform so no display is needed.
#pragma once

#include <QApplication>
#include <cstdlib>

namespace pelmark::toolkit::qt::testing {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "toolkit_qt_tests";
  static char* argv[] = {name, nullptr};
  // Left alive until the process ends: Qt objects made by tests must never outlive it.
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace pelmark::toolkit::qt::testing
