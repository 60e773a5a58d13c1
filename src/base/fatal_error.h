// The one exception of the program. Where a run-time failure ends the program (start-up, the
// dispatcher, the settlement), code checks the condition explicitly and throws FatalError; those
// three places catch it, restore the hall and end. Nothing else throws across subsystems.
#pragma once

#include <stdexcept>
#include <string>

namespace pelmark::base {

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace pelmark::base

namespace pelmark {
// Every subsystem throws and catches it, so it is named without its folder.
using base::FatalError;
}  // namespace pelmark
