// Opaque pictures drawn straight on the window (live_draw.h), on a real X server of the test's
// own (Xvfb): what the server shows must be what a repaint of the model shows, frame after
// frame, after the window is uncovered, and wherever something lies over the picture. And the
// connection that carries the window's other repaints queues several of them, a window moved off
// the screen leaves it. And how the windows that belong to others stand on a real server: a window
// owned by one the window manager has just minimised stands on its own, the windows put away with
// a minimised owner come back in the order they stood, and a window the program put away stays
// away whatever the window manager maps.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <xcb/xcb.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <fstream>
#include <memory>
#include <string>

#include "e2e/process.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"
#include "toolkit/qt/form_widget.h"
#include "toolkit/qt/qt_view.h"
#include "toolkit_qt/picture_screen.h"

namespace pelmark::toolkit::qt {
namespace {

// Xvfb and a QApplication on it, made by the first test that needs them and kept to the end.
struct XServer {
  std::unique_ptr<e2e::Process> xvfb;
  QApplication* app = nullptr;
  std::string display;
};

XServer* g_server = nullptr;

// How long an expose may take to reach Qt: far beyond what a busy machine needs.
constexpr int kExposeMs = 30000;

// Ends Qt's connection and then the server once every test has run.
class XServerEnd : public ::testing::Environment {
 public:
  void TearDown() override {
    if (g_server == nullptr) return;
    delete g_server->app;
    g_server->app = nullptr;
    g_server->xvfb.reset();
  }
};
[[maybe_unused]] ::testing::Environment* const g_end = ::testing::AddGlobalTestEnvironment(new XServerEnd);

XServer& Server() {
  static XServer* s = [] {
    auto* x = g_server = new XServer;
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return x;
    x->xvfb = std::make_unique<e2e::Process>(e2e::XvfbArgs("640x480x24"));
    x->display = e2e::XvfbDisplay(*x->xvfb, 30000);  // its start on a busy machine
    if (x->display.empty()) return x;
    ::setenv("DISPLAY", x->display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // As the program runs: Qt's own repaints over the connection.
    ::setenv("QT_XCB_NO_MITSHM", "1", 1);
    static int argc = 1;
    static char name[] = "toolkit_qt_x_tests";
    static char* argv[] = {name, nullptr};
    x->app = new QApplication(argc, argv);
    return x;
  }();
  return *s;
}

xcb_connection_t* Connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Everything sent so far has been done by the server, and Qt has had what came back. An event
// the server sends of its own accord (an expose) reaches Qt through its reader thread whenever
// that thread runs, so no number of turns here is sure to see it: it is waited for (Exposes).
void Settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    xcb_connection_t* c = Connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
}

// Counts the exposes Qt hands a window: the server asking it to draw itself again.
class Exposes : public QObject {
 public:
  explicit Exposes(QWindow& window) { window.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Expose) ++count;
    return false;
  }
};

// What the server shows of the window.
QImage OnScreen(const QWidget& w) {
  xcb_connection_t* c = Connection();
  xcb_get_image_reply_t* r = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(w.winId()), 0, 0,
                       static_cast<std::uint16_t>(w.width()), static_cast<std::uint16_t>(w.height()), ~0u),
      nullptr);
  if (r == nullptr) return {};
  QImage image(xcb_get_image_data(r), w.width(), w.height(), w.width() * 4, QImage::Format_RGB32);
  QImage copy = image.copy();
  std::free(r);
  return copy;
}

// The pixels that differ, in RGB (the server keeps no alpha).
int Differences(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
  }
  return n;
}

// A frame of 160 x 120 whose every pixel differs from its neighbours: a scaling that picks
// another source pixel, or a frame shown late, changes the colours on the screen.
Picture Frame(int n, bool opaque = true) {
  auto b = std::make_shared<Bitmap>(160, 120);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      b->At(x, y) = 0xFF000000u | static_cast<std::uint32_t>((x * 3 + n * 40) & 0xFF) << 16 |
                    static_cast<std::uint32_t>((y * 5 + n * 15) & 0xFF) << 8 | static_cast<std::uint32_t>((x ^ y) & 0xFF);
    }
  }
  if (!opaque) b->At(10, 10) = 0x00000000;  // a see-through pixel: the form shows through it
  b->Opaque = opaque;
  return b;
}

