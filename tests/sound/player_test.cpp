// The player on the recording device: the main voice's replacement rule, the channels' range and
// volumes, the minimised table, and a device that will not open.
#include <gtest/gtest.h>

#include <memory>

#include "sound/sound.h"
#include "support/test_client.h"
#include "table/main_form.h"

namespace pelmark::sound {
namespace {

using support::RecordingSound;

// Fixture that builds the client's table form and shows it before InitSound runs. Members
// initialise in declaration order, so t must stay first: c and dev are references into it.
class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() {
    // The form has to exist and be shown before InitSound, because the player starts nothing while
    // the table is minimised.
    c.MainForm = c.MakeForm<table::MainForm>(c);
    c.MainForm->Show();
    InitSound(c);
  }
  void Minimise() { c.MainForm->SetWindowState(toolkit::kMinimized); }

  support::TestClient t;
  Client& c = t.c;
  RecordingSound& dev = *t.sound;
};

// starts counts every sound handed to the device. After the one-shot finishes, a count of 2
// (music, then click) shows that the looping music was not resumed.
TEST_F(PlayerTest, AOneShotOnTheMainVoiceEndsTheMusicAndLeavesItSilentAfterwards) {
  PlayMainSound(c, "music.wav", true);
  SetMainVolume(c, 3000);
  EXPECT_TRUE(dev.main.looping);
  PlayMainSound(c, "click.wav", false);
  EXPECT_EQ(dev.main.path, "click.wav");
  EXPECT_FALSE(dev.main.looping);
  dev.FinishMain();
  EXPECT_FALSE(dev.main.playing);
  EXPECT_EQ(dev.starts.size(), 2u);  // nothing restarted the music
}

TEST_F(PlayerTest, AMissingFileOnTheMainVoiceStillStopsTheMusic) {
  PlayMainSound(c, "music.wav", true);
  dev.canLoad = [](const std::string& p) { return p != "missing.wav"; };
  PlayMainSound(c, "missing.wav", false);
  // A failed load still clears the main voice, so the looping music stops too.
  EXPECT_FALSE(dev.HasMain());
  EXPECT_FALSE(dev.main.playing);
  // With no buffer held, the volume call leaves gain at kFullGain.
  SetMainVolume(c, 0);  // no buffer: nothing to set
  EXPECT_EQ(dev.main.gain, platform::kFullGain);
}

TEST_F(PlayerTest, MainVolumeMapsZeroTo3000AndIgnoresLevelsOutsideIt) {
  PlayMainSound(c, "music.wav", true);
  struct Case {
    int level;
    int gain;
  } cases[] = {{3000, 128}, {3001, 128}, {-1, 128}, {0, 4}, {2200, 51}, {3001, 51}, {1800, 32}};
  for (const Case& k : cases) {
    SetMainVolume(c, k.level);
    EXPECT_EQ(dev.main.gain, k.gain) << "level " << k.level;
  }
}

TEST_F(PlayerTest, StopKeepsTheSoundForALaterVolume) {
  // With nothing held, the stop is not passed to the device at all.
  StopMainSound(c);  // nothing held: nothing happens
  EXPECT_EQ(dev.mainStops, 0);
  PlayMainSound(c, "music.wav", true);
  StopMainSound(c);
  EXPECT_FALSE(dev.main.playing);
  // Stopping keeps the buffer, so the later volume change still reaches it.
  EXPECT_TRUE(dev.HasMain());
  SetMainVolume(c, 0);
  EXPECT_EQ(dev.main.gain, 4);
}

TEST_F(PlayerTest, ChannelsOutsideZeroToThreeTouchNothingAndEachChannelHasItsVolume) {
  for (int bad : {4, -1, 100}) PlayChannelSound(c, "x.wav", bad);
  EXPECT_TRUE(dev.starts.empty());
  PlayChannelSound(c, "a.wav", 0);
  PlayChannelSound(c, "b.wav", 2);
  PlayChannelSound(c, "c.wav", 3);
  // These gains come with the channel alone: no volume was set in this test.
  EXPECT_EQ(dev.channels[0].gain, 51);
  EXPECT_EQ(dev.channels[2].gain, 51);
  EXPECT_EQ(dev.channels[3].gain, 32);
  // A second sound on channel 3 cuts the first; channel 2 plays on.
  PlayChannelSound(c, "d.wav", 3);
  EXPECT_EQ(dev.channels[3].path, "d.wav");
  EXPECT_TRUE(dev.channels[2].playing);
  EXPECT_EQ(dev.channels[2].path, "b.wav");
}

TEST_F(PlayerTest, NothingStartsWhileTheTableIsMinimisedAndWhatPlaysGoesOn) {
  PlayMainSound(c, "music.wav", true);
  PlayChannelSound(c, "voice.wav", 1);
  Minimise();
  PlayMainSound(c, "click.wav", false);
  PlayChannelSound(c, "other.wav", 1);
  EXPECT_EQ(dev.main.path, "music.wav");
  EXPECT_EQ(dev.channels[1].path, "voice.wav");
  EXPECT_TRUE(dev.channels[1].playing);
  // Only the two sounds started before minimising reach the device.
  EXPECT_EQ(dev.starts.size(), 2u);
}

TEST(PlayerWithoutDevice, EveryPlayIsSilenceAndTheClientRuns) {
  support::TestClient t;
  // The device refuses to open. Every later call must then be a no-op that neither records a start
  // nor ends the client.
  t.sound->openable = false;
  StartSound(t.c);
  PlayDeal(t.c);
  PlayChannelSound(t.c, "x.wav", 1);
  SetMainVolume(t.c, 3000);
  StopSound(t.c);
  EXPECT_TRUE(t.sound->starts.empty());
  EXPECT_FALSE(t.c.Ended());
}

TEST(PlayerStartUp, TheSoundFilesLieUnderTheCommonFolderAndTheMusicLoops) {
  support::TestClient t;
  StartSound(t.c);
  // Every sound folder is resolved from the client's home path as home/../common/.
  const std::string common = t.c.home->Path() + "/../common/";
  EXPECT_EQ(t.c.audio.SoundTable[1], common + "music/majiang.wav");
  EXPECT_EQ(t.c.audio.SoundTable[6], common + "music/tishi.wav");
  EXPECT_EQ(t.c.audio.SoundTable[2], common + "music/dapai.wav");
  EXPECT_EQ(t.c.audio.SysSoundDir, common + "pk/");
  EXPECT_EQ(t.c.audio.PlaySoundDir, common + "npmk/");
  EXPECT_EQ(t.c.audio.VoiceDir, common + "qypmk/");
  EXPECT_EQ(t.c.audio.CommonDir, common);
  EXPECT_EQ(t.sound->opens, 1);
  ASSERT_EQ(t.sound->starts.size(), 1u);
  // Start-up queues exactly one sound: the main voice looping the first table entry at gain 128.
  EXPECT_EQ(t.sound->starts[0], (RecordingSound::Start{RecordingSound::kMain,
                                                       common + "music/majiang.wav", true, 128}));
}

TEST(PlayerStartUp, AMinimisedTableStartsNoMusic) {
  support::TestClient t;
  t.c.MainForm = t.c.MakeForm<table::MainForm>(t.c);
  // The form is minimised without ever being shown, so StartSound finds it minimised from the
  // start.
  t.c.MainForm->SetWindowState(toolkit::kMinimized);
  StartSound(t.c);
  EXPECT_TRUE(t.sound->starts.empty());
}

}  // namespace
}  // namespace pelmark::sound
