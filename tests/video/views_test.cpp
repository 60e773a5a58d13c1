// The table's video tool bars: blocking and opening a view, zoom buttons, hover pictures and
// tips, closing the own pane, photos and the album.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "video/video_fixture.h"

namespace pelmark::video {
namespace {

using testing::SolidFrame;
using testing::VideoClient;

// Gives remote seat p a link named after that seat's player, in state 15 (the state both sides
// reach in the relay tests), and a frame whose blue is 40 * p so the two views differ. It then
// runs the loop one step so the frame reaches its view.
void OpenView(VideoClient& v, int p) {
  v.link().UserCount = 2;
  v.link().ids[p] = v.c.custom[static_cast<std::size_t>(p)].name;
  v.link().states[p] = 15;
  v.link().FirePeerFrame(p, SolidFrame(static_cast<std::uint8_t>(40 * p)));
  v.Run();
}

// Each remote pane p uses buttons 4p to 4p+3, as the tests below use them: block, zoom window,
// photo and one that does nothing. Here the zoom window is opened first, so blocking must hide it
// too.
TEST(Block, HidesTheViewAndItsWindowOnceThenTheOpenButtonBringsItBack) {
  for (int p = 1; p <= 2; ++p) {
    VideoClient v;
    OpenView(v, p);
    ToolButton(v.c, 4 * p + 1);  // its zoom window
    ToolButton(v.c, 4 * p);      // block
    EXPECT_TRUE(v.c.vchat.show_flag[static_cast<std::size_t>(p)]);
    EXPECT_FALSE(v.f().tamlin1[p].Visible());
    EXPECT_FALSE(v.f().PicLocal[p].Visible());
    EXPECT_TRUE(v.f().ImgShow[p].Visible());
    EXPECT_FALSE(Window(v.c, p)->Visible());
    EXPECT_TRUE(Window(v.c, p)->Loaded());  // hidden, not unloaded
    EXPECT_EQ(v.f().tamlin1[p].Drawing() == nullptr, p == 1);  // only view 1 is blanked
    ToolButton(v.c, 4 * p);  // blocked already: nothing
    EXPECT_TRUE(v.f().ImgShow[p].Visible());
    // The show button clears show_flag and turns the view's own timer back on, Timer_Tamlin1 for
    // seat 1 and Timer_Tamlin2 for seat 2.
    ShowButton(v.c, p);
    EXPECT_FALSE(v.c.vchat.show_flag[static_cast<std::size_t>(p)]);
    EXPECT_TRUE(v.f().tamlin1[p].Visible());
    EXPECT_FALSE(v.f().ImgShow[p].Visible());
    EXPECT_TRUE((p == 1 ? v.f().Timer_Tamlin1 : v.f().Timer_Tamlin2).Enabled());
  }
}

TEST(Zoom, EachButtonTogglesItsOwnWindowAndTheTimerDrawsOnlyAShownOne) {
  VideoClient v;
  OpenView(v, 2);
  ToolButton(v.c, 9);
  VideoWindow& w2 = *v.c.frm_Remote2;
  EXPECT_TRUE(w2.Visible());
  EXPECT_TRUE(w2.TopMost());
  EXPECT_EQ(v.c.vchat.ZoomView, 2);
  // 120 ms is long enough for the zoom timer to draw the shown window at least once.
  v.Run(120);
  EXPECT_TRUE(w2.tamlin1.Drawing());
  ToolButton(v.c, 5);
  EXPECT_TRUE(v.c.frm_Remote1->Visible());
  EXPECT_TRUE(w2.Visible());  // independent
  ToolButton(v.c, 9);
  EXPECT_FALSE(w2.Loaded());
  // A window closed within 100 ms of its size change stays closed and undrawn.
  ToolButton(v.c, 9);
  WindowButton(v.c, w2, 1);
  WindowButton(v.c, w2, 0);
  // The frames drawn so far are noted so the 150 ms run can show that the closed window received
  // no further drawing.
  const auto drawn = w2.tamlin1.FramesShown();
  v.Run(150);
  EXPECT_FALSE(w2.Loaded());
  EXPECT_EQ(w2.tamlin1.FramesShown(), drawn);
}

// Tip widths scale with ScaleX, so both screen scales must give 54 and 28 units times the scale.
// The tip's left edge lines up with the right edge of own-pane button 1.
TEST(Hover, PicturesAndTheTipBox) {
  for (bool reduced : {false, true}) {
    VideoClient v(reduced);
    const double sx = static_cast<double>(v.c.table.ScaleX);
    ToolButtonHover(v.c, 3);
    EXPECT_TRUE(v.f().Tiplbl.Visible());
    EXPECT_EQ(v.f().Tiplbl.Text(), "关闭视频");
    EXPECT_DOUBLE_EQ(v.f().Tiplbl.Width(), 54 * sx);
    ToolButtonHover(v.c, 1);
    EXPECT_DOUBLE_EQ(v.f().Tiplbl.Width(), 28 * sx);
    const toolkit::Image& b = v.f().ImCmd[1];
    EXPECT_DOUBLE_EQ(v.f().Tiplbl.Left(), v.f().PicLocal[0].Left() + b.Left() + b.Width());
    ToolButtonHover(v.c, 7);  // a remote button: its picture, no tip change
    EXPECT_TRUE(v.c.vchat.ImCmdHover[7]);
    ToolBarMove(v.c);
    EXPECT_FALSE(v.f().Tiplbl.Visible());
    for (bool h : v.c.vchat.ImCmdHover) EXPECT_FALSE(h);
  }
  VideoClient v;
  EXPECT_EQ(v.f().ImCmd[7].ToolTipText(), "加为好友");
  // Buttons 7 and 11 are the last button of each remote pane; pressing them must leave the fake
  // link with no calls.
  ToolButton(v.c, 7);  // does nothing
  ToolButton(v.c, 11);
  EXPECT_TRUE(v.link().calls.empty());
}

// Closing the own pane only stops capture; CaptureOn stays set, so the show button restarts the
// camera. The plug-in state changes only whether the avatar shows.
TEST(OwnPane, CloseAndReopenWhileTheCameraIsWanted) {
  for (bool plugin : {false, true}) {
    VideoClient v;
    v.c.props.Prop_GameDllState = plugin ? 1 : 0;
    StartLocalVideo(v.c);
    ShowLocalVideo(v.c, true);
    ToolButton(v.c, 3);
    EXPECT_EQ(v.camera->calls.back(), "StopCapture");
    EXPECT_FALSE(v.f().brisel1.Visible());
    EXPECT_TRUE(v.f().ImgShow[0].Visible());
    EXPECT_EQ(v.f().Tou[0].Visible(), !plugin);  // the plug-in keeps the avatar hidden
    EXPECT_TRUE(v.c.vchat.CaptureOn);
    ShowButton(v.c, 0);
    EXPECT_EQ(v.camera->calls.back(), "StartCapture");
    EXPECT_TRUE(v.f().brisel1.Visible());
    EXPECT_FALSE(v.f().ImgShow[0].Visible());
  }
}

// tm_year counts from 1900, so 110 is 2010, and month 0 is January. Written unpadded, this gives
// 2010, 1, 14, 9, 5 and 7, joined as 2010114957.
TEST(PhotoNames, DigitsWithoutLeadingZeros) {
  std::tm t{};
  t.tm_year = 110;
  t.tm_mon = 0;
  t.tm_mday = 14;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(PhotoName(t), "2010114957.bmp");
  std::tm nov = t, jan = t;  // 1 November and 11 January give the same digits
  nov.tm_mon = 10;
  nov.tm_mday = 1;
  jan.tm_mon = 0;
  jan.tm_mday = 11;
  EXPECT_EQ(PhotoName(nov), PhotoName(jan));
}

// The directory listing is sorted so the files come in a stable order.
std::vector<std::filesystem::path> Photos(const std::string& folder) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Photos, TwoInOneSecondKeepBothWholeAndSayItOnce) {
  VideoClient v;
  v.c.vchat.OwnFrame = SolidFrame(10, 20, 30);
  // Button 2 photographs the own frame; pressed twice in one run, both photos fall within the same
  // second.
  ToolButton(v.c, 2);
  ToolButton(v.c, 2);
  const std::string folder = PhotoFolder(v.c);
  EXPECT_EQ(folder, v.c.home->Path() + "/photo");
  const auto files = Photos(folder);
  ASSERT_EQ(files.size(), 2u);  // a same-second name took "-2"; nothing temporary is left
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const platform::FrameBytes bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, v.c.vchat.OwnFrame) << file;
  }
  // The success line is expected as the first list entry.
  EXPECT_EQ(v.f().Sysmsg[0].List(0), "照相成功,照片保存在本机相册中。");
}