// The table's shape: the view in a picture box, a backdrop under both, a label that may lie over
// the view.
class LiveForm : public Form {
 public:
  explicit LiveForm(EventLoop& loop) : Form(loop) {
    Move(20, 30, 320, 240);
    auto backdrop = std::make_shared<Bitmap>(320, 240);
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) backdrop->At(x, y) = 0xFF000000u | static_cast<std::uint32_t>(x * y);
    }
    SetPicture(backdrop);
    SetBorderStyle(0);
    box.Move(37, 41, 140, 120);
    box.SetBackColor(Rgb(90, 20, 20));
    box.SetBorderStyle(1);
    view.Move(9, 7, 121, 105);  // a frame scaled down, by an odd factor each way
    label.Move(150, 60, 60, 20);
    label.SetBackColor(Rgb(255, 255, 0));
    label.SetVisible(false);
  }
  PictureBox box{*this};
  PictureScreen view{box};
  Label label{*this};
};

class LiveDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Server().app == nullptr) GTEST_SKIP() << "no Xvfb";
  }
  PollLoop loop{PollLoop::Clock::kVirtual};
};

TEST_F(LiveDrawTest, FramesReachTheScreenAsARepaintDrawsThemLiveOnlyWhereNothingLiesOver) {
  struct Case {
    const char* what;
    bool labelOver;    // a label in front, over part of the view
    int viewLeft;      // 9 inside its box; 25 cut by the box's right edge
    bool opaque;
    bool live;
  };
  const Case cases[] = {
      {"alone in its box", false, 9, true, true},
      {"under a label", true, 9, true, false},
      {"cut by its box", false, 25, true, false},
      {"with a see-through pixel", false, 9, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    LiveForm f(loop);
    f.view.SetLeft(k.viewLeft);
    f.label.SetVisible(k.labelOver);
    f.view.Show(Frame(0, k.opaque));
    FormWidget w(f);
    f.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kExposeMs));
    Settle();
    for (int n = 1; n <= 3; ++n) {
      const std::uint64_t before = w.LiveDraws();
      f.view.Show(Frame(n, k.opaque));
      f.view.Show(Frame(n + 10, k.opaque));  // two in one turn of the loop: the last one shows
      Settle();
      EXPECT_EQ(w.LiveDraws() - before, k.live ? 1u : 0u);
      EXPECT_EQ(Differences(OnScreen(w), RenderForm(f)), 0) << "frame " << n;
    }
  }
}

TEST_F(LiveDrawTest, AWindowUncoveredShowsTheNewestFrameNotTheOneItLastRepainted) {
  LiveForm f(loop);
  f.view.Show(Frame(0));
  FormWidget w(f);
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kExposeMs));
  Settle();
  f.view.Show(Frame(5));
  Settle();
  ASSERT_EQ(w.LiveDraws(), 1u);
  // Another program's window over ours, then gone: the server asks ours to draw itself again.
  ASSERT_NE(w.windowHandle(), nullptr);
  Exposes exposes(*w.windowHandle());
  xcb_connection_t* other = xcb_connect(Server().display.c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
  const xcb_window_t cover = xcb_generate_id(other);
  const std::uint32_t values[] = {0x00FF00FF, 1};
  xcb_create_window(other, XCB_COPY_FROM_PARENT, cover, root, 0, 0, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(other, cover);
  std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
  Settle();
  const int before = exposes.count;
  xcb_destroy_window(other, cover);
  std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
  xcb_disconnect(other);
  // The expose has been answered once Qt has delivered it (the repaint is done in its delivery);
  // the round trip after it has the server draw what was sent.
  ASSERT_TRUE(QTest::qWaitFor([&] { return exposes.count > before; }, kExposeMs));
  Settle();
  EXPECT_EQ(Differences(OnScreen(w), RenderForm(f)), 0);
}

// The views of two windows take their frames in one turn of the loop, again and again: both go
// out together, and neither window waits on an answer the other has taken.
TEST_F(LiveDrawTest, TwoWindowsDrawnInOneTurnEachShowTheirNewestFrame) {
  LiveForm a(loop);
  LiveForm b(loop);
  b.Move(340, 30, 280, 240);
  a.view.Show(Frame(0));
  b.view.Show(Frame(1));
  FormWidget wa(a);
  FormWidget wb(b);
  a.Show();
  b.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wa, kExposeMs));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wb, kExposeMs));
  Settle();
  for (int n = 2; n <= 8; ++n) {
    a.view.Show(Frame(n));
    b.view.Show(Frame(n + 20));
    QApplication::processEvents();
  }
  Settle();
  EXPECT_EQ(wa.LiveDraws(), 7u);
  EXPECT_EQ(wb.LiveDraws(), 7u);
  EXPECT_EQ(Differences(OnScreen(wa), RenderForm(a)), 0);
  EXPECT_EQ(Differences(OnScreen(wb), RenderForm(b)), 0);
}

