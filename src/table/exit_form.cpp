/*
 * Sets up the exit confirmation and the player pop-up. The constructors create and name the
 * controls; InformationForm also creates its nine caption and value label pairs here so that
 * Design can index them. Design lays out each window through DesignPopup. ExitForm keeps three
 * hidden picture holders, and ChooseBackground copies one of their pictures onto the form itself.
 */
#include "table/exit_form.h"

#include <array>

#include "pictures/loader.h"
#include "pictures/popup.h"
#include "resources/resource_table.h"

namespace pelmark::table {

using pictures::LayoutPicture;
using toolkit::TwipsToPixels;

ExitForm::ExitForm(toolkit::EventLoop& loop)
    : toolkit::Form(loop), Pic1(*this), Pic2(*this), Pic3(*this), pbCloseMe(*this), pbCancel(*this) {
  Name = "frmExit";
  Pic1.Name = "Pic1";
  Pic2.Name = "Pic2";
  Pic3.Name = "Pic3";
  pbCloseMe.Name = "pbCloseMe";
  pbCancel.Name = "pbCancel";
}

void ExitForm::Design() {
  pictures::DesignPopup(*this, {.caption = "退出", .width = kWidth, .height = kHeight, .alpha = kAlpha});
  struct Holder {
    toolkit::PictureBox* box;
    double left, top, width, height;
    std::string_view picture;
  };
  // The holders stay hidden and serve only as picture stores for ChooseBackground. Pic3 is larger
  // and starts 480 twips left of the window's edge.
  for (const Holder& h : {Holder{&Pic1, 120, 0, 3735, 2115, resources::layout::ExitIdle},
                          Holder{&Pic2, 240, 240, 3735, 2115, resources::layout::ExitInHand},
                          Holder{&Pic3, -480, 0, 4350, 2415, resources::layout::ExitShuffle}}) {
    h.box->SetVisible(false);
    h.box->Move(TwipsToPixels(h.left), TwipsToPixels(h.top), TwipsToPixels(h.width), TwipsToPixels(h.height));
    h.box->SetPicture(LayoutPicture(h.picture));
  }
  constexpr int kHandPointer = 16;
  pbCloseMe.Move(TwipsToPixels(720), TwipsToPixels(1860), kButtonWidth, kButtonHeight);
  pbCancel.Move(TwipsToPixels(2640), TwipsToPixels(1860), kButtonWidth, kButtonHeight);
  for (toolkit::Image* b : {&pbCloseMe, &pbCancel}) {
    b->SetStretch(true);
    b->SetMousePointer(kHandPointer);
  }
}

void ExitForm::ChooseBackground(bool inGame, bool watching, bool shuffleShown) {
  // The current background is cleared before each assignment, and again before the shuffle picture
  // replaces the first choice.
  SetPicture(nullptr);
  // For example, inGame false gives Pic1 whatever `watching` is, and inGame true with watching
  // false gives Pic2. Pic1 and Pic2 must hold pictures, which Design sets, before this runs.
  SetPicture(!inGame || watching ? Pic1.GetPicture() : Pic2.GetPicture());
  if (shuffleShown) {
    SetPicture(nullptr);
    SetPicture(Pic3.GetPicture());
  }
}

InformationForm::InformationForm(toolkit::EventLoop& loop)
    : toolkit::Form(loop), Caption(*this, "Caption"), Inf(*this, "Inf") {
  Name = "Information";
  // Elements 0 to kRows - 1 must exist before Design reads Caption[i] and Inf[i].
  for (int i = 0; i < kRows; ++i) {
    Caption.Add(i);
    Inf.Add(i);
  }
}

void InformationForm::Design() {
  static constexpr std::array<const char*, kRows> kCaptions = {
      "玩家昵称", "性    别", "所 在 地", "积    分", "信 用 度", "登录次数", "掉线次数", "胜场次数", "败场次数"};
  pictures::DesignPopup(*this, {.width = kWidth,
                                .height = kHeight,
                                .background = resources::layout::Information,
                                .alpha = kAlpha});

  toolkit::Font captionFont;
  captionFont.Name = "隶书";
  captionFont.Size = 14.25;
  captionFont.Bold = true;
  toolkit::Font valueFont;
  valueFont.Size = 12;
  for (int i = 0; i < kRows; ++i) {
    // Rows sit 480 twips apart from 600. Row 8's top lands at 4440 twips, inside the 4965-twip
    // window.
    const double top = TwipsToPixels(600 + 480 * i);
    toolkit::Label& caption = Caption[i];
    caption.SetBackStyle(0);
    caption.SetFont(captionFont);
    caption.SetAutoSize(true);
    // Only the first caption starts 30 twips further left.
    caption.Move(TwipsToPixels(i == 0 ? 330 : 360), top);
    caption.SetCaption(kCaptions[static_cast<std::size_t>(i)]);
    caption.SetVisible(true);

    // Values are whatever the player's record holds: shown as plain text, sized to fit.
    toolkit::Label& value = Inf[i];
    value.Move(TwipsToPixels(1920), top, TwipsToPixels(1020), TwipsToPixels(225));
    value.SetAutoSize(true);
    value.SetFont(valueFont);
    value.SetBackStyle(0);
    value.SetCaption("");
    value.SetVisible(true);
  }
}

}  // namespace pelmark::table
