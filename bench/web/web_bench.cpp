// PSS of the web panels, one run on Qt's offscreen platform (smaps_rollup, summed over a
// process and its descendants):
//   the logged-in client with no panel made: goal no Qt WebEngine library mapped, no child
//     process, PSS under the idle goal of 60 MiB;
//   the client with the advertisement panel loaded from a local page, beside a probe that shows
//     a bare Qt window, then the same window with one QWebEngineView on that page: goal the
//     panel's added PSS at most 1.1 times the probe's.
// Usage: bench_web (the probe runs as bench_web --probe [URL]).
#include <QApplication>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shared/proc_stats.h"
#include "process.h"
#include "support/http_server.h"
#include "support/temp_folder.h"

namespace {

using pelmark::e2e::NowMs;
using pelmark::e2e::Process;
using pelmark::bench::Children;
using pelmark::bench::Tree;
using pelmark::bench::TreePssKiB;

bool MapsWebEngine(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(in, line);) {
    if (line.find("WebEngine") != std::string::npos) return true;
  }
  return false;
}

void Settle(int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); }

std::vector<std::string> SandboxEnv() {
  if (::geteuid() == 0) return {"QTWEBENGINE_DISABLE_SANDBOX=1"};
  return {};
}

// The probe: a bare 1024 x 768 window; with a URL, a QWebEngineView in it on that page. Prints
// its tree's PSS once settled.
int Probe(const char* url) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  int argc = 1;
  char name[] = "bench_web_probe";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1024, 768);
  window.show();
  if (url != nullptr) {
    auto* view = new QWebEngineView(&window);
    view->setGeometry(360, 8, 300, 75);
    view->load(QUrl(QString::fromUtf8(url)));
    view->show();
  }
  QTimer::singleShot(url != nullptr ? 8000 : 3000, [] {
    std::printf("pss %ld\n", TreePssKiB(::getpid()));
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  return app.exec();
}

struct ClientRun {
  long pss = 0;
  bool engineMapped = false;
  std::size_t children = 0;
  bool ok = false;
};

ClientRun MeasureClient(const std::string& webHost, pelmark::support::HttpServer* web) {
  ClientRun r;
  pelmark::support::TempFolder dirs;
  const std::string home = dirs.Path().string() + "/home", run = dirs.Path().string() + "/run";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  std::filesystem::copy_file(PELMARK_WEB_MODULE, home + "/libpelmark_web.so");
  if (!webHost.empty()) std::ofstream(home + "/pelmark.ini") << "[pelmark]\nWebHost=" << webHost << "\n";
  Process server({PELMARK_SERVER_EXE, "--port", "0", "--robot-delay", "0"});
  if (!server.WaitFor("\n", 15000)) return r;
  const int port = std::atoi(server.Log().c_str() + server.Log().find("port ") + 5);
  std::vector<std::string> env = SandboxEnv();
  env.insert(env.end(), {"PELMARK_HOME=" + home, "XDG_RUNTIME_DIR=" + run, "QT_QPA_PLATFORM=offscreen"});
  Process hall({PELMARK_HALL_EXE, "--trace", "--client", PELMARK_CLIENT_EXE, "--account", "bench", "--password", "pw",
                "--port", std::to_string(port)},
               env);
  if (!hall.WaitFor("hall window: minimised", 30000)) return r;
  if (web != nullptr) {
    const std::int64_t end = NowMs() + 20000;
    while (web->Requests().empty() && NowMs() < end) Settle(100);
    Settle(8000);  // the page drawn, the engine's processes settled
  } else {
    Settle(3000);
  }
  const std::vector<int> kids = Children(hall.Pid());
  if (kids.empty()) return r;
  const int client = kids.front();
  r.pss = TreePssKiB(client);
  r.engineMapped = MapsWebEngine(client);
  r.children = Tree(client).size() - 1;
  r.ok = true;
  return r;
}

long RunProbe(const std::string& url) {
  std::vector<std::string> args = {std::filesystem::read_symlink("/proc/self/exe").string(), "--probe"};
  if (!url.empty()) args.push_back(url);
  std::vector<std::string> env = SandboxEnv();
  env.push_back("QT_QPA_PLATFORM=offscreen");
  Process p(args, env);
  if (!p.WaitFor("pss ", 30000) || !p.WaitFor("\n", 2000, p.Log().find("pss "))) return -1;
  return std::atol(p.Log().c_str() + p.Log().find("pss ") + 4);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--probe") return Probe(argc >= 3 ? argv[2] : nullptr);
  const std::string page =
      "<html><body style='margin:0;background:#12ab34'><p>advertisement</p></body></html>";
  pelmark::support::HttpServer web({{"/ad/adpmk.php", pelmark::support::HttpServer::Html(page)}});
  const std::string host = web.Url("").substr(7);

  const ClientRun bare = MeasureClient("", nullptr);
  const ClientRun panel = MeasureClient(host, &web);
  const long probeBare = RunProbe("");
  const long probeWeb = RunProbe(web.Url("/ad/adpmk.php"));
  if (!bare.ok || !panel.ok || probeBare < 0 || probeWeb < 0) {
    std::fprintf(stderr, "bench_web: a run did not come up\n");
    return 1;
  }
  const double mib = 1024.0;
  const long added = panel.pss - bare.pss, probeAdded = probeWeb - probeBare;
  std::printf("client, no panel:        PSS %.1f MiB, web engine mapped: %s, child processes: %zu "
              "(goal: none, none, under 60 MiB)\n",
              bare.pss / mib, bare.engineMapped ? "yes" : "no", bare.children);
  std::printf("client, advert panel:    PSS %.1f MiB, %zu child processes\n", panel.pss / mib, panel.children);
  std::printf("probe, bare window:      PSS %.1f MiB\n", probeBare / mib);
  std::printf("probe, one web view:     PSS %.1f MiB\n", probeWeb / mib);
  std::printf("panel's added PSS %.1f MiB, the probe's %.1f MiB: %.2fx (goal at most 1.1x)\n", added / mib,
              probeAdded / mib, probeAdded > 0 ? static_cast<double>(added) / probeAdded : 0.0);
  const bool met = !bare.engineMapped && bare.children == 0 && bare.pss < 60 * 1024 &&
                   (probeAdded <= 0 || added <= probeAdded * 11 / 10);
  std::printf("goals %s\n", met ? "met" : "not met");
  return 0;
}
