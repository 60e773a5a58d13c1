// A picture that changes many times a second (a video view's frames) drawn straight into its
// window on the X server through a shared-memory image, past Qt's backing store: the server reads
// the pixels where they were scaled, instead of taking them over the connection into a buffer of
// its own, then a pixmap, then the window. The rest of the window keeps going through Qt, which
// sends its repaints over the connection (see main.cpp for why Qt itself uses no shared memory).
// Only a top-level window on xcb with the MIT-SHM extension, a server on this machine that may
// attach our segment, and 32-bit little-endian pixels can draw this way; anything else refuses,
// and the caller paints as usual.
#pragma once

#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>

class QWidget;

namespace pelmark::toolkit::qt {

// Qt's own connection to the X server (an xcb_connection_t), nullptr when Qt runs on another
// platform or has no application yet.
void* XConnection();

// Live drawing on (the default) or off, for every window made after the call.
void UseLiveDrawing(bool on);
bool LiveDrawingWanted();

class LiveDraw {
 public:
  explicit LiveDraw(QWidget& window) : window_(window) {}
  ~LiveDraw();
  LiveDraw(const LiveDraw&) = delete;
  LiveDraw& operator=(const LiveDraw&) = delete;

  // Draws `image` scaled to `target` (window pixels) by nearest pixel, as the window's own paint
  // draws a control's picture, onto the window on the server; it is sent with every other
  // window's draws once the event that drew it is over. False, with nothing drawn, when this
  // window cannot draw so (it never can again then) or the target is empty.
  bool Draw(const QImage& image, const QRect& target);

  // Whether a draw may succeed: live drawing is wanted and Qt runs on xcb (Possible), and no
  // draw has found this window unable.
  static bool Possible();
  bool Usable() const { return tried_ ? usable_ : Possible(); }

  // Pictures drawn this way so far.
  std::uint64_t Draws() const { return draws_; }

 private:
  bool SetUp();
  bool FitSegment(std::size_t bytes);
  void DropSegment();
  void WaitForServer();

  QWidget& window_;
  bool tried_ = false;
  bool usable_ = false;
  void* connection_ = nullptr;  // xcb_connection_t, Qt's own
  std::uint32_t drawable_ = 0;  // the window the graphics context was made for
  std::uint8_t depth_ = 0;
  std::uint32_t gc_ = 0;
  std::uint32_t segment_ = 0;   // the server's name of the shared image, 0 while none
  void* memory_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t sentWith_ = 0;  // the send that carries the last picture (SendDraws)
  bool fencePending_ = false;   // the server may not have read the last picture yet
  std::uint64_t draws_ = 0;
};

}  // namespace pelmark::toolkit::qt
