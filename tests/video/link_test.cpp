// The video link hand by hand: pacing, link states, the walks, requests, peer frames, the own
// camera, closing, players going, leaving, minimising, shutdown and the settings' switch.
#include <gtest/gtest.h>

#include <algorithm>

#include "video/video_fixture.h"

namespace pelmark::video {
namespace {

using testing::SolidFrame;
using testing::VideoClient;

// Own frames 1..n captured at link state s; the ordinals of those sent on link 1.
std::vector<int> SentAt(VideoClient& v, int n, int firstOrdinal = 1) {
  std::vector<int> sent;
  for (int i = firstOrdinal; i < firstOrdinal + n; ++i) {
    const std::size_t before = v.link().framesSent.size();
    OnFrameCaptured(v.c, SolidFrame(static_cast<std::uint8_t>(i)));
    if (v.link().framesSent.size() > before) sent.push_back(i);
  }
  return sent;
}

TEST(Pacing, ByLinkState) {
  struct Case {
    int state;
    std::vector<int> sent;
  };
  const Case cases[] = {
      {9, {}},
      {12, {1, 2, 3, 24, 45, 66}},
      {15, {}},  // filled below: every frame
  };
  for (const Case& k : cases) {
    VideoClient v;
    v.link().UserCount = 2;
    v.link().ids[1] = "bob";
    v.link().states[1] = static_cast<std::int16_t>(k.state);
    const std::vector<int> sent = SentAt(v, 70);
    if (k.state == 15) {
      EXPECT_EQ(sent.size(), 70u);
    } else {
      EXPECT_EQ(sent, k.sent) << "state " << k.state;
    }
    // The own frame is kept whatever the link does with it.
    EXPECT_EQ(v.c.vchat.OwnFrame, SolidFrame(70));
  }
}

TEST(Pacing, AFullSpellKeepsTheReducedCounter) {
  VideoClient v;
  v.link().UserCount = 2;
  v.link().ids[1] = "bob";
  v.link().states[1] = 12;
  EXPECT_EQ(SentAt(v, 10), (std::vector<int>{1, 2, 3}));  // counter at 10 now
  v.link().states[1] = 15;
  EXPECT_EQ(SentAt(v, 5, 11).size(), 5u);
  v.link().states[1] = 12;
  // The count goes on from 10 where it stood: 13 more held back, then one sent.
  EXPECT_EQ(SentAt(v, 15, 16), (std::vector<int>{29}));
}

TEST(LinkStates, OnlyUsableStatesGetFormatSettingAndLastFrame) {
  for (int state : {13, 14, 15}) {
    VideoClient v;
    v.link().ids[2] = "carol";
    v.c.vchat.OwnFrame = SolidFrame(1);
    v.link().FireLinkState(2, state);
    v.Run();
    if (state == 13) {
      EXPECT_TRUE(v.link().calls.empty());
    } else {
      EXPECT_EQ(v.link().calls, (std::vector<std::string>{"format 2", "setting 2", "frame 2"}));
    }
  }
  VideoClient empty;  // no own frame yet: nothing empty is sent
  empty.link().FireLinkState(1, 15);
  empty.Run();
  EXPECT_EQ(empty.link().calls, (std::vector<std::string>{"format 1", "setting 1"}));
}

TEST(Walks, PickTheLinkOfTheNameElseAFreeOne) {
  struct Case {
    const char* what;
    std::string id1, id2;
    int state1, state2;
    std::vector<std::string> walkA;  // ServerState 2, bob only
    std::vector<std::string> walkB;  // the first bidding, bob only
  };
  const Case cases[] = {
      {"bob on link 2, link 1 free", "", "bob", 0, 5, {"connect 2 bob"}, {"connect 1 bob"}},
      {"both free", "", "", 0, 0, {"connect 2 bob"}, {"connect 1 bob"}},
      {"bob on link 1 in use", "bob", "", 15, 0, {}, {}},
      {"link 1 taken by dave", "dave", "", 15, 0, {"connect 2 bob"}, {"connect 2 bob"}},
  };
  for (const Case& k : cases) {
    for (bool walkB : {false, true}) {
      VideoClient v;
      v.c.custom[2].name.clear();
      v.link().ids[1] = k.id1;
      v.link().ids[2] = k.id2;
      v.link().states[1] = static_cast<std::int16_t>(k.state1);
      v.link().states[2] = static_cast<std::int16_t>(k.state2);
      v.link().UserCount = 2;
      if (walkB) {
        RequestVideo(v.c);
      } else {
        v.link().FireServerState(2);
        v.Run();
      }
      EXPECT_EQ(v.link().Calls("connect"), walkB ? k.walkB : k.walkA) << k.what << (walkB ? " B" : " A");
    }
  }
}

TEST(Requests, OncePerLoginAndOncePerDeal) {
  VideoClient v;
  LoginVideoServer(v.c);
  EXPECT_EQ(v.link().Calls("login"), (std::vector<std::string>{"login alice"}));
  EXPECT_EQ(v.link().ServerPort, 8888);
  EXPECT_EQ(v.link().ServerHost, "127.0.0.1");
  v.link().FireServerState(2);
  v.link().FireServerState(0);
  v.link().FireServerState(2);  // the same login: no second round
  v.Run();
  EXPECT_EQ(v.link().Calls("connect").size(), 2u);
  // The first bidding asks again for links still below 10; the second does not.
  RequestVideo(v.c);
  RequestVideo(v.c);
  EXPECT_EQ(v.link().Calls("connect").size(), 4u);
  // The next deal allows both again.
  LoginVideoServer(v.c);
  v.link().FireServerState(2);
  v.Run();
  RequestVideo(v.c);
  EXPECT_EQ(v.link().Calls("connect").size(), 8u);
}

TEST(Requests, NothingWhileVideoIsOff) {
  VideoClient v;
  v.c.vchat.VideoOn = false;
  LoginVideoServer(v.c);
  RequestVideo(v.c);
  OnHandOver(v.c, protocol::HandOverMsg{});
  EXPECT_TRUE(v.link().calls.empty());
  EXPECT_TRUE(v.c.vchat.VideoConnecting);  // the request is used up for this deal all the same
}

TEST(PeerFrames, WhatIsShownStoredOrDropped) {
  const platform::FrameBytes frame = SolidFrame(200);
  {
    VideoClient v;  // a link number beyond UserCount
    v.link().UserCount = 2;
    v.link().FirePeerFrame(3, frame);
    v.Run();
    EXPECT_TRUE(v.c.vchat.Remote1Frame.empty() && v.c.vchat.Remote2Frame.empty());
  }
  {
    VideoClient v;  // an unknown user: both backdrops go
    v.link().UserCount = 2;
    v.link().ids[1] = "mallory";
    v.link().states[1] = 15;
    v.f().ImgReplace[0].SetVisible(true);
    v.link().FirePeerFrame(1, frame);
    v.Run();
    EXPECT_FALSE(v.f().ImgReplace[0].Visible());
    EXPECT_FALSE(v.f().tamlin1[1].Visible());
  }
  {
    VideoClient v;  // blocked 1: not stored; blocked 2: stored, not shown
    v.link().UserCount = 2;
    v.link().ids[1] = "bob";
    v.link().ids[2] = "carol";
    v.link().states[1] = v.link().states[2] = 15;
    v.c.vchat.show_flag[1] = v.c.vchat.show_flag[2] = true;
    v.link().FirePeerFrame(1, frame);
    v.link().FirePeerFrame(2, frame);
    v.Run();
    EXPECT_TRUE(v.c.vchat.Remote1Frame.empty());
    EXPECT_EQ(v.c.vchat.Remote2Frame, frame);
    EXPECT_FALSE(v.f().tamlin1[2].Visible());
  }
  {
    VideoClient v;  // bytes that are no frame: not drawn, not stored
    v.link().UserCount = 2;
    v.link().ids[2] = "carol";
    v.link().states[2] = 15;
    platform::FrameBytes bad = frame;
    bad[28] = 32;  // 32 bits a pixel
    v.link().FirePeerFrame(2, bad);
    v.Run();
    EXPECT_TRUE(v.c.vchat.Remote2Frame.empty());
    EXPECT_FALSE(v.f().tamlin1[2].Visible());
  }
  {
    VideoClient v;  // an empty name on a free link matches no empty seat
    v.c.custom[1].name.clear();
    v.link().UserCount = 2;
    v.link().states[1] = 15;
    v.link().FirePeerFrame(1, frame);
    v.Run();
    EXPECT_TRUE(v.c.vchat.Remote1Frame.empty());
    EXPECT_FALSE(v.f().tamlin1[1].Visible());
  }
}

TEST(PeerFrames, TheFirstFrameOpensTheViewWithTheBackdropOfTheScale) {
  for (bool reduced : {false, true}) {
    VideoClient v(reduced);
    v.link().UserCount = 2;
    v.link().ids[2] = "carol";
    v.link().states[2] = 12;
    v.link().FirePeerFrame(2, SolidFrame(0, 0, 255));
    v.Run();
    const int shown = reduced ? 1 : 0;
    EXPECT_TRUE(v.f().ImgReplace[shown].Visible()) << reduced;
    EXPECT_FALSE(v.f().ImgReplace[1 - shown].Visible());
    EXPECT_TRUE(v.f().tamlin1[2].Visible());
    EXPECT_TRUE(v.f().ImgKuang[2].Visible());
    EXPECT_TRUE(v.f().PicLocal[2].Visible());
    EXPECT_TRUE(v.c.vchat.Data_first_arrive[2]);
    ASSERT_TRUE(v.f().tamlin1[2].Drawing());
    EXPECT_EQ(v.f().tamlin1[2].Drawing()->At(5, 5), 0xFFFF0000u);
    // The redraw timer draws the stored frame twice, 30 ms later.
    const auto shownBefore = v.f().tamlin1[2].FramesShown();
    v.Run(40);
    EXPECT_EQ(v.f().tamlin1[2].FramesShown(), shownBefore + 2);
  }
}

TEST(OwnCamera, StartsOnlyWithVideoOnAndACamera) {
  {
    VideoClient v;
    v.c.vchat.VideoOn = false;
    StartLocalVideo(v.c);
    EXPECT_TRUE(v.camera->calls.empty());
    EXPECT_FALSE(v.c.vchat.CaptureOn);
  }
  {
    VideoClient v;
    v.camera->startResult = 1;  // no camera, or in use
    StartLocalVideo(v.c);
    EXPECT_FALSE(v.c.vchat.CaptureOn);
    EXPECT_FALSE(v.f().brisel1.Visible());
    EXPECT_EQ(v.f().Sysmsg[0].List(0), "您没有视频设备或您的视频源正在使用。");
  }
  {
    VideoClient v;
    StartLocalVideo(v.c);
    EXPECT_EQ(v.camera->calls, (std::vector<std::string>{"Prepare", "StartCapture"}));
    EXPECT_TRUE(v.c.vchat.CaptureOn);
    EXPECT_TRUE(v.c.vchat.CaptureStart);
    EXPECT_FALSE(v.f().brisel1.Visible());  // the main loop shows it four ticks later
    EXPECT_DOUBLE_EQ(v.f().brisel1.Height(), v.f().Tou[0].Height() - 7);
    EXPECT_DOUBLE_EQ(v.f().PicLocal[0].Top(), v.f().brisel1.Top() + v.f().brisel1.Height());
    v.camera->Capture(SolidFrame(1));  // a hidden pane draws nothing
    v.Run();
    EXPECT_FALSE(v.f().brisel1.Drawing());
    ShowLocalVideo(v.c, true);
    EXPECT_TRUE(v.f().brisel1.Visible());
    EXPECT_TRUE(v.f().PicLocal[0].Visible());
    // The shown pane is the camera's preview: every frame captured is drawn in it.
    v.camera->Capture(SolidFrame(0, 0, 0xFF));
    v.Run();
    ASSERT_TRUE(v.f().brisel1.Drawing());
    EXPECT_EQ(v.f().brisel1.Drawing()->At(5, 5), 0xFFFF0000u);
    // A second player-information message for the own seat hides the pane until the next deal.
    StartLocalVideo(v.c);
    EXPECT_FALSE(v.f().brisel1.Visible());
    EXPECT_EQ(v.camera->calls.size(), 2u);
  }
}

// The camera runs while its pictures go somewhere: the pane in view (or about to show), the own
// window, a link that takes frames. Otherwise it stops, and starts again once they are wanted.
TEST(OwnCamera, RunsOnlyWhileSomethingShowsOrSendsIt) {
  VideoClient v;
  v.f().Show();
  const auto tick = [&v] {
    FitCaptureToUse(v.c);
    return v.camera->running;
  };
  StartLocalVideo(v.c);
  EXPECT_TRUE(tick());  // the pane shows in four ticks
  ShowLocalVideo(v.c, true);
  v.c.vchat.CaptureStart = false;
  EXPECT_TRUE(tick());
  v.f().SetWindowState(toolkit::kMinimized);
  EXPECT_FALSE(tick());
  EXPECT_FALSE(tick());
  EXPECT_EQ(v.camera->calls.back(), "StopCapture");
  v.link().UserCount = 2;
  v.link().states[2] = 12;  // a peer takes our frames even with the table minimised
  EXPECT_TRUE(tick());
  v.link().states[2] = 5;  // asked, not yet usable
  EXPECT_FALSE(tick());
  v.f().SetWindowState(toolkit::kNormal);
  EXPECT_TRUE(tick());
  const std::size_t calls = v.camera->calls.size();
  EXPECT_TRUE(tick());
  EXPECT_EQ(v.camera->calls.size(), calls);  // a running camera is left alone
  v.f().brisel1.SetVisible(false);
  EXPECT_FALSE(tick());
  ShowButton(v.c, 0);  // the player shows the pane again: one start, not two
  EXPECT_TRUE(tick());
  EXPECT_EQ(std::count(v.camera->calls.begin() + static_cast<std::ptrdiff_t>(calls), v.camera->calls.end(),
                       std::string("StartCapture")),
            1);

  // Video off, or a camera that is off, is not started by the tick.
  v.c.vchat.VideoOn = false;
  SwitchVideo(v.c, false);
  EXPECT_FALSE(tick());
  VideoClient none;
  none.camera->startResult = 1;
  StartLocalVideo(none.c);
  FitCaptureToUse(none.c);
  EXPECT_EQ(none.camera->calls, (std::vector<std::string>{"Prepare", "StartCapture"}));
}

TEST(Closing, TheSettlementClosesEverything) {
  VideoClient v;
  StartLocalVideo(v.c);
  ShowLocalVideo(v.c, true);
  v.link().UserCount = 2;
  v.link().ids[1] = "bob";
  v.link().ids[2] = "carol";
  v.link().states[1] = v.link().states[2] = 15;
  v.link().FirePeerFrame(1, SolidFrame(1));
  v.link().FirePeerFrame(2, SolidFrame(2));
  v.Run();
  v.c.vchat.LinkFrameCount[1] = 7;
  v.link().calls.clear();
  OnHandOver(v.c, protocol::HandOverMsg{});
  EXPECT_EQ(v.link().calls, (std::vector<std::string>{"disconnect 1", "disconnect 2", "logout"}));
  for (int p = 1; p <= 2; ++p) {
    EXPECT_FALSE(v.f().tamlin1[p].Visible());
    EXPECT_FALSE(v.c.vchat.Data_first_arrive[static_cast<std::size_t>(p)]);
    EXPECT_TRUE(v.f().Tou[p].Visible());
  }
  EXPECT_EQ(v.c.vchat.LinkFrameCount[1], 0);
  EXPECT_TRUE(v.c.vchat.Remote1Frame.empty() && v.c.vchat.Remote2Frame.empty());
  EXPECT_EQ(v.camera->calls.back(), "StopCapture");
  EXPECT_FALSE(v.f().brisel1.Visible());
  EXPECT_FALSE(v.c.vchat.CaptureOn);
  EXPECT_TRUE(v.c.vchat.LinksRequested);
}

// The player-left message naming `name`.
protocol::PlayerLeftMsg Left(const std::string& name) {
  protocol::PlayerLeftMsg m;
  m.name = name;
  return m;
}

TEST(PlayersGoing, LeftAndCoinsShortResetThePositionAndDropItsLinks) {
  for (bool coinsShort : {false, true}) {
    VideoClient v;
    v.link().UserCount = 2;
    v.link().ids[2] = "bob";  // bob on the other link number
    v.link().states[2] = 15;
    v.link().FirePeerFrame(2, SolidFrame(9));
    v.Run();
    ASSERT_TRUE(v.f().tamlin1[1].Visible());
    v.c.vchat.LinkFrameCount[1] = 5;
    if (coinsShort) {
      OnSeatEmptied(v.c, 1, "bob");
    } else {
      OnPlayerLeft(v.c, Left("bob"));
    }
    EXPECT_FALSE(v.f().tamlin1[1].Visible());
    EXPECT_FALSE(v.f().PicLocal[1].Visible());
    EXPECT_TRUE(v.c.vchat.Remote1Frame.empty());
    EXPECT_EQ(v.c.vchat.LinkFrameCount[1], 0);
    EXPECT_EQ(v.link().Calls("disconnect"), (std::vector<std::string>{"disconnect 2"}));
  }
  VideoClient own;  // the own name and an empty one touch nothing
  OnPlayerLeft(own.c, Left("alice"));
  OnPlayerLeft(own.c, Left(""));
  EXPECT_TRUE(own.link().calls.empty());
}

TEST(Leaving, StopsTheCameraDropsBothLinksAndUnloadsTheRemoteWindows) {
  VideoClient v;
  StartLocalVideo(v.c);
  ToolButton(v.c, 5);  // frm_Remote1 open
  ASSERT_TRUE(v.c.frm_Remote1->Loaded());
  LeaveTable(v.c);
  EXPECT_EQ(v.camera->calls.back(), "StopCapture");
  EXPECT_EQ(v.link().calls, (std::vector<std::string>{"disconnect 1", "disconnect 2", "logout"}));
  EXPECT_FALSE(v.c.frm_Remote1->Loaded());

  VideoClient off;  // video off: no video control is touched
  off.c.vchat.VideoOn = false;
  LeaveTable(off.c);
  EXPECT_TRUE(off.link().calls.empty());
  EXPECT_TRUE(off.camera->calls.empty());
}

TEST(Minimise, UnloadsShownWindowsShutdownReleasesTheCamera) {
  VideoClient v;
  StartLocalVideo(v.c);
  ToolButton(v.c, 1);
  ToolButton(v.c, 9);
  OnTableMinimised(v.c);
  EXPECT_FALSE(v.c.frm_Local->Loaded());
  EXPECT_FALSE(v.c.frm_Remote2->Loaded());
  Shutdown(v.c);
  EXPECT_EQ(v.link().calls.back(), "logout");
  EXPECT_EQ(v.camera->calls.back(), "Release");
}

TEST(Switch, OffStopsEvenAHiddenCaptureOnStartsTheCamera) {
  VideoClient v;
  StartLocalVideo(v.c);  // running, pane not shown yet
  v.c.vchat.VideoOn = false;
  SwitchVideo(v.c, false);
  EXPECT_EQ(v.camera->calls.back(), "StopCapture");
  EXPECT_FALSE(v.c.vchat.CaptureStart);
  EXPECT_TRUE(v.c.vchat.CaptureOn);  // wanted still: switching on starts it again
  EXPECT_EQ(v.link().calls.back(), "logout");
  EXPECT_FALSE(v.c.vchat.VideoLinkUp);
  v.c.vchat.VideoOn = true;
  SwitchVideo(v.c, true);
  EXPECT_EQ(v.camera->calls.back(), "StartCapture");
  EXPECT_TRUE(v.f().brisel1.Visible());
  EXPECT_EQ(v.link().calls.back(), "login alice");
  EXPECT_TRUE(v.c.vchat.VideoLinkUp);

  VideoClient never;  // video was off at the player-information message: on starts the camera
  never.c.vchat.VideoOn = false;
  StartLocalVideo(never.c);
  never.c.vchat.VideoOn = true;
  SwitchVideo(never.c, true);
  EXPECT_TRUE(never.c.vchat.CaptureOn);
}

TEST(Switch, TheSettingsRowCallsIt) {
  VideoClient v;
  ASSERT_TRUE(v.c.hooks.switchVideo);
  v.c.hooks.switchVideo(false);
  EXPECT_EQ(v.link().calls.back(), "logout");
}

TEST(Props, ToldWhenAViewComesAndGoes) {
  VideoClient v;
  std::vector<std::pair<bool, int>> told;
  v.c.hooks.recState = [&](int kind, bool closed, int p) {
    EXPECT_EQ(kind, 2);
    told.emplace_back(closed, p);
  };
  v.c.props.Prop_GameDllState = 1;
  v.link().UserCount = 2;
  v.link().ids[1] = "bob";
  v.link().states[1] = 15;
  v.link().FirePeerFrame(1, SolidFrame(3));
  v.Run();
  ToolButton(v.c, 4);  // block
  EXPECT_EQ(told, (std::vector<std::pair<bool, int>>{{false, 1}, {true, 1}}));
  v.c.props.Prop_GameDllState = 0;
  ShowButton(v.c, 1);
  EXPECT_EQ(told.size(), 2u);  // not while the plug-in is off
  // The pointer over a remote view or the own pane reaches the plug-in's overlay.
  std::vector<int> views;
  v.c.hooks.viewMouseMove = [&](int view, double, double) { views.push_back(view); };
  v.f().tamlin1[1].MouseMove(0, 0, 3, 4);
  v.f().brisel1.MouseMove(0, 0, 3, 4);
  EXPECT_EQ(views, (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace pelmark::video
