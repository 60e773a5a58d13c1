// What the session shows on the table window, in one place: the system-message lines, the
// seats' labels, avatars and ready marks, the wealth multiple, the clock, the Ready button, the
// window's state and the table reset, which runs each subsystem's share in order. The table's
// fit to the screen, layout and card view belong to the table subsystem (table/table.h).
#pragma once

#include <string>

#include "client/client.h"

namespace pelmark::session::view {

// The table reset between hands and when the table is left: the table's share (its drawing, card
// view and flags; table::ResetTable), then the hand's (what the positions show; hand::ResetHand).
// Each writes only its own state.
void ResetTableView(Client& c);

// The table window's state.
void MinimizeTable(Client& c);
void RestoreTable(Client& c);  // normal state, in front
bool TableMinimized(const Client& c);

// The two lines of the system-message area under the table.
void SysMsgClear(Client& c, int line);
void SysMsgAdd(Client& c, int line, const std::string& text);
std::string SysMsgFirst(const Client& c, int line);  // "" when the list is empty

// A seat's furniture: name, coins and level labels, avatar, ready mark.
void ShowSeatLabels(Client& c, int p, const std::string& name, const std::string& cash,
                    const std::string& level);
bool SeatNameShown(const Client& c, int p);
void ShowAvatar(Client& c, int p, int avatarIndex);
void ClearSeat(Client& c, int p);  // avatar, name, coins and level emptied
void ClearAvatar(Client& c, int p);
void LoadReadyMark(Client& c, int p, int level);
void ShowReadyMark(Client& c, int p);
void HideReadyMark(Client& c, int p);
bool ReadyMarkShown(const Client& c, int p);

// The wealth multiple beside the table (hidden with 0).
void ShowWealth(Client& c, std::int32_t multiple, bool showRules);
void HideWealth(Client& c);

void HideMultipleAndBaseScore(Client& c);

// The turn clock and the Ready button after a connect request.
void HideClock(Client& c);
void ResetReadyButton(Client& c);

// The bid bubbles, the chat box.
void HideBidBubble(Client& c);
void ClearChatBox(Client& c);

// The pictures over the video places, hidden once logged in.
void HideVideoCovers(Client& c);

// The dialect chooser's label for entry `index` turns red (nothing when there is no such label).
void MarkDialect(Client& c, int index);

// The web panels after a login: panel 1 off the screen until its page is in, panel 2 shown.
void ShowWebPanels(Client& c, const std::string& infoUrl);

}  // namespace pelmark::session::view
