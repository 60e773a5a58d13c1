// The video chat: the own camera over the own avatar, the other two players' views on the table,
// their tool bars, the zoom windows and photos, and the link to the video relay. What the other
// parts may call. Every procedure returns at once when the table window is not there.
//
// - The session's start-up calls Wire once the table window exists; the dispatcher, the main
//   loop, leaving and shutdown call the procedures below at their steps.
// - The camera's and the link's events run as events of the table window.
#pragma once

#include <ctime>
#include <string>

#include "client/client.h"
#include "platform/frame.h"
#include "protocol/messages.h"
#include "video/windows.h"

namespace pelmark::video {

// ---- Wiring ----

// Makes the three video windows, sets the handlers of the table's video controls, the zoom and
// redraw timers, and the camera's and the link's events.
void Wire(Client& c);

// ---- The link, hand by hand ----

// At every deal: logs in to the relay on the game server's host (VideoOn only).
void LoginVideoServer(Client& c);
// At every bidding and doubling step: asks the two other players for video, once per deal.
void RequestVideo(Client& c);
// The settlement message: both remote views and their windows close, the links drop, the camera
// stops, the login ends.
void OnHandOver(Client& c, const protocol::HandOverMsg& m);
// A player-information message described the own seat: the camera starts (VideoOn only).
void StartLocalVideo(Client& c);
// With `show`: the own pane and its tool bar over the avatar.
void ShowLocalVideo(Client& c, bool show);
// The main loop's tick: a camera that is on runs only while its pictures go somewhere (the
// own pane on a table in view, about to show there, the own video window, or a link that takes
// frames); it stops meanwhile and starts again when they are wanted.
void FitCaptureToUse(Client& c);
// The main loop's tick after the props step: the own pane shows four ticks after the capture
// started (CaptureStart, CaptureTicks).
void CaptureStep(Client& c);

// The link's and the camera's events.
void OnServerState(Client& c, int state);
void OnLinkState(Client& c, int k, int state);
void OnFrameCaptured(Client& c, const platform::FrameBytes& frame);
void OnPeerFrame(Client& c, int k, const platform::FrameBytes& frame);

// ---- Players going ----

// The view of position p (1, 2) closes: view, frame, tool bar and buttons hidden, its flags and
// counter cleared, its window hidden and its stored frame emptied.
void ResetPosition(Client& c, int p);
// Another player left (type 21; VideoOn only): the position with his account is reset and his
// links drop. The own name, and a leave that names nobody, are not handled here.
void OnPlayerLeft(Client& c, const protocol::PlayerLeftMsg& m);
// Seat p was emptied because the own seat is short of coins (VideoOn only): as OnPlayerLeft,
// for the name the seat had.
void OnSeatEmptied(Client& c, int p, const std::string& name);
// Leaving the table: everything of the video stops (VideoOn); its links and remote views clear.
void LeaveTable(Client& c);
// The end of a leave's pause: the camera counts as stopped and no own pane waits to be shown.
void ClearCapture(Client& c);
// The table window was minimised: every shown video window is unloaded.
void OnTableMinimised(Client& c);
// Shutdown: the login ends, the camera is released, the windows unloaded.
void Shutdown(Client& c);

// ---- The settings dialog's video row ----

// Switches the video on or off (VideoOn already changed by the caller).
void SwitchVideo(Client& c, bool on);

// ---- The table's video tool bars ----

// ImgShow(p): opens view p (p = 0: the own pane, while the camera is wanted).
void ShowButton(Client& c, int p);
// ImCmd(i): album, zoom, photo, close pane, block, nothing.
void ToolButton(Client& c, int i);
// The mouse over ImCmd(i), and over a tool bar's own background.
void ToolButtonHover(Client& c, int i);
void ToolBarMove(Client& c);
// The timers: the zoom window's redraw, a remote view's redraw.
void ZoomTimer(Client& c);
void RemoteRedrawTimer(Client& c, int p);
// "照相成功..." into the system lines.
void ShowPhotoSavedMsg(Client& c);

// The photo folder: the setting, relative to the program folder, else <program folder>/photo.
std::string PhotoFolder(const Client& c);
// A photo's name for the moment: year, month, day, hour, minute and second without leading
// zeros, then ".bmp".
std::string PhotoName(const std::tm& t);
// Saves the stored frame of source p (0 own, 1, 2) as a new photo: a name taken already gets
// "-2", "-3"...; written to a temporary file and moved in without replacing anything. The
// path, or empty when there was no frame or the photo could not be saved.
std::string SavePhoto(Client& c, int p);

// ---- The video windows ----

// The window of source p (0 frm_Local, 1 frm_Remote1, 2 frm_Remote2); null before Wire.
VideoWindow* Window(const Client& c, int p);
// Places the window against the table window: a large one into its corner when asked, else
// centred and moved towards its player's seat.
void PlaceVideoWindow(Client& c, VideoWindow& w, bool cornerForLarge);
// A size step (0 small, 1 normal, 2 large) with its skin, place, view and buttons.
void ChangeWindowSize(Client& c, VideoWindow& w, int step);
// ImgCmd(index) of a window: close, bigger, smaller.
void WindowButton(Client& c, VideoWindow& w, int index);

}  // namespace pelmark::video