// Once a window is on the server, the connection's send buffer is as large as asked, or the
// system's limit (the system doubles either for its own bookkeeping): a frame of the deal's moving
// card waits in it while the server still reads the last one, instead of the table waiting.
TEST_F(LiveDrawTest, AWindowOnTheServerLetsItsConnectionQueueRepaints) {
  LiveForm f(loop);
  FormWidget w(f);
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  long limit = 0;
  std::ifstream("/proc/sys/net/core/wmem_max") >> limit;
  ASSERT_GT(limit, 0);
  int size = 0;
  socklen_t length = sizeof size;
  ASSERT_EQ(::getsockopt(xcb_get_file_descriptor(Connection()), SOL_SOCKET, SO_SNDBUF, &size, &length), 0);
  EXPECT_GE(size, 2 * std::min<long>(kDisplaySendBuffer, limit));
}

// ---- A window off the screen ----

// Whether the server shows the window (mapped, and its parents with it).
bool Viewable(const QWidget& w) {
  xcb_connection_t* c = Connection();
  xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(
      c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(w.winId())), nullptr);
  const bool viewable = r != nullptr && r->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(r);
  return viewable;
}

// Where the server has the window's top left corner on the screen.
QPoint OnRoot(const QWidget& w) {
  xcb_connection_t* c = Connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, static_cast<xcb_window_t>(w.winId()), root, 0, 0), nullptr);
  const QPoint at = r == nullptr ? QPoint(-1, -1) : QPoint(r->dst_x, r->dst_y);
  std::free(r);
  return at;
}

// A form moved wholly off the screen (a bubble waiting for its next phrase) keeps being shown
// and keeps its place, but its window leaves the screen: a window manager would keep a strip of
// it on the screen's edge, over whatever lies there. Partly on the screen it stays; moved back,
// it shows where it is moved.
TEST_F(LiveDrawTest, AFormWhollyOffTheScreenHasNoWindowOnItUntilItComesBack) {
  Form f(loop);
  f.SetBorderStyle(0);
  f.SetBackColor(Rgb(255, 240, 200));
  f.Move(100, 200, 174, 92);
  FormWidget w(f);
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kExposeMs));
  struct Case {
    const char* what;
    int left, top;
    bool onScreen;
  };
  const Case cases[] = {
      {"twice its width left of the screen", -348, 200, false},
      {"its right edge on the screen's left edge", -174, 200, false},
      {"beyond the right edge (the screen is 640 wide)", 640, 10, false},
      {"below the screen (480 high)", 10, 480, false},
      {"partly on the screen", -100, 200, true},
      {"in its corner", 640 - 174, 480 - 92, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    f.Move(k.left, k.top);
    Settle();
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(Viewable(w), k.onScreen);
    if (k.onScreen) {
      EXPECT_EQ(OnRoot(w), QPoint(k.left, k.top));
    }
    // Whatever the server said of the window meanwhile, the form stays where it was put.
    EXPECT_EQ(f.Left(), k.left);
    EXPECT_EQ(f.Top(), k.top);
    f.Move(100, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Viewable(w); }, kExposeMs));
    Settle();
    EXPECT_EQ(OnRoot(w), QPoint(100, 200));
  }
  // Hidden while off the screen, it does not come back by moving onto it.
  f.Move(-348, 200);
  f.Hide();
  f.Move(100, 200);
  Settle();
  EXPECT_FALSE(Viewable(w));
}

