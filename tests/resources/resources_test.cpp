// The compiled picture set against what the game expects of it. The expectations are
// written out here, not read from the generator, so a drawing mistake shows up.
#include "resources/resource_table.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "pictures/gif_engine.h"

namespace pelmark::resources {
namespace {

struct Decoded {
  bool Ok = false;
  int Width = 0;
  int Height = 0;
  int Frames = 0;
  int Loop = -1;  // the NETSCAPE2.0 repeat count, -1 without the block
  std::vector<int> DelaysCs;
  bool FirstFrameTransparent = false;
};

struct Reader {
  Bytes Data;
  std::size_t Pos = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const std::size_t left = r->Data.size() - r->Pos;
  const std::size_t take = std::min(left, static_cast<std::size_t>(n));
  std::memcpy(out, r->Data.data() + r->Pos, take);
  r->Pos += take;
  return static_cast<int>(take);
}

int LoopCount(const ExtensionBlock* blocks, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount == 11 &&
        std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11) == 0 &&
        blocks[i + 1].Function == CONTINUE_EXT_FUNC_CODE && blocks[i + 1].ByteCount >= 3) {
      return blocks[i + 1].Bytes[1] | (blocks[i + 1].Bytes[2] << 8);
    }
  }
  return -1;
}

Decoded Decode(Bytes bytes) {
  Decoded d;
  Reader reader{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadBytes, &error);
  if (gif == nullptr) return d;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    d.Ok = true;
    d.Width = gif->SWidth;
    d.Height = gif->SHeight;
    d.Frames = gif->ImageCount;
    d.Loop = LoopCount(gif->SavedImages[0].ExtensionBlocks, gif->SavedImages[0].ExtensionBlockCount);
    if (d.Loop < 0) d.Loop = LoopCount(gif->ExtensionBlocks, gif->ExtensionBlockCount);
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock gcb{};
      if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
        d.DelaysCs.push_back(gcb.DelayTime);
        if (i == 0) d.FirstFrameTransparent = gcb.TransparentColor != NO_TRANSPARENT_COLOR;
      } else {
        d.DelaysCs.push_back(-1);
      }
    }
  }
  DGifCloseFile(gif, &error);
  return d;
}

// Width and height 0: a size the game leaves open, only decoding is checked.
constexpr int kOpen = 0;
enum class Ground { Any, Transparent };

struct Expect {
  int First;
  int Last;
  int Width;
  int Height;
  int MinFrames = 1;
  int MaxFrames = 1;
  int DelayCs = 0;  // 0: not checked
  Ground Background = Ground::Any;
};

constexpr Ground T = Ground::Transparent;

