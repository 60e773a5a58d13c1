// The one-frame re-encoder: exact bytes for small frames, code widths and table clears, and
// round trips through our decoder and through giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "gif_fixture.h"
#include "pictures/gif_engine.h"

namespace pelmark::pictures {
namespace {

using testing::Bytes;
using testing::GifBytes;

// An engine holding one built frame, set up directly so the encoder is tested on its own.
void SetFrame(GifEngine& e, int w, int h, const std::vector<std::uint8_t>& pixels, int colours,
              int transIndex = -1) {
  // Fills only the fields the encoder reads: one frame record, one palette and a strip holding the
  // cells, with no load run.
  GifFrameRec f;
  f.Width = w;
  f.Height = h;
  f.StripX = 3;  // not at the strip's start, to catch a wrong offset
  if (transIndex >= 0) {
    f.Transparent = 1;
    f.TransIndex = static_cast<std::uint8_t>(transIndex);
  }
  e.Frames = {f};
  e.Palettes.assign(1, ColorTable{});
  // Entry i is 0x010203 times i, so entry 3 is 0x030609; TableAndControlBlock checks its bytes.
  for (int i = 0; i < colours; ++i) e.Palettes[0].Colors[static_cast<std::size_t>(i)] = 0x010203u * static_cast<std::uint32_t>(i);
  e.Palettes[0].Count = static_cast<std::uint32_t>(colours);
  const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // The strip has 8 cells more than the frame, and every cell outside the copied pixels is 0xEE,
  // so an encoder reading from the wrong offset writes 0xEE values that the round trips catch.
  e.StripBitmap.Bits.assign(cells + 8, 0xEE);
  // The pixels start at cell 3 to match StripX.
  std::memcpy(e.StripBitmap.Bits.data() + 3, pixels.data(), cells);
  e.CurrentFrame = 1;
}

std::size_t ImageDataOffset(const Bytes& gif) {
  // The 13-byte header plus the 768-byte global table the encoder always writes (256 entries); a
  // 0x21 there is an 8-byte graphic control extension before the 10-byte image descriptor.
  std::size_t pos = 13 + 768;
  if (gif[pos] == 0x21) pos += 8;
  return pos + 10;  // descriptor; the minimum code size byte follows
}

// The codes of the image data with the width each was read at, widening as a decoder does.
std::vector<std::pair<int, int>> Codes(const Bytes& gif) {
  // Joins the sub-blocks after the minimum code size byte up to the zero-length terminator.
  std::size_t pos = ImageDataOffset(gif) + 1;
  Bytes data;
  while (pos < gif.size() && gif[pos] != 0) {
    std::size_t n = gif[pos];
    data.insert(data.end(), gif.begin() + static_cast<std::ptrdiff_t>(pos + 1),
                gif.begin() + static_cast<std::ptrdiff_t>(pos + 1 + n));
    pos += n + 1;
  }
  std::vector<std::pair<int, int>> codes;
  // Assumes a minimum code size of 8: clear is 256, end is 257 and the first free table code is
  // 258.
  int width = 9, avail = 258;
  bool first = true;
  std::size_t bit = 0;
  // Stops once fewer bits remain than one code, so the padding bits of the last byte are never
  // read as a code.
  while (bit + static_cast<std::size_t>(width) <= data.size() * 8) {
    int code = 0;
    // Codes are packed low bit first across bytes.
    for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
    codes.emplace_back(code, width);
    if (code == 257) break;
    if (code == 256) {
      width = 9;
      avail = 258;
      first = true;
    } else if (first) {
      first = false;
    } else if (avail < 4096 && ++avail == (1 << width) && width < 12) {
      ++width;
    }
  }
  return codes;
}

struct GiflibImage {
  int width = 0, height = 0, colours = 0;
  bool transparent = false;
  int transIndex = -1;
  Bytes pixels;
};

GiflibImage DecodeWithGiflib(const Bytes& gif) {
  struct Reader {
    const Bytes* data;
    std::size_t pos;
  } reader{&gif, 0};
  // Feeds giflib from the byte vector through UserData, returning fewer bytes than asked at the
  // end of the data.
  auto read = [](GifFileType* f, GifByteType* buf, int n) -> int {
    auto* r = static_cast<Reader*>(f->UserData);
    std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), r->data->size() - r->pos);
    std::memcpy(buf, r->data->data() + r->pos, take);
    r->pos += take;
    return static_cast<int>(take);
  };
  GiflibImage out;
  int error = 0;
  GifFileType* f = DGifOpen(&reader, read, &error);
  if (f == nullptr) return out;
  // Only a file holding exactly one image fills the result; otherwise sizes stay 0 and transIndex
  // -1.
  if (DGifSlurp(f) == GIF_OK && f->ImageCount == 1) {
    const SavedImage& img = f->SavedImages[0];
    out.width = img.ImageDesc.Width;
    out.height = img.ImageDesc.Height;
    out.colours = f->SColorMap ? f->SColorMap->ColorCount : 0;
    out.pixels.assign(img.RasterBits, img.RasterBits + static_cast<std::size_t>(out.width) * out.height);
    GraphicsControlBlock gcb;
    // Without a graphic control block the call fails and transIndex stays -1.
    if (DGifSavedExtensionToGCB(f, 0, &gcb) == GIF_OK) out.transIndex = gcb.TransparentColor;
  }
  DGifCloseFile(f, &error);
  return out;
}

