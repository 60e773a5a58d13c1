// The real camera on GStreamer. The source comes from the settings: "test" (the test pattern),
// a device path (a V4L2 camera), or "none" (no camera: StartCapture fails). Frames are
// converted to 160 x 120 BGR at 10 a second and handed out as BMP files on the loop.
#pragma once

#include <memory>
#include <string>

#include "platform/video.h"
#include "toolkit/event_loop.h"

namespace pelmark::platform {

class GstCamera final : public Camera {
 public:
  GstCamera(toolkit::EventLoop& loop, std::string source);
  ~GstCamera() override;
  GstCamera(const GstCamera&) = delete;
  GstCamera& operator=(const GstCamera&) = delete;

  std::int16_t StartCapture() override;
  void StopCapture() override;
  void Release() override;

  // Whether GStreamer has the element (the tests skip without videotestsrc).
  static bool HasElement(const char* factory);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelmark::platform
