// The table window's share of the client's state (c.table): the screen scale and depth fixed at
// start-up, the own hand's baselines and selection, the hover and button states, the title bar,
// the deal mover, the seat-shuffle show, and the display flags the table reset clears.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/seat.h"

namespace pelmark::table {

// The screen factor below 1024 x 768 (800 / 1024 = 600 / 768).
inline constexpr float kReducedScale = 0.78125f;

struct TableState {
  // ---- Fixed at start-up ----
  float ScaleX = 1.0f;
  float ScaleY = 1.0f;
  std::int16_t ColorBits = 32;  // the screen's bits per pixel; 16 picks the 16-bit pictures

  // ---- Own hand ----
  std::int16_t HandTop = 0;      // the hand row's Top; a card above HandTop - 5 is raised
  std::int16_t HandCenterX = 0;  // the Left of the hand's middle card when it is re-centred
  std::int16_t RaisedCount = 0;
  std::array<std::int16_t, kMaxHandCards> CardSelected{};  // 1 = played, by slot
  std::array<CardSlot, kMaxHandCards> MyPlayCards{};  // the own play in its reading's order
  bool SortMode = true;          // true: by value, false: by groups
  bool HandRecentred = false;
  std::int16_t HandRecentredAt = 0;
  // The first slot of positions 1 and 2 whose card is not face up yet (element 0 unused).
  std::array<std::int16_t, kSeats> NextShownSlot{};

  // ---- Hover ----
  bool HoverOn = false;          // hover lifting allowed: the own turn
  std::int16_t HoverCard = -1;   // the own card lifted by the mouse, -1 none
  std::int16_t LoweredCard = -1; // the own card a click just lowered, -1 none
  std::int16_t DialectHover = -1;
  bool SelectHover1 = false;
  bool SelectHover2 = false;
  bool BankHover = false;
  bool Word1Hover = false;
  bool Word2Hover = false;
  std::array<bool, 9> AnNiuHover{};
  std::array<bool, 6> OperationHover{};
  std::array<bool, 7> JiaofenHover{};

  // ---- Keys ----
  bool ChatHasFocus = false;     // the chat box has the keyboard focus

  // ---- Web panels: a panel that failed once stays hidden for the run ----
  bool Web1Failed = false;       // the information panel
  bool Web2Failed = false;       // the advertisement panel

  // ---- Buttons and bubbles ----
  std::array<bool, 9> ButtonDone{};  // a table button that may not act again (2: Ready)
  std::int16_t BubbleSeat = 0;       // the position of the bubble shown last
  std::int16_t BubblePic = 0;
  bool BidPhase = false;             // bidding: a bid came and no play yet
  bool SkipPassBubble = false;       // the next pass bubble is not shown
  bool RightClickPlay = false;
  bool WaitBeforeLead = false;
  bool BossHidden = false;

  // ---- Title bar ----
  bool TitleNormalShown = true;  // both title-bar buttons show their normal pictures

  // ---- Deal mover ----
  bool DealMoveDown = false;
  bool DealMoveLeft = false;
  bool DealMoveRight = false;

  // ---- Seat-shuffle show ----
  std::array<std::string, 4> ShuffleTexts{"正在随机换座中..", "正在随机换座中...",
                                          "正在随机换座中....", "正在随机换座中....."};
  std::int16_t ShuffleStep = 0;
  bool ShuffleRunning = false;
  bool ShuffleShown = false;
  bool ShuffleOn = false;

  // ---- Wealth and boards ----
  std::array<std::int32_t, 4> SeatWealth{};  // wealth multiple by position
  std::int32_t isWealthMutiple = 0;          // the table has a wealth multiple (0 none)
  std::int16_t GameCount = 0;                // hands settled since the table was opened

  // ---- Settlement held for the props plug-in; the props part takes these over ----
  std::int16_t SettleDeferred = 0;
  // The table closed (coins short or a kick) while the plug-in held the settlement: the
  // plug-in is shut down once the settlement has been shown.
  bool LeftDuringSettle = false;
};

}  // namespace pelmark::table
