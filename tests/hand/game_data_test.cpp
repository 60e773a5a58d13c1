// The hand's reset and the rows of card pictures each position shows on the table.
#include <gtest/gtest.h>

#include <vector>

#include "hand/hand.h"
#include "support/test_client.h"
#include "table/table.h"

namespace pelmark::hand {
namespace {

// Builds a client with only its main form and layouts: the form is created and loaded, fitted to
// the screen, and given its seat and card layouts. Sound, events and login are left out. The
// layout calls come after MakeForm because they work on c.MainForm.
struct HandClient {
  HandClient() : c(t.c) {
    c.MainForm = c.MakeForm<table::MainForm>(c);
    c.MainForm->LoadForm();
    table::FitWindowToScreen(c);
    table::InitSeatLayout(c);
    table::InitCardLayout(c);
  }
  // t must be declared before c: members are initialised in declaration order, so c(t.c) binds
  // only after the TestClient exists.
  support::TestClient t;
  Client& c;
};

// Each reset runs on a fresh client whose per-seat and per-hand fields all start at non-reset
// values, so every expectation shows whether that reset touched the field. Scores, landlord flags,
// counts, picture indexes, FinalScore, WildCard, FirstOut, InGame and InfoMsgCount are cleared.
// ShowLeft, the card codes, WildCount, WildCards and Multiple are kept.
TEST(GameData, ClearEmptiesTheHandsFieldsAndKeepsTheDealsValues) {
  for (auto reset : {&ClearGameData, &InitGameData}) {
    HandClient h;
    Client& c = h.c;
    for (int p = 0; p < 3; ++p) {
      c.custom[p].LastScore = 12.5;
      c.custom[p].Landlord = true;
      c.custom[p].CardCount = 17;
      c.custom[p].ShowLeft = 99;
      // Each slot gets its own code (id k) and picture 3, so the checks can tell the picture index
      // (reset to -1) apart from the code (kept).
      for (int k = 0; k < 20; ++k) c.custom[p].Cards[k] = {MakeCard(5, 1, false, k), 3};
      c.hand.FinalScore[p] = -40;
    }
    c.hand.WildCard = MakeCard(9, 2, false, 0);
    c.hand.WildCount = 2;
    c.hand.WildCards = {7, 8, 9, 10};
    c.hand.Multiple = 8;
    c.hand.FirstOut = 1;
    c.hand.InGame = true;
    c.hand.InfoMsgCount = 3;
    reset(c);
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(c.custom[p].LastScore, 0);
      EXPECT_FALSE(c.custom[p].Landlord);
      EXPECT_EQ(c.custom[p].CardCount, 0);
      EXPECT_EQ(c.custom[p].ShowLeft, 99);
      for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(c.custom[p].Cards[k].ImageIndex, -1);
        EXPECT_EQ(c.custom[p].Cards[k].Code, MakeCard(5, 1, false, k));
      }
      EXPECT_EQ(c.hand.FinalScore[p], 0);
    }
    // -1 here, not 0, is the "none" value these two fields take after a reset.
    EXPECT_EQ(c.hand.WildCard, -1);
    EXPECT_EQ(c.hand.FirstOut, -1);
    EXPECT_FALSE(c.hand.InGame);
    EXPECT_EQ(c.hand.InfoMsgCount, 0);
    EXPECT_EQ(c.hand.WildCount, 2);
    EXPECT_EQ(c.hand.WildCards, (std::array<CardCode, 4>{7, 8, 9, 10}));
    EXPECT_EQ(c.hand.Multiple, 8);
  }
}

// A ShownRow keeps its entry count at index kShownCount; Row copies only that many leading
// entries, e.g. a count of 2 gives entries 0 and 1.
std::vector<std::int16_t> Row(const ShownRow& row) {
  return std::vector<std::int16_t>(row.begin(), row.begin() + row[kShownCount]);
}

