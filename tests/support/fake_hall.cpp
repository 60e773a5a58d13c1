/*
 * Find gates every outgoing call: Send and Post record into received only while the hall is
 * present under the matching caption. Deliver and End hand the hall's own messages and its ending
 * to the client's handlers through RunEvent.
 */
#include "support/fake_hall.h"

namespace pelmark::support {

bool FakeHall::Find() {
  ++finds;
  // An empty client caption never matches, even if hallCaption is set empty too.
  return present && !caption_.empty() && caption_ == hallCaption;
}

std::optional<std::uint32_t> FakeHall::Send(std::uint32_t message, std::uint32_t wParam,
                                            std::uint32_t lParam) {
  if (!Find()) return std::nullopt;
  received.push_back(platform::HallMessage{message, wParam, lParam, true});
  // windowState changes only for sends that passed Find, after they are recorded.
  if (message == platform::kWmSysCommand && wParam == platform::kScRestore) windowState = "normal";
  if (message == platform::kWmSysCommand && wParam == platform::kScMinimize) windowState = "minimised";
  return answer;
}

bool FakeHall::Post(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) {
  if (!Find()) return false;
  received.push_back(platform::HallMessage{message, wParam, lParam, false});
  return true;
}

std::uint32_t FakeHall::Deliver(std::uint32_t message, std::uint32_t wParam,
                                std::uint32_t lParam, bool sent) {
  if (!OnMessage) return 0;
  auto handler = OnMessage;  // a copy: the handler may destroy the hall, as with the real link
  std::uint32_t result = 0;
  // The result and the handler copy are locals, so they stay valid if the handler destroys this
  // hall.
  RunEvent([&] { result = handler(platform::HallMessage{message, wParam, lParam, sent}); });
  return result;
}

void FakeHall::End() {
  // present is cleared before OnGone runs, so a handler that calls Find, Send or Post already sees
  // the hall gone.
  present = false;
  if (OnGone) {
    auto handler = OnGone;
    RunEvent(handler);
  }
}

// This filters received down to posts, keeping their order.
std::vector<std::uint32_t> FakeHall::Posted() const {
  std::vector<std::uint32_t> out;
  for (const platform::HallMessage& m : received) {
    if (!m.sent) out.push_back(m.message);
  }
  return out;
}

}  // namespace pelmark::support
