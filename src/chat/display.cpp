// Received chat: dialect announcements, system lines, typed and private lines and quick
// phrases, the word filter, and the chat-log button's blink.
#include <array>
#include <string>

#include "chat/chat.h"
#include "chat/forms.h"
#include "connection/state.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "protocol/messages.h"
#include "sound/sound.h"
#include "table/main_form.h"
#include "toolkit/form.h"

namespace pelmark::chat {

namespace {

constexpr int kTickerChars = 45;
constexpr std::int16_t kBlinkSteps = 8;

// The bubble's fade as the chat display asks for it: peak alpha, fade-in and fade-out steps,
// and the hold counted in fade-in steps of the level.
constexpr int kBubblePeak = 210;
constexpr int kBubbleFadeIn = 8;
constexpr int kBubbleFadeOut = 4;
constexpr int kBubbleHold = 2000;

// The chat-log button's picture: highlighted or plain (nothing while the layout has not made it).
void ChatButtonBlink(Client& c, bool highlighted) {
  auto& buttons = c.MainForm->AnNiu;
  if (!buttons.Exists(1)) return;
  pictures::LoadGifResource(pictures::PictureNumber(c.pictures.AnNiuPics(highlighted ? 3 : 2)), "GIF", buttons[1]);
}

// Seat bits name a seat with exactly one of 1, 2 or 4.
bool IsSeatBit(int bit) { return bit == 1 || bit == 2 || bit == 4; }

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// Control characters from a peer become blanks before anything shows them.
std::string Blanked(std::string text) {
  for (char& ch : text) {
    if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
  }
  return text;
}

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

// The first `n` characters of UTF-8 text.
std::string FirstChars(const std::string& text, std::size_t n) {
  return protocol::FirstChars(text, n);
}

// The receiver's own copy of a quick phrase; empty when its list does not hold that number.
std::string LookUpPhrase(Client& c, int list, int number) {
  PhraseForm& f = huifu(c);
  const toolkit::ListBox& l = list == 1 ? f.List1 : f.List2;
  if (number < 1 || number > l.ListCount()) return {};
  return l.List(number - 1);
}

void ShowBubble(Client& c, int p, const std::string& phrase) {
  InitSpeakBox(c, p);
  const auto& box = c.speakBoxes[static_cast<std::size_t>(p)];
  if (!box || !box->Loaded()) return;
  box->Show();
  showMe(c, *box, p, phrase, kBubblePeak, kBubbleFadeIn, kBubbleFadeOut, kBubbleHold);
}

void AnnounceDialect(Client& c, const protocol::ChatMsg& r) {
  const int bit = r.seatBit & 0x0F;
  if (!IsSeatBit(bit)) return;
  const int p = protocol::RelativePosition(static_cast<std::uint8_t>(bit), c.custom[0].SeatBit);
  if (const auto digits = DialectDigits(r.dialectCode)) {
    c.PlayerInfo[static_cast<std::size_t>(p)].DialectCode = *digits;
  }
}

}  // namespace

std::string FilterChat(std::string text) {
  // The four persons' names at the head of the list are left empty: nobody is named here.
  static const std::array<const char*, 15> kBlocked = {
      "", "", "", "",
      "法轮功", "他妈的", "她妈的", "它妈的", "婊子养的", "婊子", "淫", "色情", "黄色", "shit", "fuck"};
  for (const char* word : kBlocked) ReplaceAll(text, word, "");
  return text;
}

void OnChat(Client& c, const protocol::ChatMsg& r) {
  if (r.IsPropFrame()) return;
  if (r.IsDialectAnnouncement()) {
    AnnounceDialect(c, r);
    return;
  }
  const std::string text = Blanked(r.text);
  const int bit = r.seatBit & 0x0F;
  if (bit == 0) {
    // A system line: whole into the ticker, unfiltered, no blink.
    AddHistoryLine(c, text);
    PushTicker(c, text);
    return;
  }
  const std::uint8_t own = c.custom[0].SeatBit;
  const int p = protocol::RelativePosition(static_cast<std::uint8_t>(bit), own);
  const std::string& ownNick = c.PlayerInfo[0].Nick;
  const std::string& nick = c.PlayerInfo[static_cast<std::size_t>(p)].Nick;

  if (r.phraseList == 1 || r.phraseList == 2) {
    const std::string phrase = LookUpPhrase(c, r.phraseList, r.phraseNo);
    const bool normal = c.MainForm && c.MainForm->GetWindowState() == toolkit::kNormal;
    if (!phrase.empty() && normal && IsSeatBit(bit)) {
      ShowBubble(c, p, phrase);
      sound::PlayPhraseVoice(c, p, r.phraseList, r.phraseNo);
    }
  }

  std::string line;
  if (r.target != 0) {
    // The receiver composes an addressed line itself.
    const int t = protocol::RelativePosition(r.target, own);
    line = nick + "对" + c.PlayerInfo[static_cast<std::size_t>(t)].Nick + "说道： " + text;
    if (p == 0) ReplaceAll(line, ownNick, "你");
    if (t == 0) ReplaceAll(line, ownNick, "你");
  } else {
    // A line to everybody is shown as sent only when it speaks under the speaker's own name.
    line = text;
    if (!StartsWith(text, nick + "说道： ") && !StartsWith(text, nick + "对")) {
      line = nick + "说道： " + text;
    }
    if (p == 0) ReplaceAll(line, ownNick, "你");
  }
  line = FilterChat(line);
  AddHistoryLine(c, line);
  PushTicker(c, FirstChars(line, kTickerChars));
  if (p != 0) {
    c.chat.BlinkSteps = kBlinkSteps;
    c.conn.SoftTimers[connection::kBlinkSlot].Start();
  }
}

void BlinkStep(Client& c) {
  ChatState& s = c.chat;
  if (s.BlinkSteps <= 0) {
    ChatButtonBlink(c, false);
    c.conn.SoftTimers[connection::kBlinkSlot].Stop();
  } else {
    ChatButtonBlink(c, s.BlinkSteps % 2 == 0);
    --s.BlinkSteps;
  }
  c.conn.SoftTimers[connection::kBlinkSlot].Count = 0;
}

}  // namespace pelmark::chat
