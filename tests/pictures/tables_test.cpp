/*
 * Checks the picture-name tables that InitResourceTables fills at full scale (1.0) and at 0.78125.
 * Some tables give other names at the reduced scale, while others give the same names at both. The
 * task texts must keep their exact blanks and second lines, an index outside a table throws
 * FatalError, and PictureNumber turns a name into its number. Each test fills fresh tables, so no
 * state is shared between tests.
 */
#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "pictures/tables.h"

namespace pelmark::pictures {
namespace {

TEST(PictureTables, CardFacesAtBothScales) {
  PictureTables full, reduced;
  InitResourceTables(full, 1.0f);
  InitResourceTables(reduced, 0.78125f);

  struct Case {
    int index;
    const char* full;
    const char* reduced;
  } cases[] = {
      {14, "14", "301"},  // ace of diamonds
      {15, "15", "302"},  // two of diamonds
      {3, "3", "303"},    // three of diamonds
      {13, "13", "313"},
      {16 * 3 + 13, "61", "352"},  // king of spades
      {16 * 3 + 14, "62", "340"},  // ace of spades
      {16, "16", "353"},
      {17, "17", "354"},
      {18, "18", "18"},  // the card back is the same at both scales
      {19, "19", "316"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(full.CardPics(c.index), c.full) << c.index;
    EXPECT_EQ(reduced.CardPics(c.index), c.reduced) << c.index;
  }
  // Indexes that are no card stay empty at either scale.
  for (int empty : {0, 1, 2, 32, 33, 34, 48, 49, 50}) {
    EXPECT_EQ(full.CardPics(empty), "") << empty;
    EXPECT_EQ(reduced.CardPics(empty), "") << empty;
  }
}

TEST(PictureTables, ScaleDependentAndFixedTables) {
  PictureTables full, reduced;
  InitResourceTables(full, 1.0f);
  InitResourceTables(reduced, 0.78125f);

  EXPECT_EQ(full.AnNiuPics(0), "150");
  EXPECT_EQ(full.AnNiuPics(19), "169");
  // The reduced buttons do not run on: 0 and 1 give 524 and 525, but 2 jumps to 283 and 19 reaches
  // 300, while at full scale 0 and 19 give 150 and 169.
  EXPECT_EQ(reduced.AnNiuPics(0), "524");
  EXPECT_EQ(reduced.AnNiuPics(1), "525");
  EXPECT_EQ(reduced.AnNiuPics(2), "283");
  EXPECT_EQ(reduced.AnNiuPics(19), "300");
  EXPECT_EQ(full.WordPics(9), "409");
  EXPECT_EQ(reduced.WordPics(9), "429");
  EXPECT_EQ(full.OperationPics(14), "192");
  EXPECT_EQ(reduced.OperationPics(0), "478");
  EXPECT_EQ(full.DoublePics(1), "711");
  EXPECT_EQ(reduced.DoublePics(6), "726");
  EXPECT_EQ(full.CardsLeftPics(0), "441");
  EXPECT_EQ(reduced.CardsLeftPics(3), "436");
  EXPECT_EQ(full.CardsLeftPics2(3), "448");
  EXPECT_EQ(reduced.CardsLeftPics2(0), "437");

  // The tables below must not depend on the scale, so both fillings give the same names.
  for (const PictureTables* t : {&full, &reduced}) {
    EXPECT_EQ(t->DialogPics(7), "177");
    EXPECT_EQ(t->JiaofenPics(5), "217");
    EXPECT_EQ(t->PassBubblePics(15), "875");
    EXPECT_EQ(t->AvatarPics(19), "259");
    EXPECT_EQ(t->LevelPics(2), "282");
    EXPECT_EQ(t->VideoBarPics(12), "562");
    EXPECT_EQ(t->VideoWinPics(5), "575");
    EXPECT_EQ(t->DiPaiTaskPics2(1), "810");
    EXPECT_EQ(t->DiPaiTaskPics2(5), "814");
    EXPECT_EQ(t->DiPaiTaskPics(1), "815");
    EXPECT_EQ(t->DiPaiTaskPics(5), "819");
    // The bid names are scattered over several ranges, so all 24 are listed rather than derived.
    const char* bids[24] = {"225", "233", "234", "842", "229", "236", "237", "843",
                            "844", "845", "846", "847", "848", "849", "850", "851",
                            "701", "702", "703", "704", "705", "706", "707", "708"};
    for (int i = 0; i < 24; ++i) EXPECT_EQ(t->BidBubblePics(i), bids[i]) << i;
  }
}

TEST(PictureTables, TaskTextsKeepTheirBlanksAndSecondLines) {
  PictureTables t;
  InitResourceTables(t, 1.0f);
  // The second line starts with the bytes 0x0A then 0x0D and five blanks, in that order.
  const std::string second = "\x0A\x0D     （不含Quenby）";
  EXPECT_EQ(t.TaskTexts1(3), "最后出三带一获胜   ×3" + second);
  EXPECT_EQ(t.TaskTexts1(5), "最后出对子获胜  ×2" + second);
  // The two task tables differ: entry 5 of the second is the first line of entry 3 of the first,
  // with no second line.
  EXPECT_EQ(t.TaskTexts2(5), "最后出三带一获胜   ×3");
  EXPECT_EQ(t.TaskTexts1(7), "不用Quenby换牌获胜  ×4");
  EXPECT_EQ(t.TaskTexts2(3), "不出对子获胜    ×2");
  EXPECT_EQ(t.TaskTexts2(8), "最后出顺子获胜  ×3");
  // Entries 1 to 8 all exist in both tables, and each has its multiplier.
  for (int i = 1; i <= 8; ++i) {
    EXPECT_NE(t.TaskTexts1(i).find("×"), std::string::npos);
    EXPECT_NE(t.TaskTexts2(i).find("×"), std::string::npos);
  }
}

TEST(PictureTables, BoundsAndNumbers) {
  PictureTables t;
  InitResourceTables(t, 1.0f);
  // Entry 0 of DoublePics is outside that table, unlike entry 0 of most others.
  EXPECT_THROW(t.DoublePics(0), FatalError);
  EXPECT_THROW(t.CardPics(64), FatalError);
  // Operation entry 0 is named "178" at full scale, and PictureNumber gives 178; the empty name
  // and "40000" both give 0.
  EXPECT_EQ(PictureNumber(t.OperationPics(0)), 178);
  EXPECT_EQ(PictureNumber(""), 0);
  EXPECT_EQ(PictureNumber("40000"), 0);
}

}  // namespace
}  // namespace pelmark::pictures
