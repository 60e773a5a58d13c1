// The chat box, the private addressee chosen on an avatar, the chat gate and the one composer
// every sender uses.
#include <string>

#include "base/gbk.h"
#include "chat/chat.h"
#include "chat/forms.h"
#include "connection/connection.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "table/main_form.h"

namespace pelmark::chat {

namespace {

constexpr int kEnter = 13;
constexpr int kMaxHistoryBeforeClear = 100;

constexpr const char* kSaid = "说道： ";
constexpr const char* kTooFast = "（发送消息太快！）";
constexpr const char* kHushed = "牌局关键时刻禁言！";

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

// The text without its first character (UTF-8).
std::string DropFirstChar(const std::string& s) {
  if (s.empty()) return s;
  std::size_t n = 1;
  while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return s.substr(n);
}

// `text` with the first occurrence of `part` taken out.
std::string RemoveFirst(const std::string& text, const std::string& part) {
  if (part.empty()) return text;
  const auto at = text.find(part);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + text.substr(at + part.size());
}

void SetBox(Client& c, const std::string& text) {
  if (c.MainForm) c.MainForm->Chat.SetText(text);
}

std::string BoxText(const Client& c) { return c.MainForm ? c.MainForm->Chat.Text() : std::string(); }

// Near the end of a hand with wild cards the phrases are hushed.
bool PhrasesHushed(const Client& c) {
  const auto cards = c.custom[0].CardCount;
  return c.hand.WildCount != 0 && cards >= 1 && cards <= 6;
}

}  // namespace

bool ComposeAndSend(Client& c, const std::string& boxText, const std::optional<QuickPhrase>& phrase) {
  // Onlookers send no chat on any path, and their box stays as it is.
  if (c.session.IsWatching) return false;
  ChatState& s = c.chat;
  protocol::ChatMsg msg;
  msg.seatBit = static_cast<std::uint8_t>(c.custom[0].SeatBit);
  if (phrase) {
    if (PhrasesHushed(c)) {
      PushTicker(c, kHushed);
      return false;
    }
    msg.phraseList = phrase->list;
    msg.phraseNo = phrase->number;
    if (phrase->list == 2) msg.list2Mark = protocol::chat::kList2MarkValue;
  }
  SetBox(c, "");
  const std::string& nick = c.PlayerInfo[0].Nick;
  const bool isPrivate = !s.ChatPrefix.empty() && boxText.find(s.ChatPrefix) != std::string::npos;
  std::string text;
  if (phrase) {
    if (isPrivate) {
      text = phrase->text;
      msg.target = static_cast<std::uint8_t>(s.ChatTarget);
      if (s.ChatTarget == 0) text = nick + DropFirstChar(s.ChatPrefix) + phrase->text;
    } else {
      text = nick + kSaid + phrase->text;
    }
  } else {
    // An empty line, or the bare prefix, is dropped without a word; the addressee stays.
    if (boxText.empty() || Trim(boxText) == s.ChatPrefix) return false;
    if (isPrivate) {
      text = RemoveFirst(boxText, s.ChatPrefix);
      msg.target = static_cast<std::uint8_t>(s.ChatTarget);
      if (s.ChatTarget == 0) text = nick + DropFirstChar(s.ChatPrefix) + text;
    } else {
      text = nick + kSaid + boxText;
    }
  }
  s.ChatPrefix.clear();
  c.conn.ChatText = text;
  protocol::MessageBlock block = msg.Build();
  const bool queued = connection::SendMsg(c, block);
  c.conn.ChatText.clear();
  return queued;
}

void ChatKeyPress(Client& c, int& keyAscii) {
  TalkForm& talk = Talk(c);
  if (talk.Text1.ListCount() > kMaxHistoryBeforeClear) talk.Text1.Clear();
  if (keyAscii != kEnter || c.session.IsWatching) return;
  keyAscii = 0;  // Enter sends; the box takes no character for it
  ChatState& s = c.chat;
  if (s.ChatAllowed) {
    // Every Enter that passes closes the gate, whether or not a line leaves.
    s.ChatAllowed = false;
    if (c.MainForm) c.MainForm->TimerChat.SetEnabled(true);
    ComposeAndSend(c, BoxText(c));
    return;
  }
  if (BoxText(c).empty()) return;
  talk.Text1.AddItem(kTooFast);
  SetBox(c, "");
  if (talk.Text1.ListCount() > 0) talk.Text1.SetTopIndex(talk.Text1.ListCount() - 1);
}

void SendButton(Client& c) { ComposeAndSend(c, BoxText(c)); }

void TouClick(Client& c, int p) {
  if (!c.session.LoggedIn || p < 1 || p > 2) return;
  const std::string& nick = c.PlayerInfo[static_cast<std::size_t>(p)].Nick;
  if (nick.empty()) return;
  ChatState& s = c.chat;
  const std::string prefix = "你对" + nick + "说 ：";
  std::string rest = BoxText(c);
  s.ChatTarget = c.custom[static_cast<std::size_t>(p)].SeatBit;
  if (!rest.empty()) rest = RemoveFirst(rest, s.ChatPrefix);
  s.ChatPrefix = prefix;
  if (!c.MainForm) return;
  toolkit::TextBox& box = c.MainForm->Chat;
  box.SetText(prefix + rest);
  box.SetSelStart(static_cast<int>(base::CodePoints(box.Text())));
  box.SetFocus();
}

void TimerChatTick(Client& c) {
  if (c.MainForm) c.MainForm->TimerChat.SetEnabled(false);
  c.chat.ChatAllowed = true;
}

void Wire(Client& c) {
  if (!c.MainForm) return;
  table::MainForm& f = *c.MainForm;
  f.Chat.SetMaxLength(100);
  f.Chat.KeyPress = [&c](int& keyAscii) { ChatKeyPress(c, keyAscii); };
  f.TimerChat.OnTimer = [&c] { TimerChatTick(c); };
  // The seat layout loads avatars 1 and 2; those it has not loaded yet get no handler.
  for (int p = 0; p < 3; ++p) {
    if (f.Tou.Exists(p)) f.Tou[p].Click = [&c, p] { TouClick(c, p); };
  }
  for (int k = 0; k < 2; ++k) f.Sysmsg[k].Click = [&c] { ToggleTalk(c); };
  f.Lbchat.Click = [&c] { ToggleTalk(c); };
}

}  // namespace pelmark::chat
