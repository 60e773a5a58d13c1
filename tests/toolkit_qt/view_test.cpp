#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qt_app.h"
#include "support/temp_folder.h"
#include "toolkit/control_array.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"
#include "toolkit/qt/form_widget.h"
#include "toolkit/qt/qt_convert.h"
#include "toolkit/qt/qt_view.h"
#include "toolkit_qt/picture_screen.h"

namespace pelmark::toolkit::qt {
namespace {

Picture Solid(int w, int h, std::uint32_t argb) { return std::make_shared<Bitmap>(w, h, argb); }

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kYellow = 0xFFFFFF00;
constexpr std::uint32_t kWhiteArgb = 0xFFFFFFFF;
constexpr std::uint32_t kBlackArgb = 0xFF000000;
constexpr std::uint32_t kCyan = 0xFF00FFFF;
constexpr std::uint32_t kMagenta = 0xFFFF00FF;
constexpr std::uint32_t kOrange = 0xFFFF8000;
constexpr Colour kFelt = Rgb(0, 64, 0);
constexpr std::uint32_t kFeltArgb = 0xFF004000;

class ViewTest : public ::testing::Test {
 protected:
  QApplication& app = testing::App();
  PollLoop loop{PollLoop::Clock::kVirtual};
};

// ---- Offscreen rendering ----

class PaintedForm : public Form {
 public:
  explicit PaintedForm(EventLoop& loop) : Form(loop) {}
  Image plain{*this};
  Image stretched{*this};
  Image under{*this};
  Image over{*this};
  Image hidden{*this};
  Label text{*this};
  Label opaque{*this};
  PictureBox box{*this};
  Image inBox{box};
  TextBox edit{*this};
};

TEST_F(ViewTest, RenderedPngShowsImagesLabelsAndBoxesAsTheModelSays) {
  PaintedForm f(loop);
  f.Move(0, 0, 200, 130);
  f.SetBackColor(kFelt);

  // Without Stretch the picture is drawn 1:1; a transparent pixel shows what lies beneath.
  auto red = std::make_shared<Bitmap>(20, 10, kRed);
  red->At(0, 0) = 0x00FFFFFF;
  f.plain.Move(10, 10);
  f.plain.SetPicture(red);

  // Stretch scales a 2 x 2 picture to 20 x 20, nearest pixel.
  auto quad = std::make_shared<Bitmap>(2, 2);
  quad->At(0, 0) = kBlue;
  quad->At(1, 0) = kYellow;
  quad->At(0, 1) = kWhiteArgb;
  quad->At(1, 1) = kBlackArgb;
  f.stretched.SetStretch(true);
  f.stretched.Move(40, 10, 20, 20);
  f.stretched.SetPicture(quad);

  f.under.Move(70, 10);
  f.under.SetPicture(Solid(30, 30, kCyan));
  f.over.Move(80, 20);
  f.over.SetPicture(Solid(10, 10, kMagenta));
  f.hidden.Move(110, 10);
  f.hidden.SetPicture(Solid(10, 10, kOrange));
  f.hidden.SetVisible(false);

  f.text.Move(10, 40, 120, 30);
  f.text.SetBackStyle(kTransparent);
  f.text.SetForeColor(kWhite);
  f.text.SetFont(Font{"宋体", 16, true});
  f.text.SetCaption("牌桌 Hi");
  f.opaque.Move(10, 110, 30, 10);
  f.opaque.SetBackColor(Rgb(255, 255, 0));

  // A picture box clips its children to itself.
  f.box.Move(140, 40, 50, 40);
  f.box.SetBackColor(Rgb(128, 128, 128));
  f.inBox.Move(40, 5);
  f.inBox.SetPicture(Solid(20, 20, kRed));

  f.edit.Move(60, 90, 60, 20);
  f.edit.SetBackColor(Rgb(255, 255, 255));
  f.edit.SetText("ok");
  f.Show();

  const support::TempFolder dir;
  const std::string path = dir / "render.png";
  ASSERT_TRUE(RenderFormToPng(f, path));
  const QImage png(QString::fromStdString(path));
  ASSERT_EQ(png.size(), QSize(200, 130));
  auto at = [&](int x, int y) { return static_cast<std::uint32_t>(png.pixel(x, y)); };

  struct Expect {
    const char* what;
    int x, y;
    std::uint32_t argb;
  } cases[] = {
      {"plain image", 15, 15, kRed},
      {"plain image, last pixel", 29, 19, kRed},
      {"transparent pixel", 10, 10, kFeltArgb},
      {"past the plain image", 30, 15, kFeltArgb},
      {"stretched top left", 45, 15, kBlue},
      {"stretched top right", 55, 15, kYellow},
      {"stretched bottom left", 45, 25, kWhiteArgb},
      {"stretched bottom right", 55, 25, kBlackArgb},
      {"the image in front", 85, 25, kMagenta},
      {"the image behind", 72, 12, kCyan},
      {"hidden image", 115, 15, kFeltArgb},
      {"transparent label away from its text", 128, 68, kFeltArgb},
      {"opaque label", 12, 112, 0xFFFFFF00},
      {"picture box", 142, 42, 0xFF808080},
      {"child inside the box", 185, 50, kRed},
      {"child cut at the box edge", 195, 50, kFeltArgb},
      {"text box", 61, 91, kWhiteArgb},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(at(c.x, c.y), c.argb) << c.what << " at " << c.x << "," << c.y;
  }

  // The caption's strokes are drawn in its colour.
  int textPixels = 0;
  for (int y = 40; y < 70; ++y) {
    for (int x = 10; x < 130; ++x) {
      const QColor px(png.pixel(x, y));
      if (px.red() > 200 && px.green() > 200 && px.blue() > 200) ++textPixels;
    }
  }
  EXPECT_GT(textPixels, 30);

  // Changing the z-order changes the picture.
  f.over.SendToBack();
  const QImage again = RenderForm(f);
  EXPECT_EQ(static_cast<std::uint32_t>(again.pixel(85, 25)), kCyan);
}

// The bounding box of the pixels that are not the background colour.
QRect InkIn(const QImage& img, QRgb background) {
  QRect ink;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      if (img.pixel(x, y) != background) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

TEST_F(ViewTest, WhatIsPaintedOnTheFormReachesTheScreenAsOnAPictureBox) {
  // A window's frame is painted on the form itself; it must show, not only read back.
  class Framed : public Form {
   public:
    using Form::Form;
    PictureBox box{*this};
  } f(loop);
  f.Move(0, 0, 60, 40);
  f.SetBackColor(kFelt);
  f.box.Move(30, 0, 30, 40);
  f.box.SetBackColor(kFelt);
  f.Show();
  for (Surface* surface : std::initializer_list<Surface*>{&f, &f.box}) {
    surface->PaintPicture(Solid(2, 2, kRed), 0, 0, 10, 10);
  }
  EXPECT_EQ(f.Point(5, 5), Rgb(255, 0, 0));
  const QImage img = RenderForm(f);
  EXPECT_EQ(static_cast<std::uint32_t>(img.pixel(5, 5)), kRed) << "the form's drawing";
  EXPECT_EQ(static_cast<std::uint32_t>(img.pixel(35, 5)), kRed) << "the box's drawing";
  EXPECT_EQ(static_cast<std::uint32_t>(img.pixel(15, 15)), kFeltArgb);
  f.Cls();
  EXPECT_EQ(static_cast<std::uint32_t>(RenderForm(f).pixel(5, 5)), kFeltArgb);
}

// Pictures whose pixels read the same premultiplied are drawn from their own pixels; any other
// must still be drawn as ARGB: a transparent pixel that keeps a colour, a half-transparent one.
TEST_F(ViewTest, PicturesDrawTheirAlphaWhetherOrNotTheyAreDrawnFromTheirOwnPixels) {
  struct Case {
    std::uint32_t pixel, shown;
  } cases[] = {
      {kRed, kRed},            // opaque
      {0x00000000, kFeltArgb},  // transparent and black
      {0x00FF0000, kFeltArgb},  // transparent with a colour left in it
      {0x80FF0000, 0xFF802000},  // half red over the felt
  };
  for (const Case& k : cases) {
    Form f(loop);
    f.Move(0, 0, 20, 20);
    f.SetBackColor(kFelt);
    Image img{f};
    img.SetPicture(Solid(10, 10, k.pixel));
    const std::uint32_t got = static_cast<std::uint32_t>(RenderForm(f).pixel(5, 5));
    for (int shift : {0, 8, 16, 24}) {
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((k.shown >> shift) & 0xFF), 1)
          << std::hex << k.pixel << " shows " << got;
    }
  }
}

// The form's drawing changed in place, at the same size, shows its new pixels on the same view.
TEST_F(ViewTest, AFormsDrawingRepaintedInPlaceShowsTheNewPixels) {
  Form f(loop);
  f.Move(0, 0, 40, 40);
  f.SetBackColor(kFelt);
  FormWidget view(f, /*onScreen=*/false);
  f.PaintPicture(Solid(2, 2, kRed), 0, 0, 10, 10);
  EXPECT_EQ(static_cast<std::uint32_t>(RenderForm(f).pixel(5, 5)), kRed);
  f.PaintPicture(Solid(2, 2, kBlue), 0, 0, 10, 10);
  f.PaintPicture(Solid(2, 2, 0x80FF0000), 20, 20, 10, 10);
  const QImage img = RenderForm(f);
  EXPECT_EQ(static_cast<std::uint32_t>(img.pixel(5, 5)), kBlue);
  EXPECT_EQ(static_cast<std::uint32_t>(img.pixel(15, 15)), kFeltArgb);
  EXPECT_NE(static_cast<std::uint32_t>(img.pixel(25, 25)), kFeltArgb) << "the half-transparent red";
}

TEST_F(ViewTest, LabelTextFollowsAlignmentAndWrapping) {
  // Where the ink of the caption may lie in a 150 x 60 label (60 wide when wrapping).
  struct {
    int alignment;
    bool wrap;
    const char* caption;
    int minLeft, maxRight, minHeight;
  } cases[] = {
      {kAlignLeft, false, "Hi", 0, 49, 1},
      {kAlignRight, false, "Hi", 101, 149, 1},
      {kAlignCenter, false, "Hi", 51, 99, 1},
      {kAlignLeft, true, "Hello there friend", 0, 59, 26},  // two lines or more
  };
  for (const auto& c : cases) {
    Form f(loop);
    f.Move(0, 0, 150, 60);
    f.SetBackColor(kBlack);
    Label l(f);
    l.Move(0, 0, c.wrap ? 60 : 150, 60);
    l.SetBackStyle(kTransparent);
    l.SetForeColor(kWhite);
    l.SetFont(Font{"宋体", 12});
    l.SetAlignment(c.alignment);
    l.SetWordWrap(c.wrap);
    l.SetCaption(c.caption);
    f.Show();
    const QRect ink = InkIn(RenderForm(f), qRgb(0, 0, 0));
    ASSERT_FALSE(ink.isEmpty()) << c.caption;
    EXPECT_GE(ink.left(), c.minLeft) << c.alignment << " " << c.caption;
    EXPECT_LE(ink.right(), c.maxRight) << c.alignment << " " << c.caption;
    EXPECT_GE(ink.height(), c.minHeight) << c.alignment << " " << c.caption;
  }
}

TEST_F(ViewTest, ChineseCaptionsDrawRealGlyphs) {
  // Without a CJK font every character would be the same empty box.
  Form f(loop);
  f.Move(0, 0, 80, 40);
  f.SetBackColor(kBlack);
  Label a(f), b(f);
  for (auto* l : {&a, &b}) {
    l->SetBackStyle(kTransparent);
    l->SetForeColor(kWhite);
    l->SetFont(Font{"宋体", 18});
  }
  a.Move(0, 0, 40, 40);
  b.Move(40, 0, 40, 40);
  a.SetCaption("你");
  b.SetCaption("好");
  f.Show();
  const QImage img = RenderForm(f);
  EXPECT_NE(img.copy(0, 0, 40, 40), img.copy(40, 0, 40, 40));
}

TEST_F(ViewTest, AutoSizedLabelsMeasureWithTheRealFont) {
  UseQtTextMetrics();
  Form f(loop);
  Label l(f);
  const Font font{"宋体", 12};
  l.SetFont(font);
  l.SetAutoSize(true);
  l.SetCaption("牌桌上的人");
  const QFontMetricsF metrics(ToQFont(font));
  EXPECT_NEAR(l.Width(), metrics.horizontalAdvance(QString::fromUtf8("牌桌上的人")), 1.0);
  EXPECT_GE(l.Height(), metrics.height() - 1.0);
  SetTextMeasurer(nullptr);
}

// ---- Mouse ----

void SendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Qt::MouseButtons held = Qt::NoButton;
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) held = button;
  if (type == QEvent::MouseMove) held = button;
  QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, mods);
  QApplication::sendEvent(w, &e);
}

