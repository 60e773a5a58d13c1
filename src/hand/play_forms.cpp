/*
 * Builds the two popups of the local play. Each constructor names the form and its controls, and
 * each Design lays the form out through pictures::DesignPopup over a layout background. The
 * chooser designs only label 0, hidden and disabled; ChooserLoad creates labels 1 to 8 from it and
 * places them. The hidden lbNext holds the page caption that the chooser's click and hover
 * handlers compare against kNextPage.
 */
#include "hand/play_forms.h"

#include "pictures/loader.h"
#include "pictures/popup.h"
#include "resources/resource_table.h"
#include "toolkit/colour.h"

namespace pelmark::hand {

namespace {

// Pointer shape given to every clickable control on both forms.
constexpr int kHandPointer = 16;
constexpr int kNextPicture = 890;
constexpr int kCancelPicture = 892;

}  // namespace

ChuPaiForm::ChuPaiForm(toolkit::EventLoop& loop) : toolkit::Form(loop), Label1(*this) {
  Name = "ChuPai";
  Label1.Name = "Label1";
}

void ChuPaiForm::Design() {
  pictures::DesignPopup(
      *this, {.caption = "出牌非法", .width = kWidth, .height = kHeight, .background = resources::layout::IllegalPlay});
  // A 17 by 17 transparent box at the notice's right edge with the hand pointer, so it can take
  // clicks without showing anything.
  Label1.Move(160, 0, 17, 17);
  Label1.SetBackStyle(toolkit::kTransparent);
  Label1.SetCaption("");
  Label1.SetMousePointer(kHandPointer);
}

SelectForm::SelectForm(toolkit::EventLoop& loop)
    : toolkit::Form(loop), Pic1(*this), lbSelect(*this, "lbSelect"), imgnext(*this), imgCancel(*this),
      lbNext(*this) {
  Name = "frmSelect";
  Pic1.Name = "Pic1";
  imgnext.Name = "imgnext";
  imgCancel.Name = "imgCancel";
  lbNext.Name = "lbNext";
  // Only index 0 exists after construction; ChooserLoad loads indexes 1 to kLabels-1 when they are
  // missing.
  lbSelect.Add(0);
}

void SelectForm::Design() {
  pictures::DesignPopup(*this, {.width = kWidth,
                                .height = kHeight,
                                .backColour = toolkit::Rgb(255, 255, 255),
                                .background = resources::layout::Select});
  // Pic1 stays hidden and only carries the small-screen background, which ChooserLoad copies onto
  // the form when ScaleX is below 1.
  Pic1.Move(0, 0, kSmallWidth, kSmallHeight);
  Pic1.SetPicture(pictures::LayoutPicture(resources::layout::SelectSmall));
  Pic1.SetVisible(false);

  toolkit::Label& first = lbSelect[0];
  first.Move(16, 40, 245, 24);
  first.SetBackStyle(toolkit::kOpaque);
  first.SetBackColor(toolkit::Rgb(128, 128, 128));
  first.SetForeColor(toolkit::Rgb(255, 255, 255));
  first.SetAlignment(toolkit::kAlignCenter);
  first.SetBorderStyle(1);
  toolkit::Font font;
  font.Name = "隶书";
  font.Size = 14.25;
  first.SetFont(font);
  first.SetMousePointer(kHandPointer);
  first.SetCaption("");
  first.SetEnabled(false);
  first.SetVisible(false);

  imgnext.Move(48, 152, 73, 27);
  imgCancel.Move(160, 152, 73, 27);
  imgnext.SetMousePointer(kHandPointer);
  imgCancel.SetMousePointer(kHandPointer);
  pictures::LoadGifResource(kNextPicture, "GIF", imgnext);
  pictures::LoadGifResource(kCancelPicture, "GIF", imgCancel);
  // The chooser starts on page one, so the first click of the page button turns to page two.
  lbNext.SetCaption(kNextPage);
  lbNext.SetVisible(false);
}

}  // namespace pelmark::hand
