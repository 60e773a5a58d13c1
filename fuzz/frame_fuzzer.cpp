// libFuzzer target: any bytes as another player's video frame, through the bounded BMP reader
// and the relay's message reader. A frame the reader takes must have the size its header gives.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/frame.h"
#include "protocol/video_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const pelmark::base::SharedBitmap p = pelmark::platform::ReadFrame(bytes);
  if (p) {
    if (p->Width < 1 || p->Width > pelmark::platform::kMaxFrameWidth || p->Height < 1 ||
        p->Height > pelmark::platform::kMaxFrameHeight ||
        p->Pixels.size() != static_cast<std::size_t>(p->Width) * static_cast<std::size_t>(p->Height)) {
      std::abort();
    }
  }
  pelmark::protocol::VideoMessageReader reader;
  for (const auto& m : reader.Feed(bytes)) {
    // What the reader gives, the writer gives back byte for byte.
    const auto again = pelmark::protocol::EncodeVideoMessage(m);
    const auto body = pelmark::protocol::DecodeVideoMessage(std::span(again).subspan(4));
    if (!body || !(*body == m)) std::abort();
  }
  return 0;
}
