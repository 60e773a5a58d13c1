// The capture runs on GStreamer's own threads, in the camera module (camera_module.h), loaded
// on the starter thread at the first start. The appsink's thread only keeps the newest picture
// and signals an eventfd; the loop's watch on that descriptor turns it into a frame, so the
// program sees frames only on its one thread, and never after StopCapture.
#include "platform/gst_camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/camera_module.h"
#include "platform/module.h"

namespace pelmark::platform {

namespace {

constexpr int kFramesPerSecond = 10;
constexpr int kMaxDevices = 64;
constexpr std::size_t kStride = (kFrameWidth * 3 + 3) & ~std::size_t{3};

// The module at `path`, loaded once per process (from the starter thread or the tests' thread);
// nullptr when it cannot be loaded. The list lives as long as the process: the program may end
// while the starter thread loads.
CameraModule* LoadCameraModule(const std::string& path) {
  static std::mutex& mu = *new std::mutex;
  static auto& loaded = *new std::map<std::string, CameraModule*>;
  std::lock_guard<std::mutex> lock(mu);
  const auto found = loaded.find(path);
  if (found != loaded.end()) return found->second;
  auto create = reinterpret_cast<CreateCameraModuleFn>(LoadModuleEntry(path, kCameraModuleEntry, "camera"));
  CameraModule* module = create != nullptr ? create() : nullptr;
  loaded.emplace(path, module);
  return module;
}

}  // namespace

std::string DefaultCameraModule() { return BesideProgram(kCameraModuleFile); }

struct GstCamera::Impl {
  toolkit::EventLoop& loop;
  std::string source;
  std::string modulePath;
  GstCamera* self = nullptr;
  std::unique_ptr<CameraPipeline> pipeline;
  int efd = -1;
  toolkit::WatchId watch = 0;
  bool running = false;
  std::thread starter;  // loads the module and starts the pipeline; joined before teardown

  std::mutex mu;
  std::vector<std::uint8_t> latest;  // BGR rows, kStride apart; empty when taken
  bool accepting = false;            // the streaming thread may store pictures

  Impl(toolkit::EventLoop& l, std::string s, std::string m)
      : loop(l), source(std::move(s)), modulePath(std::move(m)) {}

  static void OnSample(void* data, const std::uint8_t* bgr, std::size_t size) {
    auto* impl = static_cast<Impl*>(data);
    if (size < kStride * kFrameHeight) return;
    bool stored = false;
    {
      std::lock_guard<std::mutex> lock(impl->mu);
      if (impl->accepting) {
        impl->latest.assign(bgr, bgr + kStride * kFrameHeight);
        stored = true;
      }
    }
    // Told only once the lock is free: the loop's thread, woken, takes the picture at once
    // instead of sleeping again on the lock. The eventfd outlives this thread (Teardown closes it
    // only after the pipeline has stopped its threads).
    if (stored) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = write(impl->efd, &one, sizeof one);
    }
  }

  void OnReadable() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(efd, &count, sizeof count);
    std::vector<std::uint8_t> bgr;
    {
      std::lock_guard<std::mutex> lock(mu);
      bgr.swap(latest);
    }
    if (!running || bgr.empty()) return;
    FrameBytes frame = WriteFrame(kFrameWidth, kFrameHeight, bgr.data(), kStride);
    GstCamera* cam = self;
    cam->RunEvent([cam, frame = std::move(frame)] {
      if (cam->FrameCaptured) cam->FrameCaptured(frame);
    });
  }

  // On the starter thread. The pipeline goes to playing on its own; until it does, or if it
  // never does, no frame comes.
  void Start(const std::string& resolved) {
    CameraModule* module = LoadCameraModule(modulePath);
    if (module == nullptr) return;
    pipeline.reset(module->Start(resolved, kFrameWidth, kFrameHeight, kFramesPerSecond, &Impl::OnSample, this));
  }

  void Teardown() {
    if (starter.joinable()) starter.join();
    {
      std::lock_guard<std::mutex> lock(mu);
      accepting = false;
      latest.clear();
    }
    pipeline.reset();  // joins the streaming threads
    if (watch != 0) {
      loop.RemoveWatch(watch);
      watch = 0;
    }
    if (efd >= 0) {
      close(efd);
      efd = -1;
    }
    running = false;
  }
};

GstCamera::GstCamera(toolkit::EventLoop& loop, std::string source, std::string modulePath)
    : impl_(std::make_unique<Impl>(loop, std::move(source), std::move(modulePath))) {
  impl_->self = this;
}

GstCamera::~GstCamera() { impl_->Teardown(); }

bool GstCamera::HasElement(const char* factory, const std::string& modulePath) {
  CameraModule* module = LoadCameraModule(modulePath);
  return module != nullptr && module->HasElement(factory);
}

bool GstCamera::IsCaptureDevice(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  v4l2_capability cap{};
  bool capture = false;
  if (ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
    // A device node may be one function of a larger device: its own capabilities count.
    const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
    capture = (caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0;
  }
  close(fd);
  return capture;
}

std::string GstCamera::FirstCaptureDevice(const std::string& devFolder) {
  for (int i = 0; i < kMaxDevices; ++i) {
    std::string path = devFolder + "/video" + std::to_string(i);
    if (IsCaptureDevice(path)) return path;
  }
  return {};
}

std::string GstCamera::Resolve(const std::string& source) {
  if (source == "test") return source;
  if (source.empty() || source == "auto") return FirstCaptureDevice();
  if (source[0] == '/' && IsCaptureDevice(source)) return source;
  return {};  // "none", a missing device, or nothing usable
}

std::int16_t GstCamera::StartCapture() {
  Impl& m = *impl_;
  m.Teardown();
  const std::string resolved = Resolve(m.source);
  if (resolved.empty()) return 1;
  m.efd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (m.efd < 0) return 1;
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.accepting = true;
  }
  m.running = true;
  Impl* impl = impl_.get();
  m.watch = m.loop.WatchFd(m.efd, toolkit::kReadable, [impl](int) { impl->OnReadable(); });
  m.starter = std::thread([impl, resolved] { impl->Start(resolved); });
  return 0;
}

void GstCamera::StopCapture() { impl_->Teardown(); }

void GstCamera::Release() { impl_->Teardown(); }

}  // namespace pelmark::platform
