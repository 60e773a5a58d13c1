// The table window, what the rest of the client may use: the window fitted to the screen with
// its frame and title bar, the start-up layouts, the table reset, the card faces and the sorts of
// a hand, and the table's two display timers. The table draws; it decides nothing about the game.
#pragma once

#include <array>
#include <cstdint>

#include "client/client.h"
#include "platform/web.h"
#include "table/main_form.h"
#include "table/state.h"
#include "toolkit/control_array.h"
#include "toolkit/controls.h"

namespace pelmark::table {

// ---- The window ----

// Fits the table window to the screen service and fixes ScaleX, ScaleY and ColorBits for the
// run. "The screen" is its work area, the part the desktop's panels leave to windows (the whole
// screen where none takes any), and the window lies wholly inside it. Where it holds the full
// 1024 x 768 table, the window stands at its top left and is framed height and width each on its
// own: an area at least 796 high gets a window 796 high, the table 20 down under the painted title
// band with the title bar's buttons and the bottom band below it; one at least 1040 wide a window
// 1040 wide, the table 8 in between the painted side edges; in a dimension short of that the
// window is the table's size (1366 x 768: 1040 x 768 with the side edges; 1024 x 800: 1024 x 796
// with the bands; 1280 x 1024: 1040 x 796 framed all round; 1280 x 780: 1040 x 768, no bands).
// Elsewhere the reduced table, 800 x 600 at the reduced scale with its background: the window is
// that table, cut to the area where the area is smaller, unframed and centred in the area (1024 x
// 768 with a 30-pixel bottom panel leaves 1024 x 738: 800 x 600 at 112, 69). At 16 bits the 16-bit
// background.
void FitWindowToScreen(Client& c);
// Paints the frame from the skin for the window's current size and places the title bar.
void DrawSkinFrame(Client& c);
// The title bar's events (wired by the form): hover, press and release pictures of the close
// and minimise buttons, the drag area, the close and minimise actions.
void TitleButtonMouseMove(Client& c, bool close);
void TitleButtonMouseDown(Client& c, bool close);
void TitleButtonMouseUp(Client& c, bool close);
void TitleCloseClick(Client& c);
void TitleMinimizeClick(Client& c);
void TitleDragMouseMove(Client& c);
void TitleDragMouseDown(Client& c, int button);
void WindowSurfaceMouseMove(Client& c);
// Brings the table window to the front with the keyboard: to the control that had it (the chat
// box keeps it), else to the table picture Pic1, whose handler takes the table's keys. The
// platform hands a window's focus to its first control that can take it, and on this window that
// is the table.
void FocusTable(Client& c);

// ---- Ahead of the window (from any thread, while the program starts) ----

// Decodes the pictures the table window is made with, the table's background first, so that
// making the window finds them decoded (a picture being decoded is waited for, not decoded
// twice).
void DecodeWindowPictures();
// Makes the drawing of the window framed all round ready (toolkit::PrepareBlankDrawing) for the
// frame that FitWindowToScreen paints; FitWindowToScreen frees it when the screen gets no frame
// or a frame of another size.
void PrepareWindowDrawing();

// ---- Start-up layouts (once per run, after the picture tables are filled) ----

// The seats, the bottom strip and the tool buttons; before the window is shown.
void InitSeatLayout(Client& c);
// The card arrays, the play and bid buttons, the clock, the chat strip, the web and camera
// panes and the wealth corner; after the window is shown.
void InitCardLayout(Client& c);

// ---- The table reset ----

// The table's share of the reset for a new hand or a leave (the whole reset is the session's
// ResetTableView): hides every card, button and animation of a hand, puts back what the
// animations moved, sets the seat anchors and the hand baseline from the scale, and clears the
// card view's slots and flags. Writes no other subsystem's state.
void ResetTable(Client& c);

// ---- Card faces and the hand's order ----

// The card-picture array of position p (0 own, 1 left, 2 right).
toolkit::ControlArray<toolkit::Image>& CardImages(Client& c, int p);
// Puts the face of picture code `code` (16 x suit index + rank; 18 the back) into picture
// `index` of position p's array. A code no card has minimises the table and restores the hall
// instead; an index outside 0..19 draws nothing.
void ShowCardImage(Client& c, int p, int index, int code);
// Whether own picture `index` shows a card of the own hand (slots below CardCount).
bool IsHandCardImage(const Client& c, int index);
// Sorts slots start .. start + count - 1 of position p by value, wild cards first when
// `wildFirst`; the own hand is redrawn lowered, positions 1 and 2 are laid out face up as a
// revealed hand. The range never passes slot 19.
void SortHandByValue(Client& c, int p, int count, bool wildFirst, int start);
// Sorts the own hand's first `count` slots by group size, then value; raised cards stay raised.
void SortHandByGroups(Client& c, int p, int count, bool wildFirst);
// Brings the controls that lie over the own hand to the front: the location panel and its text,
// the two quick-phrase buttons, the store button.
void BringControlsOverHand(Client& c);
// Brings the own hand's cards, in slot order, and then the controls over them to the front: after
// an animation that was laid over the table.
void BringHandToFront(Client& c);

// ---- Web panels (1 information, 2 advertisement) ----

// A control of a form as the place of a web panel's view: the form's native window, the view
// laid over the control, reports run as the form's events.
platform::WebPanels::PanelPlace PanelPlaceOver(toolkit::Control& place);
// Hands the panels their places on the table and takes their events.
void WireWebPanels(Client& c);
// A panel's page is complete: unless it failed before, it moves onto its placeholder (Bird,
// imgAd2) and comes to the front.
void WebDocumentComplete(Client& c, int panel);
// A panel failed: hidden for the rest of the run; the advertisement's placeholder shows again.
void WebNavigateError(Client& c, int panel);

// ---- Played cards ----

// Slides the `count` pictures of a play the last 24 scaled pixels into place, card after card,
// pausing 1 ms a step: the own play's pictures of MyPlayCards (position 0), or those of the
// slots from NextShownSlot(position) (1 left, 2 right). The caller has placed them hidden, 24
// pixels down and sideways of their place. False when a table reset, the window's unload or the
// client's end came during a pause: the caller's handler ends there.
bool MovePlayedCards(Client& c, int count, int position);
// Closes up the own hand after the own play, whose slots are marked 1 in `selected` and lie on
// the table (above the row): the others move together around the middle slot, the played slots
// leave the hand, and with 1 to 9 cards left a hand drifted more than 70 pixels off HandCenterX
// is laid out around it again, once until more than four more cards have gone.
void RemovePlayedCards(Client& c, const std::array<std::int16_t, kMaxHandCards>& selected);

// ---- Timers ----

// Timer1: loads the clock animation into Time_Img once, then stays off.
void Timer1Tick(Client& c);
// TimerShuffle: the next seat-shuffle caption.
void TimerShuffleTick(Client& c);

// ---- The seat-shuffle show ----

// The table state's first start after a login or a deal: the show is laid out beside the wealth
// picture and waits for the own Ready (ShuffleRunning), to play there when the seats are shuffled
// (`shuffled` sets ShuffleOn, which the deal clears).
void PrepareShuffle(Client& c, bool shuffled);
// Plays the show: its picture and caption shown, the captions running (ShuffleShown).
void PlayShuffle(Client& c);
// The own Ready: a show waiting for it plays, when the seats are shuffled.
void StartShuffleShow(Client& c);
// Stops and hides the show; nothing waits for the Ready any more.
void StopShuffle(Client& c);

// A position or count kept as a whole number: the product rounded half to even.
std::int16_t Whole(double v);

}  // namespace pelmark::table
