// What the hand flow's own files share.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "client/client.h"
#include "table/hand_wait.h"  // every wait of a hand handler is table::WaitInHand
#include "table/main_form.h"

namespace pelmark::hand::detail {

// Loads a picture-table entry or a picture number into an image; a failure keeps the picture.
void LoadPicture(toolkit::Image& target, const std::string& entry);
void LoadPicture(toolkit::Image& target, int number);

// The table window exists and its start-up layouts made the hand's controls (the card rows, the
// answer buttons, the tool buttons). Before that no hand can be shown: the handlers drop their
// message.
bool TableLaidOut(const Client& c);

// The local seat decides: false while the own seat bit is still unknown.
bool OwnSeatKnown(const Client& c);

// The props plug-in runs: it hears of the table's keys and dialogs.
bool PropsRunning(const Client& c);
// Hides a window where it is made and shown.
void HideForm(toolkit::Form* f);
// Hides the score board and the hero board where they show.
void HideBoards(Client& c);

// A seat's position from a seat bit, seen from the local seat.
int Position(const Client& c, std::uint8_t seatBit);

// The voice file of position p: set, sex in decimal, the event's two digits, "01" or "02".
std::string VoiceFile(Client& c, int p, const char* event);

// ---- The play ----

// The bomb animations' pictures.
inline constexpr int kHardBombPicture = 840;
inline constexpr int kRocketPicture = 841;
inline constexpr int kSoftBombPicture = 896;

// The raised own cards of one request: natural cards by slot, then wild cards by slot.
struct Selection {
  std::array<CardSlot, kMaxHandCards> cards{};
  std::array<std::int16_t, kMaxHandCards> slots{};
  int n = 0;
  int wildN = 0;
};
// Collects the raised own cards (Top above HandTop - 5); with handImagesOnly only pictures that
// show a card of the hand.
Selection CollectSelection(Client& c, bool handImagesOnly);
// Reading `row` of the last analysis (n cards) may be played on the play to beat.
bool ReadingBeats(Client& c, int row, int n);
// Enables or disables the pictures of the hand's slots.
void SetHandEnabled(Client& c, bool enabled);
// The play clock stops and its face goes.
void StopOwnClock(Client& c);
// Queues a pass while the server lets the local player act.
void SendPass(Client& c);
// The local player passes the turn: the clock stops, the play buttons go, raised cards come
// down and the pass is sent.
void PassOwnTurn(Client& c);
// The bomb or rocket animation on bombPlayer at `left`: first wait, shown, the rocket's second
// wait. False when a reset ended a wait.
bool RunBombAnimation(Client& c, int type, double left, int firstWaitMs, int rocketWaitMs);

}  // namespace pelmark::hand::detail
