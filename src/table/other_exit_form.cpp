/*
 * Builds the leave-table notice popup: the constructor names the form and its three controls, and
 * Design lays them out. Design first hands caption, size, background picture and alpha to
 * pictures::DesignPopup, then places the text label and the two picture buttons in twips converted
 * to pixels.
 */
#include "table/other_exit_form.h"

#include "pictures/loader.h"
#include "pictures/popup.h"
#include "resources/resource_table.h"
#include "table/main_form.h"

namespace pelmark::table {

using pictures::LayoutPicture;

OtherExitForm::OtherExitForm(toolkit::EventLoop& loop)
    : toolkit::Form(loop), Label1(*this), imgOK(*this), imgCancel(*this) {
  Name = "frmOtherExit";
  Label1.Name = "Label1";
  imgOK.Name = "imgOK";
  imgCancel.Name = "imgCancel";
}

void OtherExitForm::Design() {
  pictures::DesignPopup(*this, {.caption = "退出",
                                .width = kWidth,
                                .height = kHeight,
                                .background = resources::layout::OtherExit,
                                .alpha = kAlpha});

  // The label spans 4215 x 1500 twips, and word wrap breaks longer notice text inside that box.
  Label1.Move(toolkit::TwipsToPixels(120), toolkit::TwipsToPixels(120), toolkit::TwipsToPixels(4215),
              toolkit::TwipsToPixels(1500));
  Label1.SetBackStyle(0);
  Label1.SetForeColor(0x00C0FFFF);
  Label1.SetWordWrap(true);
  toolkit::Font font;
  font.Name = "宋体";
  font.Size = 14.25;
  Label1.SetFont(font);

  // Both buttons stretch their picture to their 1410 x 420 twip box and show the hand pointer.
  for (toolkit::Image* button : {&imgOK, &imgCancel}) {
    button->SetStretch(true);
    button->SetMousePointer(kHandPointer);
  }
  // The buttons share one row, 1680 twips down.
  imgOK.Move(toolkit::TwipsToPixels(720), toolkit::TwipsToPixels(1680), toolkit::TwipsToPixels(1410),
             toolkit::TwipsToPixels(420));
  imgCancel.Move(toolkit::TwipsToPixels(2400), toolkit::TwipsToPixels(1680),
                 toolkit::TwipsToPixels(1410), toolkit::TwipsToPixels(420));
  imgOK.SetPicture(LayoutPicture(resources::layout::OtherExitOk));
  imgCancel.SetPicture(LayoutPicture(resources::layout::OtherExitCancel));
}

}  // namespace pelmark::table
