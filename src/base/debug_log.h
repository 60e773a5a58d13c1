// Debug lines for following the client's course: written to standard error when PELMARK_DEBUG is
// set to anything but "0" or empty, read once; silent otherwise.
#pragma once

#include <cstdlib>
#include <iostream>
#include <string>

namespace pelmark::base {

inline bool DebugOn() {
  static const bool on = [] {
    const char* v = std::getenv("PELMARK_DEBUG");
    return v != nullptr && v[0] != '\0' && std::string(v) != "0";
  }();
  return on;
}

inline void DebugLog(const std::string& line) {
  if (DebugOn()) std::clog << "pelmark: " << line << "\n";
}

}  // namespace pelmark::base
