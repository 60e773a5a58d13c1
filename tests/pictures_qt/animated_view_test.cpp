// The animated pictures drawn by the Qt view, offscreen and read back by pixel: each frame as it
// is shown, the typed caption over the frame and cut to the control, and the mouse over the text.
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif_fixture.h"
#include "qt_app.h"
#include "pictures/animated_picture.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"
#include "toolkit/qt/form_widget.h"
#include "toolkit/qt/qt_view.h"

namespace pelmark::pictures {
namespace {

using testing::Bytes;
using testing::GifBytes;
using toolkit::PollLoop;

constexpr toolkit::Colour kFelt = toolkit::Rgb(0, 96, 0);
constexpr QRgb kFeltRgb = 0xFF006000;

// Frames of one flat colour each, from a table of four: 0 white, 1 red, 2 blue, 3 transparent.
Bytes Flat(const std::vector<int>& colours, int w = 40, int h = 30) {
  GifBytes out(w, h, 0);
  for (int c : colours) {
    out.Control(10, 2, 3);  // each frame cleared after it: a transparent one shows the table
    // Local table: white, red, blue, then the transparent entry.
    out.Raw({0x2C}).Word(0).Word(0).Word(w).Word(h).Raw({0x81, 255, 255, 255, 255, 0, 0, 0, 0,
                                                          255, 0, 0, 0});
    out.Data(2, std::vector<int>(static_cast<std::size_t>(w * h), c));
  }
  return out.Trailer().Done();
}

class TableForm : public toolkit::Form {
 public:
  using Form::Form;
  ucAniGIF_pmk clock{*this};
  ucAniGIF GifPlayer{*this};
};

class AnimatedViewTest : public ::testing::Test {
 protected:
  AnimatedViewTest() {
    toolkit::qt::testing::App();
    form.Move(0, 0, 300, 200);
    form.SetBackColor(kFelt);
    form.Show();
    form.clock.Move(10, 10, 40, 30);
    form.GifPlayer.Move(100, 50, 40, 30);
  }
  PollLoop loop{PollLoop::Clock::kVirtual};
  TableForm form{loop};
};

TEST_F(AnimatedViewTest, EachFrameIsDrawnWhereTheControlIs) {
  form.clock.SetStretch(0);
  ASSERT_TRUE(form.clock.LoadAnimatedGIF_Array(Flat({1, 2, 3})));
  QImage img = toolkit::qt::RenderForm(form);
  EXPECT_EQ(img.pixel(10, 10), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(49, 39), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(50, 40), kFeltRgb);
  loop.RunFor(100);
  img = toolkit::qt::RenderForm(form);
  EXPECT_EQ(img.pixel(20, 20), qRgb(0, 0, 255));
  loop.RunFor(100);  // the transparent frame shows the table
  img = toolkit::qt::RenderForm(form);
  EXPECT_EQ(img.pixel(20, 20), kFeltRgb);

  form.clock.SetAction(0);
  img = toolkit::qt::RenderForm(form);
  EXPECT_EQ(img.pixel(20, 20), kFeltRgb);
}

TEST_F(AnimatedViewTest, TheCaptionLiesOverTheFrameCutToTheControl) {
  ucAniGIF& g = form.GifPlayer;
  g.SetStretch(2);
  g.Move(100, 50, 120, 60);
  ASSERT_TRUE(g.LoadAnimatedGIF_Array(Flat({0}, 120, 60)));  // white, released but still shown
  EXPECT_EQ(g.FrameCount(), 0);
  g.lblFont.SetAutoSize(false);
  g.lblFont.Move(10, 10, 299, 60);
  g.setName("任务任务任务任务任务任务");
  const QImage img = toolkit::qt::RenderForm(form);
  int inkInside = 0;
  int inkOutside = 0;
  for (int y = 40; y < 130; ++y) {
    for (int x = 100; x < 300; ++x) {
      const QRgb px = img.pixel(x, y);
      const bool dark = qRed(px) < 100 && qGreen(px) < 100 && qBlue(px) < 100;
      const bool inside = x < 220 && y >= 50 && y < 110;
      if (dark && inside) ++inkInside;
      if (px != kFeltRgb && !inside) ++inkOutside;
    }
  }
  EXPECT_GT(inkInside, 50);
  EXPECT_EQ(inkOutside, 0);
  EXPECT_EQ(img.pixel(101, 51), qRgb(255, 255, 255));
}

// Task texts break their line with LF then CR: the pair is one line break, the CR draws nothing.
TEST_F(AnimatedViewTest, LineFeedThenCarriageReturnIsOneBreak) {
  ucAniGIF& g = form.GifPlayer;
  g.Move(100, 50, 120, 100);
  g.lblFont.SetForeColor(toolkit::kWhite);
  g.setName("任\n\r务");
  const QImage typed = toolkit::qt::RenderForm(form);
  g.setName("任\n务");
  const QImage plain = toolkit::qt::RenderForm(form);
  EXPECT_EQ(typed, plain);
  g.setName("任\n\n务");
  EXPECT_NE(toolkit::qt::RenderForm(form), plain);
}

TEST_F(AnimatedViewTest, APressOnTheTextReachesTheControl) {
  ucAniGIF& g = form.GifPlayer;
  g.Move(100, 50, 120, 60);
  g.setName("任务");
  toolkit::qt::FormWidget w(form, /*onScreen=*/false);
  std::vector<std::string> log;
  g.MouseDown = [&](int button, int, double x, double y) {
    log.push_back("down " + std::to_string(button) + " " + std::to_string(static_cast<int>(x)) +
                  " " + std::to_string(static_cast<int>(y)));
  };
  g.MouseMove = [&](int, int, double, double) { log.push_back("move"); };
  const QPointF onText(100 + 45, 50 + 35);  // the label lies at 40, 29 in the control
  QMouseEvent move(QEvent::MouseMove, onText, w.mapToGlobal(onText), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&w, &move);
  QMouseEvent press(QEvent::MouseButtonPress, onText, w.mapToGlobal(onText), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
  EXPECT_EQ(log, (std::vector<std::string>{"move", "down 1 45 35"}));
}

}  // namespace
}  // namespace pelmark::pictures