class MouseForm : public Form {
 public:
  MouseForm(EventLoop& loop, std::vector<std::string>& log) : Form(loop) {
    Move(0, 0, 200, 150);
    back.Move(0, 0, 100, 100);
    front.Move(50, 50, 100, 100);
    Watch(back, "back", log);
    Watch(front, "front", log);
    MouseDown = [&log](int b, int s, double x, double y) { log.push_back(Fmt("form.down", b, s, x, y)); };
  }
  Image back{*this};
  Image front{*this};

 private:
  static std::string Fmt(const char* what, int b, int s, double x, double y) {
    return std::string(what) + "(" + std::to_string(b) + "," + std::to_string(s) + "," +
           std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + ")";
  }
  static void Watch(Control& c, const std::string& name, std::vector<std::string>& log) {
    c.MouseDown = [&log, name](int b, int s, double x, double y) {
      log.push_back(Fmt((name + ".down").c_str(), b, s, x, y));
    };
    c.MouseUp = [&log, name](int b, int s, double x, double y) {
      log.push_back(Fmt((name + ".up").c_str(), b, s, x, y));
    };
    c.MouseMove = [&log, name](int b, int s, double x, double y) {
      log.push_back(Fmt((name + ".move").c_str(), b, s, x, y));
    };
    c.Click = [&log, name] { log.push_back(name + ".click"); };
    c.DblClick = [&log, name] { log.push_back(name + ".dblclick"); };
  }
};