TEST(GifEncoder, OnePixelFrameBytes) {
  GifEngine e;
  SetFrame(e, 1, 1, {5}, 8);
  int frame = 1;
  Bytes gif = e.EncodeFrameAsGif(frame);
  // Header, table, descriptor, minimum code size, one 4-byte sub-block with its length byte, then
  // the terminator and the trailer.
  ASSERT_EQ(gif.size(), 13u + 768u + 10u + 1u + 5u + 2u);
  EXPECT_EQ(Bytes(gif.begin(), gif.begin() + 13),
            (Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x87, 0, 0}));
  EXPECT_EQ(Bytes(gif.end() - 18, gif.end()),
            (Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8, 0x04, 0x00, 0x0B, 0x04, 0x04, 0x00, 0x3B}));
}

TEST(GifEncoder, TableAndControlBlock) {
  GifEngine e;
  SetFrame(e, 2, 1, {1, 3}, 4, 7);
  int frame = 1;
  Bytes gif = e.EncodeFrameAsGif(frame);
  EXPECT_EQ(gif[13 + 3 * 3 + 0], 3);  // entry 3 = 0x030609
  EXPECT_EQ(gif[13 + 3 * 3 + 2], 9);
  for (std::size_t i = 13 + 3 * 4; i < 13 + 768; ++i) ASSERT_EQ(gif[i], 0) << i;
  // The extension flags transparency, and the index 7 is written even though it lies past the 4
  // colours.
  EXPECT_EQ(Bytes(gif.begin() + 781, gif.begin() + 789), (Bytes{0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x07, 0x00}));

  GifEngine opaque;
  SetFrame(opaque, 2, 1, {1, 3}, 4);
  Bytes plain = opaque.EncodeFrameAsGif(frame);
  // An opaque frame gets no control extension, so the descriptor follows the table directly.
  EXPECT_EQ(plain[781], 0x2C);

  int none = 2;
  // Only frame 1 exists, so frame 2 gives no bytes.
  EXPECT_TRUE(opaque.EncodeFrameAsGif(none).empty());
}

TEST(GifEncoder, CodeWidthsAndTableClear) {
  GifEngine single;
  // One index repeated makes strings of length 1, 2, 3 and so on; about 141 codes cover 10000
  // pixels, so the table never passes 511 entries and every code is 9 bits.
  SetFrame(single, 100, 100, std::vector<std::uint8_t>(10000, 9), 16);
  int frame = 1;
  auto codes = Codes(single.EncodeFrameAsGif(frame));
  int clears = 0;
  for (auto [code, width] : codes) {
    EXPECT_EQ(width, 9);
    if (code == 256) ++clears;
  }
  // The only clear is the one that opens the data.
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(codes.back().first, 257);

  // Noise uses up the codes: the clear comes at 12 bits and the next code is 9 bits wide.
  std::mt19937 rng(7);
  std::vector<std::uint8_t> noise(200 * 200);
  for (auto& p : noise) p = static_cast<std::uint8_t>(rng());
  GifEngine busy;
  SetFrame(busy, 200, 200, noise, 256);
  codes = Codes(busy.EncodeFrameAsGif(frame));
  bool sawFullClear = false;
  // Starts at 1 to skip the opening clear and stops one short so a code follows each clear looked
  // at.
  for (std::size_t i = 1; i + 1 < codes.size(); ++i) {
    if (codes[i].first == 256) {
      EXPECT_EQ(codes[i].second, 12);
      EXPECT_EQ(codes[i + 1].second, 9);
      sawFullClear = true;
    }
  }
  EXPECT_TRUE(sawFullClear);
}

