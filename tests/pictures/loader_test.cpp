// The picture loader: stored pictures into images, picture boxes and windows, and what a failure
// leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gif_fixture.h"
#include "pictures/loader.h"
#include "pictures/popup.h"
#include "resources/resource_table.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"

namespace pelmark::pictures {
namespace {

using testing::GifBytes;

class LoaderForm : public toolkit::Form {
 public:
  using Form::Form;
  toolkit::Image image{*this};
  toolkit::PictureBox box{*this};
};

enum class Target { kImage, kPictureBox, kForm };

// The logical screen size written in a stored picture's header.
std::pair<int, int> StoredSize(int number) {
  auto bytes = resources::FindResource(number, "GIF");
  if (!bytes || bytes->size() < 10) return {0, 0};
  const auto& b = *bytes;
  return {b[6] | (b[7] << 8), b[8] | (b[9] << 8)};
}

TEST(PictureLoader, LoadsOrKeepsThePictureAndSizeByTable) {
  struct Case {
    int number;
    const char* type;
    Target target;
    int result;
  };
  const Case cases[] = {
      {198, "GIF", Target::kImage, 1},       {198, "gif", Target::kImage, 1},
      {801, "Gif", Target::kPictureBox, 1},  {801, "GIF", Target::kForm, 1},
      {533, "GIF", Target::kImage, 0},       {533, "GIF", Target::kForm, 0},
      {-1, "GIF", Target::kImage, 0},        {32767, "GIF", Target::kPictureBox, 0},
      {198, "BMP", Target::kImage, 0},       {198, "", Target::kForm, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " " + c.type + " target " +
                 std::to_string(static_cast<int>(c.target)));
    toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
    LoaderForm form(loop);
    // Every target starts with a picture and a size of its own, to see whether they stay.
    const toolkit::Picture before = std::make_shared<toolkit::Bitmap>(7, 5, 0xFF112233u);
    form.image.SetPicture(before);
    form.box.SetPicture(before);
    form.box.Move(0, 0, 33, 44);
    form.SetPicture(before);

    int result = -1;
    const toolkit::Picture* now = nullptr;
    double width = 0, height = 0, widthBefore = 0, heightBefore = 0;
    // Forms have the same members, so one load serves every kind of target.
    auto loadInto = [&](auto& target) {
      widthBefore = target.Width();
      heightBefore = target.Height();
      result = LoadGifResource(c.number, c.type, target);
      now = &target.GetPicture();
      width = target.Width();
      height = target.Height();
    };
    switch (c.target) {
      case Target::kImage: loadInto(form.image); break;
      case Target::kPictureBox: loadInto(form.box); break;
      case Target::kForm: loadInto(static_cast<toolkit::Form&>(form)); break;
    }
    EXPECT_EQ(result, c.result);
    ASSERT_TRUE(*now);
    if (c.result == 0) {
      EXPECT_EQ(*now, before);
      EXPECT_EQ(width, widthBefore);
      EXPECT_EQ(height, heightBefore);
      continue;
    }
    EXPECT_NE(*now, before);
    const auto [w, h] = StoredSize(c.number);
    EXPECT_EQ((*now)->Width, w);
    EXPECT_EQ((*now)->Height, h);
    // An image without Stretch takes the picture's size; a picture box and a form keep theirs.
    if (c.target == Target::kImage) {
      EXPECT_EQ(width, w);
      EXPECT_EQ(height, h);
    }
    if (c.target == Target::kPictureBox) {
      EXPECT_EQ(width, 33);
      EXPECT_EQ(height, 44);
    }
  }
}

TEST(PictureLoader, TheStillIsFrameOneWithItsTransparency) {
  // Two frames: frame 1 has a transparent pixel (index 0) and a red one; frame 2 is all blue.
  const auto bytes = GifBytes(2, 1, 2)
                         .Control(10, 0, 0)
                         .Image(0, 0, 2, 1, {0, 1})
                         .Control(10, 0, -1)
                         .Image(0, 0, 2, 1, {2, 2})
                         .Trailer()
                         .Done();
  const toolkit::Picture still = DecodeStillGif(bytes);
  ASSERT_TRUE(still);
  ASSERT_EQ(still->Width, 2);
  ASSERT_EQ(still->Height, 1);
  EXPECT_EQ(still->At(0, 0) >> 24, 0u);
  EXPECT_EQ(still->At(1, 0), 0xFF010203u);  // table entry 1 is (1, 2, 3)

  EXPECT_FALSE(DecodeStillGif({}));
  const std::uint8_t notAGif[] = {'P', 'N', 'G', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_FALSE(DecodeStillGif(notAGif));
  // A header with no image gives no frame.
  EXPECT_FALSE(DecodeStillGif(GifBytes(4, 4, 1).Trailer().Done()));
}

TEST(PictureLoader, StoredBytesForTheAnimations) {
  const auto stored = resources::FindResource(840, "GIF");
  ASSERT_TRUE(stored);
  const auto bytes = LoadResData(840, "gif");
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), stored->begin(), stored->end()));
  EXPECT_TRUE(LoadResData(533, "GIF").empty());
  EXPECT_TRUE(LoadResData(-840, "GIF").empty());
  EXPECT_TRUE(LoadResData(840, "BMP").empty());
}