// A form and the window that shows it, at a place of its own; one that belongs to another stays
// out of the task bar.
struct AWindow {
  AWindow(EventLoop& loop, int x, int y, int width, int height, Form* owner = nullptr)
      : form(loop), widget(Placed(form, x, y, width, height, owner)) {}
  static Form& Placed(Form& f, int x, int y, int width, int height, Form* owner) {
    f.Move(x, y, width, height);
    if (owner != nullptr) {
      f.SetShowInTaskbar(false);
      f.SetOwner(owner);
    }
    return f;
  }
  Form form;
  FormWidget widget;
};

constexpr std::uint32_t kNormalState = 1, kIconicState = 3;

// WM_STATE written as a window manager writes it, from a connection of its own, and done by the
// server before the call returns; Qt's events are not read meanwhile.
void SetWmState(const QWidget& window, std::uint32_t state) {
  xcb_connection_t* wm = xcb_connect(Server().display.c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(wm), 0);
  constexpr char kName[] = "WM_STATE";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(wm, xcb_intern_atom(wm, 0, sizeof kName - 1, kName), nullptr);
  ASSERT_NE(atom, nullptr);
  const std::uint32_t value[2] = {state, 0};
  xcb_change_property(wm, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), atom->atom, atom->atom,
                      32, 2, value);
  std::free(atom);
  std::free(xcb_get_input_focus_reply(wm, xcb_get_input_focus(wm), nullptr));
  xcb_disconnect(wm);
}

// The window manager has minimised the table (its WM_STATE says Iconic on the server) and Qt has
// not yet read the event that says so, as when a message of the game server's is handled first: a
// window the table owns shown now stands on its own, not as the transient of a minimised window,
// which mutter would bring back with it. Once the table is back on the server, a window shown is
// its transient again.
TEST_F(LiveDrawTest, AWindowShownJustAfterItsOwnerWasMinimisedStandsOnItsOwn) {
  Form table(loop);
  table.Move(0, 0, 300, 200);
  FormWidget tableWindow(table);
  Form notice(loop);
  notice.Move(20, 20, 100, 50);
  notice.SetShowInTaskbar(false);
  FormWidget noticeWindow(notice);
  notice.SetOwner(&table);
  table.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tableWindow, kExposeMs));
  Settle();

  // The table's WM_STATE says Iconic before the notice is shown.
  const auto setState = [&](std::uint32_t state) { SetWmState(tableWindow, state); };
  setState(kIconicState);
  notice.Show();
  ASSERT_NE(noticeWindow.windowHandle(), nullptr);
  EXPECT_EQ(noticeWindow.windowHandle()->transientParent(), nullptr);
  EXPECT_EQ(noticeWindow.windowType(), Qt::Window);

  // Another window shown meanwhile leaves it on its own: the table still reads Iconic.
  AWindow shownMeanwhile(loop, 40, 40, 100, 50, &table);
  Form& board = shownMeanwhile.form;
  FormWidget& boardWindow = shownMeanwhile.widget;
  board.Show();
  Settle();
  EXPECT_EQ(noticeWindow.windowHandle()->transientParent(), nullptr);
  EXPECT_EQ(boardWindow.windowHandle()->transientParent(), nullptr);

  // The program brings the table back (a deal) before the window manager has written so: a window
  // shown then stands on its own, and once the window manager writes the restore, it is tied to
  // the table with nothing else to make the program look again (Qt, which holds the table up
  // already, says nothing).
  ASSERT_TRUE(QTest::qWaitFor([&] { return tableWindow.isMinimized(); }, kExposeMs));
  table.SetWindowState(kNormal);
  QCoreApplication::sendPostedEvents();
  ASSERT_FALSE(tableWindow.isMinimized());
  board.Hide();
  board.Show();
  EXPECT_EQ(boardWindow.windowHandle()->transientParent(), nullptr);
  setState(kNormalState);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return noticeWindow.windowHandle()->transientParent() == tableWindow.windowHandle() &&
               boardWindow.windowHandle()->transientParent() == tableWindow.windowHandle();
      },
      kExposeMs));
  board.Hide();

  notice.Hide();
  Settle();
  notice.Show();
  EXPECT_EQ(noticeWindow.windowHandle()->transientParent(), tableWindow.windowHandle());
}

