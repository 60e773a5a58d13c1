// The two web panels of the table window (1: the information panel, 2: the advertisement
// panel). Only http and https addresses are ever loaded.
#pragma once

#include <string>
#include <string_view>

namespace pelmark::platform {

// True for an http:// or https:// address with a host (the scheme in any case).
bool IsWebAddress(std::string_view url);

class WebPanels {
 public:
  virtual ~WebPanels() = default;
  // Loads `url` in panel 1 or 2; an address that is not IsWebAddress is ignored.
  virtual void Navigate(int panel, const std::string& url) = 0;
};

// No web engine: the panels stay empty.
class NoWebPanels final : public WebPanels {
 public:
  void Navigate(int, const std::string&) override {}
};

}  // namespace pelmark::platform
