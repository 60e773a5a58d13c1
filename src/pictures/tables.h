// The picture-number tables: which stored "GIF" picture each use on the table shows, at the
// screen scale chosen at start-up, and the two task-text tables.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "pictures/state.h"

namespace pelmark::pictures {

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
inline constexpr short kTaskBannerPic = 802;      // the banner between hands
inline constexpr short kTaskBannerOpenPic = 803;  // the banner over a last-play task
// The 20-card fans of a landlord at the left and the right seat, full and reduced scale.
inline constexpr short kLeftFanPic = 373;
inline constexpr short kRightFanPic = 374;
inline constexpr short kLeftFanReducedPic = 393;
inline constexpr short kRightFanReducedPic = 394;
// The stacks of card backs the deal grows at the side seats, by deal stage (first, last,
// middle); the reduced scale adds 20 to each.
inline constexpr short kRightStackFirstPic = 365;
inline constexpr short kLeftStackFirstPic = 366;
inline constexpr short kRightStackMiddlePic = 362;
inline constexpr short kLeftStackMiddlePic = 363;
inline constexpr short kRightStackLastPic = 359;
inline constexpr short kLeftStackLastPic = 360;
inline constexpr short kReducedStackOffset = 20;

}  // namespace pelmark::pictures
