// The real camera on GStreamer. The source comes from the settings: "test" (the test pattern),
// a device path (a V4L2 camera), "none" (no camera: StartCapture fails), or empty or "auto"
// (the first V4L2 capture device under /dev, else none). Frames are converted to 160 x 120 BGR
// at 10 a second and handed out as BMP files on the loop.
//
// StartCapture decides at once, from the source alone, whether there is a camera; GStreamer, in
// the camera module (camera_module.h), is loaded, initialised and the pipeline started on a
// thread of its own, so the table never waits for it and a table without a camera never maps
// it. A pipeline that then fails to start (or a module that is missing) simply sends no frames.
#pragma once

#include <memory>
#include <string>

#include "platform/video.h"
#include "toolkit/event_loop.h"

namespace pelmark::platform {

// The camera module beside the program.
std::string DefaultCameraModule();

class GstCamera final : public Camera {
 public:
  // `modulePath`: the camera module's file, absolute.
  GstCamera(toolkit::EventLoop& loop, std::string source, std::string modulePath = DefaultCameraModule());
  ~GstCamera() override;
  GstCamera(const GstCamera&) = delete;
  GstCamera& operator=(const GstCamera&) = delete;

  std::int16_t StartCapture() override;
  void StopCapture() override;
  void Release() override;

  // Whether GStreamer has the element (the tests skip without videotestsrc); loads the module.
  static bool HasElement(const char* factory, const std::string& modulePath = DefaultCameraModule());

  // Whether `path` is a V4L2 device that captures video.
  static bool IsCaptureDevice(const std::string& path);
  // The first capture device /dev/video0 to /dev/video63 under `devFolder`, empty for none.
  static std::string FirstCaptureDevice(const std::string& devFolder = "/dev");
  // What the source names as it would run now: "test", a device path, or empty for no camera.
  static std::string Resolve(const std::string& source);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelmark::platform
