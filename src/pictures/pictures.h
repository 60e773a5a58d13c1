// Pictures, what the rest of the client may use:
// - tables.h: PictureTables, the picture numbers for the screen scale, filled once by
//   InitResourceTables, and the fixed picture numbers.
// - gif_engine.h: GifEngine, which reads a GIF from memory, builds its frames, draws them into
//   32-bit pictures with transparency, disposal, scaling and mirroring, plays them on the event
//   loop, and writes a frame out as a one-frame GIF. The animated-picture controls sit on it.
// - loader.h: LoadGifResource, a stored picture into an image, picture box or window, and
//   LoadResData, the stored bytes for the animated pictures.
// - animated_picture.h: the animated-picture controls ucAniGIF_pmk and ucAniGIF.
#pragma once

#include "pictures/animated_picture.h"

#include "pictures/gif_engine.h"
#include "pictures/loader.h"
#include "pictures/state.h"
#include "pictures/tables.h"
