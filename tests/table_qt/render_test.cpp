// The table window rendered offscreen at both scales: the frame, the title buttons, card faces,
// a raised card and a system-message line, read back by pixel. With PELMARK_PNG_DIR set the
// renders are kept as table-1040x796.png and table-800x600.png, with the score board shown over
// the table; the copies in docs/ are made that way:  PELMARK_PNG_DIR=docs build/tests/table_qt/table_qt_tests
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "chat/chat.h"
#include "hand/boards.h"
#include "hand/hand.h"
#include "qt_app.h"
#include "sound/settings.h"
#include "table/exit_form.h"
#include "table/fixture.h"
#include "table/scene.h"
#include "toolkit/qt/form_widget.h"
#include "toolkit/qt/qt_convert.h"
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

// The kept render shows the score board of the hand over the table, centred and translucent as
// the settlement shows it; the tests read the table alone.
void SaveWithScoreBoard(TableClient& t, const QImage& table, const std::string& path) {
  hand::ScoreForm& board = hand::Score(t.c);
  const char* names[3] = {"我自己", "左边的玩家", "右边的玩家"};
  const char* finals[3] = {"+1200金币", "-600金币", "-600金币"};
  for (int p = 0; p < 3; ++p) {
    board.ID[p].SetCaption(names[p]);
    board.State[p].Clear();
    for (const char* line : {"房间底金：100金币", "本局底分：3", "炸弹：1个", "春天：无"}) board.State[p].AddItem(line);
    board.State[p + 4].Clear();
    board.State[p + 4].AddItem(finals[p]);
  }
  QImage out = table;
  QPainter painter(&out);
  painter.setOpacity(hand::ScoreForm::kAlpha / 255.0);
  painter.drawImage(static_cast<int>((table.width() - board.Width()) / 2),
                    static_cast<int>((table.height() - board.Height()) / 2), toolkit::qt::RenderForm(board));
  painter.end();
  out.save(QString::fromStdString(path), "PNG");
}

