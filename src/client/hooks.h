// The calls a subsystem makes into one above it. A lower subsystem cannot include a higher one's
// procedures, so it calls through these; the session's start-up points every one of them at its
// real procedure (session::WireHooks) before anything can call it, and a test client is wired
// the same way at construction. None is ever replaced later, and none records a call instead of
// making it.
#pragma once

#include <functional>
#include <string>

namespace pelmark::client {

struct Hooks {
  // ---- The connection asks the session ----
  // A SOCKS5 failure text, shown in a message box with an OK button.
  std::function<void(const std::string& text)> showProxyFailure;
  // The SOCKS5 handshake succeeded, before the login goes out: tell the hall (0x303) and show
  // the proxy line in the system-message line.
  std::function<void()> proxySucceeded;
  // The login went out through the proxy: its answer is awaited and the main loop starts.
  std::function<void()> startMainLoop;
  // The receive ring or the proxy buffer would overflow: restore the hall and end.
  std::function<void()> ringOverflow;

  // ---- The table window asks the windows above it ----
  std::function<void(bool visible)> talkVisible;   // Talk, the chat history
  std::function<void(bool visible)> huifuVisible;  // huifu, the quick phrases
  std::function<void(bool visible)> vosSetVisible; // VosSet, the settings dialog

  // ---- The settings dialog asks the video chat and the props plug-in ----
  // Row 4: the views, the link and the capture on or off.
  std::function<void(bool on)> switchVideo;

  // ---- The phase asks the hand flow ----
  // Whatever ends a hand ends the own turn with it (client::EndHand): hand::EndTurn.
  std::function<void()> endTurn;

  // ---- The hand flow asks the session ----
  // Getting ready for the next hand empties the table: every subsystem's share of the reset,
  // in the session's order (session::view::ResetTableView).
  std::function<void()> resetTableView;

  // ---- The hand flow asks the video chat ----
  std::function<void()> loginVideoServer;                // at a deal
  std::function<void(bool capturing)> showLocalVideo;    // at a deal: the own camera pane
  std::function<void()> requestVideo;                    // at every bidding or doubling step

  // ---- The hand flow, the settings and the video chat ask the props plug-in ----
  // Each reaches the plug-in only while it runs.
  std::function<void()> resetProps;  // a new hand: chests and notice cleared
  // rec_state: 1 system sounds on (flag), 2 video view of `position` closed (flag), 3 connected.
  std::function<void(int kind, bool flag, int position)> recState;
  std::function<void(int key)> setKeyDown;      // F1 to F6 (112 to 117)
  std::function<void(int state)> setBankState;  // 0 opens the store, 2 a dialog covers
  // The pointer moved over a video view (0 own pane, 1 left, 2 right), x and y in pixels of it.
  std::function<void(int view, double x, double y)> viewMouseMove;
};

}  // namespace pelmark::client
