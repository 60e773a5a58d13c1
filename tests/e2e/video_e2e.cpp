// End to end with video: three players at one table of pelmark-server with its relay, each a
// client in-process on a real clock with its own program folder, the real relay link over TCP
// and the real camera on GStreamer. alice and bob film GStreamer's test pattern, carol has no
// camera. The table windows and a zoom window are rendered offscreen and looked at for the
// pattern's colour bars; carol takes photos; bob leaves. PELMARK_PNG_DIR keeps the renders.
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/command_line.h"
#include "connection/connection.h"
#include "fixture.h"
#include "platform/frame.h"
#include "platform/gst_camera.h"
#include "process.h"
#include "qt_app.h"
#include "session/session.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "toolkit/qt/qt_view.h"
#include "video/relay_link.h"
#include "video/video.h"
#include "video/windows.h"

namespace pelmark::e2e {
namespace {

// A colour read as ARGB (a QImage pixel or a decoded frame's).
using PixelAt = std::function<std::uint32_t(int x, int y)>;

// The test pattern's upper bars, left to right, by their strong channels (R, G, B): white,
// yellow, cyan, green, magenta, red, blue.
constexpr int kBars = 7;
constexpr bool kBarChannels[kBars][3] = {{true, true, true},  {true, true, false}, {false, true, true},
                                         {false, true, false}, {true, false, true}, {true, false, false},
                                         {false, false, true}};

// Whether the rectangle shows the pattern: at the middle of each bar, a third of the way down,
// each channel clearly strong or clearly weak as the bar wants it. Scaling and the camera's
// colour conversion move the values a little, never across the middle.
bool ShowsPattern(const PixelAt& at, double left, double top, double width, double height) {
  const int y = static_cast<int>(top + height / 3);
  for (int bar = 0; bar < kBars; ++bar) {
    const int x = static_cast<int>(left + width * (bar + 0.5) / kBars);
    const std::uint32_t argb = at(x, y);
    const int channels[3] = {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                             static_cast<int>(argb & 0xFF)};
    for (int ch = 0; ch < 3; ++ch) {
      const bool strong = channels[ch] > 0x90;
      const bool weak = channels[ch] < 0x50;
      if (kBarChannels[bar][ch] ? !strong : !weak) return false;
    }
  }
  return true;
}

bool RenderedPattern(const QImage& window, const toolkit::Control& view) {
  const PixelAt at = [&window](int x, int y) {
    return window.valid(x, y) ? static_cast<std::uint32_t>(window.pixel(x, y)) : 0u;
  };
  return ShowsPattern(at, view.FormLeft(), view.FormTop(), view.Width(), view.Height());
}

bool FramePattern(const platform::FrameBytes& bytes) {
  const toolkit::Picture p = platform::ReadFrame(bytes);
  if (!p || p->Width != platform::kFrameWidth || p->Height != platform::kFrameHeight) return false;
  return ShowsPattern([&p](int x, int y) { return p->At(x, y); }, 0, 0, p->Width, p->Height);
}

std::string Line(const std::string& account, int port) {
  return account + "$pw$127.0.0.1$" + std::to_string(port) + "$$0$$0$$$0$$$0$0$";
}

struct Player {
  std::string name;
  std::unique_ptr<support::TestClient> t;
  Client& c() { return t->c; }
  table::MainForm& f() { return *t->c.MainForm; }
  // The position (1, 2) where this player sees `other`; 0 when nowhere.
  int PositionOf(const std::string& other) {
    for (int p = 1; p <= 2; ++p) {
      if (c().custom[static_cast<std::size_t>(p)].name == other) return p;
    }
    return 0;
  }
};

class VideoTable : public E2e {
 protected:
  void SetUp() override {
    if (!platform::GstCamera::HasElement("videotestsrc", PELMARK_CAMERA_MODULE)) {
      GTEST_SKIP() << "videotestsrc missing: install gstreamer1.0-plugins-base";
    }
    toolkit::qt::testing::App();
    server_ = std::make_unique<Process>(std::vector<std::string>{
        PELMARK_SERVER_EXE, "--port", "0", "--video-port", "0", "--seed", "2", "--robot-delay", "0", "--verbose"});
    port_ = server_->Announced("port ", kStartMs);
    videoPort_ = server_->Announced("video port ", kStartMs);
    ASSERT_GT(port_, 0) << server_->Log();
    ASSERT_GT(videoPort_, 0) << server_->Log();
  }

