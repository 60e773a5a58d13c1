/*
 * Fills the picture-number tables as decimal text for one of two screen scales, and turns an entry
 * back into a number. Most tables are runs of consecutive numbers laid down by FillLinear. The
 * card table is indexed by 16 × suit + rank, and at the reduced scale its faces come from
 * ReducedCardNumber. Every write goes through the Bounded index check, so an index outside a
 * table's bounds throws FatalError.
 */
#include "pictures/tables.h"

#include <charconv>

namespace pelmark::pictures {
namespace {

// Each entry from the table's lower to its upper bound gets base + index. For example, FillLinear
// on DoublePics (1..6) with 710 gives "711" to "716".
template <typename Table>
void FillLinear(Table& t, int base) {
  for (int i = Table::kLower; i <= Table::kUpper; ++i) t(i) = std::to_string(base + i);
}

// The reduced card faces run suit by suit, ace and two first: 300 + 13 x suit + face value.
int ReducedCardNumber(int suit, int rank) {
  // Ranks 14 and 15 become faces 1 and 2. For example, suit 2 and rank 14 give 300 + 26 + 1 = 327.
  int face = rank;
  if (rank == 14) face = 1;
  if (rank == 15) face = 2;
  return 300 + 13 * suit + face;
}

constexpr int kBidBubbleNumbers[24] = {225, 233, 234, 842, 229, 236, 237, 843,
                                       844, 845, 846, 847, 848, 849, 850, 851,
                                       701, 702, 703, 704, 705, 706, 707, 708};

// The second line of two task texts starts with a line feed followed by a carriage return.
constexpr const char* kNotCountingWild = "\n\r     （不含Quenby）";

}  // namespace

void InitResourceTables(PictureTables& t, float scaleX) {
  // Any scale that is not below 1.0 counts as full, so a NaN also selects the full scale.
  const bool full = !(scaleX < 1.0f);

  // The bid bubbles are the same at both scales; the 24 entries cover indexes 0..23.
  for (int i = 0; i < 24; ++i) t.BidBubblePics(i) = std::to_string(kBidBubbleNumbers[i]);

  if (full) {
    for (int s = 0; s <= 3; ++s) {
      for (int r = 3; r <= 18; ++r) {
        // Only suit 0 runs on to ranks 16..18 (indexes 16, 17, 18); the other suits stop at rank
        // 15, so suit 3 ends at index 63.
        if (s != 0 && r == 16) break;
        t.CardPics(16 * s + r) = std::to_string(16 * s + r);
      }
    }
  } else {
    for (int s = 0; s <= 3; ++s) {
      // At the reduced scale, indexes 16..18 are not reached by this loop and are set just below.
      for (int r = 3; r <= 15; ++r) t.CardPics(16 * s + r) = std::to_string(ReducedCardNumber(s, r));
    }
    t.CardPics(16) = "353";
    t.CardPics(17) = "354";
    t.CardPics(18) = "18";
  }

  if (full) {
    FillLinear(t.AnNiuPics, 150);
  } else {
    t.AnNiuPics(0) = "524";
    t.AnNiuPics(1) = "525";
    // This gives entries 2..19 the numbers 283..300.
    for (int i = 2; i <= 19; ++i) t.AnNiuPics(i) = std::to_string(281 + i);
  }
  FillLinear(t.WordPics, full ? 400 : 420);
  FillLinear(t.DialogPics, 170);
  FillLinear(t.OperationPics, full ? 178 : 478);
  FillLinear(t.JiaofenPics, 212);
  FillLinear(t.PassBubblePics, 860);
  FillLinear(t.AvatarPics, 240);
  FillLinear(t.LevelPics, 280);
  FillLinear(t.VideoBarPics, 550);
  FillLinear(t.VideoWinPics, 570);
  FillLinear(t.CardsLeftPics, full ? 441 : 433);
  FillLinear(t.CardsLeftPics2, full ? 445 : 437);
  FillLinear(t.DiPaiTaskPics2, 809);
  FillLinear(t.DiPaiTaskPics, 814);
  FillLinear(t.DoublePics, full ? 710 : 720);

  t.TaskTexts1(1) = "不出对子获胜   ×4";
  t.TaskTexts1(2) = "不出顺子获胜   ×2";
  t.TaskTexts1(3) = std::string("最后出三带一获胜   ×3") + kNotCountingWild;
  t.TaskTexts1(4) = "最后出三带二获胜   ×3";
  t.TaskTexts1(5) = std::string("最后出对子获胜  ×2") + kNotCountingWild;
  t.TaskTexts1(6) = "最后出顺子获胜  ×2";
  t.TaskTexts1(7) = "不用Quenby换牌获胜  ×4";
  t.TaskTexts1(8) = "不出单张获胜   ×4";

  t.TaskTexts2(1) = "不出三带一获胜  ×2";
  t.TaskTexts2(2) = "不出三带二获胜  ×2";
  t.TaskTexts2(3) = "不出对子获胜    ×2";
  t.TaskTexts2(4) = "不出顺子获胜    ×2";
  t.TaskTexts2(5) = "最后出三带一获胜   ×3";
  t.TaskTexts2(6) = "最后出三带二获胜   ×3";
  t.TaskTexts2(7) = "最后出对子获胜  ×3";
  t.TaskTexts2(8) = "最后出顺子获胜  ×3";
}

// The whole entry must parse. An empty string, leading spaces, a '+', trailing characters such as
// "178x", or a value outside the 16-bit range all give 0.
short PictureNumber(const std::string& entry) {
  int value = 0;
  const char* end = entry.data() + entry.size();
  auto [ptr, ec] = std::from_chars(entry.data(), end, value);
  if (ec != std::errc() || ptr != end || value < -32768 || value > 32767) return 0;
  return static_cast<short>(value);
}

}  // namespace pelmark::pictures