TEST_F(ViewTest, MouseReachesTheTopmostControlOnly) {
  std::vector<std::string> log;
  MouseForm f(loop, log);
  FormWidget w(f, /*onScreen=*/false);
  f.Show();

  SendMouse(&w, QEvent::MouseButtonPress, {75, 75}, Qt::LeftButton);
  SendMouse(&w, QEvent::MouseButtonRelease, {75, 75}, Qt::LeftButton);
  SendMouse(&w, QEvent::MouseButtonPress, {10, 20}, Qt::RightButton, Qt::ShiftModifier);
  SendMouse(&w, QEvent::MouseButtonRelease, {10, 20}, Qt::RightButton, Qt::ShiftModifier);
  SendMouse(&w, QEvent::MouseButtonPress, {180, 20}, Qt::LeftButton);
  SendMouse(&w, QEvent::MouseButtonRelease, {180, 20}, Qt::LeftButton);
  SendMouse(&w, QEvent::MouseMove, {60, 70}, Qt::NoButton);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "front.down(1,0,25,25)", "front.up(1,0,25,25)", "front.click",
                     "back.down(2,1,10,20)", "back.up(2,1,10,20)", "back.click",
                     "form.down(1,0,180,20)", "front.move(0,0,10,20)"}));
}

TEST_F(ViewTest, DoubleClickDeliversDblClickNotASecondMouseDown) {
  std::vector<std::string> log;
  MouseForm f(loop, log);
  FormWidget w(f, /*onScreen=*/false);
  f.Show();

  // The order Qt uses on X11: press, release, double click, release.
  SendMouse(&w, QEvent::MouseButtonPress, {75, 75}, Qt::LeftButton);
  SendMouse(&w, QEvent::MouseButtonRelease, {75, 75}, Qt::LeftButton);
  SendMouse(&w, QEvent::MouseButtonDblClick, {75, 75}, Qt::LeftButton);
  SendMouse(&w, QEvent::MouseButtonRelease, {75, 75}, Qt::LeftButton);
  EXPECT_EQ(log, (std::vector<std::string>{"front.down(1,0,25,25)", "front.up(1,0,25,25)",
                                           "front.click", "front.dblclick",
                                           "front.up(1,0,25,25)"}));
}

