// The animated pictures on the table: the clock, the landlord mark, the bomb animation and the
// warning lamps (Animated), and the task banner with its typed caption (AnimatedCaption).
#pragma once

#include "pictures/animated_picture.h"

namespace pelmark::table {

using Animated = pictures::ucAniGIF_pmk;
using AnimatedCaption = pictures::ucAniGIF;

}  // namespace pelmark::table
