// Start-up of the table client to the table window shown with the login sent, beside a bare Qt
// window shown in the same run (goal: under 0.3 s, at most twice the bare window). Both run on
// Qt's offscreen platform unless a display is set, in one application that main owns.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QWidget>
#include <memory>

#include "client/client.h"
#include "connection/command_line.h"
#include "platform/screen.h"
#include "platform/socket.h"
#include "session/session.h"
#include "shared/loopback.h"
#include "support/fake_hall.h"
#include "support/fake_services.h"
#include "support/recording_message_box.h"
#include "table/main_form.h"
#include "toolkit/qt/qt_loop.h"
#include "toolkit/qt/qt_view.h"

namespace {

using namespace pelmark;

void BM_BareQtWindow(benchmark::State& state) {
  for (auto _ : state) {
    QWidget w;
    w.resize(1024, 768);
    w.show();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_BareQtWindow)->Unit(benchmark::kMillisecond);

// The client's services on Qt's loop, with the hall a fake (the real one would wait on us).
client::Services BenchServices(toolkit::EventLoop& loop) {
  client::Services s;
  s.Winsock1 = std::make_unique<platform::TcpSocket>(loop);
  s.hall = std::make_unique<support::FakeHall>();
  s.screen = std::make_unique<platform::FixedScreen>(1024, 768, 32);
  s.home = std::make_unique<support::TempProgramFolder>();
  s.settings = std::make_unique<support::FakeSettings>();
  s.random = std::make_unique<support::ScriptedRandom>();
  s.sound = std::make_unique<platform::NoSoundDevice>();
  s.web = std::make_unique<support::RecordingWeb>();
  s.shell = std::make_unique<support::RecordingShell>();
  s.video = std::make_unique<platform::NoVideo>();
  s.PropPlugin = std::make_unique<platform::PropsLibraryMissing>();
  s.msgBox = std::make_unique<support::RecordingMessageBox>();
  return s;
}

// What every start-up iteration shares: the Qt application, a server to connect to, the hall's
// command line and a runtime folder of its own for the single-instance lock.
struct StartUpBench {
  StartUpBench() {
    toolkit::qt::UseQtTextMetrics();
    parsed = connection::ParseCommandLine("bench$pw$127.0.0.1$" + std::to_string(server.Port()) +
                                          "$$0$$0$$$0$$$0$0$");
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  }
  // The kernel takes the connections; the bench drops them.
  bench::LoopbackListener server;
  connection::CommandLineResult parsed;
  support::TempFolder runtime;
};

// The start-up alone: the table window shown (in its minimised state) and the connect begun.
void BM_StartUpToWindowShown(benchmark::State& state) {
  StartUpBench b;
  bench::LoopbackListener& server = b.server;
  const connection::CommandLineResult& parsed = b.parsed;
  for (auto _ : state) {
    toolkit::qt::QtLoop loop;
    Client c(loop, BenchServices(loop));
    c.makeView = toolkit::qt::AttachView;
    session::Start(c, parsed);
    QApplication::processEvents();
    state.PauseTiming();
    server.DropOne();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpToWindowShown)->Unit(benchmark::kMillisecond);

void BM_StartUpToLoginSent(benchmark::State& state) {
  StartUpBench b;
  bench::LoopbackListener& server = b.server;
  const connection::CommandLineResult& parsed = b.parsed;
  for (auto _ : state) {
    toolkit::qt::QtLoop loop;
    Client c(loop, BenchServices(loop));
    c.makeView = toolkit::qt::AttachView;
    session::Start(c, parsed);
    // The login goes out on the fourth tick after the socket connects.
    while (c.conn.SoftTimers[connection::kLoginSlot].Flag && !c.Ended()) loop.RunOnce(loop.NowMs() + 5);
    state.PauseTiming();
    server.DropOne();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpToLoginSent)->Unit(benchmark::kMillisecond);

}  // namespace

// The application lives in main and goes before the exit handlers run. As a static it went after
// Qt's own statics made later than it: on the offscreen platform the core pointer device (a child
// of the application) and Qt's list of input devices are made at the first window's enter event,
// so the list went first and the device's destructor, run by the application's, used it after it
// was gone.
int main(int argc, char** argv) {
  if (::getenv("DISPLAY") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
