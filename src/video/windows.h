// The three video windows (frm_Local, frm_Remote1, frm_Remote2): one borderless window class
// showing one video source enlarged, in three sizes with a skin each, with close, bigger and
// smaller buttons, dragged by its frame. Made once by video::Wire (c.MakeForm) and kept by the
// Client; the table's zoom buttons open and close them (video.h).
#pragma once

#include <cstdint>

#include "client/client.h"
#include "toolkit/control_array.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "table/video_view.h"

namespace pelmark::video {

// The table window's video control, which the video windows use too.
using table::VideoView;

class VideoWindow : public toolkit::Form {
 public:
  enum SizeStep : int { kSmall = 0, kNormal = 1, kLarge = 2 };

  // `number`: the source, 0 own camera, 1 left player, 2 right player (also its ZoomView value).
  VideoWindow(Client& c, int number);

  int Number() const { return number_; }
  SizeStep Size() const { return size_; }

  VideoView tamlin1;
  toolkit::ControlArray<toolkit::Image> ImgCmd;  // 0 close, 1 bigger, 2 smaller
  std::int16_t SkinOffset = 0;  // 3 on the reduced screen scale

 protected:
  void Design() override;

 private:
  friend void ChangeWindowSize(Client& c, VideoWindow& w, int step);
  Client& c_;
  int number_;
  SizeStep size_ = kNormal;
};

}  // namespace pelmark::video
