// The props plug-in: notices, the store and the treasure chests. Filled in by the props
// subsystem; until then the plug-in is not running.
#pragma once

namespace pelmark::platform {

class PropsPlugin {
 public:
  virtual ~PropsPlugin() = default;
  // False: the plug-in is not running, and the table goes on without it.
  virtual bool Running() const = 0;
  // The hand is over: its settlement waits for the plug-in's results.
  virtual void InitShowEnd() {}
  // The player at table position 1 or 2 left: the plug-in forgets him.
  virtual void ClearUser(int position) { (void)position; }
};

class PropsNotRunning final : public PropsPlugin {
 public:
  bool Running() const override { return false; }
};

}  // namespace pelmark::platform
