// Fakes of the small services, for tests: a settings record, a scripted random source, a
// temporary program folder, and recording web panels and shell.
#pragma once

#include <cstdint>
#include <array>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/home.h"
#include "platform/random.h"
#include "platform/shell.h"
#include "platform/web.h"
#include "support/temp_folder.h"

namespace pelmark::support {

// A program folder of the test's own, removed with everything in it when the object goes. It is
// the folder "runtime" inside a temporary folder, so that the program folder's ../common/ (the
// sound files) is the test's own too.
class TempProgramFolder final : public platform::ProgramFolder {
 public:
  TempProgramFolder() { std::filesystem::create_directory(folder_ / "runtime"); }
  std::string Path() const override { return folder_ / "runtime"; }
  // The program folder's parent, which holds ../common/.
  const std::filesystem::path& Parent() const { return folder_.Path(); }

 private:
  TempFolder folder_;
};

class FakeSettings final : public platform::Settings {
 public:
  std::string webHost, videoPort, cameraSource, photoFolder;
  std::string WebHost() const override { return webHost; }
  std::string VideoPort() const override { return videoPort; }
  std::string CameraSource() const override { return cameraSource; }
  std::string PhotoFolder() const override { return photoFolder; }
};

// Hands out the scripted values in order, then `fallback`; records every seed.
class ScriptedRandom final : public platform::Random {
 public:
  std::deque<double> values;
  double fallback = 0.0;
  std::vector<std::uint32_t> seeds;
  double Next() override {
    if (values.empty()) return fallback;
    const double v = values.front();
    values.pop_front();
    return v;
  }
  void Seed(std::uint32_t seed) override { seeds.push_back(seed); }
};

class RecordingWeb final : public platform::WebPanels {
 public:
  std::vector<std::pair<int, std::string>> navigations;  // (panel, address), web addresses only
  std::vector<std::string> hosts;                         // the host each was kept on
  std::array<PanelPlace, 3> places{};                     // by panel, as the table gave them
  void Place(int panel, PanelPlace place) override {
    if (panel == 1 || panel == 2) places[static_cast<std::size_t>(panel)] = std::move(place);
  }
  void Navigate(int panel, const std::string& url, const std::string& host) override {
    if (!platform::IsWebAddress(url)) return;
    navigations.emplace_back(panel, url);
    hosts.push_back(host);
  }
  // The panel reports as the real one would.
  void Complete(int panel) {
    if (events.DownloadComplete) events.DownloadComplete(panel);
    if (events.DocumentComplete) events.DocumentComplete(panel);
  }
  void Fail(int panel) {
    if (events.NavigateError) events.NavigateError(panel);
  }
};

class RecordingShell final : public platform::Shell {
 public:
  std::vector<std::string> opened;
  bool Open(const std::string& target) override {
    opened.push_back(target);
    return true;
  }
};

}  // namespace pelmark::support
