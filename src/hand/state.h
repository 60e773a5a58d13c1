// The state of one hand that the hand flow owns and every subsystem reads (c.hand).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/lifetime.h"
#include "common/seat.h"
#include "common/wild.h"
#include "protocol/message.h"

namespace pelmark::hand {

using pelmark::kMaxWildCards;

// A row of card pictures a position has on the table: entries 0..19 are picture indexes in the
// position's card array (cardImage0 for the own seat), entry 20 the number used.
inline constexpr int kShownCount = 20;
using ShownRow = std::array<std::int16_t, kShownCount + 1>;
using ShownTable = std::array<ShownRow, kSeats>;

// The frames over played wild cards: entries 0..4 are imgQykuang indexes, entry 5 the number used.
inline constexpr int kWildFrames = 5;
using WildFrameRow = std::array<std::int16_t, kWildFrames + 1>;

// The bomb list: entry 0 the entries used, then (type, rank) per bomb in play order.
inline constexpr int kBombListSize = 41;

// The wild-card values come first: the card rules read them as WildValues.
struct HandState : WildValues {
  std::int32_t Multiple = 0;    // the hand's multiple, shown in lblBeishu
  std::int16_t BaseScore = 0;   // the highest bid, 0..3
  std::array<std::int16_t, kBombListSize> BombList{};
  ShownTable TableShown{};      // each position's latest play on the table
  ShownTable PriorShown{};      // what it had there before (the previous-trick view)
  ShownTable FormerShown{};     // what the previous-trick view shows now
  std::array<WildFrameRow, kSeats> WildFrames{};
  std::int16_t FirstOut = -1;   // the position that played out first, -1 none
  std::array<double, kSeats> FinalScore{};
  bool InGame = false;          // a hand is being played: phase Dealing to Settling (SetPhase)
  std::int16_t InfoMsgCount = 0;  // player-information messages since the table was opened
  // The hand on the table. Every table reset renews it (hand::ResetHand, the hand's share of
  // the session's ResetTableView), so a handler that began in the hand before and still waits
  // sees its token read dead and ends (table::WaitInHand).
  base::Liveness Life;

  // ---- The deal ----
  std::int16_t FeePlain = 0;    // 1: the settlement shows the fee label alone
  std::string FeeText;          // the fee label of the hand
  bool LastTrickAvail = false;  // the previous trick may be shown
  std::string strWealthMutiple = "1";
  std::array<std::string, kSeats> InitialText;  // each position's balance when the hand began

  // ---- Bidding, landlord and doubling ----
  bool LandlordKnown = false;
  bool Doubled = false;         // a doubling step came in this run (never cleared)
  bool DiPaiTask_flag = false;  // a hole-card task is on
  std::int16_t DiPaiTaskTimes = 1;
  std::string DiPaiTaskText;
  bool FeiGeTask_flag = false;  // a last-play task is on
  std::string FeiGeTaskText;

  // ---- The turn clocks (soft-timer slots 6 and 7) ----
  std::int16_t ClockSecs = 0;   // the seconds the clock shows
  bool OwnClockRuns = false;    // the play clock counts the local player's own turn
  // Seconds since midnight at which each clock last counted a second; none counts as long past.
  std::optional<double> PlayClockLast;
  std::optional<double> BidClockLast;
  // A settlement was shown: at the ready clock's next second, once the board is on the screen,
  // the memory the hand freed goes back to the system.
  bool ReturnMemoryDue = false;

  // ---- The settlement and the boards ----
  // Each position's player as the score board and the history file name him.
  struct ScoreName {
    std::string Nick;
    std::string PicIndex;  // the avatar number 0..19 as text, "" none
  };
  std::array<ScoreName, kSeats> ScoreNames{};
  std::array<double, kSeats> TotalScore{};  // running sums of the final scores (the hero board)
  std::int64_t RoomStake = 0;       // the stake of the last settlement (unsigned on the wire)
  std::array<std::int16_t, kSeats> CapFlags{};  // by settlement entry
  std::int16_t FeiGeTaskTimes = 0;  // the last-play task factor of the last settlement
  // ---- The play ----
  bool MyTurn = false;    // the local player may play or pass now
};

}  // namespace pelmark::hand
