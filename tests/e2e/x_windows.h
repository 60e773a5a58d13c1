// X window ids as the end-to-end runs read them from xprop's output and hand them to wmctrl.
#pragma once

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace pelmark::e2e {

using WindowId = unsigned long;

inline std::string Hex(WindowId id) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lx", id);
  return buf;
}

// Every window id xprop names in `text` (0x... after a "#").
inline std::vector<WindowId> Ids(const std::string& text) {
  std::vector<WindowId> out;
  const std::size_t hash = text.find('#');
  if (hash == std::string::npos) return out;
  static const std::regex kId("0x[0-9a-fA-F]+");
  const std::string rest = text.substr(hash);
  for (auto it = std::sregex_iterator(rest.begin(), rest.end(), kId); it != std::sregex_iterator(); ++it) {
    out.push_back(std::stoul(it->str(), nullptr, 16));
  }
  return out;
}

}  // namespace pelmark::e2e
