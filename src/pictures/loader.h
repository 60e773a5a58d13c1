// The picture loader: a stored "GIF" picture of the program, by number, put into an image, a
// picture box or a window, and the stored bytes themselves for the animated pictures.
//
// The pictures are decoded in memory (the program's folder may be read-only, and nothing is
// left behind). A picture is the first frame of the GIF, composed with its transparency. A
// stored picture is shared by whoever shows it (a Picture is never changed): a window picture is
// decoded once per process; a numbered one while something shows it or it was asked for lately,
// and decoded again after that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "pictures/gif_engine.h"
#include "toolkit/bitmap.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"

namespace pelmark::pictures {

// Puts stored picture `number` of resource type `type` ("GIF", any letter case) into the
// target. 1 when the picture was set; 0 on any failure (no such picture, a negative number,
// another type, bytes that give no frame), and the target keeps its picture and size. Callers
// may ignore the result: a failure loses only that picture.
int LoadGifResource(int number, std::string_view type, toolkit::Image& target);
int LoadGifResource(int number, std::string_view type, toolkit::PictureBox& target);
int LoadGifResource(int number, std::string_view type, toolkit::Form& target);

// The stored bytes of picture `number` of type `type`, for LoadAnimatedGIF_Array; empty when
// there is no such picture.
std::vector<std::uint8_t> LoadResData(int number, std::string_view type);

// The frames of stored animated picture `number` of type `type`, decoded once and shared
// read-only by every control that plays it (AnimatedPicture::LoadAnimatedResource); nullptr when
// there is no such picture or its bytes give no frame. Keyed, like the stills, by where the
// bytes are stored, which never change. Animations some control still holds are always found
// again; of the others only the most recently used are kept, within the bounds below.
std::shared_ptr<const DecodedGif> SharedAnimation(int number, std::string_view type);

// Bounds on what the shared animations hold that no control does. The table's animations
// played in every hand are kept: clock, landlord marks, lamps, task banner, small bomb and
// rocket (about 1.5 MiB together, the rocket the largest at 0.45 MiB). The four settlement
// pictures (0.7 to 0.8 MiB each, one shown at a settlement until the next deal) and the hard
// bomb (about 3 MiB of cells) are shared only while a control shows them: kept, the settlement
// pictures alone held 2.4 MiB more than the table shows once a long game had played them all,
// for a decode of a few milliseconds at a settlement. Anything not kept is decoded again when
// next played.
inline constexpr std::size_t kMaxKeptAnimationBytes = std::size_t{2} << 20;
inline constexpr std::size_t kMaxKeptAnimationSize = std::size_t{512} << 10;  // one animation

// Sets other bounds for the rest of the process (a process with room to spare keeps every
// animation it plays: all the table's together are about 7.5 MiB); what is kept beyond a lowered
// bound is let go at once, the least recently used first.
void KeepAnimationsWithin(std::size_t keptBytes, std::size_t oneAnimationBytes);

// What the shared animations keep besides what the controls hold.
struct SharedAnimationUse {
  std::size_t keptBytes = 0;  // within the bound (kMaxKeptAnimationBytes unless set otherwise)
  std::size_t kept = 0;       // animations
};
SharedAnimationUse SharedAnimationsKept();

// The window picture `name` (resources::layout), or nullptr when there is no such picture.
// Decoded on first use and shared from then on by every window that shows it: the pictures are
// compiled in and a Picture never changes, so a window made again (a dialog loaded at each
// use, a second client in one process) costs no second decode of its background. Any thread
// may call it; a picture asked for while another thread decodes it waits for that decode.
toolkit::Picture LayoutPicture(std::string_view name);

// Frame 1 of GIF bytes as a picture of the GIF's size, transparent where the GIF is; nullptr
// when the bytes give no frame.
toolkit::Picture DecodeStillGif(std::span<const std::uint8_t> gif);

}  // namespace pelmark::pictures
