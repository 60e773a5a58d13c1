// The baseline the process benchmarks measure the client against: a bare Qt window program, a
// 1024 x 768 window shown at start, and with a number as its argument one timer of that many
// milliseconds whose handler does nothing (the client's idle floor is its 50 ms main loop).
// Run: bench_bare_qt [timer ms]
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("bare");
  window.resize(1024, 768);
  window.show();
  QTimer tick;
  if (argc >= 2) {
    QObject::connect(&tick, &QTimer::timeout, [] {});
    tick.start(std::atoi(argv[1]));
  }
  return app.exec();
}
