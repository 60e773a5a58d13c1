// Opens a web address or a folder for the user, in the desktop's own browser or file manager.
#pragma once

#include <string>

namespace pelmark::platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens an http or https address, or an existing folder; anything else is refused. True
  // when the opener was started (whether it then succeeds is not known).
  virtual bool Open(const std::string& target) = 0;
};

// xdg-open, started directly (no command shell), with the target as its one argument.
class DesktopShell final : public Shell {
 public:
  bool Open(const std::string& target) override;
};

}  // namespace pelmark::platform
