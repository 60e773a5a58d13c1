// The two small windows of the local play: the illegal-play notice ChuPai and the reading
// chooser frmSelect. Each is made once with Client::MakeForm and kept; the notice is only ever
// hidden, the chooser unloaded after each use and loaded afresh by the next.
#pragma once

#include "toolkit/control_array.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"

namespace pelmark::hand {

class ChuPaiForm : public toolkit::Form {
 public:
  // 2640 x 945 twips.
  static constexpr double kWidth = 176;
  static constexpr double kHeight = 63;

  explicit ChuPaiForm(toolkit::EventLoop& loop);

  toolkit::Label Label1;  // transparent, over the close box

 protected:
  void Design() override;
};

class SelectForm : public toolkit::Form {
 public:
  // 4155 x 2985 twips; 3240 x 2325 on the small screen.
  static constexpr double kWidth = 277;
  static constexpr double kHeight = 199;
  static constexpr double kSmallWidth = 216;
  static constexpr double kSmallHeight = 155;
  static constexpr int kLabels = 9;
  static constexpr const char* kNextPage = "下一页";
  static constexpr const char* kPreviousPage = "上一页";

  explicit SelectForm(toolkit::EventLoop& loop);

  toolkit::PictureBox Pic1;                   // the small screen's background, hidden
  toolkit::ControlArray<toolkit::Label> lbSelect;  // 0 designed, 1..8 made at load
  toolkit::Image imgnext;                      // the page button
  toolkit::Image imgCancel;
  toolkit::Label lbNext;                       // never shown: the page on show

 protected:
  void Design() override;
};

}  // namespace pelmark::hand