  // A player at the table: the real camera (`camera` as pelmark.ini names it) and relay link,
  // the table window shown as the hall's start shows it.
  Player& Join(const std::string& name, const std::string& camera) {
    Player& p = players_.emplace_back();
    p.name = name;
    p.t = std::make_unique<support::TestClient>(support::TestClientOptions{.realNetwork = true});
    p.t->settings->videoPort = std::to_string(videoPort_);
    p.t->settings->cameraSource = camera;
    p.c().video = video::MakeVideoDevices(p.t->loop, *p.t->settings, PELMARK_CAMERA_MODULE);
    session::Start(p.c(), connection::ParseCommandLine(Line(name, port_)));
    EXPECT_FALSE(p.c().Ended());
    p.f().Show();
    return p;
  }

  // Runs every client's loop and reads the server until `done` or the deadline.
  template <class Done>
  bool Run(Done done, int ms = kStepMs) {
    const std::int64_t end = NowMs() + ms;
    while (!done() && NowMs() < end) {
      for (Player& p : players_) {
        if (!p.c().Ended()) p.t->loop.RunFor(5);
      }
      server_->Pump(0);
    }
    return done();
  }

  // Runs the clients until `shown`, looked at every 100 ms (it renders), holds or the deadline:
  // the frames come as fast as the machine lets them.
  bool UntilShown(const std::function<bool()>& shown) {
    const std::int64_t end = NowMs() + kStepMs;
    while (!shown()) {
      if (NowMs() >= end) return false;
      Run([] { return false; }, 100);
    }
    return true;
  }

  // The table window as drawn now, kept under PELMARK_PNG_DIR when it is set.
  QImage Render(toolkit::Form& form, const std::string& name) {
    QImage image = toolkit::qt::RenderForm(form);
    if (const char* dir = std::getenv("PELMARK_PNG_DIR"); dir != nullptr && dir[0] != '\0') {
      image.save(QString::fromStdString(std::string(dir) + "/e2e-video-" + name + ".png"));
    }
    return image;
  }

  static void Click(toolkit::Form& form, const toolkit::Control& control) {
    const double x = control.FormLeft() + control.Width() / 2;
    const double y = control.FormTop() + control.Height() / 2;
    form.MouseDownAt(toolkit::kLeftButton, 0, x, y);
    form.MouseUpAt(toolkit::kLeftButton, 0, x, y);
  }

  static bool ViewDrawn(Player& p, int pos) {
    const table::VideoView& view = p.f().tamlin1[pos];
    return pos != 0 && view.Visible() && view.Drawing() != nullptr;
  }

