// libFuzzer target: the game hall's window messages (message, wParam, lParam: three 32-bit
// little-endian words, as they travel), delivered to a client started by the session in one of
// its states (the first byte: connected, logged in, seated; each also with the hand flag; and in
// a real hand: bidding, doubling, playing). Every other frame is sent rather than posted, so it
// is answered. The loop runs a tick after each.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "session_driver.h"
#include "warm_up.h"

namespace {

std::uint32_t Word(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static pelmark::fuzz::WarmClient warm;
  pelmark::support::TestClient* t =
      warm.In(data[0] % pelmark::fuzz::kSessionStates, data[0] / pelmark::fuzz::kSessionStates);
  if (t == nullptr) std::abort();
  bool sent = false;
  for (std::size_t at = 1; at + 12 <= size && !t->c.Ended(); at += 12) {
    t->hall->Deliver(Word(data + at), Word(data + at + 4), Word(data + at + 8), sent);
    sent = !sent;
    t->loop.RunFor(60);
  }
  if (!t->c.Ended()) t->loop.RunFor(1000);
  warm.Leave();
  return 0;
}
