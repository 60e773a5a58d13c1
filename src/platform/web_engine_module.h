// The web engine as a module of its own, loaded from the program's folder at the first
// navigation: until a page is wanted, no web engine library is mapped and no helper process
// runs. The module and the program are built together, so C++ crosses the boundary.
#pragma once

#include <string>

namespace pelmark::platform {

// What a panel reports, as WebPanels::Events names them.
enum WebEvent : int { kWebDownloadComplete = 1, kWebDocumentComplete = 2, kWebNavigateError = 3 };
using WebEventFn = void (*)(void* context, int panel, int event);

class WebEngineModule {
 public:
  virtual ~WebEngineModule() = default;
  // Makes panel 1 or 2's view as a child of `parent` (a QWidget*) and returns it (a QWidget*);
  // nullptr when it cannot.
  virtual void* MakeView(int panel, void* parent) = 0;
  // Loads an http or https address in the panel's view; the view's page then stays on `host`
  // (the web host's address): every navigation of its main frame must be on it.
  virtual void Navigate(int panel, const std::string& url, const std::string& host) = 0;
};

// The module's one entry point: every event goes to `fn` with `context`.
using CreateWebEngineModuleFn = WebEngineModule* (*)(WebEventFn fn, void* context);
inline constexpr const char* kWebEngineModuleFile = "libpelmark_web.so";
inline constexpr const char* kWebEngineModuleEntry = "pelmark_create_web_engine";

}  // namespace pelmark::platform