TEST_F(ViewTest, PointerFollowsTheControlUnderTheMouse) {
  std::vector<std::string> log;
  MouseForm f(loop, log);
  f.front.SetMousePointer(11);  // hourglass
  f.SetMousePointer(2);         // cross over the bare form
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  struct {
    QPointF at;
    Qt::CursorShape shape;
  } cases[] = {{{120, 120}, Qt::WaitCursor}, {{10, 10}, Qt::ArrowCursor}, {{190, 10}, Qt::CrossCursor}};
  for (const auto& c : cases) {
    SendMouse(&w, QEvent::MouseMove, c.at, Qt::NoButton);
    EXPECT_EQ(w.cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
  }
}

TEST_F(ViewTest, DraggingABorderlessWindowMovesItAndEatsTheRelease) {
  std::vector<std::string> log;
  MouseForm f(loop, log);
  f.back.MouseDown = [&](int, int, double, double) { f.BeginDrag(); };
  f.back.MouseUp = [&](int, int, double, double) { log.push_back("back.up"); };
  FormWidget w(f, /*onScreen=*/false);  // no window manager here: the view moves it itself
  f.Show();
  SendMouse(&w, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  SendMouse(&w, QEvent::MouseMove, {40, 30}, Qt::LeftButton);
  SendMouse(&w, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton);
  EXPECT_EQ(f.Left(), 30);
  EXPECT_EQ(f.Top(), 20);
  EXPECT_TRUE(log.empty());
  // The next press is an ordinary one again.
  SendMouse(&w, QEvent::MouseButtonPress, {80, 80}, Qt::LeftButton);
  SendMouse(&w, QEvent::MouseButtonRelease, {80, 80}, Qt::LeftButton);
  EXPECT_EQ(log, (std::vector<std::string>{"front.down(1,0,30,30)", "front.up(1,0,30,30)",
                                           "front.click"}));
}

// The window active again after a window over it went: Qt gives the window itself the focus, and
// a control drawn on it (the table picture) keeps the form's, taking the keys that come to the
// window. A window brought to the front hands Qt's focus to the text box the form has it on.
TEST_F(ViewTest, AControlDrawnOnTheWindowKeepsTheFocusWhenTheWindowIsActiveAgain) {
  Form f(loop);
  f.Move(0, 0, 200, 100);
  PictureBox table(f);
  table.Move(0, 0, 200, 60);
  TextBox chat(f);
  chat.Move(10, 70, 120, 20);
  std::vector<std::string> keys;
  table.KeyDown = [&](int& key, int) { keys.push_back("table " + std::to_string(key)); };
  f.KeyDown = [&](int& key, int) { keys.push_back("form " + std::to_string(key)); };
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  table.SetFocus();
  QFocusEvent activeAgain(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(&w, &activeAgain);
  EXPECT_EQ(f.ActiveControl(), &table);
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_EQ(keys, std::vector<std::string>{"table 27"});

  chat.SetFocus();
  f.SetFocus();
  EXPECT_EQ(f.ActiveControl(), &chat);
  EXPECT_EQ(w.focusWidget(), w.HostedWidget(&chat));
}

// ---- Hosted text and list boxes ----

TEST_F(ViewTest, TextBoxEditsReachTheModelAndTheModelReachesTheEdit) {
  Form f(loop);
  f.Move(0, 0, 200, 100);
  TextBox tb(f);
  tb.Move(10, 10, 120, 20);
  int changes = 0;
  tb.Change = [&] { ++changes; };
  std::vector<int> formKeys;
  std::vector<int> boxKeys;
  f.KeyDown = [&](int& key, int) {
    formKeys.push_back(key);
    if (key == 113) key = 0;  // F2 is the form's own
  };
  tb.KeyDown = [&](int& key, int) { boxKeys.push_back(key); };
  tb.KeyPress = [](int& ascii) {
    if (ascii == 'x') ascii = 0;  // swallowed
    if (ascii == 'u') ascii = 'U';  // replaced
  };
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  auto* edit = qobject_cast<QLineEdit*>(w.HostedWidget(&tb));
  ASSERT_NE(edit, nullptr);

  QTest::keyClicks(edit, "axbu");
  EXPECT_EQ(tb.Text(), "abU");
  EXPECT_EQ(edit->text(), "abU");
  EXPECT_EQ(changes, 3);

  // The user may type up to MaxLength; text from the program is never cut.
  tb.SetMaxLength(4);
  QTest::keyClicks(edit, "cd");
  EXPECT_EQ(tb.Text(), "abUc");
  tb.SetText("一二三四五六");
  EXPECT_EQ(edit->text(), QString::fromUtf8("一二三四五六"));

  // With KeyPreview the form sees each key first and may keep it from the box.
  f.SetKeyPreview(true);
  formKeys.clear();
  boxKeys.clear();
  QTest::keyClick(edit, Qt::Key_F1);
  QTest::keyClick(edit, Qt::Key_F2);
  EXPECT_EQ(formKeys, (std::vector<int>{112, 113}));
  EXPECT_EQ(boxKeys, std::vector<int>{112});
}

TEST_F(ViewTest, AHiddenWindowsTextBoxesAndListsGetTheirWidgetsAsTheyStandWhenFirstShown) {
  Form f(loop);
  f.Move(0, 0, 200, 120);
  TextBox tb(f);
  tb.Move(5, 5, 80, 20);
  ListBox lb(f);
  lb.Move(5, 40, 80, 60);
  FormWidget w(f, /*onScreen=*/false);
  tb.SetText("before");
  lb.AddItem("一");
  lb.AddItem("二");
  lb.SetListIndex(1);
  tb.SetFocus();
  EXPECT_EQ(w.HostedWidget(&tb), nullptr);
  EXPECT_EQ(w.HostedWidget(&lb), nullptr);

  f.Show();
  auto* edit = qobject_cast<QLineEdit*>(w.HostedWidget(&tb));
  auto* list = qobject_cast<QListWidget*>(w.HostedWidget(&lb));
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(edit->text(), "before");
  EXPECT_EQ(edit->geometry(), QRect(5, 5, 80, 20));
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(w.focusWidget(), edit);  // the focus given while hidden
  // Hidden again and shown again: the same widgets, kept in step meanwhile.
  f.Hide();
  tb.SetText("after");
  f.Show();
  EXPECT_EQ(w.HostedWidget(&tb), edit);
  EXPECT_EQ(edit->text(), "after");
}

TEST_F(ViewTest, ListBoxFollowsTheModelAndAClickSelectsOnce) {
  Form f(loop);
  f.Move(0, 0, 200, 200);
  ListBox lb(f);
  lb.Move(10, 10, 150, 150);
  int clicks = 0;
  int downs = 0;
  int doubles = 0;
  lb.Click = [&] { ++clicks; };
  lb.MouseDown = [&](int, int, double, double) { ++downs; };
  lb.DblClick = [&] { ++doubles; };
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  auto* list = qobject_cast<QListWidget*>(w.HostedWidget(&lb));
  ASSERT_NE(list, nullptr);

  lb.AddItem("一");
  lb.AddItem("二");
  lb.AddItem("三");
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(2)->text(), QString::fromUtf8("三"));

  const QPoint row2 = list->visualItemRect(list->item(2)).center();
  SendMouse(list->viewport(), QEvent::MouseButtonPress, row2, Qt::LeftButton);
  SendMouse(list->viewport(), QEvent::MouseButtonRelease, row2, Qt::LeftButton);
  EXPECT_EQ(lb.ListIndex(), 2);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(clicks, 1);  // the selection's Click, not one more for the release

  SendMouse(list->viewport(), QEvent::MouseButtonDblClick, row2, Qt::LeftButton);
  SendMouse(list->viewport(), QEvent::MouseButtonRelease, row2, Qt::LeftButton);
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(downs, 1);

  lb.SetListIndex(0);
  EXPECT_EQ(list->currentRow(), 0);
  lb.SetList(1, "贰");
  lb.RemoveItem(0);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), QString::fromUtf8("贰"));
  EXPECT_EQ(list->item(1)->text(), QString::fromUtf8("三"));
  lb.Clear();
  EXPECT_EQ(list->count(), 0);
}

