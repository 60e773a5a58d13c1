// The result boards: the score board Score (one hand: each position's result lines and final
// score) and the hero board Hero (every hand since the client started or returned to idle), and
// the history file info.qy that keeps each hand's score board for showing again.
#pragma once

#include <cstdint>
#include <string>

#include "client/client.h"
#include "toolkit/control_array.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"

namespace pelmark::hand {

// Score, the score board "战绩板": 6960 x 6450 twips, borderless, translucent where it can be.
class ScoreForm : public toolkit::Form {
 public:
  static constexpr double kWidth = 464;
  static constexpr double kHeight = 430;
  static constexpr int kAlpha = 200;

  explicit ScoreForm(toolkit::EventLoop& loop);

  // State(p) the result lines of position p, State(p + 4) its final score; there is no State(3).
  toolkit::ControlArray<toolkit::ListBox> State;
  toolkit::ControlArray<toolkit::Image> Tou;   // 0..2 avatars
  toolkit::ControlArray<toolkit::Label> ID;    // 0..2 names
  toolkit::ControlArray<toolkit::Image> Image1;  // 0, 1: the close button

 protected:
  void Design() override;
};

// Hero, the hero board "英雄榜": 7905 x 5760 twips, borderless, hidden at first. Line k of Num
// and of each Grade list belongs to hand k + 1.
class HeroForm : public toolkit::Form {
 public:
  static constexpr double kWidth = 527;
  static constexpr double kHeight = 384;
  static constexpr int kAlpha = 200;

  explicit HeroForm(toolkit::EventLoop& loop);

  toolkit::ListBox Num;                          // game numbers
  toolkit::ControlArray<toolkit::ListBox> Grade;  // 0..2 final scores by position
  toolkit::ControlArray<toolkit::Label> sunScore;  // 0..2 running totals
  toolkit::ControlArray<toolkit::Image> Tou;
  toolkit::ControlArray<toolkit::Label> ID;
  toolkit::ControlArray<toolkit::Image> Image1;

  // The lists are being brought in step: the Click a selection fires must not copy back.
  bool syncing = false;

 protected:
  void Design() override;
};

// The boards, made and wired on first use and loaded; they stay hidden until shown.
ScoreForm& Score(Client& c);
HeroForm& Hero(Client& c);

// Empties the hero board's three totals (sunScore), if the board was made.
void ClearHeroTotals(Client& c);

// Centres a board over the table window and shows it.
void ShowCentred(Client& c, toolkit::Form& board);

// Copies the selected line and the top line of the hero board's list `from` (-1 Num, else
// Grade(from)) to the other three, each clamped to its own length.
void SyncHeroLists(Client& c, int from);

// The score board's avatar of position p from an avatar number as text; anything but a whole
// number 0..19 leaves the picture as it was.
void LoadScoreAvatar(Client& c, int p, const std::string& picIndex);

// A player came to position p: the hero board always shows the name and avatar, the score board
// only while no hand has been settled; both are kept for the history file.
void ShowOnBoards(Client& c, int p, int avatarIndex);
// A player left position p: the name and avatar go from both boards and from what the history
// file keeps.
void ClearFromBoards(Client& c, int p);
// The return to idle: both boards emptied and hidden, the running totals 0.
void ClearBoards(Client& c);

// ---- The history file ----

// The history file's path: info.qy in the program folder.
std::string HistoryFile(const Client& c);
// Stores the score board as it stands under section "juNum:n", in one rewrite of the file.
void SaveScoreBoard(Client& c, std::int16_t n);
// Puts section "juNum:n" back into the score board (names, avatars, lines, colours) without
// showing it; n = 0 does nothing. Nothing in the file can end the client: a count that is not a
// whole number 0..200 ends the load there, a colour that is not a signed 32-bit whole number
// leaves the colour, an avatar number outside 0..19 leaves the picture.
void LoadScoreBoard(Client& c, std::int16_t n);

}  // namespace pelmark::hand