// ReplaceShown moves a position's table row into its prior row and hides the old row's images in
// that position's image array, here cardImage1 for position 1.
TEST(Shown, PlaysAndPassesMoveTheRowIntoThePriorRow) {
  HandClient h;
  Client& c = h.c;
  auto& left = c.MainForm->cardImage1;
  const std::vector<std::int16_t> first = {0, 1, 2};
  ReplaceShown(c, 1, first);
  // The images are shown by hand, so the next ReplaceShown's hiding can be seen.
  for (int k : first) left[k].SetVisible(true);
  const std::vector<std::int16_t> second = {3, 4};
  ReplaceShown(c, 1, second);
  EXPECT_EQ(Row(c.hand.TableShown[1]), second);
  EXPECT_EQ(Row(c.hand.PriorShown[1]), first);
  for (int k : first) EXPECT_FALSE(left[k].Visible());
  for (int k : second) left[k].SetVisible(true);

  // A pass: the table row's count becomes 0, the prior row what the table row held.
  ReplaceShown(c, 1, {});
  EXPECT_EQ(c.hand.TableShown[1][kShownCount], 0);
  EXPECT_EQ(Row(c.hand.PriorShown[1]), second);
  for (int k : second) EXPECT_FALSE(left[k].Visible());

  // Entries that are no picture are neither hidden nor copied.
  c.hand.TableShown[2] = {};
  c.hand.TableShown[2][0] = 25;
  c.hand.TableShown[2][1] = 6;
  c.hand.TableShown[2][kShownCount] = 2;
  c.hand.PriorShown[2][0] = 11;
  // Entry 25 is skipped, so prior slot 0 keeps 11. Entry 6 is copied to the same index 1. The
  // count of 2 is taken from the table row.
  ReplaceShown(c, 2, {});
  EXPECT_EQ(c.hand.PriorShown[2][0], 11);
  EXPECT_EQ(c.hand.PriorShown[2][1], 6);
  EXPECT_EQ(c.hand.PriorShown[2][kShownCount], 2);
}

// HideOwnRowsForTurn hides the images of both own rows (5 and 6 prior, 7 table) but leaves the row
// data. ShowAutoLead hides the current row and puts 12 in its place without moving {7} into the
// prior row. HideTrick hides images of positions 0 and 2 but keeps their data.
TEST(Shown, TheOwnTurnTheAutomaticLeadAndTheEndOfATrick) {
  HandClient h;
  Client& c = h.c;
  auto& own = c.MainForm->cardImage0;
  ReplaceShown(c, 0, std::vector<std::int16_t>{5, 6});
  ReplaceShown(c, 0, std::vector<std::int16_t>{7});
  for (int k : {5, 6, 7}) own[k].SetVisible(true);
  HideOwnRowsForTurn(c);
  for (int k : {5, 6, 7}) EXPECT_FALSE(own[k].Visible());
  EXPECT_EQ(Row(c.hand.TableShown[0]), std::vector<std::int16_t>{7});

  own[7].SetVisible(true);
  ShowAutoLead(c, 12);
  EXPECT_FALSE(own[7].Visible());
  EXPECT_EQ(Row(c.hand.TableShown[0]), std::vector<std::int16_t>{12});
  EXPECT_EQ(Row(c.hand.PriorShown[0]), (std::vector<std::int16_t>{5, 6}));  // not copied

  own[12].SetVisible(true);
  c.MainForm->cardImage2[3].SetVisible(true);
  ReplaceShown(c, 2, std::vector<std::int16_t>{3});
  HideTrick(c);
  EXPECT_FALSE(own[12].Visible());
  EXPECT_FALSE(c.MainForm->cardImage2[3].Visible());
  EXPECT_EQ(Row(c.hand.TableShown[2]), std::vector<std::int16_t>{3});  // kept
}

// Frames are numbered in one sequence across all positions. WildFrames[p] lists a position's
// frames, with its count at kWildFrames. Hiding a frame does not return it, so position 1 ends
// with frames 0 and 3, and position 0 with 1 and 4.
TEST(Shown, WildFramesAreHandedOutOncePerHandInPlayOrder) {
  HandClient h;
  Client& c = h.c;
  auto& frames = c.MainForm->imgQykuang;
  const toolkit::Image& card = c.MainForm->cardImage1[2];
  EXPECT_EQ(LayWildFrame(c, 1, card), 0);
  EXPECT_EQ(LayWildFrame(c, 0, c.MainForm->cardImage0[4]), 1);
  // A play by position 1 hides its frame; the frame is not handed out again.
  ReplaceShown(c, 1, std::vector<std::int16_t>{8});
  EXPECT_FALSE(frames[0].Visible());
  EXPECT_EQ(LayWildFrame(c, 2, card), 2);
  EXPECT_EQ(LayWildFrame(c, 1, card), 3);
  EXPECT_EQ(c.hand.WildFrames[1][kWildFrames], 2);
  EXPECT_EQ(c.hand.WildFrames[1][1], 3);
  EXPECT_TRUE(frames[3].Visible());
  EXPECT_EQ(frames[3].Left(), card.Left());
  EXPECT_EQ(LayWildFrame(c, 0, card), 4);
  EXPECT_EQ(LayWildFrame(c, 0, card), -1);  // five frames, all handed out
  EXPECT_EQ(c.hand.WildFrames[0][kWildFrames], 2);
}

}  // namespace
}  // namespace pelmark::hand
