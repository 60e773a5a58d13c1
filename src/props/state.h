// The props subsystem's share of the client's state (c.props): the plug-in's state, the
// settlement held for it, its results, the treasure-chest phase and the notices. The plug-in
// object itself is the service c.PropPlugin.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/props.h"
#include "protocol/message.h"
#include "toolkit/bitmap.h"

namespace pelmark::props {

// The plug-in's state: the plug-in runs at 1 or more. Nothing leads from -1 back to 0.
enum PropState : std::int16_t {
  kPropsOff = -1,          // not allowed at the table, not logged in, missing, refused
  kPropsNotStarted = 0,    // start-up, after a shutdown, after a refused start
  kPropsStarted = 1,       // running without chest data
  kPropsWithChests = 2,    // running with chest data
};

// What the subsystems below props reach of it. They cannot call its procedures, so props::Install
// sets these to them at start-up (and a test client at construction); until then they do nothing.
// Each calls the plug-in only while it runs, except OnLeaveViews, which always hides the overlay.
struct PropsHooks {
  std::function<void()> ResetProps = [] {};              // a new hand: chests and notice cleared
  std::function<void(int code)> ExitPropPlugin = [](int) {};  // 1 when the program ends
  std::function<void(const std::string& text)> ShowSysMsg = [](const std::string&) {};
  // rec_state: 1 system sounds on (flag), 2 video view of `position` closed (flag), 3 connected.
  std::function<void(int kind, bool flag, int position)> RecState = [](int, bool, int) {};
  std::function<void(int key)> SetKeyDown = [](int) {};   // F1 to F6 (112 to 117)
  std::function<void(int state)> SetBankState = [](int) {};  // 0 opens the store, 2 a dialog covers
  std::function<void()> FixBuffPos = [] {};               // the table window was restored
  std::function<void()> UpdataMyProp = [] {};             // the player confirmed leaving
  std::function<void(int position)> ClearUser = [](int) {};
  // The pointer moved over a video view (0 own pane, 1 left, 2 right), x and y in pixels of it.
  std::function<void(int view, double x, double y)> OnViewMouseMove = [](int, double, double) {};
  // The pointer left the views (the covers or the bare table).
  std::function<void()> OnLeaveViews = [] {};
};

struct PropsState {
  // ---- The plug-in ----
  std::int16_t Prop_GameDllState = kPropsNotStarted;
  bool PropPoll = false;  // the main loop's props step runs
  // A library was there but refused (owner, mode, symbol, version): props stay off for the run.
  bool RefusedForRun = false;
  // Renewed by every shutdown, return to idle and removal of the chest images: a chest phase
  // waiting in a flight stops when it changes.
  std::uint32_t Token = 0;

  // ---- The settlement held for the plug-in ----
  bool SettlePending = false;     // a settlement waits for the props step
  bool ScoreInfoPending = false;  // a type-46 frame came: ask GetScoreInfo before settling
  protocol::MessageBlock SettleMsg;  // the last settlement message
  std::int64_t SettleSince = 0;   // loop time (ms) the held settlement arrived

  // ---- The plug-in's results for the settlement (GetScoreInfo) ----
  std::array<std::string, 3> PropResultText;
  std::array<double, 3> PropGold{};
  std::array<std::array<std::string, 3>, 2> BaoInfo;  // [0][p] name, [1][p] "|"-joined lines
  std::vector<std::string> AwardLines;

  // ---- The chest layout (GetBaoInfo), pictures decoded ----
  platform::PropChestLayout Layout;
  toolkit::Picture ChestPic;
  toolkit::Picture AwardPic;

  // ---- The chest phase ----
  std::array<std::int16_t, 3> Prop_BaoChs{-1, -1, -1};  // slot picked per position, -1 none
  bool ChestChoosing = false;
  std::int16_t ChestTicks = 0;
  std::int16_t ChestSecs = 0;
  bool ChestPicked = false;
  bool AwardRunning = false;
  std::int16_t AwardTick = 0;
  std::int16_t AwardSteps = 0;
  std::array<std::string, 3> AwardNames;
  std::array<float, 3> AwardStep{};
  std::array<double, 3> AwardShown{};
  std::int16_t AwardNameWidth = 0;
  std::int16_t AwardNumberWidth = 0;

  // ---- Notices ----
  bool TipTimed = false;
  std::int16_t TipTick = 0;
  std::int16_t TipTicks = 0;

  // ---- The overlay over the video views ----
  bool PropVideoShown = false;
  std::int16_t PropVideoView = 0;  // 0 none, else the view plus 1

  PropsHooks hooks;
};

}  // namespace pelmark::props
