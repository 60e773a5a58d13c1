// The camera module (camera_module.h): the GStreamer pipeline from the source to small BGR
// pictures at a fixed rate, handed to the program's callback on the appsink's thread.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "platform/camera_module.h"

namespace pelmark::platform {
namespace {

// The result is computed once per process and cached, so a failed gst_init_check is never retried
// and later calls only read the stored flag.
bool InitGst() {
  static const bool ok = gst_init_check(nullptr, nullptr, nullptr) != FALSE;
  return ok;
}

class GstPipeline final : public CameraPipeline {
 public:
  GstPipeline(CameraSampleFn fn, void* context) : fn_(fn), context_(context) {}
  ~GstPipeline() override {
    if (pipeline_ == nullptr) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);  // joins the streaming threads
    gst_object_unref(pipeline_);
  }
  GstPipeline(const GstPipeline&) = delete;
  GstPipeline& operator=(const GstPipeline&) = delete;

  // Any failure returns false and leaves the caller to delete the object; elements not yet added
  // to the bin are released here, and pipeline_ is released by the destructor.
  bool Build(const std::string& resolved, int width, int height, int fps) {
    GstElement* src = MakeSource(resolved);
    if (src == nullptr) return false;
    pipeline_ = gst_pipeline_new(nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* rate = gst_element_factory_make("videorate", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (pipeline_ == nullptr || convert == nullptr || scale == nullptr || rate == nullptr || filter == nullptr ||
        sink == nullptr) {
      // Before gst_bin_add_many the caller still owns each element, so each one that was made is
      // unreffed here.
      for (GstElement* e : {src, convert, scale, rate, filter, sink}) {
        if (e != nullptr) gst_object_unref(e);
      }
      return false;
    }
    // These caps fix the output, for example BGR 160 x 120 at 10/1. Convert, scale and rate turn
    // any source format into them, and linking fails if they cannot.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width", G_TYPE_INT, width,
                                        "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, fps, 1,
                                        nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // With one buffer and drop set, only the newest sample is kept. With sync off, samples go out
    // as they arrive instead of waiting on the pipeline clock.
    g_object_set(sink, "max-buffers", 1, "drop", TRUE, "sync", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &GstPipeline::OnSample;
    // This object is the callbacks' context on the streaming thread, so it must stay alive until
    // the destructor's move to GST_STATE_NULL has stopped them.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), src, convert, scale, rate, filter, sink, nullptr);
    return gst_element_link_many(src, convert, scale, rate, filter, sink, nullptr) != FALSE;
  }

  void Play(const std::string& resolved) {
    // An asynchronous or pending change counts as started. Only an outright failure is logged, and
    // the pipeline is still returned; it then simply delivers no samples.
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      g_warning("pelmark: the camera %s did not start", resolved.c_str());
    }
  }

 private:
  // `resolved` is "test" or a capture device's path.
  static GstElement* MakeSource(const std::string& resolved) {
    if (resolved == "test") {
      GstElement* e = gst_element_factory_make("videotestsrc", nullptr);
      // A live test source makes frames at real-time pace, not as fast as the pipeline can take
      // them.
      if (e != nullptr) g_object_set(e, "is-live", TRUE, nullptr);
      return e;
    }
    GstElement* e = gst_element_factory_make("v4l2src", nullptr);
    // The path is a property, never part of a pipeline text: no setting can add elements.
    if (e != nullptr) g_object_set(e, "device", resolved.c_str(), nullptr);
    return e;
  }

  // The mapped bytes are valid only during fn_, since the buffer is unmapped right after.
  // Returning GST_FLOW_OK even without a sample keeps the stream running.
  static GstFlowReturn OnSample(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<GstPipeline*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      self->fn_(self->context_, map.data, map.size);
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  CameraSampleFn fn_;
  void* context_;
  GstElement* pipeline_ = nullptr;
};

class GstCameraModule final : public CameraModule {
 public:
  bool HasElement(const char* factory) override {
    if (!InitGst()) return false;
    GstElementFactory* f = gst_element_factory_find(factory);
    if (f == nullptr) return false;
    gst_object_unref(f);
    return true;
  }

  CameraPipeline* Start(const std::string& resolved, int width, int height, int fps, CameraSampleFn fn,
                        void* context) override {
    if (!InitGst()) return nullptr;
    // The caller owns the returned pipeline and deletes it to stop capture.
    auto* p = new GstPipeline(fn, context);
    if (!p->Build(resolved, width, height, fps)) {
      delete p;
      return nullptr;
    }
    p->Play(resolved);
    return p;
  }
};

}  // namespace
}  // namespace pelmark::platform

// Every call returns the same function-local module, which lives until the process ends.
extern "C" __attribute__((visibility("default"))) pelmark::platform::CameraModule* pelmark_create_camera_module() {
  static pelmark::platform::GstCameraModule module;
  return &module;
}
