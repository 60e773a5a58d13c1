// The web panels on real Qt WebEngine, offscreen: the module loaded at the first navigation, a
// page drawn where its place is, and what the panels refuse (other schemes, redirects to them,
// new windows, downloads, the camera), against a small HTTP server of the test's own.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/web_loader.h"
#include "support/http_server.h"
#include "support/temp_folder.h"
#include "table/table.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"
#include "toolkit/qt/form_widget.h"

namespace pelmark::platform {
namespace {

// The test's home: whatever the engine writes there shows up in it.
support::TempFolder& Home() {
  static support::TempFolder home;
  return home;
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "web_qt_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("HOME", Home().Path().c_str(), 1);
    for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) ::unsetenv(v);
    // The engine's sandbox refuses to start as root; only this harness turns it off.
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return new QApplication(argc, argv);
  }();
  return *app;
}

class Place final : public toolkit::Control {
 public:
  explicit Place(toolkit::Container& parent) : Control(parent) {}
  toolkit::ControlKind Kind() const override { return toolkit::ControlKind::kCustom; }
};

struct PanelWindow {
  PanelWindow() : form(loop), place(form), widget((App(), form), true), web(PELMARK_WEB_MODULE) {
    form.LoadForm();
    form.Move(0, 0, 300, 200);
    place.Move(10, 10, 200, 120);
    form.Show();
    widget.show();
    web.Place(2, table::PanelPlaceOver(place));
    web.events.DocumentComplete = [this](int) { ++complete; };
    web.events.NavigateError = [this](int) { ++errors; };
  }
  // Runs Qt's events until `done` or the time is up (the engine's first start takes seconds on a
  // busy machine).
  bool Until(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
  void Settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  toolkit::PollLoop loop;
  toolkit::Form form;
  Place place;
  toolkit::qt::FormWidget widget;
  ModuleWebPanels web;
  int complete = 0;
  int errors = 0;
};

TEST(WebEngine, LoadsAtTheFirstNavigationAndDrawsThePage) {
  support::HttpServer server({{"/ad", support::HttpServer::Html("<html><body style='margin:0;background:#ff0000'></body></html>")}});
  PanelWindow w;
  EXPECT_FALSE(w.web.Loaded());
  w.web.Navigate(2, server.Url("/ad"), server.Url(""));
  ASSERT_TRUE(w.web.Loaded());
  ASSERT_TRUE(w.Until([&] { return w.complete > 0; })) << "errors " << w.errors;
  EXPECT_EQ(w.errors, 0);
  // The page's colour at the place's middle.
  QColor seen;
  w.Until([&] {
    const QImage shot = w.widget.grab().toImage();
    seen = shot.pixelColor(110, 70);
    return seen.red() > 200 && seen.green() < 50 && seen.blue() < 50;
  });
  EXPECT_GT(seen.red(), 200);
  EXPECT_LT(seen.green(), 50);
}

// What only the engine needs is prepared at its first load, once, before its code is mapped.
TEST(WebEngine, BeforeLoadRunsOnceBeforeTheModule) {
  support::HttpServer server({{"/ad", support::HttpServer::Html("<html><body>x</body></html>")}});
  PanelWindow w;
  int calls = 0;
  bool loadedAtCall = true;
  w.web.BeforeLoad = [&] {
    ++calls;
    loadedAtCall = w.web.Loaded();
  };
  EXPECT_EQ(calls, 0);
  w.web.Navigate(2, server.Url("/ad"), server.Url(""));
  w.web.Navigate(2, server.Url("/ad"), server.Url(""));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(loadedAtCall);
  EXPECT_TRUE(w.web.Loaded());
  ASSERT_TRUE(w.Until([&] { return w.complete > 0; })) << "errors " << w.errors;
}

TEST(WebEngine, RefusesOtherSchemesWindowsDownloadsAndTheCamera) {
  const std::string form = "<html><body>x</body></html>";
  support::HttpServer server({
      {"/redirect", "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"/popup", support::HttpServer::Html("<html><body><script>window.open('/opened');</script></body></html>")},
      {"/download",
       "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
       "filename=x.bin\r\nContent-Length: 4\r\nConnection: close\r\n\r\nabcd"},
      {"/camera", support::HttpServer::Html("<html><body><script>navigator.mediaDevices.getUserMedia({video:true})"
                                   ".then(()=>fetch('/granted')).catch(()=>fetch('/denied'));</script></body></html>")},
      {"/missing", "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 2\r\nConnection: close\r\n\r\nno"},
      {"/denied", support::HttpServer::Html(form)},
  });
  struct Case {
    std::string path;
    bool error;
  };
  for (const Case& k : {Case{"/redirect", true}, Case{"/download", true}, Case{"/missing", true},
                        Case{"/popup", false}, Case{"/camera", false}}) {
    SCOPED_TRACE(k.path);
    PanelWindow w;
    w.web.Navigate(2, server.Url(k.path), server.Url(""));
    if (k.error) {
      EXPECT_TRUE(w.Until([&] { return w.errors > 0; }));
      EXPECT_EQ(w.complete, 0);
    } else {
      EXPECT_TRUE(w.Until([&] { return w.complete > 0; }));
      // The page's script runs after the load: the camera page reports its refusal by a
      // request, waited for as such (a busy machine can take seconds); the pop-up's window,
      // which must never come, gets the same time as before.
      if (k.path == "/camera") {
        EXPECT_TRUE(w.Until([&] {
          const auto seen = server.Requests();
          return std::count(seen.begin(), seen.end(), "/denied") > 0;
        }));
      }
      w.Settle(1500);
    }
  }
  const auto requests = server.Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/opened"), 0);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/granted"), 0);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/denied"), 1);
}

