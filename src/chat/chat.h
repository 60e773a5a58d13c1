// The chat at the table: the chat box and the private addressee, the one composer every sender
// uses, the display of received chat lines with the word filter, the chat history window and
// the two-line ticker, the quick phrases and the speech bubbles. What the other parts may call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chat/forms.h"
#include "client/client.h"
#include "protocol/messages.h"
#include "toolkit/controls.h"

namespace pelmark::chat {

// ---- Wiring ----

// Sets the chat's handlers on the table window (chat box, avatars, ticker, chat-log label, the
// chat gate's timer); the start-up calls it once the table window exists.
void Wire(Client& c);

// ---- Sending ----

// A quick phrase to send: its list (1 or 2), its number in the list from 1 and its text.
struct QuickPhrase {
  std::uint8_t list = 0;
  std::uint8_t number = 0;
  std::string text;
};

// The one composer of every chat line that leaves: the chat box's Enter, the send button and a
// quick phrase's double click. An onlooker sends nothing and nothing is touched. Otherwise the
// chat box is emptied; a typed text that is empty or the bare private prefix is dropped; a
// phrase is refused near the end of a hand with wild cards (a ticker notice). A private line
// (the prefix found in `boxText`) goes to ChatTarget, or names the addressee publicly when
// ChatTarget is 0; any other line goes to everybody behind the own nickname. ChatPrefix is
// emptied, ChatTarget kept. True when a message was queued.
bool ComposeAndSend(Client& c, const std::string& boxText,
                    const std::optional<QuickPhrase>& phrase = std::nullopt);

// KeyPress of the chat box: clears a history of more than 100 lines; Enter sends through the
// 800 ms gate, or reports "（发送消息太快！）" in the history when the gate is closed.
void ChatKeyPress(Client& c, int& keyAscii);
// The send button AnNiu(0): the box's text through the composer, without the gate.
void SendButton(Client& c);
// Click of avatar p: chooses the other player at p as the next line's addressee and puts the
// private prefix in front of the box's text. Also called as a plain call (the props pump).
void TouClick(Client& c, int p);
// TimerChat's tick: reopens the gate.
void TimerChatTick(Client& c);

// ---- Receiving ----

// A received chat message (type 19): a dialect announcement, a system line, a typed or private
// line or a quick phrase with its bubble and voice, into the history and the ticker; another
// player's line starts the chat-log button's blink. A props plug-in frame is not the chat's:
// nothing of it shows (the props part passes it on).
void OnChat(Client& c, const protocol::ChatMsg& m);
// The text without the blocked words.
std::string FilterChat(std::string text);
// The main loop's step of the chat-log button's blink (the blink slot): the highlighted and the
// plain picture take turns while blink steps are left, then the plain one stays and the slot
// stops.
void BlinkStep(Client& c);

// ---- History and ticker ----

// The chat history window, made and loaded hidden at its first use.
TalkForm& Talk(Client& c);
// Adds `text` to `list` as lines wrapped at `width` columns (a double-byte character counts
// two); later lines start with a blank. Nothing for an empty text.
void AddWrappedText(toolkit::ListBox& list, std::string_view text, int width);
// Whether the first character of `s` is one byte in GBK (a character GBK lacks counts as one).
bool IsSingleByteChar(std::string_view s);
// Puts a line into the two-line ticker under the table: the upper line first, then the lower,
// then the lower moves up.
void PushTicker(Client& c, const std::string& line);
// Adds a line to the history (wrapped for the screen scale) and scrolls to its end.
void AddHistoryLine(Client& c, const std::string& line);
// Alt (18) then C (67), in either order and not held together, with no other key between: the
// key is noted in AltC; true, and AltC emptied, when it completes the pair.
bool AltThenC(Client& c, int keyCode);
// Places the chat history or the quick phrases over the lower middle of the table area.
void PlaceOverTable(Client& c, toolkit::Form& window);
// Click on the ticker or the chat-log label: hides the quick phrases, toggles the history.
void ToggleTalk(Client& c);
// Empties the history (the return to idle).
void ClearHistory(Client& c);

// ---- Quick phrases ----

// The quick-phrase window, made and loaded hidden at its first use: its lists come from
// chat.ini in the program folder (at most 255 phrases a list).
PhraseForm& huifu(Client& c);
// Double click on list 1 or 2: sends the selected phrase, or refuses; hides the window.
void PhraseDblClick(Client& c, int list);

// ---- Speech bubbles ----

// Makes, shapes, places and shows the bubble of position p unless it is loaded already.
void InitSpeakBox(Client& c, int p);
// Places the bubble for `seat`, shows the phrase and starts the fade.
void showMe(Client& c, SpeakBoxForm& box, int seat, const std::string& phrase, int perc, int fadeIn,
            int fadeOut, int showTime);
// A constant alpha 0 to 255 for the window; false and no change outside that range.
bool SetWindowAlpha(toolkit::Form& window, int alpha);
// The topmost band on (flag -1) or off (any other flag).
void SetTopMost(toolkit::Form& window, int flag);
// The table window was minimised: every loaded bubble hides.
void HideSpeakBoxes(Client& c);
// The table window was restored: every loaded bubble stops its fade, turns transparent, hides
// and goes topmost.
void ResetSpeakBoxes(Client& c);
// The return to idle: every bubble is unloaded; the next phrase loads it again.
void UnloadSpeakBoxes(Client& c);

}  // namespace pelmark::chat
