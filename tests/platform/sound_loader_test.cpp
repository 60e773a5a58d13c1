// The sound device as the program has it: SDL2 in its module, loaded at the first sound or, given
// the program's loop, on a thread of its own from the moment sound is wanted.
// A binary of its own that links none of SDL, so that what this process maps is the loader's
// doing (ctest runs each test in a process of its own; run together, only the first one can
// still see SDL unmapped); SDL's disk driver mixes to a file in the test's folder, read back once rendered (the
// waits are for the audio thread, bounded by a deadline).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/sound_loader.h"
#include "support/disk_mix.h"
#include "toolkit/poll_loop.h"

namespace pelmark::platform {
namespace {

bool Mapped(const std::string& library) {
  std::ifstream in("/proc/self/maps");
  for (std::string line; std::getline(in, line);) {
    if (line.find(library) != std::string::npos) return true;
  }
  return false;
}

class SoundLoaderTest : public ::testing::Test, public support::DiskMix {
 protected:
  // The RMS of what the mixer renders next, once `bytes` more have come.
  double NextRms(std::uintmax_t bytes) {
    const auto from = Size();
    return support::RawRms(out, from, WaitForSize(from + bytes));
  }

  // SDL2 is not mapped, where this process had not mapped it before the test.
  bool NotMappedYet() const { return mappedBefore || !Mapped("libSDL2-2.0"); }

  const bool mappedBefore = Mapped("libSDL2-2.0");
};

// Until the first play nothing of SDL is mapped and no device is open, whatever else the table
// asks of the voice; the first play loads the module, opens the device and is heard.
TEST_F(SoundLoaderTest, TheFirstPlayLoadsTheModuleAndIsHeard) {
  ASSERT_FALSE(!mappedBefore && Mapped("libSDL2-")) << "this test's binary must not link SDL";
  ModuleSound sound(PELMARK_SOUND_MODULE);
  EXPECT_TRUE(sound.Open());
  sound.StopMain();
  sound.SetMainVolume(-100);
  EXPECT_FALSE(sound.HasMain());
  EXPECT_FALSE(sound.PlayChannel(4, tone, 0));  // no such channel: nothing to load for
  EXPECT_FALSE(sound.Present());
  EXPECT_FALSE(sound.Loaded());
  EXPECT_TRUE(NotMappedYet());
  EXPECT_FALSE(std::filesystem::exists(out));

  ASSERT_TRUE(sound.PlayMain(tone, true));
  EXPECT_TRUE(sound.Loaded());
  EXPECT_TRUE(sound.Present());
  EXPECT_TRUE(sound.HasMain());
  EXPECT_TRUE(Mapped("libSDL2-2.0"));
  EXPECT_NEAR(NextRms(16 * 4096), 0.5 / std::sqrt(2.0), 0.05);
  EXPECT_TRUE(sound.Open());  // already open: only reports it
}

// The program's loop waited on until the device has loaded or failed (20 s at most).
bool LoadedOnTheLoop(toolkit::PollLoop& loop, const ModuleSound& sound) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sound.Loading() && std::chrono::steady_clock::now() < deadline) loop.RunOnce(loop.NowMs() + 100);
  return !sound.Loading();
}

// Given the loop, Open starts loading the module on a thread of its own and returns at once; the
// main voice's request meanwhile (with its volume) starts on the loop's thread once the device
// is ready, with no other call; an effect asked meanwhile is dropped, not played late.
TEST_F(SoundLoaderTest, WithALoopTheDeviceLoadsBesideItAndStartsTheMusicWhenReady) {
  toolkit::PollLoop loop;
  ModuleSound sound(PELMARK_SOUND_MODULE, &loop);
  EXPECT_TRUE(sound.Open());
  EXPECT_TRUE(sound.Loading());
  EXPECT_TRUE(sound.PlayMain(tone, true));
  sound.SetMainVolume(-1200);
  EXPECT_TRUE(sound.HasMain());
  EXPECT_FALSE(sound.PlayChannel(0, tone, -800));
  EXPECT_FALSE(sound.Loaded());

  ASSERT_TRUE(LoadedOnTheLoop(loop, sound));
  EXPECT_TRUE(sound.Loaded());
  EXPECT_TRUE(sound.Present());
  EXPECT_TRUE(sound.HasMain());
  EXPECT_TRUE(Mapped("libSDL2-2.0"));
  // A quarter of the tone's level: the volume asked while loading.
  EXPECT_NEAR(NextRms(16 * 4096), 0.25 * 0.5 / std::sqrt(2.0), 0.02);
  EXPECT_TRUE(sound.Open());  // already open: only reports it
  EXPECT_TRUE(sound.PlayChannel(0, tone, -800));
}

// Music asked for and stopped while the device loads stays stopped, rewound, once it is ready.
TEST_F(SoundLoaderTest, AStopWhileLoadingStaysStopped) {
  toolkit::PollLoop loop;
  ModuleSound sound(PELMARK_SOUND_MODULE, &loop);
  sound.Open();
  sound.PlayMain(tone, true);
  sound.StopMain();
  ASSERT_TRUE(LoadedOnTheLoop(loop, sound));
  EXPECT_TRUE(sound.Loaded());
  EXPECT_TRUE(sound.HasMain());
  EXPECT_EQ(NextRms(8 * 4096), 0.0);
}

// A device dropped while its module loads waits for the loading thread and leaves nothing on
// the loop; a module that is not there leaves a silent table that no longer claims a device.
TEST_F(SoundLoaderTest, ALoadEndsWithItsDeviceOrSaysWhyNot) {
  toolkit::PollLoop loop;
  {
    ModuleSound dropped(PELMARK_SOUND_MODULE, &loop);
    dropped.Open();
    dropped.PlayMain(tone, true);
  }
  loop.RunOnce(loop.NowMs() + 50);  // nothing of it is called

  ModuleSound missing(dir / "libpelmark_sdl_sound.so", &loop);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(missing.Open());
  EXPECT_TRUE(missing.PlayMain(tone, true));
  ASSERT_TRUE(LoadedOnTheLoop(loop, missing));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(missing.Loaded());
  EXPECT_FALSE(missing.HasMain());
  EXPECT_FALSE(missing.Open());
  EXPECT_FALSE(missing.PlayChannel(3, tone, -1200));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A table whose sound was never opened stays silent and loads nothing; a module that is not
// there leaves a silent table that no longer claims a device.
TEST_F(SoundLoaderTest, NoOpenOrNoModuleIsSilence) {
  ModuleSound unopened(PELMARK_SOUND_MODULE);
  EXPECT_FALSE(unopened.PlayMain(tone, false));
  EXPECT_FALSE(unopened.PlayChannel(0, tone, -800));
  EXPECT_FALSE(unopened.Loaded());

  ModuleSound missing(dir / "libpelmark_sdl_sound.so");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(missing.Open());
  EXPECT_FALSE(missing.PlayMain(tone, true));
  EXPECT_FALSE(missing.PlayChannel(3, tone, -1200));  // tried once, said once
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(missing.Open());
  EXPECT_FALSE(missing.Present());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("no sound"), std::string::npos) << err;
}

}  // namespace
}  // namespace pelmark::platform
