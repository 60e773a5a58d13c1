// A custom control that holds controls of its own (a caption over an animation): its children
// sit in its coordinates and follow its visibility, and the mouse goes to the control itself.
#include <gtest/gtest.h>

#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"

namespace pelmark::toolkit {
namespace {

class Captioned : public Control, public Container {
 public:
  explicit Captioned(Container& parent) : Control(parent) {}
  ControlKind Kind() const override { return ControlKind::kCustom; }
  Form& OwnerForm() override { return Control::OwnerForm(); }
  Control* AsControl() override { return this; }
  Label caption{*this};
};

class CaptionForm : public Form {
 public:
  using Form::Form;
  Image below{*this};
  Captioned custom{*this};
};

TEST(CustomContainer, ChildrenLieInsideButTheMouseGoesToTheControl) {
  PollLoop loop(PollLoop::Clock::kVirtual);
  CaptionForm form(loop);
  form.LoadForm();
  form.Show();
  form.below.Move(0, 0, 200, 200);
  form.custom.Move(50, 60, 100, 100);
  form.custom.caption.Move(10, 20, 50, 10);
  EXPECT_EQ(form.custom.caption.FormLeft(), 60);
  EXPECT_EQ(form.custom.caption.FormTop(), 80);

  // Over the caption the control itself is hit, so its MouseMove fires over the text.
  EXPECT_EQ(form.HitTest(65, 85), &form.custom);
  int moves = 0;
  form.custom.MouseMove = [&](int, int, double x, double y) {
    ++moves;
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 25);
  };
  form.MouseMoveAt(0, 0, 65, 85);
  EXPECT_EQ(moves, 1);

  form.custom.SetVisible(false);
  EXPECT_FALSE(form.custom.caption.ReallyVisible());
  EXPECT_EQ(form.HitTest(65, 85), &form.below);
  form.custom.SetVisible(true);
  form.custom.SetEnabled(false);
  EXPECT_EQ(form.HitTest(65, 85), &form.below);
}

}  // namespace
}  // namespace pelmark::toolkit