TEST_F(ViewTest, ABorderlessListBoxIsOneBareLineOfTheHeightGiven) {
  Form f(loop);
  f.Move(0, 0, 300, 100);
  f.SetBackColor(kFelt);
  ListBox framed(f);
  framed.Move(10, 10, 200, 12);
  ListBox bare(f);
  bare.Move(10, 40, 200, 12);
  bare.SetBorderStyle(0);
  bare.SetBackColor(kFelt);
  bare.SetForeColor(kWhite);
  for (ListBox* lb : {&framed, &bare}) {
    lb->AddItem("系统消息：一行");
    lb->AddItem("second");
  }
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  auto* plain = qobject_cast<QListWidget*>(w.HostedWidget(&bare));
  auto* boxed = qobject_cast<QListWidget*>(w.HostedWidget(&framed));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(plain->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_NE(boxed->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(plain->geometry(), QRect(10, 40, 200, 12));
  // The bare line shows the felt around its text, with no frame colour at its edges.
  const QImage image = RenderForm(f);
  EXPECT_EQ(image.pixel(10, 40) & 0xFFFFFF, kFeltArgb & 0xFFFFFF);
  EXPECT_EQ(image.pixel(209, 51) & 0xFFFFFF, kFeltArgb & 0xFFFFFF);
  // A loaded element takes the look of element 0.
  ListBox copy(f);
  copy.CopySettingsFrom(bare);
  EXPECT_EQ(copy.BorderStyle(), 0);
}

TEST_F(ViewTest, AListBoxShowsItsBackColourOverTheFormAndNothingOnceHidden) {
  Form f(loop);
  f.Move(0, 0, 200, 100);
  f.SetPicture(Solid(200, 100, kRed));
  ListBox lines(f);
  lines.Move(10, 10, 150, 60);
  lines.SetBorderStyle(0);
  lines.SetBackColor(Rgb(255, 255, 0));
  lines.AddItem("one line");
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  // Below the only line the list is empty: its own colour, not the form's picture.
  QImage image = RenderForm(f);
  EXPECT_EQ(image.pixel(150, 60) & 0xFFFFFF, kYellow & 0xFFFFFF);
  EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, kRed & 0xFFFFFF);
  lines.SetVisible(false);
  image = RenderForm(f);
  EXPECT_EQ(image.pixel(150, 60) & 0xFFFFFF, kRed & 0xFFFFFF);
}

TEST_F(ViewTest, OnlyTheChangedControlsOldAndNewRectanglesArePaintedAgain) {
  Form f(loop);
  f.Move(0, 0, 400, 300);
  Image moving(f);
  moving.SetPicture(Solid(20, 20, kRed));
  moving.Move(10, 10);
  Image still(f);
  still.SetPicture(Solid(20, 20, kBlue));
  still.Move(300, 200);
  PictureBox box(f);
  box.Move(200, 10, 50, 50);
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  QImage image(400, 300, QImage::Format_ARGB32);
  w.render(&image);  // paints everything once
  const QRegion settled = w.DirtyRegion();
  moving.Move(100, 50);
  const QRegion dirty = w.DirtyRegion() - settled;
  EXPECT_TRUE(dirty.contains(QRect(10, 10, 20, 20)));
  EXPECT_TRUE(dirty.contains(QRect(100, 50, 20, 20)));
  EXPECT_FALSE(dirty.intersects(QRect(300, 200, 20, 20)));
  EXPECT_FALSE(dirty.intersects(QRect(200, 10, 50, 50)));
  // Hiding paints where it was; a change while hidden paints nothing.
  moving.SetVisible(false);
  const QRegion afterHide = w.DirtyRegion();
  moving.Move(150, 150);
  EXPECT_EQ(w.DirtyRegion(), afterHide);
  // A picture box's change repaints the window: its children go with it.
  box.SetLeft(210);
  EXPECT_TRUE(w.DirtyRegion().contains(QRect(0, 0, 400, 300)));
}

// A moving card's old and new rectangles are tall enough to be painted in bands: every pixel of
// the region comes out as a whole repaint draws it (no band left out, none painted twice over a
// half-transparent picture), and nothing outside the region is touched.
TEST_F(ViewTest, ATallRegionRepaintsInBandsExactlyAsAWholeRepaint) {
  Form f(loop);
  f.Move(0, 0, 600, 400);
  f.SetBackColor(kFelt);
  auto rows = std::make_shared<Bitmap>(90, 200, 0u);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 90; ++x) rows->At(x, y) = 0xFF000000u | static_cast<std::uint32_t>(y) << 8 | static_cast<std::uint32_t>(x);
  }
  auto glass = std::make_shared<Bitmap>(90, 200, 0x80FF0000u);  // half-transparent red
  Image card(f);
  card.SetPicture(rows);
  card.Move(10, 10);
  Image over(f);
  over.SetPicture(glass);
  over.Move(60, 77);
  Label text(f);
  text.SetCaption("band");
  text.Move(20, 120, 200, 20);
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  QImage whole(600, 400, QImage::Format_ARGB32);
  w.render(&whole);
  QImage parts(600, 400, QImage::Format_ARGB32);
  parts.fill(QColor(kMagenta));
  const QRegion region = QRegion(10, 10, 90, 200) + QRegion(60, 77, 90, 200);
  w.render(&parts, region.boundingRect().topLeft(), region);  // the region where it lies
  int wrong = 0;
  int touched = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 600; ++x) {
      if (region.contains(QPoint(x, y))) {
        wrong += parts.pixel(x, y) != whole.pixel(x, y);
      } else {
        touched += parts.pixel(x, y) != kMagenta;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(touched, 0);
}

// A repaint of a region that an opaque view (or a picture box) hides whole skips what lies under
// it and still comes out as a whole repaint draws it: what is in front of the view, the box's
// border, and what shows through a view whose picture is not wholly opaque.
TEST_F(ViewTest, ARegionUnderAnOpaqueViewRepaintsExactlyAsAWholeRepaint) {
  struct Case {
    const char* what;
    QRect region;
    bool opaque;
  };
  const Case cases[] = {
      {"inside the view", QRect(40, 40, 30, 30), true},
      {"the view with the label in front", QRect(30, 30, 100, 80), true},
      {"the box with its border", QRect(20, 20, 120, 100), true},
      {"the view over a see-through picture", QRect(40, 40, 30, 30), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Form f(loop);
    f.Move(0, 0, 200, 150);
    f.SetBackColor(kFelt);
    PictureBox box(f);
    box.Move(20, 20, 120, 100);
    box.SetBackColor(Rgb(90, 20, 20));
    box.SetBorderStyle(1);
    Image under(box);  // hidden by the view
    under.SetPicture(Solid(60, 60, kCyan));
    under.Move(15, 15);
    PictureScreen view(box);
    view.Move(10, 10, 100, 80);
    auto frame = std::make_shared<Bitmap>(160, 120);
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 160; ++x) frame->At(x, y) = 0xFF000000u | static_cast<std::uint32_t>(x * 1021 + y * 77);
    }
    if (!k.opaque) {
      for (int y = 0; y < 120; y += 2) frame->At(40, y) = 0x00000000u;
    }
    frame->Opaque = k.opaque;
    view.Show(frame);
    Label front(f);
    front.Move(100, 50, 40, 20);
    front.SetBackColor(Rgb(255, 255, 0));
    FormWidget w(f, /*onScreen=*/false);
    f.Show();
    QImage whole(200, 150, QImage::Format_ARGB32);
    w.render(&whole);
    QImage part(200, 150, QImage::Format_ARGB32);
    part.fill(QColor(kMagenta));
    w.render(&part, k.region.topLeft(), QRegion(k.region));
    int wrong = 0;
    for (int y = k.region.top(); y <= k.region.bottom(); ++y) {
      for (int x = k.region.left(); x <= k.region.right(); ++x) wrong += part.pixel(x, y) != whole.pixel(x, y);
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A control inside a picture box that moved is painted again where it now stands when it hides:
// the table's panel in the table picture box left strips of itself once the box was placed.
TEST_F(ViewTest, AControlHiddenAfterItsBoxMovedIsPaintedAwayWhole) {
  Form f(loop);
  f.Move(0, 0, 400, 300);
  f.SetBackColor(kFelt);
  PictureBox box(f);
  box.Move(0, 0, 300, 200);
  box.SetBackColor(kFelt);
  Image panel(box);
  panel.SetPicture(Solid(50, 60, kRed));
  panel.Move(100, 40);
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  QImage image(400, 300, QImage::Format_ARGB32);
  w.render(&image);
  box.Move(8, 20, 300, 200);
  w.render(&image);
  const QRegion settled = w.DirtyRegion();
  panel.SetVisible(false);
  const QRegion dirty = w.DirtyRegion() - settled;
  // All of its new place (QRegion::contains only asks for an overlap).
  EXPECT_TRUE((QRegion(108, 60, 50, 60) - dirty).isEmpty())
      << dirty.boundingRect().x() << "," << dirty.boundingRect().y();
}

TEST_F(ViewTest, ListBoxScrollsBothWays) {
  Form f(loop);
  f.Move(0, 0, 200, 200);
  ListBox lb(f);
  lb.Move(10, 10, 150, 80);
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  auto* list = qobject_cast<QListWidget*>(w.HostedWidget(&lb));
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 40; ++i) lb.AddItem("line " + std::to_string(i));

  lb.SetTopIndex(12);
  EXPECT_EQ(list->verticalScrollBar()->value(), 12);
  EXPECT_EQ(list->indexAt(QPoint(2, 2)).row(), 12);

  list->verticalScrollBar()->setValue(5);  // the user scrolls
  EXPECT_EQ(lb.TopIndex(), 5);
}

TEST_F(ViewTest, ControlsLoadedLaterGetTheirWidgetsAndLoseThemOnUnload) {
  Form f(loop);
  f.Move(0, 0, 200, 100);
  ControlArray<TextBox> boxes(f);
  boxes.Add(0).Move(5, 5, 50, 20);
  FormWidget w(f, /*onScreen=*/false);
  f.Show();

  TextBox& late = boxes.Load(1);  // made after the window, hidden, a copy of element 0
  late.SetText("late");
  auto* edit = qobject_cast<QLineEdit*>(w.HostedWidget(&late));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "late");
  EXPECT_EQ(edit->geometry(), QRect(5, 5, 50, 20));
  EXPECT_FALSE(edit->isVisibleTo(&w));
  late.SetVisible(true);
  EXPECT_TRUE(edit->isVisibleTo(&w));

  boxes.Unload(1);
  EXPECT_EQ(w.HostedWidget(&late), nullptr);
  loop.RunFor(10);  // the control is freed on a later pass
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QImage img = RenderForm(f);  // drawing after the unload touches nothing freed
  EXPECT_FALSE(img.isNull());
}

TEST_F(ViewTest, RealWidgetsKeepTheModelsZOrder) {
  Form f(loop);
  f.Move(0, 0, 200, 100);
  TextBox first(f), second(f);
  first.Move(10, 10, 100, 20);
  second.Move(50, 10, 100, 20);
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  const QPoint overlap(70, 20);
  EXPECT_EQ(w.childAt(overlap), w.HostedWidget(&second));
  first.BringToFront();
  EXPECT_EQ(w.childAt(overlap), w.HostedWidget(&first));
  first.SendToBack();
  EXPECT_EQ(w.childAt(overlap), w.HostedWidget(&second));
}

// ---- The window ----

TEST_F(ViewTest, WindowFollowsTheForm) {
  Form f(loop);
  f.SetCaption("牌桌");
  f.Move(5, 6, 300, 200);
  FormWidget w(f, /*onScreen=*/false);
  EXPECT_FALSE(w.isVisible());
  f.Show();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("牌桌"));
  EXPECT_EQ(w.geometry(), QRect(5, 6, 300, 200));
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  f.SetBorderStyle(1);
  EXPECT_FALSE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w.isVisible());
  f.Hide();
  EXPECT_FALSE(w.isVisible());
}

