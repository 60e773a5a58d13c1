// Card faces, the refusal of codes no card has, and the two orders of a hand.
#include <gtest/gtest.h>

#include <vector>

#include "pictures/loader.h"
#include "pictures/tables.h"
#include "table/fixture.h"

namespace pelmark::table {
namespace {

using testing::Screen;
using testing::TableClient;

// Within a rank, the sorts put higher bits first: spades, hearts, clubs, diamonds.
constexpr int S = 8, H = 4, C = 2, D = 1;  // suit bits

CardCode Card(int rank, int suit, bool wild = false, int id = 0) {
  return MakeCard(rank, suit, wild, id);
}

// Decodes a fresh copy of the GIF resource that the picture tables name for `code`.
toolkit::Picture Face(const Client& c, int code) {
  const int number = pictures::PictureNumber(c.pictures.CardPics(code));
  return pictures::DecodeStillGif(pictures::LoadResData(number, "GIF"));
}

// The shown picture and a fresh decode are different objects, so they are compared by pixels. It
// is false when either picture is empty.
bool ShowsFace(const Client& c, const toolkit::Image& card, int code) {
  const toolkit::Picture want = Face(c, code);
  return card.GetPicture() && want && card.GetPicture()->Pixels == want->Pixels;
}

// Deals `codes` into the own hand as the deal does: slot k on picture k, in a row on the
// baseline, faces drawn.
void DealOwn(TableClient& t, const std::vector<CardCode>& codes) {
  // Clears the previous deal's view, so a test can deal twice on one client.
  ResetTableView(t.c);
  SeatRec& own = t.c.custom[0];
  own.CardCount = static_cast<std::int16_t>(codes.size());
  for (std::size_t k = 0; k < codes.size(); ++k) {
    own.Cards[k] = CardSlot{codes[k], static_cast<std::int16_t>(k)};
    toolkit::Image& img = t.f().cardImage0[static_cast<int>(k)];
    // Cards are spaced 19.8 pixels apart from x = 100, each overlapping its left neighbour.
    img.Move(100 + 19.8 * k, t.c.table.HandTop);
    ShowCardImage(t.c, 0, static_cast<int>(k), CardPicture(codes[k]));
    img.SetVisible(true);
  }
}

// The codes of the held slots, in slot order.
std::vector<CardCode> Hand(const Client& c) {
  std::vector<CardCode> out;
  for (int k = 0; k < c.custom[0].CardCount; ++k) out.push_back(c.custom[0].Cards[k].Code);
  return out;
}

// Each code is refused in the same way: the table minimises, the hall goes back to normal, the
// picture is unchanged and the program carries on.
TEST(CardFace, CodesNoCardHasMinimiseTheTableAndRestoreTheHall) {
  for (int code : {0, 2, 33, 50, 98, 114, 200, 80, 64, 127, -1}) {
    SCOPED_TRACE(code);
    TableClient t;
    // The hall starts minimised, so its restoring can be seen.
    t.t->hall->windowState = "minimised";
    t.f().SetWindowState(toolkit::kNormal);
    const toolkit::Picture before = t.f().cardImage0[0].GetPicture();
    ShowCardImage(t.c, 0, 0, code);
    EXPECT_EQ(t.f().GetWindowState(), toolkit::kMinimized);
    EXPECT_EQ(t.t->hall->windowState, "normal");
    EXPECT_EQ(t.f().cardImage0[0].GetPicture(), before);
    EXPECT_FALSE(t.c.Ended());
  }
}

TEST(CardFace, RefusalWithoutTheHallEndsTheProgram) {
  TableClient t;
  // With no hall to restore, the same refusal ends the program.
  t.t->hall->present = false;
  ShowCardImage(t.c, 0, 0, 0);
  EXPECT_TRUE(t.c.Ended());
}

TEST(CardFace, JokersBackAndFacesAreDrawnIntoTheNamedPicture) {
  TableClient t;
  for (int code : {16, 17, 18, 3, 15, 16 + 14, 48 + 3, 48 + 15}) {
    SCOPED_TRACE(code);
    // Seat 2's picture 5; the window staying normal shows that nothing was refused.
    ShowCardImage(t.c, 2, 5, code);
    EXPECT_TRUE(ShowsFace(t.c, t.f().cardImage2[5], code));
    EXPECT_EQ(t.f().GetWindowState(), toolkit::kNormal);
  }
  // A picture index outside the array draws nothing and refuses nothing.
  for (int index : {-1, 20}) ShowCardImage(t.c, 1, index, 17);
  EXPECT_EQ(t.f().GetWindowState(), toolkit::kNormal);
  // Position, size and visibility are the caller's.
  EXPECT_FALSE(t.f().cardImage2[5].Visible());
  EXPECT_EQ(t.f().cardImage2[5].Width(), 80);
}

TEST(CardFace, OnlyTheOwnHandsHeldSlotsCountAsHandPictures) {
  TableClient t;
  DealOwn(t, {Card(5, S), Card(6, S), Card(7, S)});
  // Slot 1 now shows picture 9, so picture 9 counts as a hand picture and picture 1 no longer
  // does.
  t.c.custom[0].Cards[1].ImageIndex = 9;
  EXPECT_TRUE(IsHandCardImage(t.c, 0));
  EXPECT_TRUE(IsHandCardImage(t.c, 9));
  EXPECT_FALSE(IsHandCardImage(t.c, 1));
  EXPECT_FALSE(IsHandCardImage(t.c, 3));  // slot 3's picture, but beyond CardCount
  // With no cards held, no picture counts, not even picture 0.
  t.c.custom[0].CardCount = 0;
  EXPECT_FALSE(IsHandCardImage(t.c, 0));
}

TEST(Sort, GroupsThenValue) {
  TableClient t;
  DealOwn(t, {Card(3, D), Card(13, S), Card(7, H), Card(15, C), Card(7, S), Card(13, H),
              Card(7, D)});
  // Seat 0, 7 cards, wild-first off. Three 7s make the largest group, then the pair of 13s, then
  // the singles by value, with 15 above 3; within a group the order goes by suit bits.
  SortHandByGroups(t.c, 0, 7, false);
  EXPECT_EQ(Hand(t.c), (std::vector<CardCode>{Card(7, S), Card(7, H), Card(7, D), Card(13, S),
                                              Card(13, H), Card(15, C), Card(3, D)}));
  for (int k = 0; k < 7; ++k) {
    EXPECT_TRUE(ShowsFace(t.c, t.f().cardImage0[k], CardPicture(Hand(t.c)[k]))) << k;
    EXPECT_TRUE(t.f().cardImage0[k].Visible());
  }
}

TEST(Sort, TheWildFirstSwitch) {
  TableClient t;
  const CardCode wild7 = Card(7, C, true);
  const std::vector<CardCode> hand = {Card(7, D), Card(9, S), wild7, Card(7, S), Card(3, H)};
  DealOwn(t, hand);
  SortHandByValue(t.c, 0, 5, false, 0);  // off: the wild 7 among the 7s by its suit
  EXPECT_EQ(Hand(t.c), (std::vector<CardCode>{Card(9, S), Card(7, S), wild7, Card(7, D),
                                              Card(3, H)}));
  SortHandByValue(t.c, 0, 5, true, 0);  // on: before every natural card
  EXPECT_EQ(Hand(t.c), (std::vector<CardCode>{wild7, Card(9, S), Card(7, S), Card(7, D),
                                              Card(3, H)}));

  // Group order, on: two wild 9s first as a group of ten; the natural 9 alone is a single.
  const CardCode w9a = Card(9, H, true, 1), w9b = Card(9, D, true, 2);
  // The wild 9s get distinct ids, so the two codes differ.
  DealOwn(t, {Card(9, S), Card(4, S), w9a, Card(4, H), w9b, Card(14, C)});
  SortHandByGroups(t.c, 0, 6, true);
  // After the wild group come the pair of 4s and then the singles by value: 14 above 9.
  EXPECT_EQ(Hand(t.c), (std::vector<CardCode>{w9a, w9b, Card(4, S), Card(4, H), Card(14, C),
                                              Card(9, S)}));
  // Off: the three 9s make one group of three.
  SortHandByGroups(t.c, 0, 6, false);
  // Off, the wild 9s of hearts and diamonds follow the natural 9 of spades by their suit bits.
  EXPECT_EQ(Hand(t.c), (std::vector<CardCode>{Card(9, S), w9a, w9b, Card(4, S), Card(4, H),
                                              Card(14, C)}));
}

TEST(Sort, RaisedCardsFollowTheirCardsInGroupOrderAndValueOrderLowersAll) {
  TableClient t;
  DealOwn(t, {Card(14, S), Card(5, H), Card(13, D), Card(5, S), Card(12, C), Card(5, D)});
  MainForm& f = t.f();
  const double raised = t.c.table.HandTop - 24;
  // Raise the ace, the queen and the 5 of diamonds.
  for (int k : {0, 4, 5}) f.cardImage0[k].SetTop(raised);
  t.c.table.RaisedCount = 3;
  SortHandByGroups(t.c, 0, 6, false);
  std::vector<CardCode> up;
  for (int k = 0; k < 6; ++k) {
    const CardSlot& s = t.c.custom[0].Cards[k];
    if (f.cardImage0[s.ImageIndex].Top() < t.c.table.HandTop - 5) up.push_back(s.Code);
  }
  // The group order is 5S 5H 5D 14S 13D 12C. Each raise moves with its card, so 5D, the ace and
  // the queen come out in that slot order.
  EXPECT_EQ(up, (std::vector<CardCode>{Card(5, D), Card(14, S), Card(12, C)}));
  EXPECT_EQ(t.c.table.RaisedCount, 3);

  // A value sort lowers every card and zeroes the raised count.
  SortHandByValue(t.c, 0, 6, false, 0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(f.cardImage0[k].Top(), t.c.table.HandTop) << k;
  EXPECT_EQ(t.c.table.RaisedCount, 0);
  // Slot order is front order: each card overlaps its left neighbour, and the strip stays on top.
  const auto& kids = f.Pic1.Children();
  const auto pos = [&](const toolkit::Control* c) {
    return std::find(kids.begin(), kids.end(), c) - kids.begin();
  };
  for (int k = 1; k < 6; ++k) EXPECT_LT(pos(&f.cardImage0[k - 1]), pos(&f.cardImage0[k]));
  // The location strip stays above the cards, and Bank above everything.
  EXPECT_LT(pos(&f.cardImage0[5]), pos(&f.imgLocation));
  EXPECT_EQ(kids.back(), &f.Bank);
}

TEST(Sort, OnlyChangedFacesAreLoadedAgain) {
  TableClient t;
  DealOwn(t, {Card(14, S), Card(3, H), Card(13, D)});
  const toolkit::Picture ace = t.f().cardImage0[0].GetPicture();
  const toolkit::Picture king = t.f().cardImage0[2].GetPicture();
  // Values 14, 3, 13 become 14, 13, 3: only slots 1 and 2 change their cards.
  SortHandByValue(t.c, 0, 3, false, 0);  // A K 3: slot 0 keeps its card
  EXPECT_EQ(t.f().cardImage0[0].GetPicture(), ace);
  // The faces are shared pictures: slots 1 and 2 changed cards, so they changed pictures.
  EXPECT_NE(t.f().cardImage0[2].GetPicture(), king);
  EXPECT_TRUE(ShowsFace(t.c, t.f().cardImage0[1], CardPicture(Card(13, D))));
  EXPECT_TRUE(ShowsFace(t.c, t.f().cardImage0[2], CardPicture(Card(3, H))));
}

TEST(Sort, ARevealedHandIsCentredOnTheSeatsAnchor) {
  for (int width : {1024, 800}) {
    SCOPED_TRACE(width);
    // A 4:3 screen: 1024 x 768 or 800 x 600.
    TableClient t(Screen(width, width * 3 / 4));
    ResetTableView(t.c);
    SeatRec& left = t.c.custom[1];
    const std::vector<CardCode> rest = {Card(3, S), Card(15, H), Card(8, D), Card(17, 0),
                                        Card(8, S), Card(11, C)};
    // Seat 1's cards sit in slots 11 to 16, each on the picture of its own number.
    for (int k = 0; k < 6; ++k) left.Cards[11 + k] = CardSlot{rest[k], static_cast<std::int16_t>(11 + k)};
    left.CardCount = 6;
    // Seat 1, 6 cards from slot 11, wild-first on.
    SortHandByValue(t.c, 1, 6, true, 11);
    const double s = t.c.table.ScaleX;
    const auto& img = t.f().cardImage1;
    for (int k = 11; k <= 16; ++k) {
      EXPECT_TRUE(img[k].Visible());
      // The revealed row's top is 1.5 * 108 = 162 scaled pixels above the seat's RevealTop.
      EXPECT_DOUBLE_EQ(img[k].Top(), left.RevealTop - 1.5 * 108 * s);
      EXPECT_TRUE(ShowsFace(t.c, img[k], CardPicture(left.Cards[k].Code)));
    }
    // The highest value, 17, sorts first and the 3 of spades last.
    EXPECT_EQ(left.Cards[11].Code, Card(17, 0));
    EXPECT_EQ(left.Cards[16].Code, Card(3, S));
    const double rowLeft = img[11].Left();
    const double rowRight = img[16].Left() + img[16].Width();
    EXPECT_NEAR((rowLeft + rowRight) / 2, left.ShowLeft, 0.6);
    // The step between cards is 0.22 of the 80-pixel width, that is 17.6 pixels at full scale.
    EXPECT_NEAR(img[12].Left() - img[11].Left(), 0.22 * 80 * s, 1e-9);
    // The pictures just outside the range are not touched.
    EXPECT_FALSE(img[10].Visible());
    EXPECT_FALSE(img[17].Visible());
  }
}

TEST(Sort, EmptyAndOverlongRanges) {
  TableClient t;
  DealOwn(t, {Card(3, S), Card(4, S)});
  t.c.table.RaisedCount = 2;
  t.f().Bank.SendToBack();
  SortHandByValue(t.c, 0, 0, false, 0);
  EXPECT_EQ(Hand(t.c), (std::vector<CardCode>{Card(3, S), Card(4, S)}));
  EXPECT_EQ(t.c.table.RaisedCount, 0);
  EXPECT_EQ(t.f().Pic1.Children().back(), &t.f().Bank);

  // A range reaching past slot 19 stops there.
  SeatRec& right = t.c.custom[2];
  // The ranks cycle from 3 to 15, and the ids keep repeated ranks distinct.
  for (int k = 0; k < 20; ++k) right.Cards[k] = CardSlot{Card(3 + k % 13, S, false, k), static_cast<std::int16_t>(k)};
  SortHandByValue(t.c, 2, 10, false, 15);
  // The range 15..24 is cut to slots 15..19, whose ranks are 5, 6, 7, 8 and 9. The 9 from slot 19
  // is the highest, so it comes first.
  EXPECT_EQ(right.Cards[15].Code, Card(3 + 19 % 13, S, false, 19));
  EXPECT_TRUE(t.f().cardImage2[19].Visible());
  // Slot 14 lies before the range and is not shown.
  EXPECT_FALSE(t.f().cardImage2[14].Visible());
}

}  // namespace
}  // namespace pelmark::table
