// The pictures' share of the client's state (c.pictures): the picture-number tables for the
// screen scale.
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

struct PictureState : PictureTables {};

}  // namespace pelmark::pictures