// Setting and clearing always-on-top, as a restore of the table does, keeps the one window the
// window system has: it is neither hidden nor made again, and it stays in front.
TEST_F(ViewTest, TopMostSwitchesKeepTheWindow) {
  Form f(loop);
  f.Move(5, 6, 300, 200);
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  ASSERT_NE(w.windowHandle(), nullptr);
  QWindow* window = w.windowHandle();
  const WId id = w.winId();
  struct Watch : QObject {
    int hides = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Hide) ++hides;
      return false;
    }
  } watch;
  w.installEventFilter(&watch);
  for (bool top : {true, false, true, false}) {
    f.SetTopMost(top);
    EXPECT_EQ(bool(w.windowFlags() & Qt::WindowStaysOnTopHint), top);
    EXPECT_EQ(bool(window->flags() & Qt::WindowStaysOnTopHint), top);
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  }
  EXPECT_EQ(w.windowHandle(), window);
  EXPECT_EQ(w.winId(), id);
  EXPECT_EQ(watch.hides, 0);
  EXPECT_TRUE(w.isVisible());
  // Other changes of the window's kind still take effect.
  f.SetBorderStyle(1);
  EXPECT_FALSE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w.isVisible());
  w.removeEventFilter(&watch);
}

// Answers the next message box once Qt's modal loop is running.
template <typename Fn>
void WhenBoxShows(Fn answer) {
  QTimer::singleShot(0, [answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    answer(*box);
  });
}

// An owned form's window, and a message box of the owner's, is a transient of the owner's
// window, which a window manager keeps it above: from its first showing, again after new flags
// made it afresh, and no longer once the owner is gone. The two stay apart in Qt: the owner
// hidden or disabled leaves the owned window as it was.
TEST_F(ViewTest, AnOwnedWindowIsATransientOfItsOwners) {
  auto table = std::make_unique<Form>(loop);
  table->Move(0, 0, 300, 200);
  auto tableWindow = std::make_unique<FormWidget>(*table, /*onScreen=*/false);
  Form board(loop);
  board.Move(20, 20, 100, 50);
  FormWidget boardWindow(board, /*onScreen=*/false);
  board.SetOwner(table.get());
  table->Show();
  board.Show();
  ASSERT_NE(boardWindow.windowHandle(), nullptr);
  EXPECT_EQ(boardWindow.windowHandle()->transientParent(), tableWindow->windowHandle());

  board.Hide();
  board.SetShowInTaskbar(false);  // a tool window now
  board.Show();
  EXPECT_EQ(boardWindow.windowHandle()->transientParent(), tableWindow->windowHandle());

  table->SetEnabled(false);
  table->Hide();
  EXPECT_TRUE(boardWindow.isVisible());
  EXPECT_TRUE(boardWindow.isEnabled());
  table->SetEnabled(true);
  table->Show();

  QtMessageBox service;
  service.SetOwner(table.get());
  QWindow* boxOwner = nullptr;
  WhenBoxShows([&](QMessageBox& box) {
    boxOwner = box.windowHandle()->transientParent();
    box.button(QMessageBox::Ok)->click();
  });
  service.Show("x");
  EXPECT_EQ(boxOwner, tableWindow->windowHandle());

  tableWindow.reset();
  table.reset();
  board.Hide();
  board.Show();
  EXPECT_EQ(boardWindow.windowHandle()->transientParent(), nullptr);
}

// The window manager minimises an owned window with its owner and restores it with it: that is
// no state of the form's own, a change of the form leaves it so (telling the window the form's
// state would bring the minimised owner back with it), and the form shown afresh is not shown
// minimised.
TEST_F(ViewTest, AnOwnedWindowIsMinimisedOnlyWithItsOwner) {
  Form table(loop);
  table.Move(0, 0, 300, 200);
  FormWidget tableWindow(table, /*onScreen=*/false);
  Form board(loop);
  board.Move(20, 20, 100, 50);
  FormWidget boardWindow(board, /*onScreen=*/false);
  board.SetOwner(&table);
  int resizes = 0;
  board.Resize = [&] { ++resizes; };
  table.Show();
  board.Show();

  boardWindow.setWindowState(Qt::WindowMinimized);  // as the window manager does
  EXPECT_EQ(board.GetWindowState(), kNormal);
  EXPECT_EQ(resizes, 0);
  board.SetOpacity(100);
  board.Move(30, 30);
  EXPECT_TRUE(boardWindow.isMinimized());

  board.Hide();
  board.Show();
  EXPECT_FALSE(boardWindow.isMinimized());

  // The table's own minimise is the form's, as before.
  tableWindow.setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(table.GetWindowState(), kMinimized);
}