// A window standing over its owner stands as the owner stands, whatever the server still says of
// it: the settings shown again after the table came back read Iconic from before they were put
// away until the window manager maps them, and the chooser over them comes back with them.
TEST_F(LiveDrawTest, AWindowOverAnOwnerStandsAsItsOwnerStandsWhateverTheServerSaysOfIt) {
  AWindow table(loop, 0, 0, 300, 200);
  AWindow settings(loop, 20, 20, 150, 100, &table.form);
  AWindow chooser(loop, 40, 40, 100, 50, &settings.form);
  FormWidget& settingsWindow = settings.widget;
  FormWidget& chooserWindow = chooser.widget;
  table.form.Show();
  settings.form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&settingsWindow, kExposeMs));
  Settle();

  // Minimised with the table, put away, and shown again: the server still says Iconic, as it does
  // until the window manager maps the window again.
  SetWmState(settingsWindow, kIconicState);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settingsWindow.isMinimized(); }, kExposeMs));
  settings.form.Hide();
  settings.form.Show();
  Settle();
  ASSERT_TRUE(settingsWindow.isVisible() && !settingsWindow.isMinimized());
  chooser.form.Show();
  Settle();
  ASSERT_NE(chooserWindow.windowHandle(), nullptr);
  EXPECT_EQ(chooserWindow.windowHandle()->transientParent(), settingsWindow.windowHandle());
  EXPECT_TRUE(chooserWindow.isVisible());
}

// ---- Under a window manager of the test's own ----

// Takes the window manager's part on the test's own connection: the maps the program asks for come
// to it (SubstructureRedirect on the root), and it maps a window only when told to.
class FakeWindowManager {
 public:
  FakeWindowManager() : c_(xcb_connect(Server().display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error =
        xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask));
    ok_ = error == nullptr;
    std::free(error);
  }
  ~FakeWindowManager() { xcb_disconnect(c_); }
  FakeWindowManager(const FakeWindowManager&) = delete;
  FakeWindowManager& operator=(const FakeWindowManager&) = delete;

  bool Ok() const { return ok_; }
  xcb_connection_t* Connection() const { return c_; }
  xcb_window_t Root() const { return root_; }

  // Reads what comes to it, with Qt's events handled meanwhile, until `done` says so or the
  // deadline passes. Each map asked for is noted, and done at once where `mapAtOnce`.
  bool ReadUntil(const std::function<bool()>& done, bool mapAtOnce) {
    QDeadlineTimer deadline(kExposeMs);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      QApplication::processEvents();
      xcb_flush(::pelmark::toolkit::qt::Connection());
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        Take(e, mapAtOnce);
        std::free(e);
      }
      if (!done()) QTest::qWait(1);
    }
    return true;
  }

  std::vector<xcb_window_t> mapsAsked;
  std::vector<xcb_window_t> raisedInTurn;  // asked by _NET_RESTACK_WINDOW, in order
  std::vector<xcb_window_t> mapped;        // as the server says each was mapped

 private:
  void Take(const xcb_generic_event_t* e, bool mapAtOnce) {
    switch (e->response_type & 0x7f) {
      case XCB_MAP_REQUEST: {
        const auto* m = reinterpret_cast<const xcb_map_request_event_t*>(e);
        mapsAsked.push_back(m->window);
        if (mapAtOnce) {
          xcb_map_window(c_, m->window);
          xcb_flush(c_);
        }
        break;
      }
      case XCB_MAP_NOTIFY:
        mapped.push_back(reinterpret_cast<const xcb_map_notify_event_t*>(e)->window);
        break;
      case XCB_CLIENT_MESSAGE: {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        if (m->type == Atom("_NET_RESTACK_WINDOW")) raisedInTurn.push_back(m->window);
        break;
      }
      default:
        break;  // a withdrawal's notice and the like: this one keeps what it mapped
    }
  }

  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r != nullptr ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
  }

  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  bool ok_ = false;
};

