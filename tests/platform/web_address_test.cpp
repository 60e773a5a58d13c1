// Which addresses the web panels and the rules page may load, and the web host setting's base.
#include <gtest/gtest.h>

#include "platform/web.h"

namespace pelmark::platform {
namespace {

// Accepted cases use http or https in any letter case and name a host; other schemes, relative
// paths, bare host names, an empty host, a space in the host or a trailing newline are refused.
TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
  struct Case {
    const char* url;
    bool ok;
  };
  for (const Case& k : {Case{"http://games.example/ad/adpmk.php", true}, Case{"HTTPS://games.example", true},
                        Case{"http://127.0.0.1:8080/info.html", true}, Case{"file:///etc/passwd", false},
                        Case{"javascript:alert(1)", false}, Case{"data:text/html,<b>x</b>", false},
                        Case{"about:blank", false}, Case{"ftp://games.example/", false},
                        Case{"/ad/adpmk.php", false}, Case{"games.example/x", false}, Case{"", false},
                        Case{"http://", false}, Case{"http:///x", false}, Case{"http://a b/", false},
                        Case{"http://games.example/\n", false}}) {
    // Streaming the address names the failing case.
    EXPECT_EQ(IsWebAddress(k.url), k.ok) << k.url;
  }
}

TEST(WebAddress, HostSettingBecomesABaseAddress) {
  struct Case {
    const char* host;
    const char* base;
  };
  for (const Case& k : {Case{"games.example", "http://games.example"},
                        Case{"games.example:8080/", "http://games.example:8080"},
                        Case{"https://games.example//", "https://games.example"},
                        Case{"HTTP://games.example", "HTTP://games.example"}, Case{"", ""},
                        Case{"file:///etc", ""}, Case{"ftp://games.example", ""}, Case{"a b", ""}}) {
    // An empty base means the setting cannot form a web address.
    EXPECT_EQ(WebBaseAddress(k.host), k.base) << k.host;
  }
}

}  // namespace
}  // namespace pelmark::platform
