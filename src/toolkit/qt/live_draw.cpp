#include "toolkit/qt/live_draw.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPainter>
#include <QSysInfo>
#include <QWidget>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>

namespace pelmark::toolkit::qt {

namespace {

std::atomic<bool> g_wanted{true};

// The draws of every window go out together, after the event that made them: a frame shown in a
// view and its zoom window is one write to the server and one request whose answer says that the
// server has read both pictures out of their segments. Qt's thread only.
struct Outgoing {
  xcb_connection_t* connection = nullptr;
  bool due = false;
  std::uint64_t sends = 0;     // done so far
  unsigned int fence = 0;      // the sequence of the last send's request
  std::uint64_t answered = 0;  // the sends the server has answered (an answer is taken once)
};
Outgoing g_out;

void SendDraws() {
  if (!g_out.due) return;
  g_out.due = false;
  g_out.fence = xcb_get_input_focus(g_out.connection).sequence;
  xcb_flush(g_out.connection);
  ++g_out.sends;
}

xcb_connection_t* Conn(void* c) { return static_cast<xcb_connection_t*>(c); }

// The bits a pixel of `depth` takes in an image, 0 when the server names no such depth.
int BitsPerPixel(xcb_connection_t* c, std::uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == depth) return it.data->bits_per_pixel;
  }
  return 0;
}

}  // namespace

void UseLiveDrawing(bool on) { g_wanted = on; }
bool LiveDrawingWanted() { return g_wanted; }

void* XConnection() {
  // Only xcb's windows are windows on that connection: another platform may answer with an X
  // connection of its own (offscreen opens one for OpenGL), on which its windows' ids name
  // nothing.
  if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->connection();
}

bool LiveDraw::Possible() { return g_wanted && QGuiApplication::platformName() == QLatin1String("xcb"); }

LiveDraw::~LiveDraw() {
  if (!usable_) return;
  DropSegment();
  if (gc_ != 0) xcb_free_gc(Conn(connection_), gc_);
  xcb_flush(Conn(connection_));
}

bool LiveDraw::SetUp() {
  tried_ = true;
  if (!g_wanted || QSysInfo::ByteOrder != QSysInfo::LittleEndian) return false;
  auto* c = static_cast<xcb_connection_t*>(XConnection());
  if (c == nullptr) return false;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  if (shm == nullptr || shm->present == 0) return false;
  connection_ = c;
  usable_ = true;
  return true;
}

void LiveDraw::DropSegment() {
  if (segment_ == 0) return;
  WaitForServer();
  xcb_shm_detach(Conn(connection_), segment_);
  shmdt(memory_);
  segment_ = 0;
  memory_ = nullptr;
  size_ = 0;
}

bool LiveDraw::FitSegment(std::size_t bytes) {
  if (segment_ != 0 && size_ >= bytes) return true;
  DropSegment();
  xcb_connection_t* c = Conn(connection_);
  // Only this user may open it, and the server attaches it read-only.
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* memory = shmat(id, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  const std::uint32_t segment = xcb_generate_id(c);
  xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, segment, static_cast<std::uint32_t>(id), 1));
  // Gone once both sides have let go of it, whatever happens to either.
  shmctl(id, IPC_RMID, nullptr);
  if (error != nullptr) {
    std::free(error);  // a server elsewhere, or one that may not read our memory
    shmdt(memory);
    return false;
  }
  segment_ = segment;
  memory_ = memory;
  size_ = bytes;
  return true;
}

void LiveDraw::WaitForServer() {
  if (!fencePending_) return;
  fencePending_ = false;
  if (g_out.answered >= sentWith_) return;
  if (g_out.sends < sentWith_) SendDraws();  // the last picture has not even gone yet
  // The server answers in order: the latest send's answer comes after the one that carried it.
  std::free(xcb_get_input_focus_reply(Conn(connection_), xcb_get_input_focus_cookie_t{g_out.fence}, nullptr));
  g_out.answered = g_out.sends;
}

bool LiveDraw::Draw(const QImage& image, const QRect& target) {
  constexpr int kFarthest = 32767;  // X's coordinates and sizes are 16 bits
  if (image.isNull() || target.isEmpty() || target.width() > kFarthest || target.height() > kFarthest ||
      target.x() < -kFarthest || target.x() > kFarthest || target.y() < -kFarthest || target.y() > kFarthest) {
    return false;
  }
  if (!tried_) SetUp();
  if (!usable_ || window_.devicePixelRatio() != 1.0) return false;
  xcb_connection_t* c = Conn(connection_);
  const auto window = static_cast<xcb_window_t>(window_.winId());
  if (window != drawable_) {
    // A new native window (Qt makes one again when some flags change): its depth and a context.
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (g == nullptr) return false;
    const std::uint8_t depth = g->depth;
    std::free(g);
    if (BitsPerPixel(c, depth) != 32 || xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
      usable_ = false;
      return false;
    }
    if (gc_ != 0) xcb_free_gc(c, gc_);
    gc_ = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    drawable_ = window;
    depth_ = depth;
  }
  const std::size_t bytes = static_cast<std::size_t>(target.width()) * static_cast<std::size_t>(target.height()) * 4;
  if (!FitSegment(bytes)) {
    if (gc_ != 0) xcb_free_gc(c, gc_);
    gc_ = 0;
    usable_ = false;
    return false;
  }
  // The server may still be reading the last picture out of the segment.
  WaitForServer();
  QImage scaled(static_cast<uchar*>(memory_), target.width(), target.height(), target.width() * 4,
                QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&scaled);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRect(QPoint(0, 0), target.size()), image);
  }
  const auto w = static_cast<std::uint16_t>(target.width());
  const auto h = static_cast<std::uint16_t>(target.height());
  xcb_shm_put_image(c, window, gc_, w, h, 0, 0, w, h, static_cast<std::int16_t>(target.x()),
                    static_cast<std::int16_t>(target.y()), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0);
  sentWith_ = g_out.sends + 1;
  fencePending_ = true;
  if (!g_out.due) {
    g_out.due = true;
    g_out.connection = c;
    QMetaObject::invokeMethod(qApp, [] { SendDraws(); }, Qt::QueuedConnection);
  }
  ++draws_;
  return true;
}

}  // namespace pelmark::toolkit::qt
