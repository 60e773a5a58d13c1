// Video frames as the camera hands them out and the link carries them: whole 24-bit BMP files,
// which is also what a photo saves. Our camera makes 160 x 120 frames (57,654 bytes); frames
// from other players are untrusted and go through ReadFrame, which takes only what it can draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/bitmap.h"

namespace pelmark::platform {

using FrameBytes = std::vector<std::uint8_t>;

inline constexpr int kFrameWidth = 160;
inline constexpr int kFrameHeight = 120;
inline constexpr std::size_t kBmpHeaderBytes = 54;  // file header 14 + info header 40
inline constexpr std::size_t kFrameBytes = kBmpHeaderBytes + kFrameWidth * kFrameHeight * 3;
// The largest frame ReadFrame takes.
inline constexpr int kMaxFrameWidth = 640;
inline constexpr int kMaxFrameHeight = 480;

// A bottom-up 24-bit BMP of width x height from rows of BGR pixels, top row first, `stride`
// bytes apart. Width and height must be 1 .. the maxima above.
FrameBytes WriteFrame(int width, int height, const std::uint8_t* bgr, std::size_t stride);

// The picture of a frame (what the toolkit draws as a toolkit::Picture), or nullptr unless it is
// a 24-bit uncompressed BMP of at most kMaxFrameWidth x kMaxFrameHeight whose sizes match its
// byte count exactly.
base::SharedBitmap ReadFrame(std::span<const std::uint8_t> bytes);

}  // namespace pelmark::platform
