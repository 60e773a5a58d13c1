/*
 * Tests the toolkit's controls: how Image and PictureBox size to their pictures, which setters
 * count as a change on the form, sibling z-order, positions summed through nested containers,
 * Label auto-sizing, ListBox and TextBox events, painting into kept surfaces, hooks on custom
 * controls, the prepared blank drawing, and colour conversions. Each TEST_F gets a fresh form on a
 * virtual-clock loop from the fixture. Controls join their container's Children when constructed
 * and leave it when destroyed, so scope alone decides membership.
 */
#include "toolkit/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "base/fatal_error.h"
#include "toolkit/colour.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"

namespace pelmark::toolkit {
namespace {

// Shares the bitmap as const, so one picture can sit in several controls, and GetPicture
// comparisons below test pointer identity.
Picture Solid(int w, int h, std::uint32_t argb = 0xFF102030) {
  return std::make_shared<const Bitmap>(w, h, argb);
}

// loop is declared before form because members initialise in declaration order and form is built
// from loop.
class ControlsTest : public ::testing::Test {
 protected:
  PollLoop loop{PollLoop::Clock::kVirtual};
  Form form{loop};
};

// Without Stretch, each SetPicture resizes the control to the picture (200 x 100 becomes 71 x 96)
// while Left and Top stay put.
TEST_F(ControlsTest, ImageWithoutStretchTakesEachPicturesSize) {
  Image img(form);
  img.Move(5, 6, 200, 100);
  img.SetPicture(Solid(71, 96));
  EXPECT_EQ(img.Width(), 71);
  EXPECT_EQ(img.Height(), 96);
  img.SetWidth(10);
  img.SetPicture(img.GetPicture());  // putting the same picture in sizes it again
  EXPECT_EQ(img.Width(), 71);
  img.SetPicture(nullptr);  // clearing keeps the size
  EXPECT_EQ(img.Width(), 71);
  EXPECT_EQ(img.Left(), 5);
}

TEST_F(ControlsTest, StretchedImageKeepsItsSizeUntilStretchIsSwitchedOff) {
  Image img(form);
  img.SetStretch(true);
  img.Move(0, 0, 40, 30);
  img.SetPicture(Solid(71, 96));
  EXPECT_EQ(img.Width(), 40);
  EXPECT_EQ(img.Height(), 30);
  img.SetStretch(false);
  EXPECT_EQ(img.Width(), 71);
  EXPECT_EQ(img.Height(), 96);
}

// Both a null picture and a 0 x 0 bitmap are refused: TryLoadPicture returns false and leaves both
// the picture and the size, even with AutoSize on.
TEST_F(ControlsTest, FailedPictureLoadKeepsTheOldPictureAndSize) {
  Image img(form);
  Picture old = Solid(20, 10);
  ASSERT_TRUE(img.TryLoadPicture(old));
  for (Picture failed : {Picture(), Solid(0, 0)}) {
    EXPECT_FALSE(img.TryLoadPicture(failed));
    EXPECT_EQ(img.GetPicture(), old);
    EXPECT_EQ(img.Width(), 20);
    EXPECT_EQ(img.Height(), 10);
  }
  PictureBox box(form);
  box.SetAutoSize(true);
  ASSERT_TRUE(box.TryLoadPicture(old));
  EXPECT_FALSE(box.TryLoadPicture(nullptr));
  EXPECT_EQ(box.GetPicture(), old);
  EXPECT_EQ(box.Width(), 20);
}

// Each first call repeats a Label's starting state (empty caption, visible, zero bounds, black
// text, already in front), so none of them may add to ChangeCount; the repeated caption likewise
// adds nothing.
TEST_F(ControlsTest, SettersCountOnlyRealChanges) {
  Label lbl(form);
  std::uint64_t before = form.ChangeCount();
  lbl.SetCaption("");
  lbl.SetVisible(true);
  lbl.Move(0, 0, 0, 0);
  lbl.SetForeColor(kBlack);
  lbl.ZOrder(0);  // already in front
  EXPECT_EQ(form.ChangeCount(), before);
  lbl.SetCaption("叫地主");
  EXPECT_EQ(form.ChangeCount(), before + 1);
  lbl.SetCaption("叫地主");
  EXPECT_EQ(form.ChangeCount(), before + 1);
}

// NaN and infinite positions are dropped without counting a change, while a negative height is
// clamped to 0 rather than dropped.
TEST_F(ControlsTest, PositionsThatAreNotNumbersAreIgnored) {
  Image img(form);
  img.Move(1, 2, 3, 4);
  const double nan = std::nan("");
  std::uint64_t before = form.ChangeCount();
  img.SetLeft(nan);
  img.SetWidth(HUGE_VAL);
  img.Move(nan, 0, 1, 1);
  EXPECT_EQ(form.ChangeCount(), before);
  EXPECT_EQ(img.Left(), 1);
  EXPECT_EQ(img.Width(), 3);
  img.SetHeight(-5);
  EXPECT_EQ(img.Height(), 0);
}

// Children runs from back to front: ZOrder(0) moves a control to the end, SendToBack to the start.
TEST_F(ControlsTest, ZOrderMovesWithinTheContainer) {
  Image a(form), b(form), c(form);
  EXPECT_EQ(form.Children(), (std::vector<Control*>{&a, &b, &c}));
  a.ZOrder(0);
  EXPECT_EQ(form.Children(), (std::vector<Control*>{&b, &c, &a}));
  a.SendToBack();
  EXPECT_EQ(form.Children(), (std::vector<Control*>{&a, &b, &c}));
  {
    Image gone(form);
    EXPECT_EQ(form.Children().size(), 4u);
  }
  EXPECT_EQ(form.Children().size(), 3u);  // a destroyed control leaves its container
}

// Moves from every place among five siblings: the one moved lands at the end asked for and the
// others keep their order; a control that goes from the middle leaves the rest as they were.
TEST_F(ControlsTest, ZOrderFromAnyPlaceKeepsTheOthersInOrder) {
  // moved is the index of the image reordered, position the argument to ZOrder, want the resulting
  // order as original indexes.
  struct Case {
    int moved;
    int position;
    std::vector<int> want;
  };
  // For example {2, 1}: ZOrder(1) sends image 2 to the back, so 0 1 2 3 4 becomes 2 0 1 3 4;
  // position 0 instead sends it to the end.
  const Case cases[] = {
      {0, 0, {1, 2, 3, 4, 0}}, {2, 0, {0, 1, 3, 4, 2}}, {4, 0, {0, 1, 2, 3, 4}},
      {0, 1, {0, 1, 2, 3, 4}}, {2, 1, {2, 0, 1, 3, 4}}, {4, 1, {4, 0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    Form f(loop);
    std::vector<std::unique_ptr<Image>> images;
    for (int i = 0; i < 5; ++i) images.push_back(std::make_unique<Image>(f));
    images[c.moved]->ZOrder(c.position);
    std::vector<Control*> want;
    for (int i : c.want) want.push_back(images[i].get());
    EXPECT_EQ(f.Children(), want) << "moved " << c.moved << " to " << c.position;
    // The expectation drops image 2 before it is destroyed, checking that leaving from any place
    // keeps the remaining order.
    std::erase(want, images[2].get());
    images[2].reset();
    EXPECT_EQ(f.Children(), want) << "moved " << c.moved << " to " << c.position << ", 2 gone";
  }
}

// FormLeft sums the Lefts of the chain, 100 + 10 + 1 = 111, and FormTop 50 + 20 + 2 = 72;
// ReallyVisible fails once any ancestor is hidden.
TEST_F(ControlsTest, PositionsInFormPixelsAddTheContainers) {
  PictureBox outer(form);
  outer.Move(100, 50, 500, 400);
  PictureBox inner(outer);
  inner.Move(10, 20, 100, 100);
  Label l(inner);
  l.Move(1, 2);
  EXPECT_EQ(l.FormLeft(), 111);
  EXPECT_EQ(l.FormTop(), 72);
  EXPECT_TRUE(l.ReallyVisible());
  outer.SetVisible(false);
  EXPECT_FALSE(l.ReallyVisible());
}

TEST_F(ControlsTest, LabelAutoSizeFollowsTheCaption) {
  Label l(form);
  l.SetFontSize(12);  // 16 pixels
  l.SetAutoSize(true);
  l.SetCaption("ab中");
  EXPECT_DOUBLE_EQ(l.Width(), 8 + 8 + 16);
  EXPECT_DOUBLE_EQ(l.Height(), 20);
  l.SetWordWrap(true);  // the width stays, lines are added
  l.SetCaption("中中中");
  EXPECT_DOUBLE_EQ(l.Width(), 32);
  EXPECT_DOUBLE_EQ(l.Height(), 40);
}

// AddItem with an index inserts there, without one appends. Setting the same ListIndex twice fires
// Click once; inserting above the selection moves it from 1 to 2, and removing the selected line
// clears it to -1. TopIndex 99 is cut to the last line, 2.
TEST_F(ControlsTest, ListIndexFiresClickOnChangeAndFollowsItsLine) {
  ListBox list(form);
  int clicks = 0;
  list.Click = [&] { ++clicks; };
  list.AddItem("b");
  list.AddItem("a", 0);
  list.AddItem("c");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"a", "b", "c"}));
  list.SetListIndex(1);
  list.SetListIndex(1);
  EXPECT_EQ(clicks, 1);
  list.AddItem("z", 0);  // the selection stays on "b"
  EXPECT_EQ(list.ListIndex(), 2);
  list.RemoveItem(2);
  EXPECT_EQ(list.ListIndex(), -1);
  EXPECT_EQ(clicks, 1);  // list edits are not clicks
  list.SelectFromView(0);
  EXPECT_EQ(clicks, 2);
  list.SetTopIndex(99);
  EXPECT_EQ(list.TopIndex(), 2);
  list.Clear();
  EXPECT_EQ(list.TopIndex(), 0);
  EXPECT_EQ(list.ListIndex(), -1);
}

// ListIndex accepts -1 for no selection but not -2, and AddItem may insert at Count (1) but not
// past it.
TEST_F(ControlsTest, ListBoxIndexesOutOfRangeAreFatal) {
  ListBox list(form);
  list.AddItem("a");
  EXPECT_THROW(list.SetListIndex(1), FatalError);
  EXPECT_THROW(list.SetListIndex(-2), FatalError);
  EXPECT_THROW(list.List(1), FatalError);
  EXPECT_THROW(list.RemoveItem(-1), FatalError);
  EXPECT_THROW(list.AddItem("x", 3), FatalError);
  list.SelectFromView(5);  // a stale row from the widget is ignored
  EXPECT_EQ(list.ListIndex(), -1);
}

// SetText fires Change once; the view reporting the same text fires nothing more.
TEST_F(ControlsTest, TextBoxChangeFiresOnlyOnChange) {
  TextBox box(form);
  int changes = 0;
  box.Change = [&] { ++changes; };
  box.SetMaxLength(4);
  box.SetText("longer than four");  // code is not cut to MaxLength
  box.TextFromView("longer than four");
  EXPECT_EQ(box.Text(), "longer than four");
  EXPECT_EQ(changes, 1);
}

// The 2 x 1 source stretched to 4 x 2 at (2, 1) puts red in columns 2 and 3 and the transparent
// pixel over columns 4 and 5, which keep the blue; column 6 lies outside and keeps it too.
TEST_F(ControlsTest, PaintPictureStretchesIntoTheKeptSurface) {
  PictureBox box(form);
  box.Move(0, 0, 8, 4);
  Bitmap src(2, 1);
  src.At(0, 0) = 0xFFFF0000;
  src.At(1, 0) = 0x00000000;  // transparent: leaves the surface alone
  box.PaintPicture(Solid(1, 1, 0xFF0000FF), 0, 0, 8, 4);
  box.PaintPicture(std::make_shared<const Bitmap>(src), 2, 1, 4, 2);
  const Bitmap& c = box.Canvas();
  ASSERT_EQ(c.Width, 8);
  ASSERT_EQ(c.Height, 4);
  EXPECT_EQ(c.At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(c.At(2, 1), 0xFFFF0000u);
  EXPECT_EQ(c.At(3, 2), 0xFFFF0000u);
  EXPECT_EQ(c.At(4, 1), 0xFF0000FFu);
  EXPECT_EQ(c.At(6, 1), 0xFF0000FFu);
  box.PaintPicture(Solid(4, 4), -100, -100, 1000, 1000);  // clipped, no crash
  box.Cls();
  EXPECT_TRUE(box.Canvas().Empty());
}

// A control of another subsystem's making: it learns of its own size and visibility.
class Animation : public Control {
 public:
  explicit Animation(Container& parent) : Control(parent) {}
  ControlKind Kind() const override { return ControlKind::kCustom; }
  std::string log;

 protected:
  // SetWidth(10) logs one R and the 50 x 50 reset a second; SetLeft and a Move to the same size
  // log none. The first SetVisible(true) finds the control visible already, so only H then S
  // follow.
  void OnResize() override {
    log += "R";
    SetSizeInternal(50, 50);  // it insists on its own size: the hook comes back once
  }
  void OnShow() override { log += "S"; }
  void OnHide() override { log += "H"; }
};

TEST_F(ControlsTest, CustomControlsHearOfSizeAndVisibilityChanges) {
  Animation a(form);
  a.SetLeft(3);
  a.SetWidth(10);
  EXPECT_EQ(a.Width(), 50);
  a.Move(0, 0, 50, 50);
  a.SetVisible(true);
  a.SetVisible(false);
  a.SetVisible(true);
  EXPECT_EQ(a.log, "RRHS");
}

// The auto-sized height follows the width: 32 pixels fit two of the four characters per line (two
// lines, 40), 64 fit all four (one line, 20).
TEST_F(ControlsTest, AutoSizedWrappedLabelRewrapsWhenItsWidthChanges) {
  Label l(form);
  l.SetFontSize(12);
  l.SetWordWrap(true);
  l.SetWidth(32);
  l.SetAutoSize(true);
  l.SetCaption("中中中中");
  EXPECT_DOUBLE_EQ(l.Height(), 40);
  l.SetWidth(64);
  EXPECT_DOUBLE_EQ(l.Height(), 20);
}

// Each skin pixel's low byte is y * 3 + x, so the top edge copies pixel 1 across eight columns and
// the corner copies pixel 8; Point reports 0xFF000001 as the stored colour 0x010000, red and blue
// swapped.
TEST_F(ControlsTest, TheFormKeepsAFramePaintedOnItsSurface) {
  // A 3 x 3 skin whose corners, edges and middle differ, stretched as a window frame is.
  Bitmap skin(3, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) skin.At(x, y) = 0xFF000000u | static_cast<std::uint32_t>(y * 3 + x);
  }
  auto pic = std::make_shared<const Bitmap>(skin);
  form.Move(0, 0, 10, 6);
  form.PaintPicture(pic, 1, 0, 8, 1, 1, 0, 1, 1);   // top edge
  form.PaintPicture(pic, 9, 5, 1, 1, 2, 2, 1, 1);   // bottom-right corner
  const Bitmap& c = form.Canvas();
  ASSERT_EQ(c.Width, 10);
  EXPECT_EQ(c.At(0, 0), 0u);  // not painted
  EXPECT_EQ(c.At(1, 0), 0xFF000001u);
  EXPECT_EQ(c.At(8, 0), 0xFF000001u);
  EXPECT_EQ(c.At(9, 5), 0xFF000008u);
  EXPECT_EQ(form.Point(1, 0), 0x010000u);  // the drawing, as a stored colour
  form.Cls();
  EXPECT_TRUE(form.Canvas().Empty());
}

// A blank drawing prepared on another thread waits for the first drawing of exactly its size: the
// 5 x 3 box passes it by and the form, once 6 x 3, takes it, bringing its earlier paint along.
TEST_F(ControlsTest, ADrawingMadeReadyServesTheNextDrawingOfItsSizeOnce) {
  form.Move(0, 0, 4, 2);
  form.PaintPicture(Solid(1, 1, 0xFF0000FF), 0, 0, 1, 1);
  std::thread([] { PrepareBlankDrawing(6, 3); }).join();  // made on another thread
  PictureBox other(form);
  other.Move(0, 0, 5, 3);
  other.PaintPicture(Solid(1, 1), 0, 0, 1, 1);  // another size: a drawing of its own
  EXPECT_TRUE(PreparedDrawingWaiting());
  form.Move(0, 0, 6, 3);
  form.PaintPicture(Solid(1, 1, 0xFF00FF00), 5, 2, 1, 1);
  EXPECT_FALSE(PreparedDrawingWaiting());
  // What was painted moved over, the rest blank.
  const Bitmap& c = form.Canvas();
  ASSERT_EQ(c.Width, 6);
  ASSERT_EQ(c.Height, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      const std::uint32_t want = x == 0 && y == 0 ? 0xFF0000FFu : x == 5 && y == 2 ? 0xFF00FF00u : 0u;
      EXPECT_EQ(c.At(x, y), want) << x << "," << y;
    }
  }
  // Taken once: the next drawing of that size is a blank one of its own.
  PictureBox third(form);
  third.Move(0, 0, 6, 3);
  third.PaintPicture(Solid(1, 1), 1, 1, 1, 1);
  EXPECT_EQ(form.Canvas().At(1, 1), 0u);
  EXPECT_EQ(third.Canvas().At(0, 0), 0u);
  PrepareBlankDrawing(6, 3);
  DropPreparedDrawing();
  EXPECT_FALSE(PreparedDrawingWaiting());
}

