// The props subsystem's share of the client's state (c.props): the plug-in's state, its frames
// held back after a settlement, the settlement held for it, its results, the treasure-chest
// phase and the notices. The plug-in object itself is the service c.PropPlugin.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/lifetime.h"
#include "platform/props.h"
#include "protocol/message.h"
#include "protocol/messages.h"
#include "toolkit/bitmap.h"

namespace pelmark::props {

// The plug-in's state: the plug-in runs at 1 or more. Nothing leads from -1 back to 0.
enum PropState : std::int16_t {
  kPropsOff = -1,          // not allowed at the table, not logged in, missing, refused
  kPropsNotStarted = 0,    // start-up, after a shutdown, after a refused start
  kPropsStarted = 1,       // running without chest data
  kPropsWithChests = 2,    // running with chest data
};

struct PropsState {
  // ---- The plug-in ----
  std::int16_t Prop_GameDllState = kPropsNotStarted;
  bool PropPoll = false;  // the main loop's props step runs
  // A library was there but refused (owner, mode, symbol, version): props stay off for the run.
  bool RefusedForRun = false;
  // The hall's password for the plug-in's start, kept only while props are allowed by the hall;
  // it goes into no log, file or message.
  std::string PropPass;
  // The chest phase's own lifetime inside the hand: every shutdown, return to idle and removal
  // of the chest images renews it, and a chest flight waiting meanwhile ends.
  base::Liveness ChestLife;

  // ---- The plug-in's frames held back by the send step after a settlement ----
  // From the settlement to the next deal the first smoke and render-smoke frames the plug-in
  // sends are kept back, one each, and go out with the deal.
  bool HoldSmoke = false;
  bool HoldRenderSmoke = false;
  protocol::MessageBlock HeldSmokeMsg;
  protocol::MessageBlock HeldRenderSmokeMsg;

  // ---- The settlement held for the plug-in ----
  bool SettlePending = false;     // a settlement waits for the props step
  bool ScoreInfoPending = false;  // a type-46 frame came: ask GetScoreInfo before settling
  protocol::HandOverMsg SettleMsg;  // the last settlement message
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
};

}  // namespace pelmark::props