TEST(Photos, NoFrameNothingUnwritableFolderSaysSo) {
  VideoClient v;
  // Button 6 photographs view 1, which has no frame yet, so no folder is made and no message is
  // given.
  ToolButton(v.c, 6);  // view 1 has no frame
  EXPECT_FALSE(std::filesystem::exists(PhotoFolder(v.c)));
  EXPECT_EQ(v.f().Sysmsg[0].ListCount(), 0);
  // A folder that cannot be made: a file stands in its way.
  const std::string blocker = v.c.home->File("photo");
  std::ofstream(blocker) << "x";
  v.c.vchat.Remote2Frame = SolidFrame(1);
  // Button 10 photographs view 2's frame, but the file named photo stops the folder from being
  // made.
  ToolButton(v.c, 10);
  EXPECT_EQ(v.f().Sysmsg[0].List(0), "照片保存失败。");
  EXPECT_TRUE(std::filesystem::is_regular_file(blocker));
}

TEST(Album, MakesTheFolderAndOpensIt) {
  VideoClient v;
  // Button 0 makes the photo folder when it is missing and hands its path to the shell to open.
  ToolButton(v.c, 0);
  EXPECT_TRUE(std::filesystem::is_directory(PhotoFolder(v.c)));
  EXPECT_EQ(v.t->shell->opened, (std::vector<std::string>{PhotoFolder(v.c)}));
}

}  // namespace
}  // namespace pelmark::video