// A window picture is decoded once and shared by every window that shows it; it is the still of
// its stored bytes, and an unknown name gives nothing (and is not remembered as something).
TEST(PictureLoader, WindowPicturesAreDecodedOnceAndShared) {
  const toolkit::Picture first = LayoutPicture(resources::layout::ScoreBoard);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LayoutPicture(resources::layout::ScoreBoard).get(), first.get());
  const auto stored = resources::FindLayout(resources::layout::ScoreBoard);
  ASSERT_TRUE(stored);
  const toolkit::Picture fresh = DecodeStillGif(*stored);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(first->Width, fresh->Width);
  EXPECT_EQ(first->Height, fresh->Height);
  EXPECT_EQ(first->Pixels, fresh->Pixels);
  EXPECT_NE(LayoutPicture(resources::layout::HeroBoard).get(), first.get());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(LayoutPicture("no_such_window"), nullptr);
}

// The program has the table's backdrop decoded on a thread of its own while the window is being
// made: threads asking for the same window picture at once all get the one decode.
TEST(PictureLoader, WindowPicturesAskedForOnSeveralThreadsAtOnceAreDecodedOnce) {
  const std::string_view names[] = {resources::layout::TableBlueSmall, resources::layout::TitleMinHover};
  std::vector<toolkit::Picture> got(8);
  {
    std::vector<std::jthread> threads;
    for (std::size_t k = 0; k < got.size(); ++k) {
      threads.emplace_back([&got, &names, k] { got[k] = LayoutPicture(names[k % 2]); });
    }
  }
  for (std::size_t k = 0; k < got.size(); ++k) {
    ASSERT_NE(got[k], nullptr) << k;
    EXPECT_EQ(got[k].get(), got[k % 2].get()) << k;
    EXPECT_EQ(got[k].get(), LayoutPicture(names[k % 2]).get()) << k;
  }
  EXPECT_NE(got[0].get(), got[1].get());
}

