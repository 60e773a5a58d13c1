// libFuzzer target: received chat lines, quick phrases and dialect announcements (type-19
// blocks) through chat::OnChat, on a client started by the session and seated, in or out of a
// hand, with player records whose nicknames come from the input. The first byte chooses the
// state and whether the table window is minimised; then three 16-byte GBK nicknames (positions
// 0 to 2); then 272-byte blocks, each read as a chat message whatever its type byte says and
// handed to OnChat. The loop runs a tick after each, and at the end until every bubble has
// faded out and the chat button's blink has ended (6 s at most; a bubble takes 5). A first byte
// of 0xF8 or more (one wild card in the hand states) runs it the whole 6 s, so that the table's
// own clocks come round too (the seated table's keep-alive every 5 s).
//
// Nothing may crash, hang, touch memory out of bounds or throw out of OnChat.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include "base/gbk.h"
#include "chat/chat.h"
#include "connection/state.h"
#include "protocol/messages.h"
#include "session_driver.h"
#include "warm_up.h"
#include "table/main_form.h"

namespace {

constexpr std::size_t kNickBytes = 16;
constexpr std::size_t kHeader = 1 + 3 * kNickBytes;
constexpr int kStates[] = {2, 5, pelmark::fuzz::kDealtState, pelmark::fuzz::kPlayingState};
// The first byte from which the table idles on after the chat (see above).
constexpr std::uint8_t kIdleOn = 0xF8;

// A phrase file like the shipped one, shorter: three phrases in the first list, two in the second.
void WritePhrases(pelmark::support::TestClient& t) {
  std::ofstream(t.home->File("chat.ini"), std::ios::binary)
      << pelmark::base::ToGbk("[Phrase1]\r\nnum=3\r\n1=大家好\r\n2=快点吧\r\n3=不要走\r\n"
                              "[Phrase2]\r\nnum=2\r\n1=你好\r\n2=谢谢\r\n");
}

// Whether a bubble is still fading or the chat button still blinks.
bool ChatShowing(const pelmark::Client& c) {
  for (const auto& box : c.speakBoxes) {
    if (box && box->Loaded() && box->tmrFadeIn.Enabled()) return true;
  }
  return c.chat.BlinkSteps > 0 || c.conn.SoftTimers[pelmark::connection::kBlinkSlot].Flag;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using pelmark::protocol::kMessageSize;
  using pelmark::protocol::MessageBlock;
  if (size < kHeader) return 0;
  static pelmark::fuzz::WarmClient warm;
  pelmark::support::TestClient* t = warm.In(kStates[data[0] % 4], data[0] / 8);
  if (t == nullptr) std::abort();
  WritePhrases(*t);
  t->c.MainForm->SetWindowState((data[0] & 4) != 0 ? pelmark::toolkit::kMinimized : pelmark::toolkit::kNormal);
  // The server's nicknames go back before the client leaves, so that the input's own are freed
  // within the input and its allocations and frees balance (libFuzzer runs an input whose do
  // not once more, under its leak check).
  std::array<std::string, 3> served;
  for (std::size_t p = 0; p < 3; ++p) {
    const char* field = reinterpret_cast<const char*>(data + 1 + p * kNickBytes);
    const std::string raw(field, std::find(field, field + kNickBytes, '\0'));
    served[p] = std::move(t->c.PlayerInfo[p].Nick);
    t->c.PlayerInfo[p].Nick = pelmark::base::FromGbk(raw);
  }

  for (std::size_t at = kHeader; at + kMessageSize <= size && !t->c.Ended(); at += kMessageSize) {
    MessageBlock m = MessageBlock::FromBytes(std::span<const std::uint8_t>(data + at, kMessageSize));
    m.SetType(pelmark::protocol::msgtype::kChatMsg);
    pelmark::chat::OnChat(t->c, pelmark::protocol::ChatMsg::Read(m));
    t->loop.RunFor(40);
  }
  constexpr int kTickMs = 50;
  constexpr int kLongestShowMs = 6000;
  const bool idleOn = data[0] >= kIdleOn;
  for (int ms = 0; ms < kLongestShowMs && !t->c.Ended() && (idleOn || ChatShowing(t->c)); ms += kTickMs) {
    t->loop.RunFor(kTickMs);
  }
  for (std::size_t p = 0; p < 3; ++p) t->c.PlayerInfo[p].Nick = std::move(served[p]);
  warm.Leave();
  return 0;
}
