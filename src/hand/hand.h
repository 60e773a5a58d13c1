// The hand flow, what the rest of the client may use: the reset of a hand's game data, and the
// bookkeeping of the card pictures each position has on the table (its latest play, what it had
// before, the frames over played wild cards).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "client/client.h"
#include "hand/boards.h"
#include "protocol/message.h"
#include "protocol/messages.h"

namespace pelmark::hand {

// Empties the per-hand fields before the next hand: every seat's last score, landlord flag,
// card pictures (the codes stay) and card count, the final scores, the wild card, the first
// player out and the hand-running flag. WildCount, WildCards and Multiple keep their values.
void ClearGameData(Client& c);
// The same operation under the name the paths of getting ready use.
void InitGameData(Client& c);

// A play of position p (`images` its card pictures) or a pass (empty) replaces what p shows:
// the pictures p had before are hidden, those on the table now are hidden and kept as the prior
// row, the new play becomes the table row, and p's wild-card frames are hidden.
void ReplaceShown(Client& c, int p, std::span<const std::int16_t> images);
// The turn comes to the local player: both own rows are hidden and kept as they are.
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
void OnDeal(Client& c, const protocol::MessageBlock& m);
// Stores the wild cards and the own 17 cards and lays them out between the deal animation's
// steps; the own hand is emptied first. Returns early when the player is leaving, or when a
// table reset, an unload or the end of the client ends one of its waits.
void DealCards(Client& c, const protocol::DealMsg& d);
// One step of the deal animation (stage 0 first, 2 middle, 1 last): the flying card to the own,
// the right and the left seat and the side stacks grown. False when a wait was cut short.
bool DealAnimation(Client& c, int stage);
// trmMovePai's tick: the flying card moves 75 pixels along each set direction.
void MoveDealtCard(Client& c);

// ---- Bidding, landlord, doubling ----

void OnBidState(Client& c, const protocol::MessageBlock& m);
void OnDoubleState(Client& c, const protocol::MessageBlock& m);
// Puts the clock at position p's place (0 own, 1 left, 2 right).
void PlaceClock(Client& c, int p);
// Closes a local bid or doubling turn: the bid clock stops, its decision flag clears, the seven
// answer buttons are hidden and disabled. Every stop of the bid clock goes through here.
void CloseDecisionTurn(Client& c);
// Starts the bid clock as the count-down to getting ready, `secs` seconds.
void StartReadyClock(Client& c, int secs);
// Shows bubble `index` of the bid table at position p (1 or 2) and records it; an index past
// the table shows nothing. False when nothing was shown.
bool ShowBidBubble(Client& c, int p, int index);

// ---- The clocks, a step of the main loop's tick ----

// The play clock (slot 6), then the bid clock (slot 7), once a second by the wall clock.
void ClockStep(Client& c);

// ---- The Ready button ----

// The Ready button's action. `resetSession` returns the client to idle (the table was closed
// under the player: the session's reset runs first).
void ReadyClick(Client& c, const std::function<void()>& resetSession);
// The seat-shuffle show, when one is due: the notice, its first caption and its timer.
void StartShuffleShow(Client& c);
// Wires the events of the table window that the hand flow owns (the deal mover's timer).
void WireEvents(Client& c);

}  // namespace pelmark::hand