const std::vector<Expect>& NumberedPictures() {
  static const std::vector<Expect> table = {
      // Card faces: full scale number = 16 x suit + rank, the jokers 16 and 17, the back 18.
      {3, 17, 92, 122},
      {18, 18, 78, 103},
      {19, 31, 92, 122},
      {35, 47, 92, 122},
      {51, 63, 92, 122},
      // Reduced faces 301..352 and the jokers 353, 354.
      {301, 354, 72, 95},
      // Tool buttons, normal and hover: button 0 narrower, then the reduced set.
      {150, 151, 50, 30, 1, 1, 0, T},
      {152, 169, 60, 30, 1, 1, 0, T},
      {524, 525, 39, 23, 1, 1, 0, T},
      {283, 300, 47, 23, 1, 1, 0, T},
      // Pressed tool buttons.
      {400, 400, 50, 30, 1, 1, 0, T},
      {401, 409, 60, 30, 1, 1, 0, T},
      {420, 420, 39, 23, 1, 1, 0, T},
      {421, 429, 47, 23, 1, 1, 0, T},
      // Dialog buttons.
      {170, 177, 65, 30, 1, 1, 0, T},
      // Play-operation buttons: play, hint, pass, then sort, previous trick, restore.
      {178, 179, 69, 29, 1, 1, 0, T},
      {181, 182, 69, 29, 1, 1, 0, T},
      {184, 185, 69, 29, 1, 1, 0, T},
      {187, 192, 53, 23, 1, 1, 0, T},
      {478, 479, 55, 24, 1, 1, 0, T},
      {481, 482, 55, 24, 1, 1, 0, T},
      {484, 485, 55, 24, 1, 1, 0, T},
      {487, 492, 43, 19, 1, 1, 0, T},
      // Bid and doubling buttons.
      {212, 217, 60, 40, 1, 1, 0, T},
      {711, 716, 60, 40, 1, 1, 0, T},
      {721, 726, kOpen, kOpen, 1, 1, 0, T},
      // Bubbles: tail lower left 151 x 112, tail lower right 153 x 110.
      {860, 863, 151, 112, 1, 1, 0, T},
      {864, 867, 153, 110, 1, 1, 0, T},
      {868, 871, 151, 112, 1, 1, 0, T},
      {872, 875, 153, 110, 1, 1, 0, T},
      {225, 225, 151, 112, 1, 1, 0, T},
      {233, 234, 151, 112, 1, 1, 0, T},
      {842, 842, 151, 112, 1, 1, 0, T},
      {229, 229, 153, 110, 1, 1, 0, T},
      {236, 237, 153, 110, 1, 1, 0, T},
      {843, 843, 153, 110, 1, 1, 0, T},
      {844, 847, 151, 112, 1, 1, 0, T},
      {848, 851, 153, 110, 1, 1, 0, T},
      {701, 702, 151, 112, 1, 1, 0, T},
      {703, 704, 153, 110, 1, 1, 0, T},
      {705, 706, 151, 112, 1, 1, 0, T},
      {707, 708, 153, 110, 1, 1, 0, T},
      // Avatars and the ready marks.
      {240, 259, 85, 90},
      {280, 282, 70, 29, 1, 1, 0, T},
      // Video tool-bar icons and the video windows' skins.
      {550, 562, kOpen, kOpen},
      {570, 570, 175, 138},
      {571, 571, 276, 215},
      {572, 572, 434, 341},
      {573, 573, 137, 108},
      {574, 574, 216, 168},
      {575, 575, 339, 266},
      // Cards-left stacks for 3 to 6 cards, full then reduced scale.
      {441, 448, kOpen, kOpen, 1, 1, 0, T},
      {433, 440, kOpen, kOpen, 1, 1, 0, T},
      // Hole-card task stamps, shown in a 90 x 60 image.
      {810, 819, 90, 60, 1, 1, 0, T},
      // Landlord heads, the clock.
      {196, 197, 57, 73, 2, 2, 0, T},
      {198, 198, 62, 58, 8, 8, 50, T},
      // Chat-log pictures.
      {201, 204, kOpen, kOpen},
      // Card-back stacks, the shoe and single backs; 371 is one back of 78 x 104.
      {355, 355, kOpen, kOpen, 1, 1, 0, T},
      {356, 357, kOpen, 51, 1, 1, 0, T},
      {358, 370, kOpen, kOpen, 1, 1, 0, T},
      {371, 371, 78, 104, 1, 1, 0, T},
      {372, 375, kOpen, kOpen, 1, 1, 0, T},
      {376, 377, kOpen, 39, 1, 1, 0, T},
      {378, 389, kOpen, kOpen, 1, 1, 0, T},
      {391, 394, kOpen, kOpen, 1, 1, 0, T},
      // Quick-phrase buttons 1 and 2: normal 516/517, hover 518/519, pressed 410/411; reduced 520..523, 412/413.
      {410, 411, 52, 21, 1, 1, 0, T},
      {516, 519, 52, 21, 1, 1, 0, T},
      {412, 412, 44, 17, 1, 1, 0, T},
      {413, 413, 43, 18, 1, 1, 0, T},
      {520, 520, 44, 17, 1, 1, 0, T},
      {521, 521, 43, 18, 1, 1, 0, T},
      {522, 522, 44, 17, 1, 1, 0, T},
      {523, 523, 43, 18, 1, 1, 0, T},
      // The landlord's win and loss faces.
      {527, 530, kOpen, kOpen, 18, 28, 0, T},
      // Store button.
      {600, 601, 60, 29, 1, 1, 0, T},
      // Task banners in the 300 x 75 banner place: the unrolling scroll animates.
      {800, 800, 300, 75, 15, 15, 15, T},
      {801, 803, 300, 75},
      // Bombs and rocket.
      {840, 840, 500, 461, 24, 24, 0, T},
      {841, 841, 180, 413, 34, 34, 0, T},
      {896, 896, 100, 100, 7, 7, 0, T},
      // Warning lamps.
      {852, 852, 66, 67, 12, 12, 0, T},
      {853, 853, 78, 67, 12, 12, 0, T},
      {854, 854, 66, 67, 12, 12, 0, T},
      {855, 855, 78, 67, 12, 12, 0, T},
      {856, 859, 62, 53, 12, 12, 0, T},
      {880, 880, 62, 53, 12, 12, 0, T},
      {881, 881, 78, 67, 12, 12, 0, T},
      // Location bar, the settings dialog's choose button, the reading chooser's buttons.
      {876, 876, 312, 40},
      {877, 877, 65, 30, 1, 1, 0, T},
      {890, 895, 73, 27, 1, 1, 0, T},
  };
  return table;
}

