// The pictures' share of the client's state (c.pictures): the picture-number tables for the
// screen scale.
#pragma once

#include "pictures/tables.h"

namespace pelmark::pictures {

struct PictureState : PictureTables {};

}  // namespace pelmark::pictures