// A panel stays on the web host it was sent to: a redirect, or the page's own script, that
// leads elsewhere is refused as a failed load, and the other host is never asked; a redirect
// on the same host (any port, when the host names none) is followed.
TEST(WebEngine, APanelStaysOnItsHostAcrossRedirects) {
  support::HttpServer other({{"/landed", support::HttpServer::Html("<html><body>elsewhere</body></html>")}});
  const std::string otherPort = other.Url("").substr(std::string("http://127.0.0.1").size());  // ":N"
  auto redirect = [](const std::string& to) {
    return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  };
  support::HttpServer home({
      {"/to-other-name", redirect("http://localhost" + otherPort + "/landed")},
      {"/to-other-port", redirect("http://127.0.0.1" + otherPort + "/landed")},
      {"/to-user-part", redirect("http://127.0.0.1@localhost" + otherPort + "/landed")},
      {"/by-script", support::HttpServer::Html("<html><body><script>location.href='http://localhost" + otherPort +
                                               "/landed';</script></body></html>")},
  });
  struct Case {
    std::string path;
    std::string host;  // the web host's address, as the table gives it
    bool followed;
  };
  const std::string homeWithPort = home.Url("");
  for (const Case& k : {Case{"/to-other-name", "http://127.0.0.1", false},
                        Case{"/to-other-port", homeWithPort, false},
                        Case{"/to-user-part", "http://127.0.0.1", false},
                        Case{"/by-script", "http://127.0.0.1", false},
                        Case{"/to-other-port", "http://127.0.0.1", true}}) {
    SCOPED_TRACE(k.path + " on " + k.host);
    const auto before = other.Requests().size();
    PanelWindow w;
    w.web.Navigate(2, home.Url(k.path), k.host);
    if (k.followed) {
      EXPECT_TRUE(w.Until([&] { return w.complete > 0; }));
      EXPECT_EQ(other.Requests().size(), before + 1);
    } else {
      EXPECT_TRUE(w.Until([&] { return w.errors > 0; }));
      w.Settle(500);
      EXPECT_EQ(other.Requests().size(), before);
    }
  }
  // An address off the host is not loaded at all.
  PanelWindow w;
  w.web.Navigate(2, other.Url("/landed"), homeWithPort);
  EXPECT_FALSE(w.web.Loaded());
}

TEST(WebEngine, NonWebAddressesAreNotLoadedAtAll) {
  PanelWindow w;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "about:blank"}) {
    w.web.Navigate(2, url, "http://127.0.0.1");
  }
  EXPECT_FALSE(w.web.Loaded());
}

// Last: what the earlier tests' engine left under the test's home.
TEST(WebEngine, ZzNothingWrittenUnderHome) {
  App();
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Home().Path())) {
    if (e.is_regular_file()) found.push_back(e.path().string());
  }
  EXPECT_TRUE(found.empty()) << found.front();
}

}  // namespace
}  // namespace pelmark::platform
