/*
 * Tests the reader step alone, which walks the block structure and records frames without decoding
 * pixels. Each test builds a stream with the GifBytes fixture, resets the engine through Read, and
 * checks the frame count, picture size, frame records, byte spans, colour tables and loop count. A
 * return of 0 means the file was refused as a whole.
 */
#include <gtest/gtest.h>

#include "gif_fixture.h"
#include "pictures/gif_engine.h"

namespace pelmark::pictures {
namespace {

using testing::Bytes;
using testing::GifBytes;

// Runs the reader alone, as the load step prepares it.
int Read(GifEngine& e, const Bytes& data) {
  e.GifData = data;
  // The picture size grows from the frames' edges and the loop count is set only by a recognised
  // loop block, so both start at zero, as the load step leaves them.
  e.GifWidth = e.GifHeight = 0;
  e.loops = 0;
  return e.ReadGifFile();
}

TEST(GifReader, SignatureIgnoresCaseAndRefusesOthers) {
  struct Case {
    const char* signature;
    int frames;
  } cases[] = {{"GIF89a", 1}, {"gif89a", 1}, {"GIF87a", 1}, {"Gif87A", 1},
               {"GIF88a", 0}, {"PNG89a", 0}};
  for (const auto& c : cases) {
    GifEngine e;
    // Only the 87a and 89a versions pass, and the check ignores case: gif89a and Gif87A read one
    // frame, GIF88a and PNG89a none.
    Bytes gif = GifBytes(1, 1, 1, c.signature).Image(0, 0, 1, 1, {1}).Trailer().Done();
    EXPECT_EQ(Read(e, gif), c.frames) << c.signature;
  }
  GifEngine e;
  // Three bytes, shorter than any header, give zero frames.
  EXPECT_EQ(Read(e, Bytes{'G', 'I', 'F'}), 0);
}

TEST(GifReader, PictureSizeIsTheUnionOfTheFramesNotTheScreen) {
  GifEngine e;
  Bytes gif = GifBytes(100, 100).Image(10, 5, 40, 30, std::vector<int>(1200, 0)).Trailer().Done();
  ASSERT_EQ(Read(e, gif), 1);
  // The frame at 10,5 of 40 x 30 ends at 50,35, so these are its right and bottom edges; the 100 x
  // 100 screen plays no part.
  EXPECT_EQ(e.GifWidth, 50);
  EXPECT_EQ(e.GifHeight, 35);
}

TEST(GifReader, ControlBlockFields) {
  struct Case {
    int disposalField;
    bool beforeFirstImage;
    int expectedDisposal;
  } cases[] = {
      {1, true, 1}, {2, true, 2}, {3, true, 0},  // nothing to restore before the first frame
      {3, false, 3}, {4, false, 0}, {5, false, 1}, {7, false, 3},
  };
  for (const auto& c : cases) {
    GifBytes g(2, 2);
    if (!c.beforeFirstImage) g.Image(0, 0, 1, 1, {0});
    // A delay of 7 is read as 70, ten times the field. Disposal fields 4 to 7 act as their low two
    // bits (4 to 0, 5 to 1, 7 to 3), and 3 on the first frame becomes 0.
    g.Control(7, c.disposalField, 1).Image(0, 0, 1, 1, {1}).Trailer();
    GifEngine e;
    const int n = Read(e, g.Done());
    // The frame under test is the last one read, so n also picks it.
    ASSERT_EQ(n, c.beforeFirstImage ? 1 : 2);
    const GifFrameRec& f = e.Frame(n);
    EXPECT_EQ(f.Disposal, c.expectedDisposal) << c.disposalField;
    EXPECT_EQ(f.Delay, 70);
    EXPECT_EQ(f.Transparent, 1);
    EXPECT_EQ(f.TransIndex, 1);
  }
}

TEST(GifReader, ControlBlockAppliesToTheNextImageOnly) {
  GifEngine e;
  Bytes gif = GifBytes(2, 2)
                  .Control(5, 0, -1)
                  .Control(9, 1, 0)  // the last of several wins
                  .Comment("between")
                  .Image(0, 0, 1, 1, {1})
                  .Image(1, 1, 1, 1, {1})
                  .Trailer()
                  .Done();
  ASSERT_EQ(Read(e, gif), 2);
  EXPECT_EQ(e.Frame(1).Delay, 90);
  EXPECT_EQ(e.Frame(1).Disposal, 1);
  EXPECT_EQ(e.Frame(1).Transparent, 1);
  // An image with no control block of its own gets zero delay and no transparency, not the
  // previous frame's values.
  EXPECT_EQ(e.Frame(2).Delay, 0);
  EXPECT_EQ(e.Frame(2).Transparent, 0);
  // The first frame's bytes begin at its control block, the second's at its separator.
  EXPECT_NE(e.Frame(1).StripX, static_cast<std::int32_t>(e.FrameSpans[0].Start));
  EXPECT_EQ(e.GifData[static_cast<std::size_t>(e.Frame(1).StripX)], 0x21);
  EXPECT_EQ(e.Frame(2).StripX, static_cast<std::int32_t>(e.FrameSpans[1].Start));
  EXPECT_EQ(e.GifData[e.FrameSpans[1].Start], 0x2C);
  // The span ends on the zero-length sub-block that closes the image data.
  EXPECT_EQ(e.GifData[e.FrameSpans[1].Start + e.FrameSpans[1].Length - 1], 0x00);
}

TEST(GifReader, LoopCount) {
  struct Case {
    const char* id;
    int subSize;
    int count;
    int expected;
  } cases[] = {
      {"NETSCAPE2.0", 3, 3, 3},
      {"netscape2.0", 3, 65535, 65535},
      {"NETSCAPE2.0", 5, 3, 0},  // first sub-block not 3 bytes: skipped whole
      {"ANIMEXTS1.0", 3, 3, 0},
  };
  for (const auto& c : cases) {
    GifEngine e;
    Bytes gif = GifBytes().Netscape(c.count, c.id, c.subSize).Image(0, 0, 1, 1, {1}).Trailer().Done();
    EXPECT_EQ(Read(e, gif), 1) << c.id;
    // Unless the block is the recognised loop block with a 3-byte first sub-block, loops keeps the
    // zero that Read set. The id match ignores case, and 65535 is kept as given.
    EXPECT_EQ(e.loops, c.expected) << c.id << " " << c.subSize;
  }
}

TEST(GifReader, StrayZeroBytesAndUnknownExtensionsAreSkipped) {
  GifEngine e;
  Bytes gif = GifBytes()
                  .Raw({0, 0})
                  .Raw({0x21, 0x01, 3, 'a', 'b', 'c', 2, 'd', 'e', 0})  // plain text
                  .Raw({0x21, 0x99, 1, 7, 0})                            // unknown label
                  .Raw({0})
                  .Image(0, 0, 1, 1, {1})
                  .Raw({0, 0, 0})
                  .Image(0, 0, 1, 1, {0})
                  .Trailer()
                  .Done();
  // Stray zero bytes, a plain-text extension with two sub-blocks and an unknown label are passed
  // over, so only the two images count.
  EXPECT_EQ(Read(e, gif), 2);
}

TEST(GifReader, DamagedFilesKeepTheFramesReadWhole) {
  const Bytes two = GifBytes(2, 2).Image(0, 0, 1, 1, {1}).Image(1, 0, 1, 1, {0}).Trailer().Done();
  const Bytes oneFrame = GifBytes(2, 2).Image(0, 0, 1, 1, {1}).Done();
  // oneFrame has no trailer, so its length is the offset where the second descriptor begins.
  const std::size_t secondStart = oneFrame.size();

  struct Case {
    const char* what;
    std::size_t keep;
    int frames;
  } cases[] = {
      {"cut in the second descriptor", secondStart + 4, 1},
      {"cut after the second descriptor and min code size", secondStart + 11, 2},
      {"cut inside the logical screen", 9, 0},
      {"cut in the global table", 14, 0},
      {"no trailer", two.size() - 1, 2},
  };
  for (const auto& c : cases) {
    GifEngine e;
    // Cutting 4 bytes into the 10-byte descriptor drops the second frame. Cutting at 11 bytes
    // keeps it, though its data is gone. A cut before the 13-byte header and screen, or inside the
    // global table, refuses the file.
    Bytes cut(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(c.keep));
    EXPECT_EQ(Read(e, cut), c.frames) << c.what;
    // Each recorded span must lie within the bytes given.
    for (const auto& span : e.FrameSpans) EXPECT_LE(span.Start + span.Length, cut.size()) << c.what;
  }
}

TEST(GifReader, ColourTables) {
  // The first image has a local table; the second none while the file has no global one.
  GifEngine refused;
  Bytes noTable = GifBytes(1, 1, 0).Image(0, 0, 1, 1, {1}, 2).Image(0, 0, 1, 1, {1}).Trailer().Done();
  // The first image's 2-entry local table does not help the second image, so the whole file is
  // refused, not cut after frame 1.
  EXPECT_EQ(Read(refused, noTable), 0);

  GifEngine e;
  Bytes local = GifBytes(1, 1, 1).Image(0, 0, 1, 1, {1}, 8).Image(0, 0, 1, 1, {1}).Trailer().Done();
  ASSERT_EQ(Read(e, local), 2);
  ASSERT_EQ(e.Palettes.size(), 2u);
  // Palettes holds the global table at index 0 and the local table at 1, while PaletteCount reads
  // 1.
  EXPECT_EQ(e.PaletteCount, 1);
  EXPECT_EQ(e.Frame(1).PaletteNo, 1);
  EXPECT_EQ(e.Frame(2).PaletteNo, 0);
  EXPECT_EQ(e.Palettes[1].Count, 256u);
  EXPECT_EQ(e.Palettes[1].Colors[255], (255u << 16) | (254u << 8) | 253u);
  EXPECT_EQ(e.Palettes[0].Count, 2u);
  EXPECT_EQ(e.Palettes[0].Colors[2], 0u);  // beyond the real size: zero
}

TEST(GifReader, ZeroSizedImagesAreDroppedAndCapsRefuseTheFile) {
  GifEngine dropped;
  Bytes zero = GifBytes(4, 4).Image(0, 0, 0, 3, {}).Image(0, 0, 2, 0, {}).Image(0, 0, 1, 1, {1}).Trailer().Done();
  ASSERT_EQ(Read(dropped, zero), 1);
  // Only the kept 1 x 1 frame sets the width. The two empty images add nothing.
  EXPECT_EQ(dropped.GifWidth, 1);

  // A dropped image's own colour table goes with it: tiny empty images carrying tables must not
  // make the reader hold a full table for each, and the kept frame still finds its own colours.
  GifBytes tables(4, 4, 0);
  // Each descriptor is 0 x 1 with a 2-entry local table (flag 0x80, six bytes), then the minimum
  // code size and the end block.
  for (int i = 0; i < 5000; ++i) tables.Raw({0x2C, 0, 0, 0, 0, 0, 0, 1, 0, 0x80, 9, 9, 9, 9, 9, 9, 2, 0});
  tables.Image(0, 0, 1, 1, {1}, 1).Trailer();
  GifEngine withTables;
  ASSERT_EQ(Read(withTables, tables.Done()), 1);
  // At most the global table and the kept frame's own table survive the 5000 dropped images.
  EXPECT_LE(withTables.Palettes.size(), 2u);
  const GifFrameRec& kept = withTables.Frame(1);
  ASSERT_LT(static_cast<std::size_t>(kept.PaletteNo), withTables.Palettes.size());
  EXPECT_EQ(withTables.Palettes[static_cast<std::size_t>(kept.PaletteNo)].Colors[1], (1u << 16) | (2u << 8) | 3u);

  struct Case {
    int left, top, w, h;
    int frames;
  } cases[] = {
      {0, 0, 4096, 1, 1},
      {0, 0, 4097, 1, 0},
      {0, 0, 1, 4097, 0},
      {4000, 0, 97, 1, 0},  // the picture itself grows past the cap
      {0, 65535, 1, 1, 0},
  };
  for (const auto& c : cases) {
    GifEngine e;
    // A descriptor without pixel data: the reader never decodes.
    Bytes gif = GifBytes(1, 1).Raw({0x2C}).Word(c.left).Word(c.top).Word(c.w).Word(c.h).Raw({0, 2, 0}).Trailer().Done();
    EXPECT_EQ(Read(e, gif), c.frames) << c.w << "x" << c.h << " at " << c.left << "," << c.top;
  }

  GifBytes many(1, 1);
  for (int i = 0; i < kMaxGifFrames; ++i) many.Raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 0});
  GifEngine atCap;
  // Exactly kMaxGifFrames frames load. One more makes the reader refuse the whole file rather than
  // stop at the cap.
  EXPECT_EQ(Read(atCap, many.Done()), kMaxGifFrames);
  many.Raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 0});
  GifEngine overCap;
  EXPECT_EQ(Read(overCap, many.Done()), 0);
}

TEST(GifReader, SubBlockPointingPastTheEndIsClampedToTheData) {
  // The first sub-block claims 200 bytes but only 2 follow, and there is no trailer.
  Bytes gif = GifBytes(1, 1).Raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 200, 1, 2}).Done();
  GifEngine e;
  ASSERT_EQ(Read(e, gif), 1);
  EXPECT_EQ(e.FrameSpans[0].Start + e.FrameSpans[0].Length, gif.size());
}

}  // namespace
}  // namespace pelmark::pictures
