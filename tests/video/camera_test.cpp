// The real camera on GStreamer: the test pattern arrives as 160 x 120 frames, no camera fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gst_camera.h"
#include "support/temp_folder.h"
#include "toolkit/poll_loop.h"

namespace pelmark::platform {
namespace {

// The camera module as the build made it.
const std::string kModule = PELMARK_CAMERA_MODULE;

TEST(GstCamera, TheTestPatternArrivesAsFrames) {
  if (!GstCamera::HasElement("videotestsrc", kModule)) {
    GTEST_SKIP() << "videotestsrc missing: install gstreamer1.0-plugins-base";
  }
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kReal);
  GstCamera cam(loop, "test", kModule);
  std::vector<FrameBytes> frames;
  cam.FrameCaptured = [&](const FrameBytes& f) { frames.push_back(f); };
  ASSERT_EQ(cam.StartCapture(), 0);
  // The pipeline starts on its thread, its plug-ins loaded first: seconds on a busy machine.
  const std::int64_t until = loop.NowMs() + 30000;
  while (frames.size() < 3 && loop.NowMs() < until) loop.RunOnce(until);
  cam.StopCapture();
  ASSERT_GE(frames.size(), 1u);
  const base::SharedBitmap p = ReadFrame(frames[0]);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Width, 160);
  EXPECT_EQ(p->Height, 120);
  EXPECT_EQ(frames[0].size(), kFrameBytes);
  // The pattern's first bar is white, its second yellow (no blue).
  const std::uint32_t white = p->At(5, 40), yellow = p->At(30, 40);
  for (int shift : {0, 8, 16}) EXPECT_GT((white >> shift) & 0xFF, 0x90u);
  EXPECT_GT((yellow >> 16) & 0xFF, 0x90u);
  EXPECT_LT(yellow & 0xFF, 0x40u);
  // No frame after the stop, even one on its way.
  const std::size_t count = frames.size();
  loop.RunOnce(loop.NowMs() + 300);
  EXPECT_EQ(frames.size(), count);
}

TEST(GstCamera, NoCameraOrAMissingDeviceFails) {
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kReal);
  GstCamera none(loop, "none", kModule);
  EXPECT_NE(none.StartCapture(), 0);
  GstCamera missing(loop, "/dev/no-such-camera", kModule);
  EXPECT_NE(missing.StartCapture(), 0);
  GstCamera odd(loop, "videotestsrc ! fakesink", kModule);  // a setting is never a pipeline
  EXPECT_NE(odd.StartCapture(), 0);
  GstCamera notACamera(loop, "/dev/null", kModule);  // a device, but it captures nothing
  EXPECT_NE(notACamera.StartCapture(), 0);
}

// The test pattern runs only when the settings name it; an empty setting looks for a real camera
// and, finding none, means no camera.
TEST(GstCamera, TheSourceResolvesToTheTestPatternARealCameraOrNothing) {
  const std::string found = GstCamera::FirstCaptureDevice();
  const struct {
    const char* setting;
    std::string resolved;
  } cases[] = {
      {"test", "test"},   {"", found},           {"auto", found},     {"none", ""},
      {"/dev/null", ""},  {"/dev/no-such", ""},  {"video0", ""},      {"Test", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GstCamera::Resolve(c.setting), c.resolved) << '"' << c.setting << '"';

  // Files and other devices named like cameras are not cameras.
  support::TempFolder dev;
  std::ofstream(dev / "video0") << "not a camera";
  std::filesystem::create_symlink("/dev/null", dev / "video1");
  std::filesystem::create_directory(dev / "video2");
  EXPECT_EQ(GstCamera::FirstCaptureDevice(dev.Path().string()), "");
  if (found.empty()) {
    toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
    GstCamera automatic(loop, "", kModule);
    EXPECT_NE(automatic.StartCapture(), 0);
  }
}

// The pipeline starts on a thread of its own: a stop, a restart or the camera's end while it is
// still starting waits for it and leaves no frame behind.
TEST(GstCamera, StoppingWhileStartingLeavesNoFrame) {
  if (!GstCamera::HasElement("videotestsrc", kModule)) {
    GTEST_SKIP() << "videotestsrc missing: install gstreamer1.0-plugins-base";
  }
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kReal);
  int frames = 0;
  {
    GstCamera cam(loop, "test", kModule);
    cam.FrameCaptured = [&](const FrameBytes&) { ++frames; };
    for (int i = 0; i < 3; ++i) ASSERT_EQ(cam.StartCapture(), 0);
    cam.StopCapture();
    loop.RunOnce(loop.NowMs() + 300);
    EXPECT_EQ(frames, 0);
    ASSERT_EQ(cam.StartCapture(), 0);
  }  // gone while starting
  loop.RunOnce(loop.NowMs() + 100);
  EXPECT_EQ(frames, 0);
}

// Without its module the camera starts, as the source says, and simply sends nothing.
TEST(GstCamera, WithoutItsModuleNoFrameComes) {
  support::TempFolder dir;
  const std::string absent = dir / "libpelmark_camera.so";
  EXPECT_FALSE(GstCamera::HasElement("videotestsrc", absent));
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kReal);
  int frames = 0;
  GstCamera cam(loop, "test", absent);
  cam.FrameCaptured = [&](const FrameBytes&) { ++frames; };
  ASSERT_EQ(cam.StartCapture(), 0);
  loop.RunOnce(loop.NowMs() + 300);
  cam.StopCapture();
  EXPECT_EQ(frames, 0);
}

}  // namespace
}  // namespace pelmark::platform
