// The table's animations in a real window on an X server, on the real clock of Qt's loop: the
// clock, the landlord mark, a bomb played once and the task banner typing its text. The window
// is grabbed from the X server at about 0, 0.8, 2.3 and 5 s; PELMARK_PNG_DIR keeps the grabs.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "pictures/animated_picture.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "resources/resource_table.h"
#include "toolkit/form.h"
#include "toolkit/qt/form_widget.h"
#include "toolkit/qt/qt_loop.h"
#include "toolkit/qt/qt_view.h"
#include "toolkit/wait.h"

namespace pelmark {
namespace {

using pictures::ucAniGIF;
using pictures::ucAniGIF_pmk;

// The table's animated pictures at their places on the 1024 x 768 table.
class Table : public toolkit::Form {
 public:
  using Form::Form;
  toolkit::Image ImgFont{*this};
  ucAniGIF_pmk Time_Img{*this};
  ucAniGIF_pmk UcDiZhu{*this};
  ucAniGIF_pmk bombPlayer{*this};
  ucAniGIF GifPlayer{*this};
};

struct Rect {
  int x, y, w, h;
};

constexpr Rect kClock{418, 416, 62, 58};
constexpr Rect kLandlord{248, 480, 57, 73};
constexpr Rect kBomb{520, 280, 500, 461};
constexpr Rect kBanner{362, 150, 300, 75};

// A task text of 30 characters.
const std::string kTaskText = "最后一手牌由地主打出则本局农民获胜倍数翻倍请各位玩家加油好运";

int CountDiffering(const QImage& a, const QImage& b, Rect r) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    }
  }
  return n;
}

int CountDark(const QImage& img, Rect r) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      const QRgb p = img.pixel(x, y);
      if (qRed(p) < 70 && qGreen(p) < 70 && qBlue(p) < 70) ++n;
    }
  }
  return n;
}