  std::unique_ptr<Process> server_;
  int port_ = 0;
  int videoPort_ = 0;
  std::deque<Player> players_;
};

TEST_F(VideoTable, ThreePlayersSeeEachOtherTakePhotosAndOneLeaves) {
  Player& alice = Join("alice", "test");
  ASSERT_TRUE(Run([&] { return alice.c().session.PlayerCount == 3; })) << server_->Log();
  Player& bob = Join("bob", "test");
  ASSERT_TRUE(Run([&] { return bob.c().session.PlayerCount == 3 && alice.PositionOf("bob") != 0; }))
      << server_->Log();
  Player& carol = Join("carol", "none");
  const auto seated = [&] {
    for (Player& p : players_) {
      if (p.c().session.PlayerCount != 3) return false;
      for (Player& q : players_) {
        if (&p != &q && p.PositionOf(q.name) == 0) return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(Run(seated)) << server_->Log();

  // carol has no camera: she is told so in the ticker.
  const std::string noCamera = "您没有视频设备或您的视频源正在使用。";
  const auto inTicker = [&](Player& p, const std::string& text) {
    for (int k = 0; k < 2; ++k) {
      const toolkit::ListBox& list = p.f().Sysmsg[k];
      for (int i = 0; i < list.ListCount(); ++i) {
        if (list.List(i) == text) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(inTicker(carol, noCamera));
  EXPECT_FALSE(carol.c().vchat.CaptureOn);
  EXPECT_FALSE(inTicker(alice, noCamera));

  // All ready; the deal logs everybody in to the relay, the first bid asks for video.
  for (Player& p : players_) Click(p.f(), p.f().AnNiu[2]);
  const auto bidding = [&] {
    return std::any_of(players_.begin(), players_.end(), [](Player& p) {
      return p.c().session.BidClockIsBid && p.f().btnJiaofen[3].Visible();
    });
  };
  ASSERT_TRUE(Run(bidding, 30000)) << server_->Log();

  const int carolSeesAlice = carol.PositionOf("alice"), carolSeesBob = carol.PositionOf("bob");
  const int aliceSeesBob = alice.PositionOf("bob"), aliceSeesCarol = alice.PositionOf("carol");
  ASSERT_TRUE(Run([&] {
    return ViewDrawn(carol, carolSeesAlice) && ViewDrawn(carol, carolSeesBob) && ViewDrawn(alice, aliceSeesBob);
  })) << server_->Log();
  // A few frames more, until every view has drawn one of the running pattern.
  QImage carolTable, aliceTable;
  EXPECT_TRUE(UntilShown([&] {
    carolTable = Render(carol.f(), "carol");
    aliceTable = Render(alice.f(), "alice");
    return RenderedPattern(carolTable, carol.f().tamlin1[carolSeesAlice]) &&
           RenderedPattern(carolTable, carol.f().tamlin1[carolSeesBob]) &&
           RenderedPattern(aliceTable, alice.f().tamlin1[aliceSeesBob]) && RenderedPattern(aliceTable, alice.f().brisel1);
  })) << server_->Log();
  EXPECT_TRUE(RenderedPattern(carolTable, carol.f().tamlin1[carolSeesAlice]));
  EXPECT_TRUE(RenderedPattern(carolTable, carol.f().tamlin1[carolSeesBob]));
  EXPECT_TRUE(RenderedPattern(aliceTable, alice.f().tamlin1[aliceSeesBob]));
  // Her own camera over her avatar.
  EXPECT_TRUE(RenderedPattern(aliceTable, alice.f().brisel1));
  // carol sends nothing: alice's view of her stays closed and the relay passes nothing of hers.
  EXPECT_FALSE(alice.f().tamlin1[aliceSeesCarol].Visible());
  EXPECT_FALSE(RenderedPattern(aliceTable, alice.f().tamlin1[aliceSeesCarol]));
  EXPECT_EQ(CountOf(server_->Log(), "carol->"), 0) << server_->Log();
  EXPECT_NE(server_->Log().find("video: frames alice->carol 1\n"), std::string::npos) << server_->Log();

  // alice zooms in on bob: his window opens with the pattern.
  Click(alice.f(), alice.f().ImCmd[aliceSeesBob * 4 + 1]);
  video::VideoWindow& zoom = *video::Window(alice.c(), aliceSeesBob);
  ASSERT_TRUE(Run([&] { return zoom.Visible() && zoom.tamlin1.Drawing() != nullptr; })) << server_->Log();
  EXPECT_TRUE(UntilShown([&] { return RenderedPattern(Render(zoom, "alice-zoom"), zoom.tamlin1); }));

  // carol takes two photos of alice within the second: two files, each a frame of the pattern.
  const std::string photos = video::PhotoFolder(carol.c());
  Click(carol.f(), carol.f().ImCmd[carolSeesAlice * 4 + 2]);
  Click(carol.f(), carol.f().ImCmd[carolSeesAlice * 4 + 2]);
  ASSERT_TRUE(std::filesystem::is_directory(photos)) << photos;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(photos)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  for (const auto& file : files) {
    EXPECT_EQ(file.extension(), ".bmp") << file;
    std::ifstream in(file, std::ios::binary);
    const platform::FrameBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), platform::kFrameBytes) << file;
    EXPECT_TRUE(FramePattern(bytes)) << file;
  }
  EXPECT_TRUE(inTicker(carol, "照相成功,照片保存在本机相册中。"));

  // bob leaves by his hall: alice's view of him and his zoom window close, the relay logs him out.
  bob.t->hall->Deliver(connection::kHallIdleMsg);
  ASSERT_TRUE(Run([&] {
    return alice.c().custom[static_cast<std::size_t>(aliceSeesBob)].name != "bob" &&
           server_->Log().find("video: logout bob") != std::string::npos;
  })) << server_->Log();
  EXPECT_TRUE(Run([&] { return !alice.f().tamlin1[aliceSeesBob].Visible() && !zoom.Visible(); }));
  EXPECT_FALSE(alice.f().tamlin1[aliceSeesBob].Visible());
  EXPECT_FALSE(zoom.Visible());
  EXPECT_FALSE(RenderedPattern(Render(alice.f(), "alice-after-bob"), alice.f().tamlin1[aliceSeesBob]));
  // carol still sees alice.
  EXPECT_TRUE(ViewDrawn(carol, carolSeesAlice));
}

}  // namespace
}  // namespace pelmark::e2e
