// The frame builder and the drawing: strip layout, drawing model, colours, transparency,
// disposal, scaling and mirroring, on small hand-made GIFs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "base/fatal_error.h"
#include "gif_fixture.h"
#include "pictures/gif_engine.h"

namespace pelmark::pictures {
namespace {

using testing::Bytes;
using testing::FixtureColour;
using testing::GifBytes;

constexpr std::uint32_t kBackground = 0x00123456;  // the control's own (transparent) ground

// Loads with every frame built before returning.
int Load(GifEngine& e, const Bytes& gif) {
  e.DelayAnimation = 0;
  e.Stretch = 4;
  e.GifData = gif;
  return e.LoadGifData();
}

toolkit::Bitmap Paint(GifEngine& e, int frame) {
  toolkit::Bitmap target(e.GifWidth, e.GifHeight, kBackground);
  EXPECT_TRUE(e.PaintFrame(frame, target));
  return target;
}

std::vector<int> Solid(int count, int index) { return std::vector<int>(static_cast<std::size_t>(count), index); }

std::vector<int> StripCells(const GifEngine& e, int frame) {
  const GifFrameRec& f = e.Frame(frame);
  const std::uint8_t* cells = e.FrameCells(frame);
  if (cells == nullptr) return {};
  return std::vector<int>(cells, cells + static_cast<std::ptrdiff_t>(f.Width) * f.Height);
}

TEST(GifFrames, StripHoldsEachFrameAtItsOwnSize) {
  GifEngine e;
  Bytes gif = GifBytes(20, 30, 2)
                  .Image(0, 0, 10, 20, Solid(200, 1))
                  .Image(0, 0, 12, 25, Solid(300, 2))
                  .Image(0, 0, 8, 5, Solid(40, 3))
                  .Trailer()
                  .Done();
  ASSERT_EQ(Load(e, gif), 3);
  // Packed one after another: the memory is the frames' pixels, not the widest by the tallest.
  EXPECT_EQ(e.StripBitmap.Bits.size(), 200u + 300u + 40u);
  EXPECT_EQ(e.Frame(1).StripX, 0);
  EXPECT_EQ(e.Frame(2).StripX, 200);
  EXPECT_EQ(e.Frame(3).StripX, 500);
  EXPECT_EQ(StripCells(e, 1), Solid(200, 1));
  EXPECT_EQ(StripCells(e, 2), Solid(300, 2));
  EXPECT_EQ(StripCells(e, 3), Solid(40, 3));
  EXPECT_TRUE(e.GifData.empty());  // released once built
  // A frame number outside 1..FrameTotal is the program's run-time error.
  const GifEngine& constEngine = e;
  for (int k : {0, 4, -1}) {
    EXPECT_THROW(e.Frame(k), FatalError) << k;
    EXPECT_THROW(constEngine.Frame(k), FatalError) << k;
  }
}

TEST(GifFrames, InterlacedRowsLandInTheirPlace) {
  // Rows in file order for an interlaced 1 x 10 image: 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  std::vector<int> fileRows;
  for (int r : order) fileRows.push_back(r);
  GifEngine e;
  ASSERT_EQ(Load(e, GifBytes(1, 10, 4).Image(0, 0, 1, 10, fileRows, 0, true).Trailer().Done()), 1);
  std::vector<int> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(StripCells(e, 1), expected);
}

TEST(GifFrames, DecoderEdgeCases) {
  struct Case {
    const char* what;
    Bytes data;  // from the minimum code size byte through the terminator
    std::vector<int> cells;
  };
  // 2 x 2 image, codes of 3 bits (minimum code size 2): clear 4, end 5.
  // Packs codes low bit first, widening the code as a decoder does (clear 4, end 5).
  auto pack3 = [](std::vector<int> codes) {
    Bytes out{2};
    std::uint32_t acc = 0;
    int bits = 0;
    int width = 3;
    int avail = 6;
    bool first = true;
    Bytes packed;
    for (int c : codes) {
      acc |= static_cast<std::uint32_t>(c) << bits;
      bits += width;
      while (bits >= 8) {
        packed.push_back(static_cast<std::uint8_t>(acc));
        acc >>= 8;
        bits -= 8;
      }
      if (c == 4) {
        width = 3;
        avail = 6;
        first = true;
      } else if (first) {
        first = false;
      } else if (++avail == (1 << width) && width < 12) {
        ++width;
      }
    }
    if (bits) packed.push_back(static_cast<std::uint8_t>(acc));
    out.push_back(static_cast<std::uint8_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    out.push_back(0);
    return out;
  };
  std::vector<Case> cases = {
      {"plain", pack3({4, 1, 2, 3, 1, 5}), {1, 2, 3, 1}},
      {"no clear code first", pack3({1, 2, 3, 1, 5}), {1, 2, 3, 1}},
      {"no end code", pack3({4, 1, 2, 3, 1}), {1, 2, 3, 1}},
      {"string being defined (KwKwK)", pack3({4, 1, 6, 5}), {1, 1, 1, 0}},
      {"invalid code ends the image", pack3({4, 1, 7, 2, 2, 5}), {1, 0, 0, 0}},
      {"first code after clear is not a literal", pack3({4, 6, 1, 5}), {0, 0, 0, 0}},
      {"extra pixels are ignored", pack3({4, 1, 2, 3, 1, 2, 2, 2, 5}), {1, 2, 3, 1}},
      {"data ends early", pack3({4, 3}), {3, 0, 0, 0}},
      {"minimum code size too small", Bytes{1, 1, 0xFF, 0}, {0, 0, 0, 0}},
      {"minimum code size too large", Bytes{12, 1, 0xFF, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    GifBytes g(2, 2, 2);
    g.Raw({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0});
    g.b.insert(g.b.end(), c.data.begin(), c.data.end());
    g.Trailer();
    GifEngine e;
    ASSERT_EQ(Load(e, g.Done()), 1) << c.what;  // an undecodable frame still counts
    EXPECT_EQ(StripCells(e, 1), c.cells) << c.what;
  }

  // On a 4 x 4 frame strings are written a word at a time; where the data stops, what a word
  // wrote past the last string must not remain.
  auto stopsAfter = [](int count, int index) {
    std::vector<int> cells(16, 0);
    std::fill_n(cells.begin(), count, index);
    return cells;
  };
  std::vector<Case> wide = {
      {"data ends after a literal", pack3({4, 3}), stopsAfter(1, 3)},
      {"data ends after growing strings", pack3({4, 1, 6, 7}), stopsAfter(6, 1)},
      {"invalid code after growing strings", pack3({4, 2, 6, 7, 15, 2}), stopsAfter(6, 2)},
      {"end code after a repeated string", pack3({4, 3, 6, 6, 6, 5}), stopsAfter(7, 3)},
  };
  for (const auto& c : wide) {
    GifBytes g(4, 4, 2);
    g.Raw({0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0});
    g.b.insert(g.b.end(), c.data.begin(), c.data.end());
    g.Trailer();
    GifEngine e;
    ASSERT_EQ(Load(e, g.Done()), 1) << c.what;
    EXPECT_EQ(StripCells(e, 1), c.cells) << c.what;
  }
}

// The image data is read across its sub-blocks as they lie: codes split between blocks, blocks
// shorter than a word, and a last block cut short by the end of the file all decode as the same
// codes in 255-byte blocks do.
TEST(GifFrames, ImageDataDecodesAlikeWhateverItsSubBlockSizes) {
  // A 200 x 150 frame of runs and noise: codes up to 12 bits, with the table reset on the way.
  constexpr int kW = 200, kH = 150;
  std::vector<int> px(static_cast<std::size_t>(kW) * kH);
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < px.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    px[i] = (i / 37) % 5 == 0 ? static_cast<int>((seed >> 16) & 0xFF) : static_cast<int>((i / 9) % 60);
  }
  GifEngine source;
  ASSERT_EQ(Load(source, GifBytes(kW, kH, 8).Image(0, 0, kW, kH, px).Trailer().Done()), 1);
  int frame = 1;
  const Bytes encoded = source.EncodeFrameAsGif(frame);
  ASSERT_FALSE(encoded.empty());
  const std::vector<int> cells = StripCells(source, 1);

  // Split the encoded file around its image data: up to the minimum code size byte, the data
  // bytes, and what follows the terminator.
  GifEngine reader;
  reader.GifData = encoded;
  ASSERT_EQ(reader.ReadGifFile(), 1);
  std::size_t pos = reader.FrameSpans[0].Start + 10;
  const std::uint8_t packed = encoded[pos - 1];
  if (packed & 0x80) pos += 3 * (std::size_t{1} << ((packed & 7) + 1));
  const Bytes head(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(pos + 1));
  Bytes data;
  std::size_t at = pos + 1;
  while (encoded[at] != 0) {
    data.insert(data.end(), encoded.begin() + static_cast<std::ptrdiff_t>(at + 1),
                encoded.begin() + static_cast<std::ptrdiff_t>(at + 1 + encoded[at]));
    at += 1 + encoded[at];
  }
  ASSERT_GT(data.size(), 2000u);
  auto reblocked = [&](const std::vector<int>& sizes, std::size_t keep) {
    Bytes out = head;
    std::size_t i = 0;
    for (std::size_t k = 0; i < data.size(); ++k) {
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(sizes[k % sizes.size()]), data.size() - i);
      out.push_back(static_cast<std::uint8_t>(n));
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(i + n));
      i += n;
    }
    out.push_back(0);
    out.push_back(0x3B);
    out.resize(std::min(out.size(), keep));
    return out;
  };
  const struct {
    const char* what;
    std::vector<int> sizes;
  } cases[] = {{"1", {1}}, {"2", {2}}, {"7", {7}}, {"8", {8}}, {"9", {9}}, {"64", {64}}, {"255", {255}},
               {"mixed", {255, 1, 8, 3, 200, 7, 9, 2, 16, 5}}};
  for (const auto& c : cases) {
    GifEngine e;
    ASSERT_EQ(Load(e, reblocked(c.sizes, SIZE_MAX)), 1) << c.what;
    EXPECT_EQ(StripCells(e, 1), cells) << "blocks of " << c.what;
  }
  // Cut inside a block that declares more bytes than remain: what was decoded before the cut is
  // kept, and nothing after it is read.
  for (const int size : {5, 255}) {
    const Bytes whole = reblocked({size}, SIZE_MAX);
    const Bytes cut = reblocked({size}, whole.size() / 2);
    GifEngine e;
    ASSERT_EQ(Load(e, cut), 1);
    const std::vector<int> got = StripCells(e, 1);
    std::size_t same = 0;
    while (same < got.size() && got[same] == cells[same]) ++same;
    EXPECT_GT(same, cells.size() / 4) << "blocks of " << size;
    EXPECT_LT(same, cells.size()) << "blocks of " << size;
    for (std::size_t i = same; i < got.size(); ++i) {
      if (got[i] != 0) {
        ADD_FAILURE() << "blocks of " << size << ": cell " << i << " past the cut is " << got[i];
        break;
      }
    }
  }
}

TEST(GifFrames, DrawingModelDependsOnDisposalAndTransparency) {
  struct Case {
    const char* what;
    Bytes gif;
    bool canvas;
    bool mask;
  };
  std::vector<Case> cases = {
      {"every frame disposal 2",
       GifBytes(2, 2).Control(0, 2).Image(0, 0, 2, 2, Solid(4, 1)).Control(0, 2).Image(0, 0, 1, 1, {0}).Trailer().Done(),
       false, false},
      {"disposal 2 with a disposal 1",
       GifBytes(2, 2).Control(0, 2).Image(0, 0, 2, 2, Solid(4, 1)).Control(0, 1).Image(0, 0, 1, 1, {0}).Trailer().Done(),
       true, true},
      {"two opaque full frames",
       GifBytes(2, 2).Image(0, 0, 2, 2, Solid(4, 1)).Image(0, 0, 2, 2, Solid(4, 0)).Trailer().Done(),
       true, false},
      {"frame 1 transparent",
       GifBytes(2, 2).Control(0, 1, 0).Image(0, 0, 2, 2, Solid(4, 1)).Image(0, 0, 2, 2, Solid(4, 0)).Trailer().Done(),
       true, true},
      {"small opaque frame 1, later transparent frame",
       GifBytes(2, 2).Image(0, 0, 1, 1, {1}).Control(0, 1, 0).Image(0, 0, 2, 2, Solid(4, 0)).Trailer().Done(),
       true, true},
      {"one frame", GifBytes(2, 2).Control(0, 3, 0).Image(0, 0, 2, 2, Solid(4, 1)).Trailer().Done(), false, false},
  };
  for (const auto& c : cases) {
    GifEngine e;
    ASSERT_GT(Load(e, c.gif), 0) << c.what;
    EXPECT_EQ(!e.CanvasBitmap.Empty(), c.canvas) << c.what;
    EXPECT_EQ(e.HasMask, c.mask) << c.what;
  }
}

TEST(GifFrames, ColoursTransparencyAndMissingEntries) {
  // A 4-entry global table; index 5 lies past it and draws opaque black.
  GifEngine e;
  ASSERT_EQ(Load(e, GifBytes(3, 1, 2).Control(0, 0, 2).Image(0, 0, 3, 1, {1, 2, 5}, 0, false, 3).Trailer().Done()), 1);
  toolkit::Bitmap out = Paint(e, 1);
  EXPECT_EQ(out.At(0, 0), FixtureColour(1));
  EXPECT_EQ(out.At(1, 0), kBackground);  // transparent: the ground shows through
  EXPECT_EQ(out.At(2, 0), 0xFF000000u);
  // The transparent index keeps its value in the strip; transparency is applied when drawing.
  EXPECT_EQ(StripCells(e, 1), (std::vector<int>{1, 2, 5}));

  // A transparent index beyond the table is still honoured.
  GifEngine beyond;
  ASSERT_EQ(Load(beyond, GifBytes(2, 1, 1).Control(0, 0, 7).Image(0, 0, 2, 1, {7, 1}, 0, false, 3).Trailer().Done()), 1);
  toolkit::Bitmap b = Paint(beyond, 1);
  EXPECT_EQ(b.At(0, 0), kBackground);
  EXPECT_EQ(b.At(1, 0), FixtureColour(1));
}

TEST(GifFrames, OpaqueFrameAfterATransparentOneWithTheSameTableDrawsEveryIndex) {
  GifEngine e;
  Bytes gif = GifBytes(2, 1, 2)
                  .Control(0, 0, 1)
                  .Image(0, 0, 2, 1, {1, 2})
                  .Image(0, 0, 2, 1, {1, 1})
                  .Trailer()
                  .Done();
  ASSERT_EQ(Load(e, gif), 2);
  Paint(e, 1);
  toolkit::Bitmap second = Paint(e, 2);
  EXPECT_EQ(second.At(0, 0), FixtureColour(1));
  EXPECT_EQ(second.At(1, 0), FixtureColour(1));
}

TEST(GifFrames, DisposalOnTheCanvas) {
  const std::uint32_t c1 = FixtureColour(1), c2 = FixtureColour(2), c3 = FixtureColour(3);
  // Frame 1 fills 2 x 2 with colour 1; frame 2 paints the left column with colour 2 and the
  // given disposal; frame 3 paints only the bottom-right pixel with colour 3.
  auto make = [](int disposal) {
    return GifBytes(2, 2, 2)
        .Control(0, 1)
        .Image(0, 0, 2, 2, Solid(4, 1))
        .Control(0, disposal)
        .Image(0, 0, 1, 2, {2, 2})
        .Control(0, 1)
        .Image(1, 1, 1, 1, {3})
        .Trailer()
        .Done();
  };
  struct Case {
    int disposal;
    std::uint32_t leftAfter;  // the left column as frame 3 finds it
  } cases[] = {{0, c2}, {1, c2}, {2, kBackground}, {3, c1}};
  for (const auto& c : cases) {
    GifEngine e;
    ASSERT_EQ(Load(e, make(c.disposal)), 3);
    ASSERT_TRUE(e.HasMask || c.disposal < 2);
    Paint(e, 1);
    toolkit::Bitmap second = Paint(e, 2);
    EXPECT_EQ(second.At(0, 0), c2) << c.disposal;  // shown whole before it is disposed of
    EXPECT_EQ(second.At(1, 0), c1) << c.disposal;
    toolkit::Bitmap third = Paint(e, 3);
    EXPECT_EQ(third.At(0, 0), c.leftAfter) << c.disposal;
    EXPECT_EQ(third.At(0, 1), c.leftAfter) << c.disposal;
    EXPECT_EQ(third.At(1, 0), c1) << c.disposal;
    EXPECT_EQ(third.At(1, 1), c3) << c.disposal;
  }
}

TEST(GifFrames, FrameOneStartsFromAnEmptyCanvasEachTime) {
  GifEngine e;
  Bytes gif = GifBytes(2, 1, 2)
                  .Control(0, 1)
                  .Image(0, 0, 1, 1, {1})
                  .Control(0, 1, 0)
                  .Image(1, 0, 1, 1, {2})
                  .Trailer()
                  .Done();
  ASSERT_EQ(Load(e, gif), 2);
  ASSERT_TRUE(e.HasMask);
  Paint(e, 1);
  Paint(e, 2);
  toolkit::Bitmap again = Paint(e, 1);
  EXPECT_EQ(again.At(0, 0), FixtureColour(1));
  EXPECT_EQ(again.At(1, 0), kBackground);  // nothing of the last frame remains
}

TEST(GifFrames, ComputeScale) {
  struct Case {
    int stretch, picW, picH, ctlW, ctlH;
    float sx, sy;
    int w, h;
  } cases[] = {
      {0, 100, 80, 200, 200, 1, 1, 100, 80},   {1, 100, 100, 200, 100, 1, 1, 100, 100},
      {1, 100, 100, 50, 100, 0.5, 0.5, 50, 50}, {2, 100, 100, 200, 50, 2, 0.5, 200, 50},
      {3, 100, 100, 200, 300, 1, 1, 100, 100}, {3, 100, 100, 50, 300, 0.5, 0.5, 50, 50},
      {4, 100, 80, 7, 9, 1, 1, 100, 80},       {1, 6, 5, 3, 10, 0.5, 0.5, 3, 2},
  };
  for (const auto& c : cases) {
    GifEngine e;
    e.CurrentFrame = 1;
    e.GifWidth = c.picW;
    e.GifHeight = c.picH;
    e.Stretch = c.stretch;
    int w = c.ctlW, h = c.ctlH;
    float sx = 0, sy = 0;
    e.ComputeScale(w, h, sx, sy);
    EXPECT_FLOAT_EQ(sx, c.sx) << c.stretch;
    EXPECT_FLOAT_EQ(sy, c.sy) << c.stretch;
    EXPECT_EQ(w, c.w) << c.stretch;
    EXPECT_EQ(h, c.h) << c.stretch;
  }
  GifEngine empty;
  int w = 10, h = 10;
  float sx = 3, sy = 3;
  empty.ComputeScale(w, h, sx, sy);
  EXPECT_EQ(sx, 3);
  EXPECT_EQ(w, 10);
}

TEST(GifFrames, StretchedDrawingAveragesAndKeepsTransparency) {
  GifEngine e;
  e.DelayAnimation = 0;
  e.Stretch = 2;
  e.ControlWidth = 4;
  e.ControlHeight = 4;
  e.GifData = GifBytes(2, 2, 2).Image(0, 0, 2, 2, {1, 3, 1, 3}).Trailer().Done();
  ASSERT_EQ(e.LoadGifData(), 1);
  EXPECT_FLOAT_EQ(e.DrawScaleX, 2.0f);
  toolkit::Bitmap out(4, 4, 0);
  int frame = 1;
  ASSERT_TRUE(e.PaintFrame(frame, out));
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(out.At(0, y), FixtureColour(1));
    EXPECT_EQ(out.At(1, y), FixtureColour(1));
    EXPECT_EQ(out.At(2, y), FixtureColour(3));
    EXPECT_EQ(out.At(3, y), FixtureColour(3));
  }
  // Halving averages the four pixels.
  e.Stretch = 1;
  int w = 1, h = 1;
  e.ComputeScale(w, h, e.DrawScaleX, e.DrawScaleY);
  toolkit::Bitmap half(1, 1, 0);
  ASSERT_TRUE(e.PaintFrame(frame, half));
  EXPECT_EQ(half.At(0, 0), 0xFF000000u | (2u << 16) | (4u << 8) | 6u);
}

TEST(GifFrames, WritesAreClippedToTheTarget) {
  GifEngine e;
  ASSERT_EQ(Load(e, GifBytes(4, 4).Image(2, 2, 2, 2, Solid(4, 1)).Trailer().Done()), 1);
  toolkit::Bitmap small(3, 3, 0);
  int frame = 1;
  EXPECT_TRUE(e.PaintFrame(frame, small));
  EXPECT_EQ(small.At(2, 2), FixtureColour(1));
  EXPECT_EQ(small.At(1, 1), 0u);
  int none = 0;
  EXPECT_FALSE(e.PaintFrame(none, small));

  // A control narrower than the picture (no stretching): a frame lying wholly right of it
  // touches nothing, not even the start of the next row of the target.
  GifEngine right;
  ASSERT_EQ(Load(right, GifBytes(5, 3).Image(4, 0, 1, 3, Solid(3, 1)).Trailer().Done()), 1);
  toolkit::Bitmap narrow(3, 3, 0);
  EXPECT_TRUE(right.PaintFrame(frame, narrow));
  EXPECT_EQ(narrow.Pixels, std::vector<std::uint32_t>(9, 0u));
  // A target of no width takes nothing from the canvas either.
  GifEngine composed;
  ASSERT_EQ(Load(composed, GifBytes(2, 2).Image(0, 0, 2, 2, Solid(4, 1)).Image(0, 0, 1, 1, {0}).Trailer().Done()), 2);
  ASSERT_FALSE(composed.CanvasBitmap.Empty());
  toolkit::Bitmap noWidth(0, 2, 0);
  EXPECT_TRUE(composed.PaintFrame(frame, noWidth));
}

TEST(GifFrames, MirroringFlipsCellsAndPlaces) {
  // A 3 x 2 picture: frame 1 covers it; frame 2 is 1 x 1 at (0, 0).
  auto make = [] {
    return GifBytes(3, 2, 3).Image(0, 0, 3, 2, {1, 2, 3, 4, 5, 6}).Image(0, 0, 1, 1, {7}).Trailer().Done();
  };
  struct Case {
    int mirrored;
    std::vector<int> cells;
    int left2, top2;
  } cases[] = {
      {0, {1, 2, 3, 4, 5, 6}, 0, 0},
      {1, {3, 2, 1, 6, 5, 4}, 2, 0},
      {2, {4, 5, 6, 1, 2, 3}, 0, 1},
      {3, {6, 5, 4, 3, 2, 1}, 2, 1},
  };
  for (const auto& c : cases) {
    for (int delay : {0, 1}) {  // built at once, or frame 1 first
      GifEngine e;
      e.Mirrored = c.mirrored;
      e.DelayAnimation = delay;
      e.Stretch = 4;
      e.GifData = make();
      ASSERT_EQ(e.LoadGifData(), 2);
      if (delay == 1) {
        bool finish = false;  // what the delayed-build timer would run
        e.BuildFrames(finish);
      }
      EXPECT_EQ(StripCells(e, 1), c.cells) << c.mirrored << " delay " << delay;
      EXPECT_EQ(e.Frame(2).Left, c.left2) << c.mirrored;
      EXPECT_EQ(e.Frame(2).Top, c.top2) << c.mirrored;
      EXPECT_FALSE(e.FrameOneMirrored);
    }
  }
  // From style 1 to 3 flips upside down only.
  GifEngine e;
  e.Mirrored = 1;
  ASSERT_EQ(Load(e, make()), 2);
  e.MirrorFrames(3, false, true);
  e.Mirrored = 3;
  EXPECT_EQ(StripCells(e, 1), (std::vector<int>{6, 5, 4, 3, 2, 1}));

  // An empty engine has no frame 1 to flip, whichever frames are asked for.
  GifEngine empty;
  empty.Mirrored = 1;
  EXPECT_NO_THROW(empty.MirrorFrames(0, true, true));
  EXPECT_NO_THROW(empty.MirrorFrames(0, false, true));
}

TEST(GifFrames, FailedLoadsLeaveTheEngineEmpty) {
  GifEngine e;
  ASSERT_EQ(Load(e, GifBytes(2, 2).Image(0, 0, 2, 2, Solid(4, 1)).Trailer().Done()), 1);
  for (const Bytes& bad : {Bytes{}, Bytes{'G', 'I', 'F', '8', '9', 'a'}, Bytes(20, 0x41)}) {
    e.GifData = bad;
    EXPECT_EQ(e.LoadGifData(), 0);
    EXPECT_EQ(e.CurrentFrame, 0);
    EXPECT_EQ(e.FrameTotal(), 0);
    EXPECT_TRUE(e.GifData.empty());
    EXPECT_TRUE(e.StripBitmap.Empty());
  }
}

TEST(GifFrames, FramePixelsBeyondTheirCapFailTheLoad) {
  // Sixteen 4096 x 4096 frames are 256 Mi pixels: within the cap (their cells, never written by
  // the empty data, cost no memory). Seventeen are refused.
  auto frames = [](int count) {
    GifBytes g(1, 1);
    for (int i = 0; i < count; ++i) g.Raw({0x2C, 0, 0, 0, 0, 0, 0x10, 0, 0x10, 0, 2, 0});
    return g.Trailer().Done();
  };
  GifEngine ok;
  EXPECT_EQ(Load(ok, frames(16)), 16);
  GifEngine refused;
  EXPECT_EQ(Load(refused, frames(17)), 0);
  EXPECT_TRUE(refused.StripBitmap.Empty());
}

}  // namespace
}  // namespace pelmark::pictures