// A stored picture is decoded once and the same pixels are shown by every control that loads
// it, whatever letter case its type was asked in; what one control draws over it stays that
// control's own, and the shared pixels stay the stored picture's.
TEST(PictureLoader, StoredPicturesAreSharedAndDrawingStaysOwn) {
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
  LoaderForm one(loop), two(loop);
  ASSERT_EQ(LoadGifResource(198, "GIF", one.box), 1);
  ASSERT_EQ(LoadGifResource(198, "gif", two.box), 1);
  ASSERT_EQ(LoadGifResource(198, "GIF", one.image), 1);
  const toolkit::Picture shared = one.box.GetPicture();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(two.box.GetPicture(), shared);
  EXPECT_EQ(one.image.GetPicture(), shared);
  EXPECT_NE(LoadGifResource(801, "GIF", two.image), 0);
  EXPECT_NE(two.image.GetPicture(), shared);

  one.box.Move(0, 0, shared->Width, shared->Height);
  two.box.Move(0, 0, shared->Width, shared->Height);
  const toolkit::Colour before = two.box.Point(1, 1);
  const toolkit::Picture red = std::make_shared<toolkit::Bitmap>(4, 4, 0xFFFF0000u);
  one.box.PaintPicture(red, 0, 0, 4, 4);
  EXPECT_EQ(one.box.Point(1, 1), toolkit::Rgb(255, 0, 0));
  EXPECT_EQ(two.box.Point(1, 1), before);
  EXPECT_TRUE(two.box.Canvas().Empty());
  const toolkit::Picture fresh = DecodeStillGif(*resources::FindResource(198, "GIF"));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(shared->Pixels, fresh->Pixels);
  EXPECT_EQ(LoadGifResource(198, "GIF", two.image), 1);
  EXPECT_EQ(two.image.GetPicture(), shared);
}

// Over a long game the table shows one stored picture after another. A picture a control still
// shows stays shared, and one shown lately is kept for its next use; the rest is freed, so that
// the decoded pixels do not gather towards every stored picture (about 15 MiB) as hands go by.
TEST(PictureLoader, PicturesNoControlShowsAreFreedOnceManyOthersWereShown) {
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
  LoaderForm held(loop), passing(loop);
  ASSERT_EQ(LoadGifResource(198, "GIF", held.image), 1);
  const toolkit::Picture kept = held.image.GetPicture();
  ASSERT_EQ(LoadGifResource(801, "GIF", passing.image), 1);
  const std::weak_ptr<const toolkit::Bitmap> first = passing.image.GetPicture();

  std::vector<std::weak_ptr<const toolkit::Bitmap>> shown;
  std::size_t everyBytes = 0;
  for (const int number : resources::ResourceNumbers()) {
    if (number == 198 || number == 801 || LoadGifResource(number, "GIF", passing.image) != 1) continue;
    shown.push_back(passing.image.GetPicture());
    everyBytes += passing.image.GetPicture()->Pixels.size() * 4;
  }
  ASSERT_GT(everyBytes, std::size_t{8} << 20);  // enough pictures to show what is kept

  std::size_t liveBytes = 0;
  for (const auto& weak : shown) {
    if (const toolkit::Picture p = weak.lock()) liveBytes += p->Pixels.size() * 4;
  }
  EXPECT_LT(liveBytes, std::size_t{4} << 20);
  EXPECT_TRUE(first.expired());
  EXPECT_FALSE(shown.back().expired());  // the control shows it

  // The picture shown all along is still the one every load gives; the freed one is decoded
  // again, the same pixels.
  ASSERT_EQ(LoadGifResource(198, "GIF", passing.image), 1);
  EXPECT_EQ(passing.image.GetPicture(), kept);
  ASSERT_EQ(LoadGifResource(801, "GIF", passing.image), 1);
  EXPECT_EQ(passing.image.GetPicture()->Pixels, DecodeStillGif(*resources::FindResource(801, "GIF"))->Pixels);
}

// What is kept goes by last use, not first: a picture asked for again outlives one asked for
// once before it, while others pass through, and is not decoded again.
TEST(PictureLoader, APictureAskedForAgainOutlivesOlderOnes) {
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
  LoaderForm form(loop);
  std::vector<int> others;
  for (const int number : resources::ResourceNumbers()) {
    if (number != 198 && number != 801) others.push_back(number);
  }
  // Shows pictures no control keeps until at least `bytes` of pixels went by.
  auto passBy = [&](std::size_t bytes, std::size_t& next) {
    std::size_t seen = 0;
    while (seen < bytes && next < others.size()) {
      if (LoadGifResource(others[next++], "GIF", form.image) == 1) {
        seen += form.image.GetPicture()->Pixels.size() * 4;
      }
    }
    ASSERT_GE(seen, bytes);
  };
  std::size_t next = 0;
  ASSERT_EQ(LoadGifResource(801, "GIF", form.image), 1);
  const std::weak_ptr<const toolkit::Bitmap> again = form.image.GetPicture();
  ASSERT_EQ(LoadGifResource(198, "GIF", form.image), 1);
  const std::weak_ptr<const toolkit::Bitmap> once = form.image.GetPicture();
  passBy(std::size_t{1} << 19, next);
  ASSERT_FALSE(again.expired());
  ASSERT_EQ(LoadGifResource(801, "GIF", form.image), 1);
  EXPECT_EQ(form.image.GetPicture(), again.lock());
  passBy(std::size_t{3} << 18, next);
  EXPECT_TRUE(once.expired());
  EXPECT_FALSE(again.expired());
}

