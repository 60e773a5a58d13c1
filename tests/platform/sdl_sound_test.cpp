// The real sound device on SDL's disk audio driver: what the mixer renders is written to a file
// in the test's folder, as fast as the driver's one-millisecond delay lets it, and the test reads
// the samples back. Waits here are for the audio thread to render, bounded by a deadline.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/sdl_sound.h"
#include "support/disk_mix.h"

namespace pelmark::platform {
namespace {

// Bytes of one mixed chunk: 2,048 stereo 16-bit frames.
constexpr std::uintmax_t kChunkBytes = kSoundChunkSamples * kSoundChannels * 2;

class DiskSoundTest : public ::testing::Test, public support::DiskMix {
 protected:
  // The RMS of the next `chunks` chunks, after `skip` chunks to let a change reach the file. The
  // chunks are counted from the file's size now, however late this thread gets to read them:
  // the audio thread may have rendered far past them by then (the ten-second tone is about 215
  // chunks, gone in a moment at the driver's pace). -1 when they never came.
  double NextRms(int skip, int chunks) {
    const std::uintmax_t from = Size() + static_cast<std::uintmax_t>(skip) * kChunkBytes;
    const std::uintmax_t to = from + static_cast<std::uintmax_t>(chunks) * kChunkBytes;
    if (WaitForSize(to) < to) return -1;
    return support::RawRms(out, from, to);
  }
};

TEST_F(DiskSoundTest, ChannelThreePlaysAtAQuarterOfTheMainVoiceAndStopLeavesSilence) {
  SdlSound sound;
  ASSERT_TRUE(sound.Open());
  ASSERT_TRUE(sound.PlayMain(tone, true));
  const double main = NextRms(4, 16);
  EXPECT_NEAR(main, 0.5 / std::sqrt(2.0), 0.03);

  sound.StopMain();
  EXPECT_TRUE(sound.HasMain());
  EXPECT_EQ(NextRms(4, 8), 0.0);

  ASSERT_TRUE(sound.PlayChannel(3, tone, -1200));
  const double effect = NextRms(2, 8);  // the tone lasts ten seconds, about 215 chunks
  EXPECT_NEAR(effect / main, 0.25, 0.02);
}

TEST_F(DiskSoundTest, AMissingFileEmptiesTheMainVoiceAndABadChannelTouchesNothing) {
  SdlSound sound;
  ASSERT_TRUE(sound.Open());
  ASSERT_TRUE(sound.PlayMain(tone, true));
  EXPECT_FALSE(sound.PlayMain(dir / "missing.wav", false));
  EXPECT_FALSE(sound.HasMain());
  EXPECT_EQ(NextRms(4, 8), 0.0);
  EXPECT_FALSE(sound.PlayChannel(4, tone, 0));
  EXPECT_FALSE(sound.PlayChannel(-1, tone, 0));
  EXPECT_EQ(NextRms(1, 4), 0.0);
}

TEST(SdlSoundTest, ADriverThatDoesNotExistGivesASilentWorkingDevice) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  SdlSound sound;
  EXPECT_FALSE(sound.Open());
  EXPECT_FALSE(sound.Open());
  EXPECT_FALSE(sound.Present());
  EXPECT_FALSE(sound.PlayMain("/nonexistent.wav", true));
  sound.StopMain();
  sound.SetMainVolume(-100);
  EXPECT_FALSE(sound.PlayChannel(0, "/nonexistent.wav", -800));
  EXPECT_FALSE(sound.HasMain());
}

// Without a sound card ALSA's library would print its own complaints, a dozen lines: the
// client says once that sound is off instead.
TEST(SdlSoundTest, WithoutASoundCardOneLineSaysSoundIsOff) {
  std::error_code ec;
  if (std::filesystem::exists("/proc/asound/cards", ec)) GTEST_SKIP() << "this machine has ALSA sound cards";
  ::setenv("SDL_AUDIODRIVER", "alsa", 1);
  ::testing::internal::CaptureStderr();
  {
    SdlSound sound;
    EXPECT_FALSE(sound.Open());
    EXPECT_FALSE(sound.Open());  // said once
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
  EXPECT_NE(err.find("sound is off"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(SdlSoundTest, VolumesBecomeMixerGains) {
  struct Case {
    int volume, gain;
  } cases[] = {{0, 128}, {100, 128}, {-800, 51}, {-1200, 32}, {-3000, 4}, {-10000, 0}};
  for (const Case& k : cases) EXPECT_EQ(GainFromVolume(k.volume), k.gain) << k.volume;
}

}  // namespace
}  // namespace pelmark::platform
