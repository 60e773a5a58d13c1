// The props plug-in: notices, the store and the treasure chests. Filled in by the props
// subsystem; until then the plug-in is not running.
#pragma once

namespace pelmark::platform {

class PropsPlugin {
 public:
  virtual ~PropsPlugin() = default;
  // False: the plug-in is not running, and the table goes on without it.
  virtual bool Running() const = 0;
};

class PropsNotRunning final : public PropsPlugin {
 public:
  bool Running() const override { return false; }
};

}  // namespace pelmark::platform