// The player never sizes a window: its least and largest sizes are the form's size (a window
// manager then neither maximises it nor lets it be resized), and they follow the form's size.
// Its place is one the program set, which the window manager is told to keep, also at the
// screen's corner.
TEST_F(ViewTest, AWindowsSizeIsFixedAtTheFormsSizeAndItsPlaceSet) {
  Form f(loop);
  f.Move(0, 0, 1040, 796);
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  EXPECT_EQ(w.minimumSize(), QSize(1040, 796));
  EXPECT_EQ(w.maximumSize(), QSize(1040, 796));
  EXPECT_TRUE(w.testAttribute(Qt::WA_Moved));
  ASSERT_NE(w.windowHandle(), nullptr);
  EXPECT_EQ(w.windowHandle()->position(), QPoint(0, 0));
  for (const QSize size : {QSize(1024, 768), QSize(1040, 720), QSize(800, 600)}) {
    f.Move(0, 0, size.width(), size.height());
    EXPECT_EQ(w.minimumSize(), size);
    EXPECT_EQ(w.maximumSize(), size);
    EXPECT_EQ(w.geometry(), QRect(QPoint(0, 0), size));
  }
}

// A window manager may size a window of a fixed size after all (KWin makes it full screen when a
// pager or a script asks): the form keeps its size and does not hear of it (no Resize), and the
// window goes back where and as large as the form says, full screen undone. A move of the
// window as it is, as a drag makes, is the form's place.
TEST_F(ViewTest, AWindowTheWindowManagerSizedKeepsTheFormsSizeAndGoesBack) {
  Form f(loop);
  int resizes = 0;
  f.Resize = [&] { ++resizes; };
  f.Move(10, 20, 400, 300);
  FormWidget w(f);  // on the screen, to hear of the window system's changes (offscreen here)
  f.Show();
  ASSERT_NE(w.windowHandle(), nullptr);
  // The window system's report, and then the call the view queues on it.
  const auto settle = [] {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  };
  const QRect asTheForm(10, 20, 400, 300);

  struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"a new size", [&] { w.windowHandle()->setGeometry(0, 0, 640, 480); }},
      {"full screen", [&] { w.windowHandle()->setWindowState(Qt::WindowFullScreen); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    settle();
    EXPECT_EQ(QRect(static_cast<int>(f.Left()), static_cast<int>(f.Top()), static_cast<int>(f.Width()),
                    static_cast<int>(f.Height())),
              asTheForm);
    EXPECT_EQ(resizes, 0);
    EXPECT_FALSE(w.isFullScreen());
    EXPECT_EQ(w.geometry(), asTheForm);
  }

  w.windowHandle()->setPosition(50, 60);
  settle();
  EXPECT_EQ(f.Left(), 50);
  EXPECT_EQ(f.Top(), 60);
  EXPECT_EQ(w.geometry(), QRect(50, 60, 400, 300));
}

// A window shown while its owner is minimised is no transient of it (a window manager would
// bring the owner back with it, or keep it minimised with the owner): a plain window, a message
// box too. Once the owner is back, the windows it owns shown meanwhile are its transients again,
// of the kind their form asks for, and a message box still up is the owner's modal dialog again,
// waiting for its answer.
TEST_F(ViewTest, AWindowShownWhileItsOwnerIsMinimisedStandsOnItsOwnUntilTheOwnerIsBack) {
  Form table(loop);
  table.Move(0, 0, 300, 200);
  FormWidget tableWindow(table, /*onScreen=*/false);
  Form notice(loop);
  notice.Move(20, 20, 100, 50);
  notice.SetShowInTaskbar(false);
  FormWidget noticeWindow(notice, /*onScreen=*/false);
  notice.SetOwner(&table);
  table.SetWindowState(kMinimized);
  table.Show();
  ASSERT_TRUE(tableWindow.isMinimized());

  notice.Show();
  ASSERT_TRUE(noticeWindow.isVisible());
  ASSERT_NE(noticeWindow.windowHandle(), nullptr);
  EXPECT_EQ(noticeWindow.windowHandle()->transientParent(), nullptr);
  EXPECT_EQ(noticeWindow.windowType(), Qt::Window);
  EXPECT_TRUE(tableWindow.isMinimized());

  QtMessageBox service;
  service.SetOwner(&table);
  QWindow* boxOwner = tableWindow.windowHandle();
  Qt::WindowType boxType = Qt::Dialog;
  WhenBoxShows([&](QMessageBox& box) {
    boxOwner = box.windowHandle()->transientParent();
    boxType = box.windowType();
    box.button(QMessageBox::Ok)->click();
  });
  service.Show("x");
  EXPECT_EQ(boxOwner, nullptr);
  EXPECT_EQ(boxType, Qt::Window);
  EXPECT_TRUE(tableWindow.isMinimized());

  // The table comes back while a box shown meanwhile is still up.
  bool backWhileUp = false;
  WhenBoxShows([&](QMessageBox& box) {
    EXPECT_EQ(box.windowHandle()->transientParent(), nullptr);
    tableWindow.setWindowState(Qt::WindowNoState);  // as the window manager does
    backWhileUp = box.isVisible() && QApplication::activeModalWidget() == &box;
    boxOwner = box.windowHandle()->transientParent();
    boxType = box.windowType();
    box.button(QMessageBox::Cancel)->click();
  });
  EXPECT_EQ(service.Show("y", kOkCancel), kResultCancel);
  EXPECT_TRUE(backWhileUp) << "the box went when it was tied to the table";
  EXPECT_EQ(boxOwner, tableWindow.windowHandle());
  EXPECT_EQ(boxType, Qt::Dialog);
  EXPECT_EQ(table.GetWindowState(), kNormal);

  EXPECT_TRUE(noticeWindow.isVisible());
  EXPECT_EQ(noticeWindow.windowType(), Qt::Tool);
  EXPECT_EQ(noticeWindow.windowHandle()->transientParent(), tableWindow.windowHandle());
  EXPECT_TRUE(noticeWindow.windowFlags() & Qt::FramelessWindowHint);

  // Shown over the table from the start, it is its transient at once.
  notice.Hide();
  notice.Show();
  EXPECT_EQ(noticeWindow.windowType(), Qt::Tool);
  EXPECT_EQ(noticeWindow.windowHandle()->transientParent(), tableWindow.windowHandle());
}