// The program's folder may be read-only: a load still works and writes nothing there.
TEST(PictureLoader, AReadOnlyProgramFolderLoadsAndStaysEmpty) {
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / ("pelmark-loader-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::chmod(home.c_str(), 0555);
  const char* old = std::getenv("PELMARK_HOME");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("PELMARK_HOME", home.c_str(), 1);

  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
  LoaderForm form(loop);
  EXPECT_EQ(LoadGifResource(198, "GIF", form.image), 1);
  EXPECT_EQ(LoadGifResource(533, "GIF", form.image), 0);
  EXPECT_TRUE(fs::is_empty(home));

  if (old != nullptr) {
    ::setenv("PELMARK_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("PELMARK_HOME");
  }
  ::chmod(home.c_str(), 0755);
  fs::remove_all(home);
}

TEST(PictureLoader, LayoutPictureByNameOrNothing) {
  const toolkit::Picture back = LayoutPicture(resources::layout::OtherExit);
  ASSERT_NE(back, nullptr);
  EXPECT_GT(back->Width, 0);
  EXPECT_EQ(LayoutPicture("no such layout"), nullptr);
  EXPECT_EQ(LayoutPicture(""), nullptr);
}

// A small window's set-up sets what its look names and leaves the rest of the form alone: a
// window that sizes itself after its picture, or keeps the alpha it was given, must keep it.
TEST(PopupLook, SetsWhatItNamesAndLeavesTheRest) {
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
  LoaderForm form(loop);
  const toolkit::Picture own = std::make_shared<toolkit::Bitmap>(7, 5, 0xFF112233u);
  auto reset = [&] {
    form.SetCaption("own");
    form.SetBorderStyle(1);
    form.SetShowInTaskbar(true);
    form.Move(10, 20, 30, 40);
    form.SetBackColor(0x123456);
    form.SetPicture(own);
    form.SetOpacity(99);
  };

  reset();
  DesignPopup(form, {});
  EXPECT_EQ(form.BorderStyle(), 0);
  EXPECT_FALSE(form.ShowInTaskbar());
  EXPECT_EQ(form.Caption(), "own");
  EXPECT_EQ(form.Width(), 30);
  EXPECT_EQ(form.Height(), 40);
  EXPECT_EQ(form.BackColor(), 0x123456u);
  EXPECT_EQ(form.GetPicture(), own);
  EXPECT_EQ(form.Opacity(), 99);

  reset();
  DesignPopup(form, {.caption = "退出",
                     .width = 295,
                     .height = 163,
                     .backColour = 0xC0C000,
                     .background = resources::layout::OtherExit,
                     .alpha = 200});
  EXPECT_EQ(form.Caption(), "退出");
  EXPECT_EQ(form.Left(), 10);
  EXPECT_EQ(form.Top(), 20);
  EXPECT_EQ(form.Width(), 295);
  EXPECT_EQ(form.Height(), 163);
  EXPECT_EQ(form.BackColor(), 0xC0C000u);
  ASSERT_NE(form.GetPicture(), nullptr);
  EXPECT_NE(form.GetPicture(), own);
  EXPECT_EQ(form.Opacity(), 200);

  // A background that cannot be read leaves the window with none rather than the old one.
  reset();
  DesignPopup(form, {.background = "no such layout"});
  EXPECT_EQ(form.GetPicture(), nullptr);
}

}  // namespace
}  // namespace pelmark::pictures