QImage Render(TableClient& t, const char* file) {
  testing::SetUpScene(t.c);
  const QImage image = toolkit::qt::RenderForm(t.f());
  if (const char* dir = std::getenv("PELMARK_PNG_DIR")) {
    SaveWithScoreBoard(t, image, std::string(dir) + "/" + file);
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

// On the screens where the window has no title band, a colour switch confirmed and switched
// back, or cancelled, leaves the table's top-left corner drawn as it was: no title, no close
// mark over the left player's picture. With PELMARK_PNG_DIR set the corner after the switch is
// kept as table-corner-after-colour-WxH.png.
TEST(TableRender, TheColourSwitchLeavesTheCornerOfABandlessTableAsItWas) {
  UseQt();
  for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{800, 600}, std::pair{1366, 768}}) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(screen);
    TableClient t(Screen(width, height));
    testing::SetUpScene(t.c);
    const QRect corner(0, 0, 300, 40);
    const QImage before = toolkit::qt::RenderForm(t.f()).copy(corner);
    // Blue confirmed, then green again confirmed; then blue cancelled.
    for (const int button : {0, 0, 1}) {
      sound::SettingsRowClick(t.c, sound::kRowColour);
      sound::SettingsOkCancel(t.c, button);
    }
    ASSERT_FALSE(t.c.audio.BlueTable);
    const QImage after = toolkit::qt::RenderForm(t.f()).copy(corner);
    if (const char* dir = std::getenv("PELMARK_PNG_DIR")) {
      after.save(QString::fromStdString(std::string(dir) + "/table-corner-after-colour-" + screen + ".png"), "PNG");
    }
    int differing = 0;
    for (int y = 0; y < corner.height(); ++y) {
      for (int x = 0; x < corner.width(); ++x) {
        if (before.pixel(x, y) != after.pixel(x, y)) ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

// ---- What lies under what ----

// The relative luminance of an sRGB colour, and the contrast ratio of two (1 to 21).
double Luminance(QRgb p) {
  const auto channel = [](int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(p)) + 0.7152 * channel(qGreen(p)) + 0.0722 * channel(qBlue(p));
}
double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
QRgb ToQRgb(toolkit::Colour c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The lowest contrast of `text`'s colour against the window as it is drawn under the label: the
// window is rendered with the label hidden, so every pixel its text could cover is measured.
double LowestContrastUnder(toolkit::Form& form, toolkit::Label& text) {
  text.SetVisible(false);
  const QImage under = toolkit::qt::RenderForm(form);
  text.SetVisible(true);
  const QRgb colour = ToQRgb(text.ForeColor());
  double lowest = 21;
  for (int y = static_cast<int>(text.Top()); y < static_cast<int>(text.Top() + text.Height()); ++y) {
    for (int x = static_cast<int>(text.Left()); x < static_cast<int>(text.Left() + text.Width()); ++x) {
      if (x >= 0 && y >= 0 && x < under.width() && y < under.height()) {
        lowest = std::min(lowest, Contrast(colour, under.pixel(x, y)));
      }
    }
  }
  return lowest;
}

// The names and running totals on the boards are drawn straight on the board's picture: every
// colour they take reads against it (4.5 : 1 at least). The list boxes carry their own colour.
TEST(TableRender, BoardTextsReadAgainstTheirPictures) {
  UseQt();
  TableClient t(Screen(1280, 1024));
  hand::ScoreForm& score = hand::Score(t.c);
  hand::HeroForm& hero = hand::Hero(t.c);
  std::vector<std::pair<toolkit::Form*, toolkit::Label*>> texts;
  for (int p = 0; p < 3; ++p) {
    // Long names reach the board's right edge: what lies under them there counts too.
    score.ID[p].SetCaption("名字很长的玩家名字");
    hero.ID[p].SetCaption("名字很长的玩家名字");
    hero.sunScore[p].SetCaption("-1234567");
    texts.insert(texts.end(), {{&score, &score.ID[p]}, {&hero, &hero.ID[p]}, {&hero, &hero.sunScore[p]}});
  }
  for (auto [form, label] : texts) {
    EXPECT_GE(LowestContrastUnder(*form, *label), 4.5) << form->Name << "." << label->Name;
  }
  for (toolkit::ListBox* list : {&score.State[0], &score.State[4], &hero.Num, &hero.Grade[0]}) {
    EXPECT_GE(Contrast(ToQRgb(toolkit::Rgb(0, 0, 0)), ToQRgb(list->BackColor())), 4.5) << list->Name;
  }
}

// Where `list` cuts a line: each line it shows lies whole in its lines' area, and below the last
// one, down to the frame, only the list's colour is drawn. Empty when nothing is cut.
std::string CutLines(toolkit::qt::FormWidget& view, const toolkit::ListBox& list) {
  auto* q = qobject_cast<QListWidget*>(view.HostedWidget(&list));
  if (q == nullptr) return "no list widget";
  const QRect area = q->viewport()->rect();
  int lowest = 0;  // the bottom of the lines shown, in the lines' area
  for (int i = 0; i < q->count(); ++i) {
    const QRect row = q->visualItemRect(q->item(i));
    if (row.bottom() < area.top() || row.top() > area.bottom()) continue;
    if (row.top() < area.top() || row.bottom() > area.bottom()) return "line " + std::to_string(i) + " is cut";
    lowest = std::max(lowest, row.bottom() + 1);
  }
  const QImage window = toolkit::qt::RenderForm(view.GetForm());
  const QPoint origin = q->viewport()->mapTo(&view, QPoint(0, 0));
  const QRect inside = q->geometry().adjusted(q->frameWidth(), q->frameWidth(), -q->frameWidth(), -q->frameWidth());
  for (int y = origin.y() + lowest; y <= inside.bottom(); ++y) {
    for (int x = origin.x(); x < origin.x() + area.width(); ++x) {
      if (Rgb(window.pixel(x, y)) != Rgb(ToQRgb(list.BackColor()))) {
        return "drawn below the last line at " + std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  return {};
}

// A hand with tasks fills the score board's lists past their height, and the hero board's
// grow by a line a hand: each shows whole lines, however far it is scrolled, in the box where
// the board places it.
TEST(TableRender, TheBoardsListsShowWholeLines) {
  UseQt();
  TableClient t(Screen(1280, 1024));
  // The settlement of a hand the left player won as the landlord, with a hole-card task and a
  // last-play task; the hero board has thirty hands.
  hand::HandState& hs = t.c.hand;
  hs.BaseScore = 3;
  hs.DiPaiTask_flag = true;
  hs.DiPaiTaskTimes = 2;
  hs.FeiGeTask_flag = true;
  for (auto& text : hs.InitialText) text = "1000金币";
  t.c.custom[1].Landlord = true;
  protocol::HandOverMsg h;
  h.stake = 100;
  h.unit = 1;
  h.pigeonFactor = 4;
  const double scores[3] = {-1200, 2400, -1200};
  for (std::size_t i = 0; i < 3; ++i) {
    h.entries[i].seatBit = static_cast<std::uint8_t>(1u << i);
    h.entries[i].scoreSign = h.entries[i].finalSign = scores[i] < 0 ? 0 : 1;
    h.entries[i].scoreMagnitude = h.entries[i].finalMagnitude = static_cast<std::uint64_t>(std::fabs(scores[i]));
  }
  hand::HeroForm& hero = hand::Hero(t.c);
  for (int k = 1; k < 30; ++k) {
    hero.Num.AddItem(std::to_string(k));
    for (int p = 0; p < 3; ++p) hero.Grade[p].AddItem("   -1200金币");
  }
  hand::SuanFen(t.c, h);
  hand::ScoreForm& score = hand::Score(t.c);
  ASSERT_EQ(score.State[0].List(13), "游戏得分：-1200金币");  // the line that showed cut in half
  std::vector<toolkit::ListBox*> lists = {&hero.Num};
  for (int p = 0; p < 3; ++p) lists.insert(lists.end(), {&score.State[p], &score.State[p + 4], &hero.Grade[p]});
  toolkit::qt::FormWidget scoreView(score, /*onScreen=*/false);
  toolkit::qt::FormWidget heroView(hero, /*onScreen=*/false);
  score.Show();
  hero.Show();
  for (toolkit::ListBox* list : lists) {
    toolkit::qt::FormWidget& view = &list->OwnerForm() == &score ? scoreView : heroView;
    auto* q = qobject_cast<QListWidget*>(view.HostedWidget(list));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->geometry(), QRect(static_cast<int>(std::lround(list->Left())), static_cast<int>(std::lround(list->Top())),
                                   static_cast<int>(std::lround(list->Width())), static_cast<int>(std::lround(list->Height()))))
        << list->Name;
    for (int top : {0, 7, list->ListCount() - 1}) {
      list->SetTopIndex(top);
      EXPECT_EQ(CutLines(view, *list), "") << list->OwnerForm().Name << "." << list->Name << " from line " << top;
    }
  }
  if (const char* dir = std::getenv("PELMARK_PNG_DIR")) {
    score.State[0].SetTopIndex(0);
    toolkit::qt::RenderForm(score).save(QString::fromStdString(std::string(dir) + "/score-board-task.png"), "PNG");
    toolkit::qt::RenderForm(hero).save(QString::fromStdString(std::string(dir) + "/hero-board.png"), "PNG");
  }
}

// Each board's first close button lies on a close mark drawn in its picture: a red box with a
// light cross, where nothing else on the board is red.
TEST(TableRender, BoardsShowTheirCloseMarks) {
  UseQt();
  TableClient t(Screen(1280, 1024));
  for (toolkit::Form* board : std::initializer_list<toolkit::Form*>{&hand::Score(t.c), &hand::Hero(t.c)}) {
    const toolkit::Image& close = board == t.c.Score.get() ? t.c.Score->Image1[0] : t.c.Hero->Image1[0];
    const QImage image = toolkit::qt::RenderForm(*board);
    int red = 0, light = 0, redElsewhere = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor px(image.pixel(x, y));
        const bool isRed = px.red() > 150 && px.green() < 90 && px.blue() < 90;
        const bool inside = x >= close.Left() && x < close.Left() + close.Width() && y >= close.Top() &&
                            y < close.Top() + close.Height();
        if (inside) {
          red += isRed;
          light += px.lightness() > 200;
        } else {
          redElsewhere += isRed;
        }
      }
    }
    EXPECT_GT(red, 100) << board->Name;
    EXPECT_GT(light, 10) << board->Name;
    EXPECT_EQ(redElsewhere, 0) << board->Name;
    EXPECT_EQ(close.MousePointer(), kHandPointer);
  }
}

// No window with a picture shows the bare form around or beside it: each is rendered with a back
// colour that no picture uses, which must not show anywhere.
TEST(TableRender, EveryWindowPictureFillsItsWindow) {
  UseQt();
  TableClient t(Screen(1280, 1024));
  constexpr toolkit::Colour kBare = toolkit::Rgb(255, 0, 255);
  table::ExitForm& exit = hand::ExitDialog(t.c);
  exit.LoadForm();
  const auto bare = [&](toolkit::Form& form) {
    form.SetBackColor(kBare);
    const QImage image = toolkit::qt::RenderForm(form);
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == 0xFF00FF;
    }
    return n;
  };
  for (auto [inGame, shuffle] : {std::pair{false, false}, {true, false}, {true, true}}) {
    exit.ChooseBackground(inGame, false, shuffle);
    EXPECT_EQ(bare(exit), 0) << "exit dialog, in a hand " << inGame << ", shuffle " << shuffle;
  }
  EXPECT_EQ(bare(hand::Score(t.c)), 0);
  EXPECT_EQ(bare(hand::Hero(t.c)), 0);
}

// The table at both scales: the right seat's clock stays off the wild-rank picture, the location
// bar leaves the last card of a full hand uncovered, and the first line of the system messages
// shows its text whole.
TEST(TableRender, ControlsClearOfEachOther) {
  UseQt();
  for (auto [w, h] : {std::pair{1280, 1024}, {800, 600}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    TableClient t(Screen(w, h));
    testing::SetUpScene(t.c);
    MainForm& f = t.f();
    const auto rect = [](const toolkit::Control& c) { return QRectF(c.Left(), c.Top(), c.Width(), c.Height()); };

    f.QuenBy.SetVisible(true);
    hand::PlaceClock(t.c, 2);
    EXPECT_FALSE(rect(f.Time_Img).intersects(rect(f.QuenBy)));

    // The bar's picture is clear wherever the last card of a full hand lies under it: the deal
    // lays seventeen cards 0.22 card widths apart around the seat's anchor and the three hole
    // cards after them.
    const double s = t.c.table.ScaleX;
    const double lastLeft = t.c.custom[0].ShowLeft - (17 * 0.11 + 0.39) * 90 * s + 19 * 0.22 * 90 * s;
    const QRectF last(lastLeft, t.c.table.HandTop, 90 * s, 120 * s);
    const QRectF both = last.intersected(rect(f.imgLocation));
    ASSERT_FALSE(both.isEmpty());
    const toolkit::Bitmap& bar = *f.imgLocation.GetPicture();
    int covered = 0;
    for (int y = static_cast<int>(both.top()); y < static_cast<int>(both.bottom()); ++y) {
      for (int x = static_cast<int>(both.left()); x < static_cast<int>(both.right()); ++x) {
        const int bx = x - static_cast<int>(f.imgLocation.Left()), by = y - static_cast<int>(f.imgLocation.Top());
        if (bx >= 0 && by >= 0 && bx < bar.Width && by < bar.Height && (bar.At(bx, by) >> 24) != 0) ++covered;
      }
    }
    EXPECT_EQ(covered, 0);

    // The upper line shows its text whole: as many rows of ink as the same text drawn alone
    // (the lower line, empty, may cover the last row, as the two lines overlap by design).
    const char* text = "正在连接服务器……";
    f.Sysmsg[0].Clear();
    f.Sysmsg[0].AddItem(text);
    f.Sysmsg[1].Clear();
    const QImage image = toolkit::qt::RenderForm(f);
    QImage alone(300, 60, QImage::Format_RGB32);
    alone.fill(Qt::black);
    {
      QPainter p(&alone);
      p.setFont(toolkit::qt::ToQFont(f.Sysmsg[0].GetFont()));
      p.setPen(Qt::white);
      p.drawText(10, 40, QString::fromUtf8(text));
    }
    const auto inkRows = [](const QImage& img, int x0, int y0, int w, int h) {
      int rows = 0;
      for (int y = y0; y < y0 + h; ++y) {
        bool ink = false;
        for (int x = x0; x < x0 + w && !ink; ++x) ink = QColor(img.pixel(x, y)).lightness() > 150;
        rows += ink;
      }
      return rows;
    };
    const toolkit::ListBox& line = f.Sysmsg[0];
    const bool framed = t.c.table.ScaleX >= 1;  // the full table lies 8, 20 into its frame
    const int x = (framed ? 8 : 0) + static_cast<int>(line.Left()) + 2;
    const int y = (framed ? 20 : 0) + static_cast<int>(line.Top());
    const int shown = inkRows(image, x, y, 150, static_cast<int>(line.Height()) + 1);
    EXPECT_GE(shown, inkRows(alone, 0, 0, 300, 60) - 1);
  }
}

}  // namespace
}  // namespace pelmark::table
