// Helpers the video part's own files share; not for the rest of the client.
#pragma once

#include <string>

#include "client/client.h"
#include "platform/frame.h"
#include "platform/video.h"
#include "table/main_form.h"

namespace pelmark::video::detail {

inline platform::VideoLink& Link(Client& c) { return c.video->link(); }
inline platform::Camera& Camera(Client& c) { return c.video->camera(); }
// Starts (or restarts) the own camera; it counts as wanted again (see FitCaptureToUse).
std::int16_t StartCamera(Client& c);

// Names match exactly; an empty name matches nobody, not even a free link.
inline bool Matches(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

// The stored frame of source p: 0 own, 1 and 2 the remote views.
platform::FrameBytes& Frame(Client& c, int p);

// The props plug-in, while it runs, learns that the video of position p came into view over
// the avatar (closed false) or went (closed true): rec_state (2, closed, p).
void TellProps(Client& c, bool closed, int p);

// The video works only on a table window that exists and a video service that is there.
inline bool HasTable(const Client& c) { return c.MainForm != nullptr && c.video->Available(); }

// Hides a video window without loading it.
void HideWindow(Client& c, int p);
bool WindowShown(const Client& c, int p);

// The relay's port: the setting when it is a port number, else 8888.
std::int32_t VideoPort(const Client& c);

inline constexpr int kUsable = 10;  // a link state from which frames may go
inline constexpr int kFull = 15;    // every frame goes

}  // namespace pelmark::video::detail
