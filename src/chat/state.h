// The chat's share of the client's state (c.chat): the private-chat addressee, the chat box's
// 800 ms gate, the Alt-then-C shortcut and the chat-log button's blink.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pelmark::chat {

struct ChatState {
  // The private prefix that stands in the chat box, "你对" & nickname & "说 ："; empty when no
  // addressee is chosen. Emptied by the next line that leaves and by a quick phrase.
  std::string ChatPrefix;
  // The addressee's seat bit (1, 2 or 4) from the last avatar click; 0 nobody. Outlives the
  // prefix: only the next click or an accepted login changes it.
  std::int16_t ChatTarget = 0;
  // The chat box may send; false for 800 ms after each Enter that passed the gate.
  bool ChatAllowed = true;
  // Alt seen (0) and C seen (1): both close the chat history; shared with the table's own
  // Alt-then-C shortcut that opens it.
  std::array<std::int16_t, 2> AltC{};
  // Blink steps of the chat-log button left; the main loop counts them down.
  std::int16_t BlinkSteps = 0;
};

}  // namespace pelmark::chat
