// Large animations: many full frames and full-width delta bands load whole, frame for frame as
// giflib reads them.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gif_fixture.h"
#include "pictures/gif_engine.h"

namespace pelmark::pictures {
namespace {

using testing::Bytes;
using testing::GifBytes;

// `count` frames of 1000 x 1000 whose data holds only a clear code, the index 1 and the end code,
// so each frame is its top-left pixel and the rest zero; about 15 bytes a frame.
Bytes FullFrames(int count) {
  GifBytes g(1000, 1000, 1);
  for (int k = 0; k < count; ++k) {
    g.Raw({0x2C, 0, 0, 0, 0, 0xE8, 0x03, 0xE8, 0x03, 0, 0x02, 0x02, 0x4C, 0x01, 0x00});
  }
  return g.Trailer().Done();
}

TEST(GifLarge, ManyFullFramesLoadWhole) {
  for (int count : {67, 68, 200}) {
    GifEngine e;
    e.DelayAnimation = 0;
    e.GifData = FullFrames(count);
    ASSERT_EQ(e.LoadGifData(), count) << count;
    // The strip holds the frames' pixels and nothing more.
    EXPECT_EQ(e.StripBitmap.Bits.size(), static_cast<std::size_t>(count) * 1000000u);
    for (int k : {1, count}) {
      const std::uint8_t* cells = e.FrameCells(k);
      ASSERT_NE(cells, nullptr);
      EXPECT_EQ(cells[0], 1) << count << " frame " << k;
      EXPECT_EQ(cells[1], 0);
      EXPECT_EQ(cells[999999], 0);
    }
  }
}

struct GiflibFrame {
  int left, top, width, height;
  Bytes cells;
};

std::vector<GiflibFrame> SlurpWithGiflib(const Bytes& gif) {
  struct Reader {
    const Bytes* data;
    std::size_t pos;
  } reader{&gif, 0};
  auto read = [](GifFileType* f, GifByteType* buf, int n) -> int {
    auto* r = static_cast<Reader*>(f->UserData);
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), r->data->size() - r->pos);
    std::memcpy(buf, r->data->data() + r->pos, take);
    r->pos += take;
    return static_cast<int>(take);
  };
  std::vector<GiflibFrame> out;
  int error = 0;
  GifFileType* f = DGifOpen(&reader, read, &error);
  if (f == nullptr) return out;
  if (DGifSlurp(f) == GIF_OK) {
    for (int i = 0; i < f->ImageCount; ++i) {
      const GifImageDesc& d = f->SavedImages[i].ImageDesc;
      const GifByteType* bits = f->SavedImages[i].RasterBits;
      out.push_back({d.Left, d.Top, d.Width, d.Height,
                     Bytes(bits, bits + static_cast<std::ptrdiff_t>(d.Width) * d.Height)});
    }
  }
  DGifCloseFile(f, &error);
  return out;
}

TEST(GifLarge, DeltaBandsLoadFrameForFrameAsGiflibReadsThem) {
  // One full 1000 x 1000 frame, then 70 bands of 1000 x 10 at varying heights: 1.7 million
  // pixels, the delta animation an encoder writes when only a band changes each frame.
  constexpr int kW = 1000;
  GifBytes g(kW, 1000, 8);
  std::vector<int> full(static_cast<std::size_t>(kW) * 1000);
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<int>((i % kW) / 4 + i / kW) & 0xFF;
  g.Control(5, 1).Image(0, 0, kW, 1000, full);
  for (int k = 0; k < 70; ++k) {
    std::vector<int> band(static_cast<std::size_t>(kW) * 10);
    for (std::size_t i = 0; i < band.size(); ++i) band[i] = static_cast<int>(i * 7 + static_cast<std::size_t>(k)) & 0xFF;
    g.Control(5, 1).Image(0, (k * 37) % 990, kW, 10, band);
  }
  const Bytes gif = g.Trailer().Done();

  const std::vector<GiflibFrame> theirs = SlurpWithGiflib(gif);
  ASSERT_EQ(theirs.size(), 71u);
  GifEngine e;
  e.DelayAnimation = 0;
  e.GifData = gif;
  ASSERT_EQ(e.LoadGifData(), 71);
  for (int k = 1; k <= 71; ++k) {
    const GiflibFrame& t = theirs[static_cast<std::size_t>(k - 1)];
    const GifFrameRec& f = e.Frame(k);
    EXPECT_EQ((std::vector<int>{f.Left, f.Top, f.Width, f.Height}), (std::vector<int>{t.left, t.top, t.width, t.height}));
    const std::uint8_t* cells = e.FrameCells(k);
    ASSERT_NE(cells, nullptr);
    EXPECT_TRUE(std::equal(t.cells.begin(), t.cells.end(), cells)) << "frame " << k;
  }
}

}  // namespace
}  // namespace pelmark::pictures
