// What the hand flow's own files share.
#pragma once

#include <functional>

#include "client/client.h"
#include "table/main_form.h"

namespace pelmark::hand::detail {

// Processes events until done() holds (true) or budgetMs have passed (true; -1 waits without a
// limit). False when a table reset, the table window's unload or the client's end came first:
// the caller's handler then ends there.
bool WaitUntil(Client& c, const std::function<bool()>& done, std::int64_t budgetMs);

// Loads a picture-table entry or a picture number into an image; a failure keeps the picture.
void LoadPicture(toolkit::Image& target, const std::string& entry);
void LoadPicture(toolkit::Image& target, int number);

// The table window exists and its start-up layouts made the hand's controls (the card rows, the
// answer buttons, the tool buttons). Before that no hand can be shown: the handlers drop their
// message.
bool TableLaidOut(const Client& c);

// The local seat decides: false while the own seat bit is still unknown.
bool OwnSeatKnown(const Client& c);

// A seat's position from a seat bit, seen from the local seat.
int Position(const Client& c, std::uint8_t seatBit);

}  // namespace pelmark::hand::detail
