// The camera's GStreamer side as a module of its own (libpelmark_camera.so beside the program),
// loaded when a camera is first started: a table without a camera maps no GStreamer library and
// never initialises it. The module and the program are built together, so C++ crosses the
// boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelmark::platform {

// A running pipeline; destroying it stops it and joins its streaming threads, after which its
// callback is never called again.
class CameraPipeline {
 public:
  virtual ~CameraPipeline() = default;
};

// Called on a streaming thread with each picture: `height` BGR rows, each padded to four bytes.
using CameraSampleFn = void (*)(void* context, const std::uint8_t* bgr, std::size_t size);

class CameraModule {
 public:
  virtual ~CameraModule() = default;
  // Whether GStreamer has the element factory (initialising GStreamer first).
  virtual bool HasElement(const char* factory) = 0;
  // Builds the pipeline from `resolved` ("test", the test pattern, or a V4L2 device's path) to
  // BGR pictures of `width` x `height` at `fps` a second, and starts it. nullptr when it cannot
  // be built; one that then fails to start simply sends nothing.
  virtual CameraPipeline* Start(const std::string& resolved, int width, int height, int fps, CameraSampleFn fn,
                                void* context) = 0;
};

// The module's one entry point; the module it makes lives as long as the process.
using CreateCameraModuleFn = CameraModule* (*)();
inline constexpr const char* kCameraModuleFile = "libpelmark_camera.so";
inline constexpr const char* kCameraModuleEntry = "pelmark_create_camera_module";

}  // namespace pelmark::platform
