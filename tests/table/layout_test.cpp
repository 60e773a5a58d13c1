// The start-up layouts at both scales: places and sizes from the design numbers, what is shown
// afterwards, and the state the layouts set.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "table/fixture.h"

namespace pelmark::table {
namespace {

using testing::Screen;
using testing::TableClient;

// NaN is the marker because no real coordinate can equal it, and ExpectPlaces has to test it with
// std::isnan, since a comparison with NaN is false even against NaN itself.
constexpr double kAny = NAN;  // not checked: the stored picture decides it

// One expected rectangle, in the order left, top, width, height that ExpectPlaces reads back. The
// control is a getter rather than a pointer, so the same list can be checked against whichever
// client's form is passed in.
struct Place {
  std::string name;
  std::function<const toolkit::Control&(MainForm&)> control;
  double left, top, width, height;
};

// Builds a getter for element k of an array member of the form, through a pointer to member. The
// index is captured by value and not checked here, so it has to lie within the array.
template <class A>
std::function<const toolkit::Control&(MainForm&)> El(A MainForm::*array, int k) {
  return [array, k](MainForm& f) -> const toolkit::Control& { return (f.*array)[k]; };
}
// Same as El, for a member that is a single control and not an array.
template <class T>
std::function<const toolkit::Control&(MainForm&)> One(T MainForm::*member) {
  return [member](MainForm& f) -> const toolkit::Control& { return f.*member; };
}

// For each place it fetches the control from the form and compares each of the four fields that is
// not kAny. Each mismatch is reported with the place's name and the field's index, 0 to 3.
void ExpectPlaces(MainForm& f, const std::vector<Place>& places) {
  for (const Place& p : places) {
    const toolkit::Control& c = p.control(f);
    SCOPED_TRACE(p.name);
    const double want[4] = {p.left, p.top, p.width, p.height};
    const double got[4] = {c.Left(), c.Top(), c.Width(), c.Height()};
    for (int i = 0; i < 4; ++i) {
      if (!std::isnan(want[i])) {
        // The tolerance of 0.005 lets fractional expectations pass against the layout's floating
        // arithmetic. Examples are the design number 489.7 and the reduced-scale height 13.333333.
        EXPECT_NEAR(got[i], want[i], 0.005) << "field " << i;
      }
    }
  }
}

// On a 1024 by 768 screen the design numbers are compared as they stand. Entries with kAny for
// width and height are the ones whose size comes from their loaded picture. Negative or half-pixel
// numbers such as -3 and 705.5 show that places are neither clamped to the window nor rounded.
TEST(Layout, FullScalePlacesFromTheDesign) {
  TableClient t(Screen(1024, 768));
  ExpectPlaces(t.f(), {
      {"Tou(0)", El(&MainForm::Tou, 0), 10, 666, 85, 90},
      {"Tou(1)", El(&MainForm::Tou, 1), 7, 13, 70, 62},
      {"Tou(2)", El(&MainForm::Tou, 2), 945, 13, 70, 62},
      {"ImgKuang(1)", El(&MainForm::ImgKuang, 1), -3, 3, 126, 105},
      {"ImgKuang(2)", El(&MainForm::ImgKuang, 2), 898, 3, 126, 105},
      {"PicLocal(0)", El(&MainForm::PicLocal, 0), 9, 742, 87, 17},
      {"PicLocal(1)", El(&MainForm::PicLocal, 1), 123, 88, 145, 17},
      {"PicLocal(2)", El(&MainForm::PicLocal, 2), 752, 88, 145, 17},
      {"tamlin1(1)", El(&MainForm::tamlin1, 1), 2, 8, 116, 95},
      {"tamlin1(2)", El(&MainForm::tamlin1, 2), 903, 8, 116, 95},
      {"ImgShow(1)", El(&MainForm::ImgShow, 1), 32, 80, 16, 14},
      {"ImgShow(2)", El(&MainForm::ImgShow, 2), 972, 80, 16, 14},
      {"ImgShow(0)", El(&MainForm::ImgShow, 0), 104, 688, kAny, kAny},
      {"AnNiu(0)", El(&MainForm::AnNiu, 0), 570, 730, kAny, kAny},
      {"AnNiu(1)", El(&MainForm::AnNiu, 1), 648, 706, kAny, kAny},
      {"AnNiu(2)", El(&MainForm::AnNiu, 2), 716, 705.5, kAny, kAny},
      {"AnNiu(3)", El(&MainForm::AnNiu, 3), 782, 704, kAny, kAny},
      {"AnNiu(4)", El(&MainForm::AnNiu, 4), 847, 704, kAny, kAny},
      {"AnNiu(5)", El(&MainForm::AnNiu, 5), 647, 737, kAny, kAny},
      {"AnNiu(6)", El(&MainForm::AnNiu, 6), 715, 737, kAny, kAny},
      {"AnNiu(7)", El(&MainForm::AnNiu, 7), 781, 735, kAny, kAny},
      {"AnNiu(8)", El(&MainForm::AnNiu, 8), 847, 736, kAny, kAny},
      {"Nid(0)", El(&MainForm::Nid, 0), 181, 698, kAny, kAny},
      {"Cash(1)", El(&MainForm::Cash, 1), 165, 38, kAny, kAny},
      {"Level(2)", El(&MainForm::Level, 2), 698, 62, kAny, kAny},
      {"Location", One(&MainForm::Location), 760, 669, kAny, kAny},
      {"imgword1", One(&MainForm::imgword1), 635.5, 658, 52, 21},
      {"imgword2", One(&MainForm::imgword2), 636, 681, 52, 21},
      {"imgLocation", One(&MainForm::imgLocation), 626, 653, kAny, kAny},
      {"OK(0)", El(&MainForm::OK, 0), 460, 610, kAny, kAny},
      {"OK(2)", El(&MainForm::OK, 2), 910, 280, kAny, kAny},
      {"QuenBy", One(&MainForm::QuenBy), 920, 92, 97, 145},
      {"Time_Img", One(&MainForm::Time_Img), 920, 257, 62, 58},
      {"Number", One(&MainForm::Number), 946, 283, 27, 24},
      {"Speak(1)", El(&MainForm::Speak, 1), 70, 330, kAny, kAny},
      {"Speak(2)", El(&MainForm::Speak, 2), 760, 330, kAny, kAny},
      {"Bank", One(&MainForm::Bank), 690, 666, 60, 29},
      {"imgCardMove", One(&MainForm::imgCardMove), kAny, kAny, 80, 108},
      {"imgQuenby(0)", El(&MainForm::imgQuenby, 0), 925, 156, 50, 75},
      {"imgQuenby(3)", El(&MainForm::imgQuenby, 3), 962.5, 156, 50, 75},
      {"Operation(0)", El(&MainForm::Operation, 0), 400, 470, 69, 29},
      {"Operation(1)", El(&MainForm::Operation, 1), 489.7, 470, kAny, kAny},
      {"Operation(2)", El(&MainForm::Operation, 2), 579.4, 470, kAny, kAny},
      {"Operation(3)", El(&MainForm::Operation, 3), 970, 627, 53, 23},
      {"Operation(4)", El(&MainForm::Operation, 4), 970, 604, kAny, kAny},
      {"Operation(5)", El(&MainForm::Operation, 5), 970, 581, kAny, kAny},
      {"imgDipai(0)", El(&MainForm::imgDipai, 0), 370, 105, 82, 108},
      {"imgDipai(1)", El(&MainForm::imgDipai, 1), 472, 105, 82, 108},
      {"imgDipai(2)", El(&MainForm::imgDipai, 2), 574, 105, 82, 108},
      {"imgDipaiTask", One(&MainForm::imgDipaiTask), 480, 113, 90, 60},
      {"cardImage0(19)", El(&MainForm::cardImage0, 19), kAny, kAny, 90, 120},
      {"cardImage2(7)", El(&MainForm::cardImage2, 7), kAny, kAny, 80, 108},
      {"btnJiaofen(0)", El(&MainForm::btnJiaofen, 0), 360, 470, 60, 40},
      {"btnJiaofen(1)", El(&MainForm::btnJiaofen, 1), 432, 470, 60, 40},
      {"btnJiaofen(2)", El(&MainForm::btnJiaofen, 2), 504, 470, 60, 40},
      {"btnJiaofen(3)", El(&MainForm::btnJiaofen, 3), 576, 470, 60, 40},
      {"btnJiaofen(5)", El(&MainForm::btnJiaofen, 5), 489.7, 470, 60, 40},
      {"btnJiaofen(6)", El(&MainForm::btnJiaofen, 6), 579.4, 470, 60, 40},
      {"imgQykuang(4)", El(&MainForm::imgQykuang, 4), kAny, kAny, 80, 108},
      {"imgBeishu_o", One(&MainForm::imgBeishu_o), 8, 608, 80, 40},
      {"lblBeishu", One(&MainForm::lblBeishu), 48, 616, 36, 28},
      {"imgDifen", One(&MainForm::imgDifen), 8, 566, 80, 40},
      {"lblDifen_o", One(&MainForm::lblDifen_o), 40, 576, 36, 28},
      // The lines are one line of their 9-point font high (15 by the estimate), not the 12
      // asked: lower, they would cut their characters.
      {"Sysmsg(0)", El(&MainForm::Sysmsg, 0), 312, 693, 281, 15},
      {"Sysmsg(1)", El(&MainForm::Sysmsg, 1), 312, 707, 281, 15},
      {"Lbchat", One(&MainForm::Lbchat), 594, 695, 25, 33},
      {"sc_chat(1)", El(&MainForm::sc_chat, 1), 594, 717.5, kAny, kAny},
      {"Chat", One(&MainForm::Chat), 312, 728, 250, 26},
      {"Bird", One(&MainForm::Bird), 938, 682, 75, 74},
      {"WebBrowser1", One(&MainForm::WebBrowser1), 939, 683, 79, 78},
      {"WebBrowser2", One(&MainForm::WebBrowser2), 360, 8, 300, 75},
      {"GifPlayer", One(&MainForm::GifPlayer), 360, 8, 300, 75},
      {"brisel1", One(&MainForm::brisel1), 10, 661, 85, 83},
      {"Proponeself", One(&MainForm::Proponeself), 0, 651, 100, 118},
      {"Imgwealth", One(&MainForm::Imgwealth), 8, 523, 80, 40},
      {"lbwealth", One(&MainForm::lbwealth), 60, 533, kAny, kAny},
      {"lbfont(2)", El(&MainForm::lbfont, 2), 424, 344, kAny, kAny},
  });
}

// The 800 by 600 screen gives the scale 800 / 1024. Most numbers are the design numbers multiplied
// by it. For example, ImgKuang(2) at 898, 3, 126, 105 becomes 701.5625, 3, 98.4375, 82.03125, and
// QuenBy at 920, 92, 97, 145 becomes 718.75, 71.875, 75.78125, 113.28125. Terms kept unscaled,
// like the -3 of ImgKuang(1) and the sizes of the bubbles, are not multiplied.
TEST(Layout, ReducedScaleMultipliesAllButTheUnscaledTerms) {
  TableClient t(Screen(800, 600));
  // 0.78125 is 25/32 and is exact in binary, so exact equality is right here. ASSERT stops the
  // test so that no place is checked against a wrong scale.
  ASSERT_EQ(t.c.table.ScaleX, 0.78125f);
  ExpectPlaces(t.f(), {
      // The right video frame hugs the 800-pixel table area.
      {"ImgKuang(2)", El(&MainForm::ImgKuang, 2), 701.5625, 3, 98.4375, 82.03125},
      {"ImgKuang(1)", El(&MainForm::ImgKuang, 1), -3, 3, 98.4375, 82.03125},
      {"tamlin1(1)", El(&MainForm::tamlin1, 1), 0.90625, 6.90625, 90.625, 74.21875},
      {"AnNiu(0)", El(&MainForm::AnNiu, 0), 445.3125, 574.21875, kAny, kAny},
      {"AnNiu(2)", El(&MainForm::AnNiu, 2), 559.375, 551.171875, kAny, kAny},
      {"AnNiu(8)", El(&MainForm::AnNiu, 8), 661.71875, 575, kAny, kAny},
      {"Operation(0)", El(&MainForm::Operation, 0), 312.5, 367.1875, 55, 24},
      {"Operation(1)", El(&MainForm::Operation, 1), 384, 367.1875, kAny, kAny},
      {"Operation(2)", El(&MainForm::Operation, 2), 455.5, 367.1875, kAny, kAny},
      {"Operation(3)", El(&MainForm::Operation, 3), 757.8125, 488.8125, 43, 19},
      {"Operation(5)", El(&MainForm::Operation, 5), 757.8125, 450.8125, kAny, kAny},
      // Bubbles keep their design size; their corrections are unscaled.
      {"Speak(1)", El(&MainForm::Speak, 1), 90.4375, 257.8125, 81, 81},
      {"Speak(2)", El(&MainForm::Speak, 2), 607.1875, 257.8125, 81, 81},
      {"imgLocation", One(&MainForm::imgLocation), 488.28125, 510.9375, 312, 40},
      {"imgword1", One(&MainForm::imgword1), 496.484375, 514.0625, 44, 17},
      {"imgword2", One(&MainForm::imgword2), 496.875, 532.03125, 43, 18},
      {"QuenBy", One(&MainForm::QuenBy), 718.75, 71.875, 75.78125, 113.28125},
      {"Time_Img", One(&MainForm::Time_Img), 718.75, 200.78125, 54.6875, 51.5625},
      {"Number", One(&MainForm::Number), 744.53125, 225.0, 21.09375, 21.875},
      {"imgDipai(1)", El(&MainForm::imgDipai, 1), 373.125, 82.03125, 64.0625, 84.375},
      {"Sysmsg(0)", El(&MainForm::Sysmsg, 0), 243.75, 539.0625, 219.53125, 13.333333},
      {"Sysmsg(1)", El(&MainForm::Sysmsg, 1), 243.75, 550.052083, 219.53125, 13.333333},
      {"sc_chat(0)", El(&MainForm::sc_chat, 0), 464.84375, 542.96875, kAny, kAny},
      {"sc_chat(1)", El(&MainForm::sc_chat, 1), 464.0625, 564.84375, kAny, kAny},
      {"Chat", One(&MainForm::Chat), 243.75, 570.3125, 195.3125, 15.625},
      {"brisel1", One(&MainForm::brisel1), 7.8125, 515.3125, 66.40625, 64.84375},
      {"Proponeself", One(&MainForm::Proponeself), -2.1875, 505.3125, 81.40625, 99.84375},
      {"Imgwealth", One(&MainForm::Imgwealth), 6.25, 407.8125, 62.5, 31.25},
      {"lbwealth", One(&MainForm::lbwealth), 46.875, 415.0625, kAny, kAny},
      {"lbfont(0)", El(&MainForm::lbfont, 0), 321.25, 218.75, kAny, kAny},
      {"Bank", One(&MainForm::Bank), 539.0625, 520.3125, 46.875, 22.65625},
  });
  // Smaller fonts on the reduced scale, but not for the names or the own coins.
  EXPECT_EQ(t.f().Cash[1].GetFont().Size, 8);
  // Cash and Level of the other seats, and Level of the own seat, take the smaller size 8 on the
  // reduced scale.
  EXPECT_EQ(t.f().Level[0].GetFont().Size, 8);
  // The own coins and the other seats' names do not get the size 8.
  EXPECT_NE(t.f().Cash[0].GetFont().Size, 8);
  EXPECT_NE(t.f().Nid[1].GetFont().Size, 8);
  // The multiple's label has its own reduced size, 12, where a reset at full scale gives it 18.
  EXPECT_EQ(t.f().lblBeishu.GetFont().Size, 12);
  // The reduced layout also sets stretching on ImCmd[5].
  EXPECT_TRUE(t.f().ImCmd[5].Stretch());
}

// Both layouts, the seats and then the cards, run for the two scales. The height is three quarters
// of the width, which gives 768 and 600. Each control listed is checked for visibility, so a
// control added to neither list is not checked at all.
TEST(Layout, WhatIsShownAfterBothLayouts) {
  for (int width : {1024, 800}) {
    SCOPED_TRACE(width);
    TableClient t(Screen(width, width * 3 / 4));
    MainForm& f = t.f();
    // Controls that both layouts must leave visible.
    std::vector<const toolkit::Control*> shown = {&f.Location, &f.imgLocation, &f.imgword1,
                                                   &f.imgword2, &f.Bank, &f.Chat};
    // Controls that must be hidden when no hand is being played.
    std::vector<const toolkit::Control*> hidden = {
        &f.Time_Img, &f.bombPlayer, &f.UcDiZhu, &f.imgCardMove, &f.brisel1, &f.Imgwealth,
        &f.lbwealth, &f.imgDipaiTask, &f.lblShow, &f.ImgShow[1], &f.ImgShow[2]};
    // Seats 0 to 2, each with its portrait, name, coins, level, ready sign, location, hole card
    // and label.
    for (int p = 0; p <= 2; ++p) {
      shown.push_back(&f.Tou[p]);
      shown.push_back(&f.Nid[p]);
      shown.push_back(&f.Cash[p]);
      shown.push_back(&f.Level[p]);
      hidden.push_back(&f.OK[p]);
      hidden.push_back(&f.PicLocal[p]);
      hidden.push_back(&f.imgDipai[p]);
      hidden.push_back(&f.lbfont[p]);
    }
    // All nine buttons AnNiu(0) to AnNiu(8) are shown.
    for (int k = 0; k <= 8; ++k) shown.push_back(&f.AnNiu[k]);
    for (int k = 0; k <= 1; ++k) {
      shown.push_back(&f.Sysmsg[k]);
      hidden.push_back(&f.Waring[k]);
      hidden.push_back(&f.ImgReplace[k]);
    }
    // The video frames, their players and the speech bubbles exist only for the side seats 1 and
    // 2.
    for (int p = 1; p <= 2; ++p) {
      hidden.push_back(&f.ImgKuang[p]);
      hidden.push_back(&f.tamlin1[p]);
      hidden.push_back(&f.Speak[p]);
    }
    // Twenty card slots per seat, 0 to 19.
    for (int k = 0; k <= 19; ++k) {
      hidden.push_back(&f.cardImage0[k]);
      hidden.push_back(&f.cardImage1[k]);
      hidden.push_back(&f.cardImage2[k]);
    }
    for (int k = 0; k <= 5; ++k) hidden.push_back(&f.Operation[k]);
    for (int k = 0; k <= 6; ++k) hidden.push_back(&f.btnJiaofen[k]);
    for (int k = 0; k <= 4; ++k) hidden.push_back(&f.imgQykuang[k]);
    for (int k = 0; k <= 3; ++k) hidden.push_back(&f.imgQuenby[k]);
    // The message streams the control's name and index, so a failure inside the loop says which
    // control it was.
    for (const toolkit::Control* c : shown) EXPECT_TRUE(c->Visible()) << c->Name << c->Index();
    for (const toolkit::Control* c : hidden) EXPECT_FALSE(c->Visible()) << c->Name << c->Index();
    // Bid buttons must also be disabled, not only hidden. A later SetVisible alone would then
    // still leave them unusable.
    for (int k = 0; k <= 6; ++k) EXPECT_FALSE(f.btnJiaofen[k].Enabled());
    EXPECT_TRUE(f.Proponeself.Enabled());
    // The switch ViewSwitch1 has to be set on both side seats' players.
    EXPECT_TRUE(f.tamlin1[1].ViewSwitch1 && f.tamlin1[2].ViewSwitch1);
  }
}

// Only the full scale is checked here.
TEST(Layout, StateTheLayoutsSet) {
  TableClient t(Screen(1024, 768));
  for (int k = 0; k <= 8; ++k) {
    // Of the nine buttons, only button 2 starts marked done, and none starts hovered.
    EXPECT_EQ(t.c.table.ButtonDone[k], k == 2) << k;
    EXPECT_FALSE(t.c.table.AnNiuHover[k]);
  }
  EXPECT_EQ(t.c.table.SettleDeferred, 0);
  // Compared against a value-initialised array, that is, all four seats at zero.
  EXPECT_EQ(t.c.table.SeatWealth, (std::array<std::int32_t, 4>{}));
  // The last ones brought forward lie on top, in the order the layouts bring them.
  const auto& kids = t.f().Pic1.Children();
  // Guards the indexing below: size() minus 3 on an unsigned size would wrap on fewer than three
  // children.
  ASSERT_GE(kids.size(), 3u);
  // Children are ordered back to front, so the last one is the topmost.
  EXPECT_EQ(kids[kids.size() - 1], &t.f().lbwealth);
  EXPECT_EQ(kids[kids.size() - 2], &t.f().Imgwealth);
  EXPECT_EQ(kids[kids.size() - 3], &t.f().Proponeself);
}

}  // namespace
}  // namespace pelmark::table
