// libFuzzer target: the video setting file vidiosetting.ini as a user, an older version or a
// damaged disk left it. The input is the file's bytes, read by the session's start-up on the
// fakes. Nothing in the file may stop the start or crash it; and what the start-up leaves in the
// file (a damaged setting is written back as on) must read the same at the next start, so a
// damaged file never turns the video off or on behind the user's back.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "session_driver.h"

namespace {

constexpr const char* kVideoFile = "vidiosetting.ini";

std::unique_ptr<pelmark::support::TestClient> StartWith(const std::string& file) {
  return pelmark::fuzz::StartedClient(0, 0, pelmark::fuzz::kCommandLine, [&file](pelmark::support::TestClient& t) {
    std::ofstream(t.home->File(kVideoFile), std::ios::binary) << file;
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pelmark::fuzz::WarmUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string left;
  bool on = false;
  {
    auto first = StartWith(std::string(reinterpret_cast<const char*>(data), size));
    if (!first) std::abort();
    on = first->c.vchat.VideoOn;
    std::ifstream in(first->home->File(kVideoFile), std::ios::binary);
    left.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto again = StartWith(left);
  if (!again || again->c.vchat.VideoOn != on) std::abort();
  return 0;
}
