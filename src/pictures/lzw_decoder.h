// Private to the picture engine: the GIF image-data decoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmark::pictures::detail {

// Decodes one image's LZW data into `width` x `height` palette indices at `dst` (rows `stride`
// bytes apart), putting interlaced rows in their place. `data` starts at the minimum code size
// byte and ends where the image's span ends. `dst` holds zeros on entry (the strip comes zeroed);
// pixels the data does not reach stay zero.
// Returns false when the minimum code size is unusable; an invalid code ends the image early.
bool DecodeImageData(const std::uint8_t* data, std::size_t size, std::uint8_t* dst,
                     std::size_t stride, int width, int height, bool interlaced);

}  // namespace pelmark::pictures::detail
