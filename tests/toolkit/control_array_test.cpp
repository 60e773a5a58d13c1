#include "toolkit/control_array.h"

#include <gtest/gtest.h>

#include "toolkit/poll_loop.h"

namespace pelmark::toolkit {
namespace {

class CardForm : public Form {
 public:
  using Form::Form;
  PictureBox table{*this};
  ControlArray<Image> cards{table, "cards"};
  ControlArray<Label> names{*this, "names"};
};

Picture Solid(int w, int h, std::uint32_t argb = 0xFF00FF00) {
  return std::make_shared<const Bitmap>(w, h, argb);
}

TEST(ControlArray, LoadCopiesElementZeroAndStaysHidden) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  CardForm f(loop);
  Image& first = f.cards.Add(0);
  first.Move(10, 20);
  first.SetStretch(true);
  first.Move(10, 20, 71, 96);
  first.SetPicture(Solid(5, 5));
  first.SetMousePointer(99);
  first.SetEnabled(false);
  first.Tag = "x";

  Image& k = f.cards.Load(7);
  EXPECT_FALSE(k.Visible());
  EXPECT_EQ(k.Index(), 7);
  EXPECT_EQ(&k.Parent(), static_cast<Container*>(&f.table));
  EXPECT_EQ(k.Left(), 10);
  EXPECT_EQ(k.Top(), 20);
  EXPECT_EQ(k.Width(), 71);
  EXPECT_EQ(k.Height(), 96);
  EXPECT_TRUE(k.Stretch());
  EXPECT_EQ(k.GetPicture(), first.GetPicture());
  EXPECT_EQ(k.MousePointer(), 99);
  EXPECT_FALSE(k.Enabled());
  EXPECT_EQ(f.cards.Count(), 2);
  EXPECT_EQ(f.cards.UBound(), 7);
}

// Every index is looked up the same way, small or large, negative or not: an element is found
// once made and not after it goes, and the same index can be made again; loading the form's
// run-time elements away leaves no index behind.
TEST(ControlArray, ElementsAreFoundByAnyIndexUntilTheyGo) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  CardForm f(loop);
  f.cards.Add(0);
  const int indexes[] = {-40000, -1, 1, 2, 1023, 1024, 1025, 40000};
  for (const int i : indexes) {
    EXPECT_FALSE(f.cards.Exists(i)) << i;
    EXPECT_THROW(f.cards[i], FatalError) << i;
    Image& made = f.cards.Load(i);
    EXPECT_TRUE(f.cards.Exists(i)) << i;
    EXPECT_EQ(&f.cards[i], &made) << i;
    EXPECT_EQ(f.cards[i].Index(), i);
    EXPECT_THROW(f.cards.Load(i), FatalError) << i;
    EXPECT_THROW(f.cards.Add(i), FatalError) << i;
  }
  EXPECT_EQ(f.cards.Count(), 9);
  EXPECT_EQ(f.cards.LBound(), -40000);
  EXPECT_EQ(f.cards.UBound(), 40000);
  for (const int i : {1023, 1024, -1}) f.cards.Unload(i);
  for (const int i : indexes) EXPECT_EQ(f.cards.Exists(i), i != 1023 && i != 1024 && i != -1) << i;
  EXPECT_THROW(f.cards[1023], FatalError);
  EXPECT_THROW(f.cards.Unload(1023), FatalError);
  EXPECT_EQ(f.cards.Load(1023).Index(), 1023);
  EXPECT_EQ(f.cards.Add(-1).Index(), -1);  // a design-time element where a run-time one was

  f.Show();
  f.UnloadForm();
  for (const int i : indexes) EXPECT_EQ(f.cards.Exists(i), i == -1) << i;
  EXPECT_TRUE(f.cards.Exists(0));
  EXPECT_EQ(f.cards.Load(1).Index(), 1);
}

}  // namespace
}  // namespace pelmark::toolkit
