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

}  // namespace
}  // namespace pelmark::toolkit