TEST(AnimationsInAWindow, ClockLandlordBombAndBannerPlayOnTheRealClock) {
  int argc = 1;
  char name[] = "e2e_animations";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  toolkit::qt::UseQtTextMetrics();
  toolkit::qt::QtLoop loop;

  Table table(loop);
  auto view = toolkit::qt::AttachView(table);
  auto* widget = static_cast<toolkit::qt::FormWidget*>(view.get());
  const auto backgroundBytes = resources::FindLayout(resources::layout::TableGreen);
  ASSERT_TRUE(backgroundBytes);
  const toolkit::Picture background = pictures::DecodeStillGif(*backgroundBytes);
  ASSERT_TRUE(background);
  table.Move(0, 0, 1024, 768);
  table.SetPicture(background);
  table.ImgFont.SetVisible(false);

  table.Time_Img.Move(kClock.x, kClock.y, kClock.w, kClock.h);
  table.Time_Img.SetStretch(0);
  table.Time_Img.SetEnabled(false);
  table.UcDiZhu.Move(kLandlord.x, kLandlord.y, kLandlord.w, kLandlord.h);
  table.UcDiZhu.SetStretch(4);
  table.bombPlayer.Move(kBomb.x, kBomb.y, kBomb.w, kBomb.h);
  table.bombPlayer.SetStretch(4);
  table.bombPlayer.SetVisible(false);
  table.GifPlayer.Move(kBanner.x, kBanner.y, kBanner.w, kBanner.h);
  table.GifPlayer.SetVisible(false);
  table.Show();
  // The window is mapped and painted: its first expose, which the paint answers as it comes,
  // reaches Qt when the machine lets it.
  const std::int64_t shownBy = loop.NowMs() + 30000;
  while (!(widget->windowHandle() && widget->windowHandle()->isExposed()) && loop.NowMs() < shownBy) {
    toolkit::WaitMs(loop, 20);
  }
  ASSERT_TRUE(widget->windowHandle() && widget->windowHandle()->isExposed());

  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const char* pngDir = std::getenv("PELMARK_PNG_DIR");
  auto grab = [&](const std::string& label) {
    loop.ProcessEvents();  // paint what changed before the server is read
    QImage img = screen->grabWindow(widget->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    if (pngDir != nullptr && *pngDir != '\0') {
      img.save(QString::fromStdString(std::string(pngDir) + "/animations-" + label + ".png"), "PNG");
    }
    return img;
  };

  int bombEnded = 0;
  table.bombPlayer.LoopsEnded = [&] {
    ++bombEnded;
    table.bombPlayer.SetVisible(false);
  };

  const std::int64_t t0 = loop.NowMs();
  table.Time_Img.SetLoops(0);
  ASSERT_TRUE(table.Time_Img.LoadAnimatedGIF_Array(pictures::LoadResData(pictures::kClockPic, "GIF")));
  ASSERT_TRUE(table.UcDiZhu.LoadAnimatedGIF_Array(
      pictures::LoadResData(pictures::kLandlordManPic, "GIF")));
  table.UcDiZhu.SetVisible(true);
  ASSERT_TRUE(table.bombPlayer.LoadAnimatedGIF_Array(
      pictures::LoadResData(pictures::kHardBombPic, "GIF")));
  table.bombPlayer.SetLoops(1);
  table.bombPlayer.SetVisible(true);
  table.bombPlayer.BringToFront();
  const QImage atStart = grab("0s");

  // Grabs while the banner's sequence waits.
  QImage atHalf, atTwo;
  auto at = [&](int ms, QImage& out, const char* label) {
    auto id = std::make_shared<toolkit::TimerId>(0);
    *id = loop.AddTimer(std::max<int>(1, static_cast<int>(t0 + ms - loop.NowMs())), [&, id, label] {
      loop.RemoveTimer(*id);
      out = grab(label);
    });
  };
  at(800, atHalf, "0.8s");
  at(2300, atTwo, "2.3s");

  // The task banner's sequence as the received-message handler runs it.
  ucAniGIF& gp = table.GifPlayer;
  gp.SetLoops(0);
  ASSERT_TRUE(gp.LoadAnimatedGIF_Array(pictures::LoadResData(pictures::kTaskScrollPic, "GIF")));
  gp.SetVisible(true);
  gp.BringToFront();
  gp.getTimerInv(142);
  gp.getCaptionString(kTaskText, 1.0f);
  const std::int64_t waitStart = loop.NowMs();
  toolkit::WaitSeconds(loop, 0.6);
  gp.setTimerEnable(true);
  toolkit::WaitMs(loop, static_cast<int>(waitStart + 2000 - loop.NowMs()));
  gp.SetAction(2);
  pictures::LoadGifResource(pictures::kTaskScrollStillPic, "GIF", table.ImgFont);
  ASSERT_TRUE(gp.LoadAnimatedGIF_Array(
      pictures::LoadResData(pictures::kTaskScrollStillPic, "GIF")));
  // Typing never completes if the caption was changed meanwhile: wait with a deadline.
  while (gp.outCaption() != kTaskText && loop.NowMs() < t0 + 30000) toolkit::WaitMs(loop, 20);
  gp.setTimerEnable(false);
  const std::int64_t typedAt = loop.NowMs() - t0;
  // The last grab once the bomb's one run is over (1.4 s of frames, later where they come late)
  // and 5 s have passed.
  while (bombEnded == 0 && loop.NowMs() < t0 + 30000) toolkit::WaitMs(loop, 20);
  if (loop.NowMs() < t0 + 5000) toolkit::WaitMs(loop, static_cast<int>(t0 + 5000 - loop.NowMs()));
  const QImage atFive = grab("5s");

  ASSERT_FALSE(atHalf.isNull());
  ASSERT_FALSE(atTwo.isNull());
  // The clock moved on between the first two grabs (a frame every 500 ms).
  EXPECT_GT(CountDiffering(atStart, atHalf, kClock), 20);
  // The bomb ran once, raised LoopsEnded once and its place shows the table again.
  EXPECT_EQ(bombEnded, 1);
  EXPECT_FALSE(table.bombPlayer.Visible());
  EXPECT_GT(CountDiffering(atStart, atFive, kBomb), 1000);  // it was there at the start
  int bombLeft = 0;
  for (int y = kBomb.y; y < std::min(768, kBomb.y + kBomb.h); ++y) {
    for (int x = kBomb.x; x < std::min(1024, kBomb.x + kBomb.w); ++x) {
      const QRgb want = background->At(x, y) & 0xFFFFFFu;
      if ((atFive.pixel(x, y) & 0xFFFFFFu) != want) ++bombLeft;
    }
  }
  EXPECT_EQ(bombLeft, 0);
  // The open scroll shows the whole text, typed after the first grabs.
  EXPECT_EQ(gp.outCaption(), kTaskText);
  // 30 characters at 142 ms after 0.6 s: about 4.9 s on an idle machine, never sooner than its
  // clock allows. A busy machine makes it late, by as much as the load: the wait's 30 s above
  // bounds it, and an end past that leaves the text unfinished.
  EXPECT_GE(typedAt, 600 + 29 * 142);
  EXPECT_GT(CountDark(atFive, kBanner), CountDark(atTwo, kBanner) + 50);
  // The landlord mark is shown over the table.
  int landlord = 0;
  for (int y = kLandlord.y; y < kLandlord.y + kLandlord.h; ++y) {
    for (int x = kLandlord.x; x < kLandlord.x + kLandlord.w; ++x) {
      if ((atFive.pixel(x, y) & 0xFFFFFFu) != (background->At(x, y) & 0xFFFFFFu)) ++landlord;
    }
  }
  EXPECT_GT(landlord, 200);
}

}  // namespace
}  // namespace pelmark
