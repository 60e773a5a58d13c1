/*
 * Lays out the three chat windows. Each constructor names the form and its controls, and each
 * Design sets their places, pictures and fonts. Talk and huifu each have two layouts, chosen by
 * the reduced flag. The full layout uses its own picture and size; the reduced one gives the form
 * the hidden Pic1's picture and sizes the inner list from Pic1. The bubble's Design only sets up
 * its fade timer, label and zeroed counters, which showMe and the timer's ticks fill later.
 */
#include "chat/forms.h"

#include <string>

#include "pictures/loader.h"
#include "pictures/popup.h"
#include "resources/resource_table.h"

namespace pelmark::chat {

namespace {

using pictures::LayoutPicture;
using toolkit::TwipsToPixels;

// Places a close strip along the top of a window: 4575 x 255 twips at 120, 0, transparent, the
// pointing hand.
void CloseStrip(toolkit::Label& strip) {
  strip.Move(TwipsToPixels(120), 0, TwipsToPixels(4575), TwipsToPixels(255));
  strip.SetBackStyle(toolkit::kTransparent);
  strip.SetMousePointer(99);
}

}  // namespace

TalkForm::TalkForm(toolkit::EventLoop& loop, bool reduced)
    : toolkit::Form(loop), Text1(*this), Pic1(*this), Label1(*this), reduced_(reduced) {
  Name = "Talk";
  Text1.Name = "Text1";
  Pic1.Name = "Pic1";
  Label1.Name = "Label1";
}

void TalkForm::Design() {
  // Without its picture the window shows only its back colour.
  pictures::DesignPopup(*this, {.caption = "聊天", .backColour = 0x00E0E0E0, .alpha = kAlpha});
  // Pic1 stays hidden and only holds the reduced background. AutoSize makes its Width and Height
  // follow that picture, which the reduced branch below reads to size Text1, so the picture must
  // be set first.
  Pic1.SetVisible(false);
  Pic1.SetAutoSize(true);
  Pic1.SetPicture(LayoutPicture(resources::layout::ChatHistorySmall));
  CloseStrip(Label1);
  if (!reduced_) {
    Move(Left(), Top(), kWidth, kHeight);
    SetPicture(LayoutPicture(resources::layout::ChatHistory));
    Text1.Move(20, 20.5, 280, 132);
  } else {
    Move(Left(), Top(), kSmallWidth, kSmallHeight);
    // The reduced form borrows Pic1's picture rather than loading its own.
    SetPicture(Pic1.GetPicture());
    Text1.Move(14, 18.5, Pic1.Width() - 30, Pic1.Height() - 35);
  }
}

PhraseForm::PhraseForm(toolkit::EventLoop& loop, bool reduced)
    : toolkit::Form(loop), List1(*this), List2(*this), Pic1(*this), Label1(*this),
      reduced_(reduced) {
  Name = "huifu";
  List1.Name = "List1";
  List2.Name = "List2";
  Pic1.Name = "Pic1";
  Label1.Name = "Label1";
}

void PhraseForm::Design() {
  pictures::DesignPopup(*this, {.caption = "快捷短语", .alpha = kAlpha});
  Pic1.SetVisible(false);
  // Unlike Talk's Pic1, this box is given a fixed 3735 x 2115 twip size, so the reduced lists
  // measure from that box: each is 30 pixels narrower and 20 shorter.
  Pic1.Move(0, 0, TwipsToPixels(3735), TwipsToPixels(2115));
  Pic1.SetPicture(LayoutPicture(resources::layout::PhrasesSmall));
  CloseStrip(Label1);
  toolkit::Font font;
  font.Name = "华文新魏";
  font.Size = reduced_ ? 12 : 14.25;
  for (toolkit::ListBox* list : {&List1, &List2}) {
    list->SetBackColor(0x00FFFFC0);
    list->SetFont(font);
    if (!reduced_) {
      list->Move(TwipsToPixels(300), TwipsToPixels(307.5), TwipsToPixels(4200), TwipsToPixels(2250));
    } else {
      list->Move(TwipsToPixels(210), TwipsToPixels(277.5), Pic1.Width() - 30, Pic1.Height() - 20);
    }
  }
  List2.SetToolTipText("双击后发送你想说的话");
  if (!reduced_) {
    const toolkit::Picture back = LayoutPicture(resources::layout::Phrases);
    SetPicture(back);
    // When no picture loads, the form keeps its designed size.
    if (back) Move(Left(), Top(), back->Width, back->Height);
  } else {
    Move(Left(), Top(), kSmallWidth, kSmallHeight);
    SetPicture(Pic1.GetPicture());
  }
}

SpeakBoxForm::SpeakBoxForm(toolkit::EventLoop& loop, int position)
    : toolkit::Form(loop), tmrFadeIn(*this), labPhrase(*this), position_(position) {
  Name = "frmSpeakBox";
  labPhrase.Name = "labPhrase";
}

void SpeakBoxForm::Design() {
  pictures::DesignPopup(*this, {.caption = "speakbox", .backColour = 0x00E0E0E0});
  // The timer starts disabled; showMe turns it on for each phrase.
  tmrFadeIn.SetEnabled(false);
  tmrFadeIn.SetInterval(kFadeTickMs);
  labPhrase.Move(TwipsToPixels(270), TwipsToPixels(210), TwipsToPixels(2100), TwipsToPixels(750));
  labPhrase.SetWordWrap(true);
  labPhrase.SetBackStyle(toolkit::kTransparent);
  toolkit::Font font;
  font.Name = "宋体";
  font.Size = 10.5;
  labPhrase.SetFont(font);
  // Zeroed counters mean a freshly designed bubble has no fade pending.
  level = peak = fadeInStep = fadeOutStep = hold = 0;
}

}  // namespace pelmark::chat
