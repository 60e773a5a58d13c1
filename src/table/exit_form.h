// frmExit, the exit confirmation, and Information, the player pop-up: two small borderless
// windows of the table. Both live as long as the Client (closing one unloads or hides it); their
// buttons and their contents are the business of the parts above the table.
#pragma once

#include "toolkit/control_array.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"

namespace pelmark::table {

class ExitForm : public toolkit::Form {
 public:
  // 4380 x 2430 twips.
  static constexpr double kWidth = 292;
  static constexpr double kHeight = 162;
  static constexpr int kAlpha = 200;
  // The two buttons, 65 x 30 pixels.
  static constexpr double kButtonWidth = 65;
  static constexpr double kButtonHeight = 30;

  explicit ExitForm(toolkit::EventLoop& loop);

  // Hidden holders of the three backgrounds: outside a hand, during a hand, after the
  // seat-shuffle show.
  toolkit::PictureBox Pic1, Pic2, Pic3;
  toolkit::Image pbCloseMe;  // leave the table
  toolkit::Image pbCancel;   // stay

  // The background for the table's state: the question of Pic1 outside a hand or while
  // watching, the running hand's Pic2 otherwise; Pic3's when `shuffleShown` (button 8 only).
  void ChooseBackground(bool inGame, bool watching, bool shuffleShown);

 protected:
  void Design() override;
};

class InformationForm : public toolkit::Form {
 public:
  // 3300 x 4965 twips.
  static constexpr double kWidth = 220;
  static constexpr double kHeight = 331;
  static constexpr int kAlpha = 200;
  static constexpr int kRows = 9;

  explicit InformationForm(toolkit::EventLoop& loop);

  toolkit::ControlArray<toolkit::Label> Caption;  // 0..8: what each row shows
  toolkit::ControlArray<toolkit::Label> Inf;      // 0..8: the player's values

 protected:
  void Design() override;
};

}  // namespace pelmark::table
