// The table window rendered offscreen at both scales: the frame, the title buttons, card faces,
// a raised card and a system-message line, read back by pixel. With PELMARK_PNG_DIR set the
// renders are kept as table-1040x796.png and table-800x600.png; the copies in docs/ are made
// that way:  PELMARK_PNG_DIR=docs build/tests/table_qt/table_qt_tests
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qt_app.h"
#include "sound/settings.h"
#include "table/fixture.h"
#include "table/scene.h"
#include "toolkit/qt/qt_view.h"

namespace pelmark::table {
namespace {

using testing::Screen;
using testing::TableClient;

std::uint32_t Rgb(QRgb p) { return p & 0xFFFFFFu; }
std::uint32_t Rgb(std::uint32_t argb, bool) { return argb & 0xFFFFFFu; }

// The Qt text metrics, before the form sizes its labels.
void UseQt() {
  toolkit::qt::testing::App();
  toolkit::qt::UseQtTextMetrics();
}

QImage Render(TableClient& t, const char* file) {
  testing::SetUpScene(t.c);
  const QImage image = toolkit::qt::RenderForm(t.f());
  if (const char* dir = std::getenv("PELMARK_PNG_DIR")) {
    image.save(QString::fromStdString(std::string(dir) + "/" + file), "PNG");
  }
  return image;
}

// The form pixel of the picture shown by `img` at its own pixel (x, y), stretched as it is.
std::uint32_t PictureAt(const toolkit::Image& img, double x, double y) {
  const toolkit::Bitmap& b = *img.GetPicture();
  const int px = static_cast<int>(x * b.Width / img.Width());
  const int py = static_cast<int>(y * b.Height / img.Height());
  return b.At(px, py);
}

TEST(TableRender, FramedWindowAtFullScale) {
  UseQt();
  TableClient t(Screen(1280, 1024));
  const QImage image = Render(t, "table-1040x796.png");
  MainForm& f = t.f();
  ASSERT_EQ(image.width(), 1040);
  ASSERT_EQ(image.height(), 796);
  // The frame on the 8-pixel edges and the 20-pixel band.
  const toolkit::Bitmap& canvas = f.Canvas();
  for (auto [x, y] : {std::pair{2, 2}, {400, 10}, {3, 500}, {1036, 500}, {520, 792}}) {
    EXPECT_EQ(Rgb(image.pixel(x, y)), Rgb(canvas.At(x, y), true)) << x << "," << y;
  }
  // Both title buttons show their normal pictures.
  for (const toolkit::Image* b : {&f.ImgClose[0], &f.ImgMin[0]}) {
    const int x = static_cast<int>(b->Left()) + 8, y = static_cast<int>(b->Top()) + 8;
    EXPECT_EQ(Rgb(image.pixel(x, y)), Rgb(PictureAt(*b, x - b->Left(), y - b->Top()), true));
  }
  // The felt at the table's top-left corner.
  EXPECT_EQ(Rgb(image.pixel(8, 20)), Rgb(f.Pic1.GetPicture()->At(0, 0), true));

  // The last own card's face, whole; a raised card stands a fifth of its height above the row.
  const toolkit::Image& last = f.cardImage0[19];
  const int lx = 8 + static_cast<int>(last.Left()) + 45, ly = 20 + static_cast<int>(last.Top()) + 60;
  EXPECT_EQ(Rgb(image.pixel(lx, ly)), Rgb(PictureAt(last, 45, 60), true));
  int raised = 0;
  for (int k = 0; k < 20; ++k) {
    if (f.cardImage0[k].Top() < t.c.table.HandTop - 5) ++raised;
  }
  EXPECT_EQ(raised, 3);
  // The system-message lines show light text on the felt.
  const toolkit::ListBox& line = f.Sysmsg[0];
  int light = 0;
  for (int x = 0; x < 200; ++x) {
    for (int y = 0; y < static_cast<int>(line.Height()); ++y) {
      const QColor px(image.pixel(8 + static_cast<int>(line.Left()) + x, 20 + static_cast<int>(line.Top()) + y));
      if (px.lightness() > 180) ++light;
    }
  }
  EXPECT_GT(light, 20);
}

TEST(TableRender, ReducedTableFillsTheSmallScreen) {
  UseQt();
  TableClient t(Screen(800, 600));
  const QImage image = Render(t, "table-800x600.png");
  MainForm& f = t.f();
  ASSERT_EQ(image.width(), 800);
  ASSERT_EQ(image.height(), 600);
  EXPECT_TRUE(f.Canvas().Empty());  // no frame, and the title buttons lie under the table
  EXPECT_EQ(Rgb(image.pixel(3, 3)), Rgb(f.Pic1.GetPicture()->At(3, 3), true));
  EXPECT_EQ(Rgb(image.pixel(0, 0)), Rgb(f.Pic1.GetPicture()->At(0, 0), true));
  const toolkit::Image& last = f.cardImage0[19];
  const int lx = static_cast<int>(last.Left() + last.Width() / 2);
  const int ly = static_cast<int>(last.Top() + last.Height() / 2);
  EXPECT_EQ(Rgb(image.pixel(lx, ly)),
            Rgb(PictureAt(last, lx - last.Left(), ly - last.Top()), true));
  // A revealed card of the right seat, drawn at its reduced size.
  const toolkit::Image& shown = f.cardImage2[0];
  ASSERT_TRUE(shown.Visible());
  const int sx = static_cast<int>(shown.Left()) + 5, sy = static_cast<int>(shown.Top()) + 40;
  EXPECT_EQ(Rgb(image.pixel(sx, sy)), Rgb(PictureAt(shown, sx - shown.Left(), sy - shown.Top()), true));
}

// The settings dialog's colour row, as the player sees it: the rendered table turns blue, then
// green again. With PELMARK_PNG_DIR set the renders are kept as table-blue.png, table-green.png.
TEST(TableRender, TheColourSwitchShowsBlueThenGreen) {
  UseQt();
  TableClient t(Screen(1280, 1024));
  testing::SetUpScene(t.c);
  // A point of open felt, clear of cards, seats and buttons.
  const int x = 8 + 300, y = 20 + 330;
  const auto felt = [&](const char* file) {
    const QImage image = toolkit::qt::RenderForm(t.f());
    if (const char* dir = std::getenv("PELMARK_PNG_DIR")) {
      image.save(QString::fromStdString(std::string(dir) + "/" + file), "PNG");
    }
    return QColor(image.pixel(x, y));
  };
  const QColor green = felt("table-green-start.png");
  EXPECT_GT(green.green(), green.blue());
  sound::SwitchTableColour(t.c);
  const QColor blue = felt("table-blue.png");
  EXPECT_TRUE(t.c.audio.BlueTable);
  EXPECT_GT(blue.blue(), blue.green()) << blue.name().toStdString();
  sound::SwitchTableColour(t.c);
  const QColor back = felt("table-green.png");
  EXPECT_GT(back.green(), back.blue()) << back.name().toStdString();
  EXPECT_EQ(back.rgb(), green.rgb());
}

}  // namespace
}  // namespace pelmark::table