// Point looks at the drawing first, then the picture, then BackColor: the transparent margin and
// the area beyond the 3 x 1 picture show the back colour, and coordinates outside 4 x 2 give
// kNoColour.
TEST_F(ControlsTest, PointReadsBackColourPictureAndDrawingInThatOrder) {
  Bitmap bubble(3, 1, 0x00000000);  // a transparent margin
  bubble.At(1, 0) = 0xFF0000FF;
  PictureBox box(form);
  box.Move(0, 0, 4, 2);
  box.SetBackColor(0xE0E0E0);
  box.SetPicture(std::make_shared<const Bitmap>(bubble));
  EXPECT_EQ(box.Point(0, 0), 0xE0E0E0u);  // the key colour of a bubble's shape
  EXPECT_EQ(box.Point(1, 0), 0xFF0000u);
  EXPECT_EQ(box.Point(3, 1), 0xE0E0E0u);
  box.PaintPicture(Solid(1, 1, 0xFF00FF00), 0, 0, 1, 1);
  EXPECT_EQ(box.Point(0, 0), 0x00FF00u);
  for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, 2}}) EXPECT_EQ(box.Point(x, y), kNoColour);
}

// Stored colours are 0x00BBGGRR and ARGB is 0xAARRGGBB. ColourToArgb sets alpha to FF whatever the
// top byte holds, ArgbToColour drops alpha, and Rgb keeps each component's low byte, so 257 gives
// 0x01 and -1 gives 0xFF.
TEST(Colour, ConvertsBetweenStoredAndArgb) {
  EXPECT_EQ(Rgb(0x12, 0x34, 0x56), 0x563412u);
  EXPECT_EQ(ColourToArgb(0x00C0FFFF), 0xFFFFFFC0u);  // light yellow
  EXPECT_EQ(ArgbToColour(0x80FFFFC0), 0x00C0FFFFu);
  EXPECT_EQ(ColourToArgb(0xFF000080), 0xFF800000u);  // the top byte is ignored
  EXPECT_EQ(Rgb(256 + 1, -1, 0), 0x00FF01u);
  EXPECT_EQ(RedOf(0x563412), 0x12);
  EXPECT_EQ(GreenOf(0x563412), 0x34);
  EXPECT_EQ(BlueOf(0x563412), 0x56);
}

}  // namespace
}  // namespace pelmark::toolkit
