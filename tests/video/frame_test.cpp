// Frames: what the writer makes and what the bounded reader takes.
#include <gtest/gtest.h>

#include "platform/frame.h"
#include "video/video_fixture.h"

namespace pelmark::platform {
namespace {

// Writes v into b[at..at+3] lowest byte first, as the frame's header fields are stored: 641
// becomes 81 02 00 00. The caller keeps at + 4 within b.
void Put32(FrameBytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(Frames, TheWriterMakesWhatTheReaderTakes) {
  const FrameBytes f = video::testing::SolidFrame(0x10, 0x20, 0x30);
  // A 54-byte header plus 160 x 120 pixels of 3 bytes: 54 + 57600. Rows of 480 bytes need no
  // padding.
  EXPECT_EQ(f.size(), 57654u);
  const toolkit::Picture p = ReadFrame(f);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Width, 160);
  EXPECT_EQ(p->Height, 120);
  // SolidFrame's 0x10, 0x20 and 0x30 come back in the low, middle and high bytes, under an opaque
  // 0xFF alpha byte.
  EXPECT_EQ(p->At(0, 0), 0xFF302010u);
  // Rows come bottom-up: the top row of the picture is the file's last.
  std::vector<std::uint8_t> bgr(3 * 3 * 2, 0);
  bgr[0] = 0xFF;  // top-left blue
  // The stride of 9 is one source row of 3 pixels at 3 bytes each.
  const FrameBytes small = WriteFrame(3, 2, bgr.data(), 9);
  EXPECT_EQ(small.size(), 54u + 2 * 12);  // rows padded to 12 bytes
  EXPECT_EQ(ReadFrame(small)->At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(ReadFrame(small)->At(0, 1), 0xFF000000u);
}

TEST(Frames, TheReaderRefusesWhatItCannotDrawExactly) {
  const FrameBytes good = video::testing::SolidFrame(1);
  struct Case {
    const char* what;
    std::function<void(FrameBytes&)> spoil;
  };
  // The offsets are the BMP header's fields: 2 file size, 10 data offset, 18 width, 22 height, 28
  // bits a pixel, 30 compression.
  const Case cases[] = {
      {"no magic", [](FrameBytes& b) { b[0] = 'X'; }},
      {"size field off by one", [](FrameBytes& b) { Put32(b, 2, static_cast<std::uint32_t>(b.size() + 1)); }},
      {"one byte short", [](FrameBytes& b) { b.pop_back(); Put32(b, 2, static_cast<std::uint32_t>(b.size())); }},
      {"32 bits a pixel", [](FrameBytes& b) { b[28] = 32; }},
      {"compressed", [](FrameBytes& b) { b[30] = 1; }},
      {"too wide", [](FrameBytes& b) { Put32(b, 18, 641); }},
      {"zero height", [](FrameBytes& b) { Put32(b, 22, 0); }},
      {"height beyond the bytes", [](FrameBytes& b) { Put32(b, 22, 121); }},
      {"data before the headers end", [](FrameBytes& b) { Put32(b, 10, 20); }},
      {"data offset past the end", [](FrameBytes& b) { Put32(b, 10, 0xFFFFFFF0u); }},
      {"short header", [](FrameBytes& b) { b.resize(40); }},
  };
  for (const Case& k : cases) {
    // Each case spoils a fresh copy, so one spoiling never hides behind another.
    FrameBytes b = good;
    k.spoil(b);
    EXPECT_FALSE(ReadFrame(b)) << k.what;
  }
  // A top-down frame (negative height) is a frame.
  FrameBytes topDown = good;
  // Minus 120 goes into the height field as its two's-complement unsigned bytes.
  Put32(topDown, 22, static_cast<std::uint32_t>(-120));
  EXPECT_TRUE(ReadFrame(topDown));
}

}  // namespace
}  // namespace pelmark::platform
