// The two web panels of the table window (1: the information panel, 2: the advertisement
// panel). Only http and https addresses on the configured web host are ever loaded.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/web_host.h"

namespace pelmark::platform {

// True for an http:// or https:// address with a host (the scheme in any case).
bool IsWebAddress(std::string_view url);

// The base address of the web host setting: "http://" put in front of a bare host, trailing
// slashes dropped. Empty when the setting is empty, names a scheme other than http or https, or
// does not make a web address.
std::string WebBaseAddress(std::string_view host);

class WebPanels {
 public:
  virtual ~WebPanels() = default;

  // What a panel reports, by panel number; set by the table. A panel's page (or a frame of it)
  // was fetched; its document is complete (may come more than once); it failed to load: a
  // refused address, a network error, an HTTP status of 400 or more, or a download.
  struct Events {
    std::function<void(int panel)> DownloadComplete;
    std::function<void(int panel)> DocumentComplete;
    std::function<void(int panel)> NavigateError;
  };
  Events events;

  // Where a panel's view lies on the table window, in plain terms (the table makes it from its
  // control): the window's native window (nullptr without a display); laying the engine's view,
  // a child of that window, over the place, which it then follows in place, size, visibility
  // and z-order; and running a report as one of the window's events, so that what the report
  // unloads is freed after it returns.
  struct PanelPlace {
    std::function<void*()> NativeWindow;
    std::function<void(void* view)> Host;
    std::function<void(const std::function<void()>& report)> RunAsEvent;
  };
  // Called once per panel, before any navigation.
  virtual void Place(int panel, PanelPlace place) = 0;
  // Loads `url` in panel 1 or 2 and keeps the panel on `host`, the web host's address
  // (WebBaseAddress): a later navigation of its page (a redirect, a link, a script) that leads
  // off the host is refused as a failed load. An address that is not IsWebAddress, or is not on
  // the host (OnWebHost), is ignored.
  virtual void Navigate(int panel, const std::string& url, const std::string& host) = 0;
};

// No web engine: the panels stay empty.
class NoWebPanels final : public WebPanels {
 public:
  void Place(int, PanelPlace) override {}
  void Navigate(int, const std::string&, const std::string&) override {}
};

}  // namespace pelmark::platform