TEST(GifEncoder, RoundTripsThroughOurDecoderAndGiflib) {
  std::mt19937 rng(11);
  struct Case {
    int w, h, colours;
    const char* kind;
  } cases[] = {{1, 1, 2, "noise"},       {3, 7, 4, "noise"},     {64, 64, 256, "noise"},
               {300, 200, 4, "noise"},   {100, 100, 16, "flat"}, {500, 461, 256, "gradient"},
               {255, 3, 256, "gradient"}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(c.w) * c.h);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        std::uint8_t v = 0;
        if (std::string(c.kind) == "noise") v = static_cast<std::uint8_t>(rng() % static_cast<unsigned>(c.colours));
        if (std::string(c.kind) == "flat") v = 5;
        if (std::string(c.kind) == "gradient") v = static_cast<std::uint8_t>((x / 7 + y / 5) % c.colours);
        px[static_cast<std::size_t>(y) * c.w + x] = v;
      }
    }
    GifEngine source;
    // Index 1 is marked transparent only when there are more than two colours.
    SetFrame(source, c.w, c.h, px, c.colours, c.colours > 2 ? 1 : -1);
    int frame = 1;
    Bytes gif = source.EncodeFrameAsGif(frame);
    ASSERT_EQ(Bytes(gif.end() - 2, gif.end()), (Bytes{0x00, 0x3B}));

    GifEngine ours;
    // With no delay, LoadGifData builds every frame before it returns.
    ours.DelayAnimation = 0;
    ours.GifData = gif;
    ASSERT_EQ(ours.LoadGifData(), 1) << c.w << "x" << c.h;
    const std::uint8_t* cells = ours.FrameCells(1);
    ASSERT_NE(cells, nullptr);
    std::vector<std::uint8_t> back(cells, cells + static_cast<std::ptrdiff_t>(c.w) * c.h);
    EXPECT_EQ(back, px) << "ours " << c.w << "x" << c.h << " " << c.kind;
    EXPECT_EQ(ours.Frame(1).Transparent, c.colours > 2 ? 1 : 0);

    GiflibImage theirs = DecodeWithGiflib(gif);
    EXPECT_EQ(theirs.width, c.w);
    EXPECT_EQ(theirs.height, c.h);
    // The full 256-entry table is always written, whatever the frame's colour count.
    EXPECT_EQ(theirs.colours, 256);
    EXPECT_EQ(theirs.transIndex, c.colours > 2 ? 1 : -1);
    EXPECT_EQ(theirs.pixels, px) << "giflib " << c.w << "x" << c.h << " " << c.kind;
  }
}

TEST(GifEncoder, WritesTheFrameAsShownWhenMirrored) {
  GifEngine e;
  e.DelayAnimation = 0;
  e.Mirrored = 1;
  e.GifData = GifBytes(3, 1, 2).Image(0, 0, 3, 1, {1, 2, 3}).Trailer().Done();
  ASSERT_EQ(e.LoadGifData(), 1);
  int frame = 1;
  GiflibImage out = DecodeWithGiflib(e.EncodeFrameAsGif(frame));
  // The encoder writes the cells as drawn, so a horizontal mirror of 1, 2, 3 comes back as 3, 2,
  // 1.
  EXPECT_EQ(out.pixels, (Bytes{3, 2, 1}));
}

}  // namespace
}  // namespace pelmark::pictures
