// The toolkit's pictures: the plain pixel buffer of base (32-bit ARGB, top row first, alpha 0
// transparent), shared by the controls that show it.
#pragma once

#include "base/bitmap.h"

namespace pelmark::toolkit {

using Bitmap = base::Bitmap;

// Pictures are shared and never changed once built: controls hold them by pointer.
using Picture = base::SharedBitmap;

}  // namespace pelmark::toolkit