// Numbers the game reads but that must find no picture: the unused card codes, the
// operation table's gaps, and the first video tool-bar button's two pictures.
const std::vector<int> kAbsent = {0, 1, 2, 32, 33, 34, 48, 49, 50, 180, 183, 186, 480, 483, 486, 533, 534};

TEST(ResourcesTest, EveryExpectedPictureDecodesWithItsSizeFramesAndDelay) {
  for (const Expect& e : NumberedPictures()) {
    for (int n = e.First; n <= e.Last; ++n) {
      SCOPED_TRACE("picture " + std::to_string(n));
      auto bytes = FindResource(n, "GIF");
      ASSERT_TRUE(bytes.has_value());
      Decoded d = Decode(*bytes);
      ASSERT_TRUE(d.Ok);
      if (e.Width != kOpen) {
      EXPECT_EQ(d.Width, e.Width);
    }
      if (e.Height != kOpen) {
      EXPECT_EQ(d.Height, e.Height);
    }
      EXPECT_GE(d.Frames, e.MinFrames);
      EXPECT_LE(d.Frames, e.MaxFrames);
      if (e.DelayCs != 0) {
        for (int delay : d.DelaysCs) {
          EXPECT_EQ(delay, e.DelayCs);
        }
      }
      if (e.Background == Ground::Transparent) {
        EXPECT_TRUE(d.FirstFrameTransparent);
      }
    }
  }
}

TEST(ResourcesTest, StoresNoPictureBeyondTheExpectedOnes) {
  std::set<int> expected;
  for (const Expect& e : NumberedPictures()) {
    for (int n = e.First; n <= e.Last; ++n) expected.insert(n);
  }
  std::vector<int> stored = ResourceNumbers();
  EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end()));
  EXPECT_EQ(std::set<int>(stored.begin(), stored.end()), expected);
}

TEST(ResourcesTest, NumbersThatMustBeAbsentFindNothing) {
  for (int n : kAbsent) {
    EXPECT_FALSE(FindResource(n, "GIF").has_value()) << "picture " << n;
  }
}

TEST(ResourcesTest, LookupMatchesTypeWithoutCaseAndRejectsOtherTypesAndNumbers) {
  ASSERT_TRUE(FindResource(198, "GIF").has_value());
  EXPECT_TRUE(FindResource(198, "gif").has_value());
  EXPECT_EQ(FindResource(198, "Gif")->data(), FindResource(198, "GIF")->data());
  EXPECT_FALSE(FindResource(198, "BMP").has_value());
  EXPECT_FALSE(FindResource(198, "").has_value());
  EXPECT_FALSE(FindResource(198, "GIFF").has_value());
  EXPECT_FALSE(FindResource(-1, "GIF").has_value());
  EXPECT_FALSE(FindResource(198 + 65536, "GIF").has_value());
}

TEST(ResourcesTest, AnimationsRepeatAsTheirUsersPlayThem) {
  // The clock, the landlord marks, the settlement faces, the task scroll and the lamps
  // run until something hides them; the bombs and the rocket play once.
  for (int n : {196, 197, 198, 527, 528, 529, 530, 800, 852, 853, 854, 855, 856, 857, 858, 859, 880, 881}) {
    Decoded d = Decode(*FindResource(n, "GIF"));
    EXPECT_EQ(d.Loop, 0) << "picture " << n;
  }
  for (int n : {840, 841, 896}) {
    Decoded d = Decode(*FindResource(n, "GIF"));
    EXPECT_EQ(d.Loop, -1) << "picture " << n;
  }
}

TEST(ResourcesTest, EveryCardFaceIsItsOwnPicture) {
  std::vector<int> faces;
  for (int s = 0; s < 4; ++s) {
    for (int r = 3; r <= 15; ++r) faces.push_back(16 * s + r);
  }
  for (int n = 301; n <= 354; ++n) faces.push_back(n);
  faces.push_back(16);
  faces.push_back(17);
  std::set<std::string> seen;
  for (int n : faces) {
    auto bytes = FindResource(n, "GIF");
    ASSERT_TRUE(bytes.has_value()) << n;
    EXPECT_TRUE(seen.emplace(bytes->begin(), bytes->end()).second) << "picture " << n << " repeats another";
  }
}

