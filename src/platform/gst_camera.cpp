// The capture runs on GStreamer's own threads. The appsink's thread only keeps the newest
// picture and signals an eventfd; the loop's watch on that descriptor turns it into a frame, so
// the program sees frames only on its one thread, and never after StopCapture.
#include "platform/gst_camera.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace pelmark::platform {

namespace {

bool InitGst() {
  static const bool ok = gst_init_check(nullptr, nullptr, nullptr) != FALSE;
  return ok;
}

constexpr int kFramesPerSecond = 10;
constexpr GstClockTime kStartTimeout = 5 * GST_SECOND;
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

  GstElement* MakeSource() {
    if (source == "test") {
      GstElement* e = gst_element_factory_make("videotestsrc", nullptr);
      if (e != nullptr) g_object_set(e, "is-live", TRUE, nullptr);
      return e;
    }
    if (source.empty() || source[0] != '/') return nullptr;  // "none" or nothing usable
    GstElement* e = gst_element_factory_make("v4l2src", nullptr);
    // The path is a property, never part of a pipeline text: no setting can add elements.
    if (e != nullptr) g_object_set(e, "device", source.c_str(), nullptr);
    return e;
  }

  bool Build() {
    GstElement* src = MakeSource();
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

std::int16_t GstCamera::StartCapture() {
  Impl& m = *impl_;
  m.Teardown();
  if (!InitGst()) return 1;
  m.efd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (m.efd < 0) return 1;
  if (!m.Build()) {
    m.Teardown();
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.accepting = true;
  }
  GstState state = GST_STATE_NULL;
  if (gst_element_set_state(m.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
      gst_element_get_state(m.pipeline, &state, nullptr, kStartTimeout) == GST_STATE_CHANGE_FAILURE ||
      state != GST_STATE_PLAYING) {
    m.Teardown();
    return 1;
  }
  m.running = true;
  Impl* impl = impl_.get();
  m.watch = m.loop.WatchFd(m.efd, toolkit::kReadable, [impl](int) { impl->OnReadable(); });
  return 0;
}

void GstCamera::StopCapture() { impl_->Teardown(); }

void GstCamera::Release() { impl_->Teardown(); }

}  // namespace pelmark::platform