// A window shown over its owner leaves the keys with the owner as the window manager maps it;
// one shown on its own while the owner is minimised may take them. Each showing decides for
// itself: a window put away while its owner was minimised and shown again over the owner back
// leaves the keys as any other, while the windows tied back to the owner as it comes back may
// take them (the last of them is made active).
TEST_F(ViewTest, AWindowShownOverItsOwnerLeavesItTheKeysWhateverItsLastShowingWas) {
  Form table(loop);
  table.Move(0, 0, 300, 200);
  FormWidget tableWindow(table, /*onScreen=*/false);
  Form board(loop);
  board.Move(20, 20, 100, 50);
  board.SetShowInTaskbar(false);
  FormWidget boardWindow(board, /*onScreen=*/false);
  board.SetOwner(&table);
  Form notice(loop);
  notice.Move(30, 30, 100, 50);
  notice.SetShowInTaskbar(false);
  FormWidget noticeWindow(notice, /*onScreen=*/false);
  notice.SetOwner(&table);
  const auto leaves = [](const QWidget& w) { return LeavesTheKeys(w); };
  table.Show();
  EXPECT_FALSE(leaves(tableWindow));

  board.Show();
  EXPECT_TRUE(leaves(boardWindow)) << "shown over the table";
  board.Hide();

  table.SetWindowState(kMinimized);
  ASSERT_TRUE(tableWindow.isMinimized());
  board.Show();
  EXPECT_FALSE(leaves(boardWindow)) << "shown on its own";
  board.Hide();
  tableWindow.setWindowState(Qt::WindowNoState);  // as the window manager does
  ASSERT_EQ(table.GetWindowState(), kNormal);
  board.Show();
  EXPECT_TRUE(leaves(boardWindow)) << "shown again over the table brought back";
  board.Hide();

  // Both shown on their own and up as the table comes back: tied back in the order they were
  // shown, each may take the keys; shown anew afterwards, each leaves them again.
  tableWindow.setWindowState(Qt::WindowMinimized);
  ASSERT_EQ(table.GetWindowState(), kMinimized);
  board.Show();
  notice.Show();
  tableWindow.setWindowState(Qt::WindowNoState);
  ASSERT_EQ(noticeWindow.windowHandle()->transientParent(), tableWindow.windowHandle());
  EXPECT_FALSE(leaves(boardWindow)) << "tied back first";
  EXPECT_FALSE(leaves(noticeWindow)) << "tied back last";
  board.Hide();
  notice.Hide();
  board.Show();
  notice.Show();
  EXPECT_TRUE(leaves(boardWindow));
  EXPECT_TRUE(leaves(noticeWindow));
}

// ---- Message box ----

TEST_F(ViewTest, MessageBoxShowsTextAndReturnsThePressedButton) {
  QtMessageBox service;
  QString text, title;
  WhenBoxShows([&](QMessageBox& box) {
    text = box.text();
    title = box.windowTitle();
    box.button(QMessageBox::No)->click();
  });
  EXPECT_EQ(service.Show("继续吗？", kYesNo | kQuestion, "警告"), kResultNo);
  EXPECT_EQ(text, QString::fromUtf8("继续吗？"));
  EXPECT_EQ(title, QString::fromUtf8("警告"));

  struct {
    int style;
    int closed;
  } cases[] = {{kOkOnly, kResultOk}, {kOkCancel, kResultCancel}, {kYesNo, kResultYes},
               {kYesNoCancel, kResultCancel}};
  for (const auto& c : cases) {
    WhenBoxShows([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(service.Show("x", c.style), c.closed) << "style " << c.style;
  }
}

TEST_F(ViewTest, AControlPlacedFarAwayStaysOffTheWindow) {
  // Positions are whatever the program computes; the view must turn any finite one into a
  // screen rectangle without overflowing, and one far to the right stays far to the right.
  Form f(loop);
  f.Move(0, 0, 200, 100);
  TextBox tb(f);
  Label label(f);
  label.SetCaption("x");
  FormWidget w(f, /*onScreen=*/false);
  f.Show();
  for (double left : {1e6, 1e12, 1e300}) {
    tb.Move(left, 10, 50, 20);
    label.Move(left, 10, 1e300, 20);
    QWidget* edit = w.HostedWidget(&tb);
    ASSERT_NE(edit, nullptr);
    EXPECT_GT(edit->x(), 200) << left;
    QImage image = RenderForm(f);
    EXPECT_EQ(image.width(), 200);
  }
}

// The view draws a picture as premultiplied pixels. The program's pictures (each pixel opaque or
// wholly clear) are so already and are drawn from their own pixels, not from a second copy of
// every picture the table shows; any other is converted, and both draw the same colours.
TEST_F(ViewTest, PicturesAlreadyPremultipliedAreDrawnFromTheirOwnPixels) {
  struct Case {
    std::uint32_t second;    // the picture's second pixel; the first is opaque red
    bool own;                // drawn from the picture's own pixels
    std::uint32_t drawn;     // the second pixel as drawn, premultiplied
  };
  const Case cases[] = {
      {0x00000000, true, 0x00000000},   // clear
      {kBlue, true, kBlue},             // opaque
      {0x00FF0000, false, 0x00000000},  // clear with a colour left in it
      {0x80FF0000, false, 0x80800000},  // half clear
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    auto bitmap = std::make_shared<Bitmap>(2, 1, kRed);
    bitmap->Pixels[1] = c.second;
    const Picture picture = bitmap;
    ImageCache cache;
    const QImage& image = cache.Get(picture);
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.constBits() == reinterpret_cast<const uchar*>(picture->Pixels.data()), c.own);
    EXPECT_EQ(image.pixel(0, 0), kRed);
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(image.constScanLine(0))[1], c.drawn);
    EXPECT_EQ(&cache.Get(picture), &image);  // made once while the picture lives
  }
}

// A stretched picture's copy at its drawn size is made once and kept while repaints draw it; one
// that no repaint has drawn for kScaledCopyRepaints repaints goes (a hidden card image's), even
// though its picture lives on, and is made again, the same, when next drawn.
TEST_F(ViewTest, AStretchedCopyLastsWhileRepaintsDrawIt) {
  auto bitmap = std::make_shared<Bitmap>(4, 4, kRed);
  bitmap->Pixels[0] = kBlue;
  const Picture shown = bitmap, hidden = std::make_shared<Bitmap>(4, 4, kBlue);
  ImageCache cache;
  const QImage first = cache.GetScaled(shown, 2, 2);
  cache.GetScaled(hidden, 2, 2);
  EXPECT_EQ(cache.ScaledCopies(), 2u);
  for (std::uint64_t k = 0; k < 3 * kScaledCopyRepaints; ++k) {
    EXPECT_EQ(cache.GetScaled(shown, 2, 2).cacheKey(), first.cacheKey());  // not made again
    cache.Prune();
  }
  EXPECT_EQ(cache.ScaledCopies(), 1u);
  const QImage again = cache.GetScaled(hidden, 2, 2);
  EXPECT_EQ(cache.ScaledCopies(), 2u);
  EXPECT_EQ(again.pixel(0, 0), kBlue);
  EXPECT_EQ(first.pixel(0, 0), kBlue);
  EXPECT_EQ(first.pixel(1, 1), kRed);
}

}  // namespace
}  // namespace pelmark::toolkit::qt