TEST(ResourcesTest, TheProgramsOwnEngineReadsEveryPictureAsGiflibDoes) {
  // The animated-picture controls measure a picture by the union of its frames, so a frame
  // written smaller than the picture would shrink it there and nowhere else.
  for (int n : ResourceNumbers()) {
    SCOPED_TRACE("picture " + std::to_string(n));
    Bytes bytes = *FindResource(n, "GIF");
    Decoded d = Decode(bytes);
    ASSERT_TRUE(d.Ok);
    pictures::GifEngine engine;
    engine.GifData.assign(bytes.begin(), bytes.end());
    ASSERT_EQ(engine.LoadGifData(), d.Frames);
    EXPECT_EQ(engine.GifWidth, d.Width);
    EXPECT_EQ(engine.GifHeight, d.Height);
  }
}

struct LayoutExpect {
  std::string_view Name;
  int Width;
  int Height;
};

const std::vector<LayoutExpect> kLayouts = {
    {layout::TableGreen, 1024, 768},      {layout::TableBlue, 1024, 768},
    {layout::TableGreenSmall, 800, 600},  {layout::TableBlueSmall, 800, 600},
    {layout::Table16Bit, 1024, 768},      {layout::Table16BitSmall, 800, 600},
    {layout::Skin, 46, 220},              {layout::TitleMinNormal, 16, 16},
    {layout::TitleMinHover, 16, 16},      {layout::TitleMinPressed, 16, 16},
    {layout::TitleCloseNormal, 16, 16},   {layout::TitleCloseHover, 16, 16},
    {layout::TitleClosePressed, 16, 16},  {layout::IllegalPlay, 178, 63},
    {layout::Select, 277, 199},           {layout::SelectSmall, 216, 155},
    {layout::Reconnect, 278, 200},        {layout::ScoreBoard, 464, 430},
    // The exit dialog's pictures become its background: the window's size, 292 x 162.
    {layout::HeroBoard, 527, 384},        {layout::ExitIdle, 292, 162},
    {layout::ExitInHand, 292, 162},       {layout::ExitShuffle, 292, 162},
    {layout::OtherExit, 295, 163},        {layout::OtherExitOk, 94, 28},
    {layout::OtherExitCancel, 94, 28},    {layout::Information, 220, 331},
    {layout::Dialect, 156, 332},          {layout::DialectHint, 115, 26},
    {layout::Settings, 207, 314},         {layout::ChatHistory, 323, 172},
    {layout::ChatHistorySmall, 251, 136}, {layout::Phrases, kOpen, kOpen},
    {layout::PhrasesSmall, 249, 141},     {layout::SpeakBox0, 174, 92},
    {layout::SpeakBox1, 208, 104},        {layout::SpeakBox2, 208, 104},
    {layout::VideoFrame, 126, 105},       {layout::VideoCover, kOpen, kOpen},
    {layout::VideoCoverSmall, kOpen, kOpen}, {layout::VideoBarLocal, 87, 17},
    {layout::VideoBarRemote, 145, 17},    {layout::VideoOpen, 16, 14},
    {layout::VideoWinClose, 17, 16},      {layout::VideoWinBigger, 17, 16},
    {layout::VideoWinSmaller, 17, 16},    {layout::Deck, 100, 140},
    {layout::CardMove, 80, 108},          {layout::LocationBar, 312, 40},
    {layout::Multiple, 80, 40},           {layout::BaseScore, 80, 40},
    {layout::Wealth, 80, 40},             {layout::WildRank, 97, 145},
    {layout::WildFrame, 80, 108},         {layout::AdPanel, 300, 75},
    {layout::Bird, 75, 74},               {layout::ReadyMark, 70, 29},
    {layout::AvatarEmpty, 85, 90},
};

TEST(ResourcesTest, EveryWindowPictureDecodesWithItsSize) {
  for (const LayoutExpect& e : kLayouts) {
    SCOPED_TRACE(std::string(e.Name));
    auto bytes = FindLayout(e.Name);
    ASSERT_TRUE(bytes.has_value());
    Decoded d = Decode(*bytes);
    ASSERT_TRUE(d.Ok);
    EXPECT_EQ(d.Frames, 1);
    if (e.Width != kOpen) {
      EXPECT_EQ(d.Width, e.Width);
    }
    if (e.Height != kOpen) {
      EXPECT_EQ(d.Height, e.Height);
    }
  }
}

TEST(ResourcesTest, WindowPicturesAreExactlyTheNamedOnes) {
  std::set<std::string_view> expected;
  for (const LayoutExpect& e : kLayouts) expected.insert(e.Name);
  std::vector<std::string_view> stored = LayoutNames();
  EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end()));
  EXPECT_EQ(std::set<std::string_view>(stored.begin(), stored.end()), expected);
  EXPECT_FALSE(FindLayout("").has_value());
  EXPECT_FALSE(FindLayout("table").has_value());
  EXPECT_FALSE(FindLayout("table_green.gif").has_value());
}

}  // namespace
}  // namespace pelmark::resources
