// The hand flow, what the rest of the client may use: the reset of a hand's game data, and the
// bookkeeping of the card pictures each position has on the table (its latest play, what it had
// before, the frames over played wild cards).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "client/client.h"
#include "client/phase.h"
#include "hand/boards.h"
#include "protocol/message.h"
#include "protocol/messages.h"
#include "table/exit_form.h"
#include "toolkit/controls.h"
#include "rules/state.h"

namespace pelmark::hand {

using client::Phase;

namespace detail {
struct Selection;
}  // namespace detail

// Empties the per-hand fields before the next hand: every seat's last score, landlord flag,
// card pictures (the codes stay) and card count, the final scores, the wild card, the first
// player out and the hand-running flag. WildCount, WildCards and Multiple keep their values.
void ClearGameData(Client& c);
// The same operation under the name the paths of getting ready use.
void InitGameData(Client& c);
// The hand's share of the table reset (the session's ResetTableView, after the table's own): ends
// the hand's lifetime (every wait of a handler that began in it ends),
// forgets what each position shows and showed before, the wild-card frames, the bombs counted
// and the base score, closes the play notice and the reading chooser, and empties the hero
// board's totals while the table has counted no game.
void ResetHand(Client& c);

// A play of position p (`images` its card pictures) or a pass (empty) replaces what p shows:
// the pictures p had before are hidden, those on the table now are hidden and kept as the prior
// row, the new play becomes the table row, and p's wild-card frames are hidden.
void ReplaceShown(Client& c, int p, std::span<const std::int16_t> images);
// The turn comes to the local player: both own rows and the own frames are hidden, every count
// kept.
void HideOwnRowsForTurn(Client& c);
// The automatic lead on a time-out: the own table row is hidden and becomes the one card.
void ShowAutoLead(Client& c, std::int16_t image);
// The end of a trick: every position's table row and its frames are hidden, nothing is cleared.
void HideTrick(Client& c);
// Lays the next wild-card frame over `card` of position p while fewer than five are handed out
// this hand; returns the frame's index, or -1 when none is left.
int LayWildFrame(Client& c, int p, const toolkit::Image& card);

// ---- Multipliers ----

// a x b as a 64-bit product, capped to the 32-bit range: a multiple never overflows.
std::int32_t CappedProduct(std::int64_t a, std::int64_t b);

// ---- The deal ----

// The deal message: brings the table from the pause between hands into a hand and deals.
void OnDeal(Client& c, const protocol::DealMsg& d);
// Stores the wild cards and the own 17 cards and lays them out between the deal animation's
// steps; the own hand is emptied first. Returns early when the player is leaving, or when a
// table reset, an unload or the end of the client ends one of its waits (false then).
bool DealCards(Client& c, const protocol::DealMsg& d);
// One step of the deal animation (stage 0 first, 2 middle, 1 last): the flying card to the own,
// the right and the left seat and the side stacks grown. False when a wait was cut short.
bool DealAnimation(Client& c, int stage);
// trmMovePai's tick: the flying card moves 75 pixels along each set direction.
void MoveDealtCard(Client& c);

// ---- Bidding, landlord, doubling ----

void OnBidState(Client& c, const protocol::BidStateMsg& m);
void OnDoubleState(Client& c, const protocol::DoubleStateMsg& m);
// Puts the clock at position p's place (0 own, 1 left, 2 right).
void PlaceClock(Client& c, int p);
// Closes a local bid or doubling turn: the bid clock stops, its decision flag clears, the seven
// answer buttons are hidden and disabled. Every stop of the bid clock goes through here.
void CloseDecisionTurn(Client& c);
// Starts the bid clock as the count-down to getting ready, `secs` seconds (1 in boss mode): any
// decision turn closes first, so its expiry can never send a bid; the clock shows at its last
// place, the multiple and the base score are hidden.
void StartReadyClock(Client& c, int secs);
// Shows bubble `index` of the bid table at position p (1 or 2) and records it; an index past
// the table shows nothing. False when nothing was shown.
bool ShowBidBubble(Client& c, int p, int index);

// ---- The end of a hand ----

// The hand-side steps of the settlement message: ends the hand on the table (clock off, score
// board emptied, the plug-in's smoke held) and moves it to Settling; the props part then settles
// it at once, or holds it while the plug-in runs. Nothing before the login or without a table.
void OnHandOver(Client& c, const protocol::HandOverMsg& m);
// Settles a finished hand: the others' cards shown, the score and hero boards filled, balances,
// levels, the landlord's face and voice, the ready clock, the board saved to the history file.
// True when a player left while the plug-in held the settlement: the caller shuts it down now.
bool SuanFen(Client& c, const protocol::HandOverMsg& h);
// The smallest positive wealth multiple of the four seats, 0 when none is positive.
std::int32_t MinWealthMultiple(const Client& c);
// A score as the boards show it: the whole value in decimal, "-" in front when negative, no
// decimals or exponent; exact for every whole number up to 2^53.
std::string NumberText(double v);
// Blanks in front until the text is `width` characters long (characters, not bytes); a longer
// text stays as it is.
std::string PadLeft(const std::string& text, int width);

// ---- The clocks, a step of the main loop's tick ----

// The play clock (slot 6), then the bid clock (slot 7), once a second by the wall clock.
void ClockStep(Client& c);

// ---- The Ready button ----

// The Ready button's action. `resetSession` returns the client to idle (the table was closed
// under the player: the session's reset runs first).
void ReadyClick(Client& c, const std::function<void()>& resetSession);
// Wires the events of the table window that the hand flow owns (the deal mover's timer).
void WireEvents(Client& c);

// ---- The table's tools: tool buttons, phrase buttons, keys, tips and pop-ups ----

inline constexpr int kKeyF1 = 112;
inline constexpr int kKeyF6 = 117;
inline constexpr int kKeyEsc = 27;
inline constexpr int kKeyShift = 16;
inline constexpr int kKeyAlt = 18;
inline constexpr int kKeyC = 67;

// Wires the tool buttons' pictures, the phrase buttons, the key handlers of the table, the chat
// box and the window, the chat box's focus, the tips and the pop-ups on the table window, and
// makes the exit dialog and the player pop-up. The tool buttons' Click stays the session's.
void WireTools(Client& c);

// The exit confirmation and the player pop-up, made at their first use.
table::ExitForm& ExitDialog(Client& c);
table::InformationForm& InformationWindow(Client& c);

// Picture states of tool button k (0..8) and phrase button k (1, 2): a move shows the hover
// picture once, a press the pressed one and a release the hover one again, only after a move.
void ToolButtonMouseMove(Client& c, int k);
void ToolButtonMouseDown(Client& c, int k);
void ToolButtonMouseUp(Client& c, int k);
void PhraseButtonMouseMove(Client& c, int k);
void PhraseButtonMouseDown(Client& c, int k);
void PhraseButtonMouseUp(Client& c, int k);
// The pointer on the bare table: every hovered tool, phrase and store button shows its normal
// picture again.
void RestoreHoveredButtons(Client& c);
// The pointer on the location strip: only the store and phrase buttons, which lie on the strip,
// show their normal pictures again; the tool buttons wait for the bare table.
void RestoreStoreAndPhraseButtons(Client& c);
// The pointer on the bare table: the task box and the player pop-up go.
void HideTableTips(Client& c);
// A click on the table: the history, phrases, settings, dialect windows, boards, player pop-up
// and task box go; the exit dialog stays.
void ClosePopups(Client& c);

// A click on tool button k, except 2 (the Ready button, the session's): 0 send the chat box,
// 1 chat history, 3 settings, 4 boss key, 5 score board, 6 hero board, 7 rules page, 8 exit.
void ToolButtonClick(Client& c, int k);
// A click on phrase button k (1 or 2): the quick phrases with list k, or closed.
void PhraseButtonClick(Client& c, int k);
// Shows or hides the exit dialog over the table window; the exit button makes it topmost and
// may show the seat-shuffle background, Esc does neither. Nothing while a leave runs.
void ToggleExitDialog(Client& c, bool fromExitButton);
// The exit dialog's Load: its button pictures and the background for the table's state.
void ExitDialogLoad(Client& c);

// The key handlers: the table's (F1 the full boss key, Esc the exit dialog, Alt then C the chat
// history; also the automatic boss key and the props plug-in's keys), the chat box's (F1 the
// full boss key) and the window's (F1 the form-level boss key). The plug-in, while it runs,
// gets F1 to F6 as each handler passes them.
void TableKeyDown(Client& c, int keyCode, int shift);
void ChatKeyDown(Client& c, int& keyCode, int shift);
void FormKeyDown(Client& c, int& keyCode, int shift);

// Tips on the table: the task box over the task animation (x, y the pointer in table pixels) and
// over a hole card or the task marker (x, y in the picture); the wealth tooltip; the store
// button's hover; the pop-up of the player at position p.
void TaskAnimationMouseMove(Client& c, double x, double y);
void HoleCardMouseMove(Client& c, const toolkit::Control& picture, bool cardShown, double x, double y);
void WealthMouseMove(Client& c);
void BankMouseMove(Client& c);
void ShowPlayerPopup(Client& c, int p);
// A pop-up value: whole numbers without a decimal point, others as their shortest decimal text.
std::string PopupNumber(double v);

// ---- The local play ----

// The play button or a right click: the raised cards are played when they read one way that
// may be played, refused with the illegal-play notice, or offered in the reading chooser; with
// nothing raised a right click passes (not on a lead). The cards are laid out before the play
// message is queued; a wait ended by a table reset ends the request there.
void PlaySelectedCards(Client& c);
// Plays row `row` of the readings with the selection; `chosen` from the reading chooser (the
// cards appear at their places without a slide). False when a reset ended one of its waits.
bool PlayReading(Client& c, int row, const detail::Selection& sel, bool chosen);
// Every raised card of the hand goes back to the row (a hover lift too); RaisedCount 0. The own
// cards on the table are not the hand's and stay where they lie.
void LowerRaisedCards(Client& c);
// The reading's ranks as the chooser shows them: 3..10, J, Q, K, A, 2, 小王, 大王.
std::string ReadingText(const rules::ReadingRow& reading, int n);
// Hides the illegal-play notice when it shows.
void HideChuPai(Client& c);
// Closes an open reading chooser and enables the table window again.
void CloseChooser(Client& c);
// Both: the turn ended some other way (time-out, a play message, reset, leaving).
void ClosePlayWindows(Client& c);
// The hand ended under a turn (a settlement, a player leaving, a closed table, a reset): the
// chooser and the notice close, the play clock and a decision clock stop (with the clock's face),
// the play and decision buttons go and the turn's flags clear, so nothing is played, passed or
// bid until a new turn opens. A ready clock runs on. Every end of a hand runs it
// (client::EndHand).
void EndTurn(Client& c);
// The server's messages move the hand forward to phase p; a later one is kept (a late message
// of an earlier step moves nothing back).
void AdvanceTo(Client& c, Phase p);
// The chooser's events.
void ChooserLoad(Client& c);
void ChooserLabelClick(Client& c, int index);
void ChooserNextClick(Client& c);
void ChooserCancelClick(Client& c);
void ChooserMouseMove(Client& c);
void ChooserNextMouseMove(Client& c);
void ChooserCancelMouseMove(Client& c);

// ---- Plays of every seat (the play message, type 6) ----

void OnPlayState(Client& c, const protocol::PlayStateMsg& m);
// A play of any seat as the server broadcasts it: the multiple and the bomb list for every
// seat; another seat's cards laid out, counted off and sounded. False when a reset ended a wait.
bool ShowPlayedCards(Client& c, const protocol::PlayStateMsg& m);
void PlayComboSound(Client& c, int p, int type, int n);
bool ShowBombEffect(Client& c, int p, int type);
void ShowBombBubble(Client& c, int p, int type);
void ShowCardsLeft(Client& c, int p, int type);

// ---- The table window's mouse input for the hand ----

void CardMouseDown(Client& c, int index, int button);
void CardMouseMove(Client& c, int index, double x, double y);
void TableMouseDown(Client& c, int button);
void Pic2MouseDown(Client& c, int button);
void TableMouseMove(Client& c);
void LocationMouseMove(Client& c);
void OperationClick(Client& c, int index);
void OperationMouseMove(Client& c, int index);
void TimerformerTick(Client& c);
void BidButtonClick(Client& c, int index);
void BidButtonMouseMove(Client& c, int index);
// Wires the table window's events above and makes the notice and the chooser.
void WirePlayEvents(Client& c);

}  // namespace pelmark::hand
