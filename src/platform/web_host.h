// The rule that keeps the web panels on the configured web host. The table applies it before it
// sends a panel anywhere, and the web engine to every later navigation of the panel's page
// (redirects, links, scripts), so that no page leads a panel off the host.
#pragma once

#include <string>
#include <string_view>

namespace pelmark::platform {

// The host and port of a web address, in lower case; empty when it names a user part (nothing
// to hide another host behind) or has no "://".
inline std::string WebAuthority(std::string_view url) {
  const std::size_t start = url.find("://");
  if (start == std::string_view::npos) return {};
  std::string authority(url.substr(start + 3));
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != std::string::npos) return {};
  for (char& ch : authority) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return authority;
}

// True when the web address's host is the one of `base` (the web host's address), with the
// same port when `base` names one (any port otherwise).
inline bool OnWebHost(std::string_view url, std::string_view base) {
  const std::string want = WebAuthority(base);
  const std::string authority = WebAuthority(url);
  if (want.empty() || authority.empty()) return false;
  if (authority == want) return true;
  return want.find(':') == std::string::npos && authority.rfind(want + ":", 0) == 0;
}

}  // namespace pelmark::platform
