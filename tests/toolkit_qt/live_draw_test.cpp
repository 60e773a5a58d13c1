// Opaque pictures drawn straight on the window (live_draw.h), on a real X server of the test's
// own (Xvfb): what the server shows must be what a repaint of the model shows, frame after
// frame, after the window is uncovered, and wherever something lies over the picture. And the
// connection that carries the window's other repaints queues several of them, a window moved off
// the screen leaves it. And how the windows that belong to others stand on a real server: a window
// owned by one the window manager has just minimised stands on its own, the windows of an owner
// the window manager restored are restacked only where they are out of the order they stood, a
// topmost one stands above the others, and a window the program put away stays away whatever the
// window manager maps.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <xcb/xcb.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <fstream>
#include <memory>
#include <utility>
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
// to it (SubstructureRedirect on the root), and it maps a window only when told to. It lists
// _NET_RESTACK_WINDOW in the root's _NET_SUPPORTED, as mutter, openbox and KWin do, until told
// otherwise.
class FakeWindowManager {
 public:
  FakeWindowManager() : c_(xcb_connect(Server().display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error =
        xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask));
    ok_ = error == nullptr;
    std::free(error);
    ListTheRestack(true);
  }
  ~FakeWindowManager() {
    xcb_delete_property(c_, root_, Atom("_NET_SUPPORTED"));
    xcb_disconnect(c_);
  }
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

  // Everything the program sent so far has come: a round trip of the program's after its
  // requests, then one of this connection's, and what came is read.
  void Drain(bool mapAtOnce = false) {
    QApplication::processEvents();
    xcb_connection_t* program = ::pelmark::toolkit::qt::Connection();
    std::free(xcb_get_input_focus_reply(program, xcb_get_input_focus(program), nullptr));
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      Take(e, mapAtOnce);
      std::free(e);
    }
  }

  // Writes the desktop's stacking, the lowest first, as a window manager writes it.
  void SetStacking(const std::vector<xcb_window_t>& stacking) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(stacking.size()), stacking.data());
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

  // Lists _NET_RESTACK_WINDOW in the root's _NET_SUPPORTED or (xfwm4) not.
  void ListTheRestack(bool listed) {
    std::vector<xcb_atom_t> supported = {Atom("_NET_CLIENT_LIST_STACKING")};
    if (listed) supported.push_back(Atom("_NET_RESTACK_WINDOW"));
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(supported.size()), supported.data());
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

  std::vector<xcb_window_t> mapsAsked;
  // Asked by _NET_RESTACK_WINDOW, in order: the window and the sibling it goes right above.
  std::vector<std::pair<xcb_window_t, xcb_window_t>> restacks;
  // Asked by a ConfigureRequest sent to the root as Xlib sends it, the same way.
  std::vector<std::pair<xcb_window_t, xcb_window_t>> configures;
  // Each event sent to the root, as the 32 bytes that came.
  std::vector<std::array<std::uint8_t, 32>> sent;
  std::vector<xcb_window_t> mapped;  // as the server says each was mapped

 private:
  void Take(const xcb_generic_event_t* e, bool mapAtOnce) {
    if ((e->response_type & 0x80) != 0) {
      sent.emplace_back();
      std::memcpy(sent.back().data(), e, 32);
    }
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
        if (m->type == Atom("_NET_RESTACK_WINDOW")) restacks.emplace_back(m->window, m->data.data32[1]);
        break;
      }
      case XCB_CONFIGURE_REQUEST: {
        const auto* r = reinterpret_cast<const xcb_configure_request_event_t*>(e);
        if ((e->response_type & 0x80) != 0 && r->parent == root_ && r->stack_mode == XCB_STACK_MODE_ABOVE &&
            r->value_mask == (XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE)) {
          configures.emplace_back(r->window, r->sibling);
        }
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

// The table and windows it owns, shown, for the tests of what the program does after a window
// manager's minimise and restore (played here by the test, with no window manager to do them).
struct ATableAndItsWindows {
  ATableAndItsWindows(EventLoop& loop, int owned) : table(loop, 0, 0, 300, 200) {
    for (int i = 0; i < owned; ++i) {
      windows.push_back(std::make_unique<AWindow>(loop, 20 + 30 * i, 20 + 10 * i, 100, 50, &table.form));
    }
    table.form.Show();
    for (auto& w : windows) w->form.Show();
  }
  bool Exposed() {
    for (auto& w : windows) {
      if (!QTest::qWaitForWindowExposed(&w->widget, kExposeMs)) return false;
    }
    return true;
  }
  xcb_window_t operator[](std::size_t k) const { return IdOf(windows[k]->widget); }
  xcb_window_t Table() const { return IdOf(table.widget); }
  void Minimise() { table.widget.setWindowState(Qt::WindowMinimized); }
  void Restore() { table.widget.setWindowState(Qt::WindowNoState); }

  AWindow table;
  std::vector<std::unique_ptr<AWindow>> windows;
};

// After a restore the program restacks the table's windows only where the desktop's stacking
// differs from the order they stood in before the minimise, over the table: from the first out of
// place on, each right above the one below it.
TEST_F(LiveDrawTest, AfterARestoreOnlyTheWindowsOutOfTheOrderTheyStoodAreRestacked) {
  ATableAndItsWindows t(loop, 4);
  ASSERT_TRUE(t.Exposed());
  Settle();
  FakeWindowManager wm;
  ASSERT_TRUE(wm.Ok()) << "another window manager runs";
  const xcb_window_t a = t[0], b = t[1], c = t[2], d = t[3], table = t.Table();
  using Restacks = std::vector<std::pair<xcb_window_t, xcb_window_t>>;
  const struct {
    const char* what;
    std::vector<xcb_window_t> back;  // the stacking after the restore
    Restacks want;
  } cases[] = {
      {"as they stood", {table, a, b, c, d}, {}},
      {"two swapped", {table, a, c, b, d}, {{b, a}, {c, b}, {d, c}}},
      {"the last one lowest", {table, d, a, b, c}, {{a, table}, {b, a}, {c, b}, {d, c}}},
      {"above another program's window", {table, 77, b, a, c, d}, {{a, table}, {b, a}, {c, b}, {d, c}}},
      {"one under the table", {b, table, a, c, d}, {{b, a}, {c, b}, {d, c}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    wm.SetStacking({table, a, b, c, d});
    t.Minimise();
    wm.SetStacking(k.back);
    wm.restacks.clear();
    t.Restore();
    wm.Drain();
    EXPECT_EQ(wm.restacks, k.want);
    // Looked at again once the window manager has restacked them: nothing more to do.
    wm.SetStacking({table, a, b, c, d});
    wm.restacks.clear();
    OwnedWindow::KeepTheOrder();
    wm.Drain();
    EXPECT_EQ(wm.restacks, Restacks{});
  }
}

// The restacks go in the form the window manager takes: as a pager asks them where the root's
// _NET_SUPPORTED lists _NET_RESTACK_WINDOW (mutter, openbox, KWin), as a ConfigureRequest sent to
// the root where it does not (xfwm4, which ignores the pager's message), each a zeroed event of
// 32 bytes.
TEST_F(LiveDrawTest, TheRestacksGoInTheFormTheWindowManagerTakes) {
  ATableAndItsWindows t(loop, 2);
  ASSERT_TRUE(t.Exposed());
  Settle();
  FakeWindowManager wm;
  ASSERT_TRUE(wm.Ok()) << "another window manager runs";
  const xcb_window_t a = t[0], b = t[1], table = t.Table();
  using Restacks = std::vector<std::pair<xcb_window_t, xcb_window_t>>;
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "listed" : "not listed");
    wm.ListTheRestack(listed);
    wm.SetStacking({table, a, b});
    t.Minimise();
    wm.SetStacking({table, b, a});
    wm.restacks.clear();
    wm.configures.clear();
    wm.sent.clear();
    t.Restore();
    wm.Drain();
    EXPECT_EQ(listed ? wm.restacks : wm.configures, (Restacks{{a, table}, {b, a}}));
    EXPECT_EQ(listed ? wm.configures : wm.restacks, Restacks{});
    for (const auto& bytes : wm.sent) {
      if ((bytes[0] & 0x7f) != XCB_CONFIGURE_REQUEST) continue;
      EXPECT_TRUE(std::all_of(bytes.begin() + sizeof(xcb_configure_request_event_t), bytes.end(),
                              [](std::uint8_t x) { return x == 0; }));
    }
  }
}

// A topmost window of the table stands above the table's other windows: the window manager's
// stacking puts a board over it (the board shown later), and the program restacks it above the
// board; a board under it is left where it is.
TEST_F(LiveDrawTest, ATopmostWindowOfTheTableIsRestackedAboveItsOtherWindows) {
  ATableAndItsWindows t(loop, 2);
  t.windows[0]->form.SetTopMost(true);  // the chat history
  ASSERT_TRUE(t.Exposed());
  Settle();
  EXPECT_FALSE(t.windows[0]->widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint))
      << "in the window manager's above layer";
  FakeWindowManager wm;
  ASSERT_TRUE(wm.Ok()) << "another window manager runs";
  const xcb_window_t history = t[0], board = t[1], table = t.Table();
  wm.SetStacking({table, board, history});
  OwnedWindow::KeepTheOrder();
  wm.Drain();
  EXPECT_TRUE(wm.restacks.empty());
  // The window manager's stacking written is what has the program look.
  wm.SetStacking({table, history, board});
  EXPECT_TRUE(wm.ReadUntil([&] { return wm.restacks.size() >= 2; }, false));
  using Restacks = std::vector<std::pair<xcb_window_t, xcb_window_t>>;
  EXPECT_EQ(wm.restacks, (Restacks{{board, table}, {history, board}}));
}

