// A sound device that records every start, stop and volume instead of playing: what the table
// asked for, the path and the gain. A file plays when `canLoad` says so (every path by default),
// so a test can make one missing.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/sound_device.h"

namespace pelmark::support {

class RecordingSound final : public platform::SoundDevice {
 public:
  static constexpr int kMain = -1;  // the main voice in `target`

  struct Start {
    int target = kMain;  // kMain or the effect channel 0..3
    std::string path;
    bool looping = false;
    int gain = platform::kFullGain;  // at the start; the main voice's may change later
    bool operator==(const Start&) const = default;
  };
  // What a voice holds now.
  struct Voice {
    std::string path;  // empty: nothing held
    bool playing = false;
    bool looping = false;
    int gain = platform::kFullGain;
  };

  bool openable = true;                                         // Open() succeeds
  std::function<bool(const std::string& path)> canLoad = [](const std::string&) { return true; };

  std::vector<Start> starts;  // every sound started, in order
  Voice main;
  std::array<Voice, platform::kEffectChannels> channels;
  int opens = 0;      // calls of Open()
  int mainStops = 0;  // StopMain() calls that stopped a held sound
  // A real device that is given every call as well, so that a run is heard (or mixed to a
  // file); the sounds it would not play are counted.
  platform::SoundDevice* also = nullptr;
  int alsoRefused = 0;

  bool Open() override {
    ++opens;
    open_ = openable;
    if (also != nullptr && !also->Open()) ++alsoRefused;
    return open_;
  }
  bool Present() const override { return open_; }

  bool PlayMain(const std::string& path, bool looping) override {
    if (!open_) return false;
    main = {};
    if (!canLoad(path)) return false;
    main = {path, true, looping, platform::kFullGain};
    starts.push_back({kMain, path, looping, platform::kFullGain});
    if (also != nullptr && !also->PlayMain(path, looping)) ++alsoRefused;
    return true;
  }
  void StopMain() override {
    if (!open_ || main.path.empty()) return;
    main.playing = false;
    ++mainStops;
    if (also != nullptr) also->StopMain();
  }
  bool HasMain() const override { return !main.path.empty(); }
  void SetMainVolume(int hundredthsDb) override {
    if (!open_ || main.path.empty()) return;
    main.gain = platform::GainFromVolume(hundredthsDb);
    if (also != nullptr) also->SetMainVolume(hundredthsDb);
  }
  bool PlayChannel(int channel, const std::string& path, int hundredthsDb) override {
    if (!open_ || channel < 0 || channel >= platform::kEffectChannels) return false;
    Voice& v = channels[static_cast<std::size_t>(channel)];
    v = {};
    if (!canLoad(path)) return false;
    v = {path, true, false, platform::GainFromVolume(hundredthsDb)};
    starts.push_back({channel, path, false, v.gain});
    if (also != nullptr && !also->PlayChannel(channel, path, hundredthsDb)) ++alsoRefused;
    return true;
  }

  // The one-shot sound on the main voice ended by itself.
  void FinishMain() { main.playing = false; }

  // The paths started, in order.
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    for (const Start& s : starts) out.push_back(s.path);
    return out;
  }

 private:
  bool open_ = false;
};

}  // namespace pelmark::support
