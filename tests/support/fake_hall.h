// A scripted game hall for unit tests: the test says whether the hall exists and under which
// caption, plays the hall's messages to the client and reads what the client posted and sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hall_link.h"

namespace pelmark::support {

class FakeHall final : public platform::Hall {
 public:
  // ---- Hall ----
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  const std::string& Caption() const override { return caption_; }
  // True while present and the client's caption is the hall's (never for an empty caption).
  bool Find() override;
  // Recorded in `received` (sent = true) and answered with `answer`; restore and minimise
  // also change windowState.
  std::optional<std::uint32_t> Send(std::uint32_t message, std::uint32_t wParam = 0,
                                    std::uint32_t lParam = 0) override;
  // Recorded in `received` (sent = false).
  bool Post(std::uint32_t message, std::uint32_t wParam = 0, std::uint32_t lParam = 0) override;

  // ---- Script ----
  bool present = true;
  std::string hallCaption = "Quenby山庄";
  std::uint32_t answer = 0;
  // The hall posts (sent = false) or sends a message to the client now: OnMessage runs and its
  // answer is returned (0 when the client does not listen yet).
  std::uint32_t Deliver(std::uint32_t message, std::uint32_t wParam = 0,
                        std::uint32_t lParam = 0, bool sent = false);
  // The hall ends: it is no longer found and OnGone runs.
  void End();

  // ---- Record ----
  std::vector<platform::HallMessage> received;  // what the client posted and sent, in order
  std::string windowState = "normal";  // "normal" or "minimised"
  int finds = 0;

  // The message numbers the client posted (sends left out), in order.
  std::vector<std::uint32_t> Posted() const;

 private:
  std::string caption_;
};

}  // namespace pelmark::support
