// The picture-number tables: which stored "GIF" picture each use on the table shows, at the
// screen scale chosen at start-up, and the two task-text tables.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "base/fatal_error.h"

namespace pelmark::pictures {

// A table with the fixed bounds lo..hi that the rest of the client indexes by; an index outside
// them is the run-time error (FatalError) instead of a read of a neighbour.
template <typename T, int Lo, int Hi>
class Bounded {
 public:
  static constexpr int kLower = Lo;
  static constexpr int kUpper = Hi;
  T& operator()(int i) { return items_.at(Slot(i)); }
  const T& operator()(int i) const { return items_.at(Slot(i)); }

 private:
  static std::size_t Slot(int i) {
    if (i < Lo || i > Hi) {
      throw FatalError("picture table index " + std::to_string(i) + " outside " +
                       std::to_string(Lo) + ".." + std::to_string(Hi));
    }
    return static_cast<std::size_t>(i - Lo);
  }
  std::array<T, static_cast<std::size_t>(Hi - Lo + 1)> items_{};
};

// Entries hold picture numbers as decimal text ("178"); entries never filled stay empty.
struct PictureTables {
  Bounded<std::string, 0, 63> CardPics;
  Bounded<std::string, 0, 19> AnNiuPics;
  Bounded<std::string, 0, 9> WordPics;
  Bounded<std::string, 0, 7> DialogPics;
  Bounded<std::string, 0, 14> OperationPics;
  Bounded<std::string, 0, 5> JiaofenPics;
  Bounded<std::string, 1, 6> DoublePics;
  Bounded<std::string, 0, 15> PassBubblePics;
  Bounded<std::string, 0, 23> BidBubblePics;
  Bounded<std::string, 0, 19> AvatarPics;
  Bounded<std::string, 0, 2> LevelPics;
  Bounded<std::string, 0, 12> VideoBarPics;
  Bounded<std::string, 0, 5> VideoWinPics;
  Bounded<std::string, 0, 3> CardsLeftPics;
  Bounded<std::string, 0, 3> CardsLeftPics2;
  Bounded<std::string, 1, 5> DiPaiTaskPics2;
  Bounded<std::string, 1, 5> DiPaiTaskPics;
  // Display texts of the last-play tasks, with and without wild cards in the hand.
  Bounded<std::string, 1, 8> TaskTexts1;
  Bounded<std::string, 1, 8> TaskTexts2;
};

// Fills every table for the screen scale: scaleX 1.0 is the full scale, below 1.0 the reduced one.
// Run once at start-up; the scale never changes afterwards.
void InitResourceTables(PictureTables& t, float scaleX);

// Converts a table entry to the picture number the loader takes, as a 16-bit reader would.
// An empty or non-numeric entry gives 0, which names no picture.
short PictureNumber(const std::string& entry);

// Pictures used by number rather than through a table.
inline constexpr short kLandlordManPic = 196;
inline constexpr short kLandlordWomanPic = 197;
inline constexpr short kClockPic = 198;
inline constexpr short kCardBackPic = 371;
inline constexpr short kBankPic = 600;
inline constexpr short kBankHoverPic = 601;
inline constexpr short kTaskScrollPic = 800;
inline constexpr short kTaskScrollStillPic = 801;
inline constexpr short kHardBombPic = 840;
inline constexpr short kRocketPic = 841;
inline constexpr short kSoftBombPic = 896;
inline constexpr short kLocationBarPic = 876;
inline constexpr short kDialectChoosePic = 877;

}  // namespace pelmark::pictures
