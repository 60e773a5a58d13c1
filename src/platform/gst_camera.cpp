// The capture runs on GStreamer's own threads. The appsink's thread only keeps the newest
// picture and signals an eventfd; the loop's watch on that descriptor turns it into a frame, so
// the program sees frames only on its one thread, and never after StopCapture.
#include "platform/gst_camera.h"

#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmark::platform {

namespace {

bool InitGst() {
  static const bool ok = gst_init_check(nullptr, nullptr, nullptr) != FALSE;
  return ok;
}

constexpr int kFramesPerSecond = 10;
constexpr int kMaxDevices = 64;
constexpr std::size_t kStride = (kFrameWidth * 3 + 3) & ~std::size_t{3};

}  // namespace

struct GstCamera::Impl {
  toolkit::EventLoop& loop;
  std::string source;
  GstCamera* self = nullptr;
  GstElement* pipeline = nullptr;
  int efd = -1;
  toolkit::WatchId watch = 0;
  bool running = false;
  std::thread starter;  // initialises GStreamer and starts the pipeline; joined before teardown

  std::mutex mu;
  std::vector<std::uint8_t> latest;  // BGR rows, kStride apart; empty when taken
  bool accepting = false;            // the streaming thread may store pictures

  Impl(toolkit::EventLoop& l, std::string s) : loop(l), source(std::move(s)) {}

  static GstFlowReturn OnSample(GstAppSink* sink, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      bool stored = false;
      if (map.size >= kStride * kFrameHeight) {
        std::lock_guard<std::mutex> lock(impl->mu);
        if (impl->accepting) {
          impl->latest.assign(map.data, map.data + kStride * kFrameHeight);
          stored = true;
        }
      }
      // Told only once the lock is free: the loop's thread, woken, takes the picture at once
      // instead of sleeping again on the lock. The eventfd outlives this thread (Teardown
      // closes it only after the pipeline has stopped its threads).
      if (stored) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(impl->efd, &one, sizeof one);
      }
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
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

  // `resolved` is "test" or a capture device's path.
  static GstElement* MakeSource(const std::string& resolved) {
    if (resolved == "test") {
      GstElement* e = gst_element_factory_make("videotestsrc", nullptr);
      if (e != nullptr) g_object_set(e, "is-live", TRUE, nullptr);
      return e;
    }
    GstElement* e = gst_element_factory_make("v4l2src", nullptr);
    // The path is a property, never part of a pipeline text: no setting can add elements.
    if (e != nullptr) g_object_set(e, "device", resolved.c_str(), nullptr);
    return e;
  }

  // On the starter thread. The pipeline goes to playing on its own; until it does, or if it
  // never does, no frame comes.
  void Start(const std::string& resolved) {
    if (!InitGst() || !Build(resolved)) return;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      g_warning("pelmark: the camera %s did not start", resolved.c_str());
    }
  }

  bool Build(const std::string& resolved) {
    GstElement* src = MakeSource(resolved);
    if (src == nullptr) return false;
    pipeline = gst_pipeline_new(nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* rate = gst_element_factory_make("videorate", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (pipeline == nullptr || convert == nullptr || scale == nullptr || rate == nullptr ||
        filter == nullptr || sink == nullptr) {
      for (GstElement* e : {src, convert, scale, rate, filter, sink}) {
        if (e != nullptr) gst_object_unref(e);
      }
      return false;
    }
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width",
                                        G_TYPE_INT, kFrameWidth, "height", G_TYPE_INT,
                                        kFrameHeight, "framerate", GST_TYPE_FRACTION,
                                        kFramesPerSecond, 1, nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    g_object_set(sink, "max-buffers", 1, "drop", TRUE, "sync", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &Impl::OnSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, convert, scale, rate, filter, sink, nullptr);
    return gst_element_link_many(src, convert, scale, rate, filter, sink, nullptr) != FALSE;
  }

  void Teardown() {
    if (starter.joinable()) starter.join();
    {
      std::lock_guard<std::mutex> lock(mu);
      accepting = false;
      latest.clear();
    }
    if (pipeline != nullptr) {
      gst_element_set_state(pipeline, GST_STATE_NULL);  // joins the streaming threads
      gst_object_unref(pipeline);
      pipeline = nullptr;
    }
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

GstCamera::GstCamera(toolkit::EventLoop& loop, std::string source)
    : impl_(std::make_unique<Impl>(loop, std::move(source))) {
  impl_->self = this;
}

GstCamera::~GstCamera() { impl_->Teardown(); }

bool GstCamera::HasElement(const char* factory) {
  if (!InitGst()) return false;
  GstElementFactory* f = gst_element_factory_find(factory);
  if (f == nullptr) return false;
  gst_object_unref(f);
  return true;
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
