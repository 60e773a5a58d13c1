// The state of one hand that the hand flow owns and every subsystem reads (c.hand).
#pragma once

#include "common/wild.h"

namespace pelmark::hand {

using pelmark::kMaxWildCards;

// The wild-card values come first: the card rules read them as WildValues.
struct HandState : WildValues {};

}  // namespace pelmark::hand
