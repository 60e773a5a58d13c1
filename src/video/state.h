// The video chat's share of the client's state (c.vchat): the user's switch, the link's and the
// camera's flags, the login and request flags of the current hand, the pacing counters, which
// remote views have shown a frame or are blocked, the last frame of each source, the tool bar's
// hover marks and which zoom window the zoom timer redraws. The session reads the switches too
// (its start-up sets them).
#pragma once

#include <array>
#include <cstdint>

#include "platform/frame.h"

namespace pelmark::video {

struct VideoChatState {
  // ---- The switches ----
  bool VideoOn = true;           // the user's video setting (the settings dialog's row 4)
  bool VideoFeature = false;     // the table offers video: set by the start-up
  bool VideoLinkUp = false;      // the link to the relay is logged in (or being logged in)
  bool VideoConnecting = false;  // this deal's requests to the other players are used up
  bool CaptureOn = false;        // the camera captures
  // The own pane waits to be shown, four main-loop steps after the capture started (counted).
  bool CaptureStart = false;
  std::int16_t CaptureTicks = 0;

  // ---- The current hand's login ----
  bool VideoLoginSeen = false;  // the relay's answer to the current login was seen
  bool LinksRequested = false;  // the first requests of the current login were made
  // Own frames held back per link (1..2; 3 kept for the position-numbered resets).
  std::array<std::int16_t, 4> LinkFrameCount{};
  // By position 1, 2: a frame was shown since the last reset; the player blocked the view.
  std::array<bool, 3> Data_first_arrive{};
  std::array<bool, 3> show_flag{};
  // The last own frame and the last frames of remote views 1 and 2 (photos, zoom, redraw).
  platform::FrameBytes OwnFrame, Remote1Frame, Remote2Frame;
  std::array<bool, 12> ImCmdHover{};  // the tool-bar button shows its hover picture
  std::int16_t ZoomView = 0;          // the window the zoom timer redraws: 0 own, 1, 2 remote
  bool CaptureIdle = false;           // the camera is on but stopped: nothing shows or sends it
};

}  // namespace pelmark::video
