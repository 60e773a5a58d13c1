/*
 * Loads the web engine module with dlopen at the first navigation that passes the address checks,
 * makes each panel's view once and gives it to the table through Host, then forwards the
 * navigation to the module. The module's events come back through the static OnEvent, with this
 * object as context, and reach the table's Events, run as a window event when the panel has
 * RunAsEvent. Place must come first: a panel without NativeWindow and Host ignores every
 * navigation.
 */
#include "platform/web_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <utility>

namespace pelmark::platform {

ModuleWebPanels::ModuleWebPanels(std::string modulePath) : path_(std::move(modulePath)) {}

ModuleWebPanels::~ModuleWebPanels() {
  // The engine's objects go before its code; the library itself stays mapped (its static
  // objects run their destructors at exit).
  module_.reset();
}

void ModuleWebPanels::Place(int panel, PanelPlace place) {
  // Index 0 of places_ stays unused, so that the panel number is the index.
  if (panel == 1 || panel == 2) places_[static_cast<std::size_t>(panel)] = std::move(place);
}

bool ModuleWebPanels::LoadModule() {
  if (module_) return true;
  if (loadFailed_) return false;
  // Set before any step, so every early return leaves it set and only a created module clears it:
  // the load, and BeforeLoad, are tried at most once, and later navigations get NavigateError.
  loadFailed_ = true;
  if (BeforeLoad) BeforeLoad();
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    std::fprintf(stderr, "pelmark: no web panels: %s\n", dlerror());
    return false;
  }
  auto create = reinterpret_cast<CreateWebEngineModuleFn>(dlsym(handle_, kWebEngineModuleEntry));
  if (create == nullptr) {
    std::fprintf(stderr, "pelmark: no web panels: %s has no entry point\n", path_.c_str());
    return false;
  }
  module_.reset(create(&ModuleWebPanels::OnEvent, this));
  loadFailed_ = module_ == nullptr;
  return module_ != nullptr;
}

void ModuleWebPanels::Navigate(int panel, const std::string& url, const std::string& host) {
  // Checked before loading, so a refused address never maps the engine; it is dropped without a
  // report.
  if ((panel != 1 && panel != 2) || !IsWebAddress(url) || !OnWebHost(url, host)) return;
  const PanelPlace& place = places_[static_cast<std::size_t>(panel)];
  if (!place.NativeWindow || !place.Host) return;
  // Without a window (a run without a display) there is nothing to show a page in.
  void* window = place.NativeWindow();
  if (window == nullptr) return;
  if (!LoadModule()) {
    Report(panel, kWebNavigateError);
    return;
  }
  auto& made = made_[static_cast<std::size_t>(panel)];
  // A failed MakeView leaves made false, so the next navigation tries to make the view again.
  if (!made) {
    void* widget = module_->MakeView(panel, window);
    if (widget == nullptr) {
      Report(panel, kWebNavigateError);
      return;
    }
    place.Host(widget);
    made = true;
  }
  module_->Navigate(panel, url, host);
}

void ModuleWebPanels::Report(int panel, int event) {
  const PanelPlace& place = places_[static_cast<std::size_t>(panel)];
  // Any event code other than the first two counts as NavigateError.
  const std::function<void(int)>* handler = event == kWebDownloadComplete   ? &events.DownloadComplete
                                            : event == kWebDocumentComplete ? &events.DocumentComplete
                                                                            : &events.NavigateError;
  if (!*handler) return;
  // Copied, so a report deferred through RunAsEvent keeps its handler even if events changes
  // before it runs.
  auto fn = *handler;
  if (place.RunAsEvent) {
    place.RunAsEvent([fn, panel] { fn(panel); });
  } else {
    fn(panel);
  }
}

void ModuleWebPanels::OnEvent(void* context, int panel, int event) {
  // Panels outside 1..2 are dropped before Report indexes places_ with them.
  if (panel != 1 && panel != 2) return;
  static_cast<ModuleWebPanels*>(context)->Report(panel, event);
}

}  // namespace pelmark::platform
