// The real web panels: the web engine module (web_engine_module.h) loaded at the first
// navigation, its views laid over the panels' places on the table window.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/web.h"
#include "platform/web_engine_module.h"

namespace pelmark::platform {

class ModuleWebPanels final : public WebPanels {
 public:
  // `modulePath`: the module file in the program's folder.
  explicit ModuleWebPanels(std::string modulePath);
  ~ModuleWebPanels() override;

  void Place(int panel, PanelPlace place) override;
  void Navigate(int panel, const std::string& url, const std::string& host) override;

  // Whether the module has been loaded (for the memory measurements).
  bool Loaded() const { return module_ != nullptr; }

  // Runs once, right before the module is first loaded: what only the engine needs (its shared
  // OpenGL context) is set up then, not at start-up.
  std::function<void()> BeforeLoad;

 private:
  bool LoadModule();
  void Report(int panel, int event);
  static void OnEvent(void* context, int panel, int event);

  std::string path_;
  void* handle_ = nullptr;
  bool loadFailed_ = false;
  std::unique_ptr<WebEngineModule> module_;
  std::array<PanelPlace, 3> places_{};
  std::array<bool, 3> made_{};
};

}  // namespace pelmark::platform