xcb_window_t IdOf(const QWidget& w) { return static_cast<xcb_window_t>(w.winId()); }

// The windows put away with the minimised table come back in the order the desktop stacked them
// before, not in the order they were shown: each mapped, then raised in turn as a task bar raises
// a window, the lowest first, so that no window manager's own order for windows mapped without the
// focus (openbox puts each under those it mapped before) decides it.
TEST_F(LiveDrawTest, WindowsPutAwayWithTheTableComeBackInTheOrderTheyStood) {
  AWindow table(loop, 0, 0, 300, 200);
  FormWidget& tableWindow = table.widget;
  std::vector<std::unique_ptr<AWindow>> owned;
  for (int i = 0; i < 3; ++i) owned.push_back(std::make_unique<AWindow>(loop, 20 + 30 * i, 20, 100, 50, &table.form));
  std::vector<FormWidget*> windows;
  for (auto& w : owned) windows.push_back(&w->widget);
  table.form.Show();
  for (auto& w : owned) w->form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.back(), kExposeMs));
  Settle();

  // The desktop stacks them otherwise than they were shown (the player raised the first one).
  const std::vector<xcb_window_t> stood = {IdOf(*windows[1]), IdOf(*windows[2]), IdOf(*windows[0])};
  {
    FakeWindowManager says;
    ASSERT_TRUE(says.Ok()) << "another window manager runs";
    std::vector<xcb_window_t> stacking = {IdOf(tableWindow)};
    stacking.insert(stacking.end(), stood.begin(), stood.end());
    const char kName[] = "_NET_CLIENT_LIST_STACKING";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        says.Connection(), xcb_intern_atom(says.Connection(), 0, sizeof kName - 1, kName), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_change_property(says.Connection(), XCB_PROP_MODE_REPLACE, says.Root(), atom->atom, XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(stacking.size()), stacking.data());
    std::free(atom);
    std::free(xcb_get_input_focus_reply(says.Connection(), xcb_get_input_focus(says.Connection()), nullptr));
  }

  tableWindow.setWindowState(Qt::WindowMinimized);
  for (auto& w : windows) EXPECT_FALSE(w->isVisible());

  FakeWindowManager wm;
  ASSERT_TRUE(wm.Ok()) << "another window manager runs";
  tableWindow.setWindowState(Qt::WindowNoState);
  for (auto& w : windows) EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(wm.ReadUntil([&] { return wm.raisedInTurn.size() >= stood.size(); }, /*mapAtOnce=*/true));
  EXPECT_EQ(wm.raisedInTurn, stood);
}

// A window shown and put away before the window manager mapped it, which then maps it all the same
// (xfwm4 did, for the exit question put away as the table came back for a deal), is taken off the
// screen again: the program holds it as hidden.
TEST_F(LiveDrawTest, AWindowMappedAfterTheProgramPutItAwayIsTakenOffAgain) {
  AWindow table(loop, 0, 0, 300, 200);
  AWindow asks(loop, 50, 50, 120, 60, &table.form);
  Form& question = asks.form;
  FormWidget& questionWindow = asks.widget;
  table.form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table.widget, kExposeMs));
  Settle();

  FakeWindowManager wm;
  ASSERT_TRUE(wm.Ok()) << "another window manager runs";
  question.Show();
  question.Hide();
  ASSERT_TRUE(wm.ReadUntil([&] { return !wm.mapsAsked.empty(); }, /*mapAtOnce=*/false));
  // The map the window manager had not handled yet, done after the window was put away.
  xcb_map_window(wm.Connection(), wm.mapsAsked.front());
  xcb_flush(wm.Connection());
  const xcb_window_t id = IdOf(questionWindow);
  ASSERT_TRUE(wm.ReadUntil([&] { return std::count(wm.mapped.begin(), wm.mapped.end(), id) > 0; }, false));
  EXPECT_TRUE(wm.ReadUntil([&] { return !Viewable(questionWindow); }, false))
      << "the window put away stays on the screen";
  EXPECT_FALSE(questionWindow.isVisible());
}

}  // namespace
}  // namespace pelmark::toolkit::qt
