// libFuzzer target: what the game server sends, through the socket's data arrival, the receive
// ring, the main loop's tick and the dispatcher, on a client started by the session. The first
// byte chooses the client's state (connected, logged in, seated; each also with the hand flag;
// seated and dealt, bidding, doubling or playing, with 0 to 4 wild cards); the rest
// is a sequence of 273-byte pieces, a 272-byte message after one byte that chooses where the
// message is cut into two arrivals. The loop runs a tick after each arrival.
//
// The client may end through its failure path (restore the hall, end) but must never crash,
// hang, touch memory out of bounds, or leave a state the next message trips on.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "session_driver.h"
#include "warm_up.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using pelmark::protocol::kMessageSize;
  if (size == 0) return 0;
  static pelmark::fuzz::WarmClient warm;
  pelmark::support::TestClient* t =
      warm.In(data[0] % pelmark::fuzz::kSessionStates, data[0] / pelmark::fuzz::kSessionStates);
  if (t == nullptr) std::abort();
  constexpr std::size_t kPiece = kMessageSize + 1;
  for (std::size_t at = 1; at + kPiece <= size && !t->c.Ended(); at += kPiece) {
    const std::size_t cut = data[at] % (kMessageSize + 1);
    const std::uint8_t* msg = data + at + 1;
    if (cut > 0) {
      t->socket->Arrive(std::span<const std::uint8_t>(msg, cut));
      t->loop.RunFor(60);
    }
    if (t->c.Ended()) break;
    t->socket->Arrive(std::span<const std::uint8_t>(msg + cut, kMessageSize - cut));
    t->loop.RunFor(60);
  }
  // A few more seconds: the clocks and the keep-alive run on what the messages left.
  if (!t->c.Ended()) t->loop.RunFor(3000);
  warm.Leave();
  return 0;
}