// A window the window manager left away with the table back (openbox and KWin left the dialect
// hint minimised after the title band's minimise) is asked back, once, as ICCCM has a minimised
// window brought back: mapped.
TEST_F(LiveDrawTest, AWindowLeftAwayWithTheTableBackIsAskedBack) {
  ATableAndItsWindows t(loop, 2);
  ASSERT_TRUE(t.Exposed());
  Settle();
  FakeWindowManager wm;
  ASSERT_TRUE(wm.Ok()) << "another window manager runs";
  wm.SetStacking({t.Table(), t[0], t[1]});
  t.Minimise();
  xcb_unmap_window(wm.Connection(), t[1]);
  wm.Drain();
  EXPECT_TRUE(wm.mapsAsked.empty()) << "asked back while the table is away";
  t.Restore();
  wm.Drain();
  EXPECT_EQ(wm.mapsAsked, std::vector<xcb_window_t>{t[1]});
  OwnedWindow::KeepTheOrder();
  wm.Drain();
  EXPECT_EQ(wm.mapsAsked.size(), 1u) << "asked back again";
}

// The windows of the table are no windows of their own to a task bar or a pager; one standing on
// its own over the minimised table is.
TEST_F(LiveDrawTest, TheTablesWindowsStayOutOfTheTaskBarAndThePager) {
  ATableAndItsWindows t(loop, 1);
  ASSERT_TRUE(t.Exposed());
  Settle();
  xcb_connection_t* c = Connection();
  const auto states = [c](xcb_window_t w) {
    std::vector<std::string> names;
    const char kState[] = "_NET_WM_STATE";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kState - 1, kState), nullptr);
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom->atom, XCB_ATOM_ATOM, 0, 64), nullptr);
    std::free(atom);
    const auto* at = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
    for (int k = 0; k < xcb_get_property_value_length(r) / 4; ++k) {
      xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, at[k]), nullptr);
      names.emplace_back(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
      std::free(name);
    }
    std::free(r);
    std::sort(names.begin(), names.end());
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(states(t[0]), (Names{"_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_SKIP_TASKBAR"}));
  t.Minimise();
  AWindow notice(loop, 50, 50, 100, 50, &t.table.form);
  notice.form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&notice.widget, kExposeMs));
  Settle();
  EXPECT_EQ(states(IdOf(notice.widget)), Names{}) << "on its own";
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
  // Its withdrawal told to the window manager: an event of 32 bytes, zeroed past the notice.
  wm.Drain();
  const auto notice = std::find_if(wm.sent.begin(), wm.sent.end(), [](const auto& bytes) {
    return (bytes[0] & 0x7f) == XCB_UNMAP_NOTIFY;
  });
  ASSERT_NE(notice, wm.sent.end());
  EXPECT_TRUE(std::all_of(notice->begin() + sizeof(xcb_unmap_notify_event_t), notice->end(),
                          [](std::uint8_t x) { return x == 0; }));
}

}  // namespace
}  // namespace pelmark::toolkit::qt
