// The plug-in's start and shutdown, the frames handed to it, the table hooks, notices, the
// overlay and the text helpers.
#include <gtest/gtest.h>

#include <algorithm>

#include "props_fixture.h"
#include "table/exit_form.h"

namespace pelmark::props {
namespace {

using testing::PropsTable;
using platform::PropLoad;

TEST(PropsStart, StatesAfterTheFirstPlayerInformation) {
  struct Case {
    const char* name;
    PropLoad load;
    bool loggedIn, propsOff, init, bao;
    bool goodLayout;
    std::int16_t state;
    bool poll;
  };
  const Case cases[] = {
      {"missing", PropLoad::kMissing, true, false, true, false, true, kPropsOff, false},
      {"refused", PropLoad::kRefused, true, false, true, false, true, kPropsOff, false},
      {"not logged in", PropLoad::kLoaded, false, false, true, false, true, kPropsOff, false},
      {"forbidden by byte 255", PropLoad::kLoaded, true, true, true, false, true, kPropsOff, false},
      {"Initdll refuses", PropLoad::kLoaded, true, false, false, false, true, kPropsNotStarted, false},
      {"started", PropLoad::kLoaded, true, false, true, false, true, kPropsStarted, true},
      {"with chests", PropLoad::kLoaded, true, false, true, true, true, kPropsWithChests, true},
      {"chests, bad layout", PropLoad::kLoaded, true, false, true, true, false, kPropsStarted, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PropsTable p;
    p.fake.load = k.load;
    p.c.session.LoggedIn = k.loggedIn;
    p.fake.initResult = k.init;
    p.fake.baoResult = k.bao;
    p.fake.layout = testing::GoodLayout();
    if (!k.goodLayout) p.fake.layout.chestSlots.pop_back();
    p.c.PlayerInfo[0].Coins = 100;
    AfterPlayerInfo(p.c, 0, k.propsOff);
    EXPECT_EQ(p.c.props.Prop_GameDllState, k.state);
    EXPECT_EQ(p.c.props.PropPoll, k.poll);
    if (k.poll) {
      EXPECT_TRUE(p.c.MainForm->ImgProp.Exists(9));
      EXPECT_TRUE(p.c.MainForm->Bank.Visible());
      EXPECT_TRUE(p.c.MainForm->KeyPreview());
    }
  }
}

TEST(PropsStart, InitdllGetsTheLineAndTheSizeModeAndThePlayersFollow) {
  PropsTable p;
  p.Start();
  ASSERT_EQ(p.fake.starts.size(), 1u);
  EXPECT_EQ(p.fake.starts[0].account, "alice");
  EXPECT_EQ(p.fake.starts[0].password, "s3cret");
  EXPECT_EQ(p.fake.starts[0].propArg, 7);
  EXPECT_EQ(p.fake.starts[0].sizeMode, 1);
  p.c.PlayerInfo[2].Nick = "carol";
  p.c.PlayerInfo[2].Coins = 5;
  p.c.PlayerInfo[2].Figure = "w3";
  p.c.custom[2].name = "c1";
  BeforePlayerInfo(p.c, 2);
  AfterPlayerInfo(p.c, 2, false);
  EXPECT_TRUE(p.fake.Called("ClearUser 2"));
  ASSERT_EQ(p.fake.users.size(), 2u);
  EXPECT_EQ(p.fake.users[1].nick, "carol");
  EXPECT_EQ(p.fake.users[1].figure, "w3");
  EXPECT_EQ(p.fake.users[1].position, 2);
  // A player without coins is not told to the plug-in.
  p.c.PlayerInfo[1].Coins = 0;
  AfterPlayerInfo(p.c, 1, false);
  EXPECT_EQ(p.fake.users.size(), 2u);
}

TEST(PropsStart, RefusalsAndRestarts) {
  // Initdll refusing releases the object; the next player information creates it again.
  {
    PropsTable p;
    p.fake.initResult = false;
    p.Start();
    EXPECT_TRUE(p.fake.Called("Release"));
    p.fake.initResult = true;
    p.Start();
    EXPECT_EQ(p.fake.creates, 2);
    EXPECT_EQ(p.c.props.Prop_GameDllState, kPropsStarted);
  }
  // A refused library is tried once for the run.
  {
    PropsTable p;
    p.fake.load = PropLoad::kRefused;
    p.Start();
    EXPECT_TRUE(p.c.props.RefusedForRun);
    p.c.props.Prop_GameDllState = kPropsNotStarted;  // even were the state reset
    p.Start();
    EXPECT_EQ(p.fake.creates, 1);
    EXPECT_EQ(p.c.props.Prop_GameDllState, kPropsOff);
  }
  // Forbidden by the first table: later tables that allow props do not start it.
  {
    PropsTable p;
    AfterPlayerInfo(p.c, 0, true);
    p.Start();
    EXPECT_EQ(p.fake.creates, 0);
    EXPECT_EQ(p.c.props.Prop_GameDllState, kPropsOff);
  }
  // A shutdown keeps the object: the next start reuses it without a second Create.
  {
    PropsTable p;
    p.Start();
    ExitPropPlugin(p.c, 0);
    EXPECT_EQ(p.c.props.Prop_GameDllState, kPropsNotStarted);
    EXPECT_FALSE(p.c.props.PropPoll);
    EXPECT_TRUE(p.fake.Called("InitExit 0"));
    p.Start();
    EXPECT_EQ(p.fake.creates, 1);
    EXPECT_EQ(p.fake.Count("Initdll"), 2);
  }
  // SetUserinfo refused: shutdown, then off for the run.
  {
    PropsTable p;
    p.fake.userinfoResult = false;
    p.Start();
    EXPECT_TRUE(p.fake.Called("InitExit 0"));
    EXPECT_EQ(p.c.props.Prop_GameDllState, kPropsOff);
  }
}

TEST(PropsStart, ShutdownClearsTheChestImagesAndTheLabelAndUnloadReleases) {
  PropsTable p;
  p.Start(true);
  auto& f = *p.c.MainForm;
  f.ImgProp[3].SetVisible(true);
  f.LbProp.SetCaption("x");
  f.LbProp.SetVisible(true);
  p.c.props.ChestChoosing = true;
  const base::AliveToken chests = p.c.props.ChestLife.Token();
  ASSERT_TRUE(p.c.props.ChestPic);
  UnloadPropPlugin(p.c);
  // What the start decoded from the plug-in's layout is not held for a plug-in that is gone.
  EXPECT_FALSE(p.c.props.ChestPic);
  EXPECT_FALSE(p.c.props.AwardPic);
  EXPECT_TRUE(p.c.props.Layout.chestSlots.empty());
  EXPECT_TRUE(p.fake.Called("InitExit 1"));
  EXPECT_TRUE(p.fake.Called("Release"));
  EXPECT_FALSE(f.ImgProp.Exists(3));
  EXPECT_FALSE(f.LbProp.Visible());
  EXPECT_EQ(f.LbProp.Caption(), "");
  EXPECT_FALSE(p.c.props.ChestChoosing);
  EXPECT_FALSE(chests);  // a chest flight waiting now would end
}

// The player information shows the avatar once the plug-in has been told of the player (or has
// refused him); without a plug-in object or without coins the avatar stays as it was.
TEST(PropsStart, TheAvatarShowsAfterThePlayerIsTold) {
  struct Case {
    const char* name;
    PropLoad load;
    bool userinfo;
    double coins;
    bool shown;
  };
  const Case cases[] = {
      {"told", PropLoad::kLoaded, true, 100, true},
      {"refused", PropLoad::kLoaded, false, 100, true},
      {"no coins", PropLoad::kLoaded, true, 0, false},
      {"no plug-in", PropLoad::kMissing, true, 100, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PropsTable p;
    p.fake.load = k.load;
    p.fake.userinfoResult = k.userinfo;
    p.c.MainForm->Tou[1].SetVisible(false);
    p.c.PlayerInfo[1].Nick = "bob";
    p.c.PlayerInfo[1].Coins = k.coins;
    AfterPlayerInfo(p.c, 1, false);
    EXPECT_EQ(p.c.MainForm->Tou[1].Visible(), k.shown);
  }
}

TEST(PropsFrames, PassedOnlyWhileRunningAndType46HoldsTheSettlement) {
  PropsTable p;
  OnPropFrame(p.c, p.Frame(44));
  EXPECT_TRUE(p.fake.received.empty());
  p.Start();
  for (std::uint8_t type : {44, 45, 46, 77}) OnPropFrame(p.c, p.Frame(type));
  ASSERT_EQ(p.fake.received.size(), 4u);
  EXPECT_EQ(p.fake.received[3][3], 77);
  EXPECT_TRUE(p.c.props.ScoreInfoPending);
}

TEST(PropsFrames, ChatFramesOfThePluginReachItWholeOtherLinesDoNot) {
  PropsTable p;
  p.Start();
  protocol::ChatMsg frame;
  frame.subtype = protocol::chat::kSubtypePropFrame2;
  frame.text = "plug-in bytes";
  protocol::MessageBlock sent = frame.Build();
  sent.SetU8(250, 0x5A);  // a byte the client has no name for travels too
  protocol::ChatMsg line;
  line.text = "hi";
  OnChat(p.c, protocol::ChatMsg::Read(line.Build()));
  EXPECT_TRUE(p.fake.received.empty());
  OnChat(p.c, protocol::ChatMsg::Read(sent));
  ASSERT_EQ(p.fake.received.size(), 1u);
  EXPECT_TRUE(std::equal(p.fake.received[0].begin(), p.fake.received[0].end(), sent.bytes().begin()));
  EXPECT_FALSE(p.c.props.ScoreInfoPending);
}

TEST(PropsHooks, CallThePluginOnlyWhileItRuns) {
  PropsTable p;
  auto all = [&] {
    p.c.hooks.recState(3, true, 0);
    p.c.hooks.setKeyDown(113);
    p.c.hooks.setBankState(2);
    FixBuffPos(p.c);
    UpdataMyProp(p.c);
    ClearUser(p.c, 1);
  };
  all();
  EXPECT_TRUE(p.fake.calls.empty());
  p.Start();
  p.fake.calls.clear();
  all();
  p.c.hooks.setKeyDown(65);  // not a function key
  EXPECT_EQ(p.fake.calls,
            (std::vector<std::string>{"rec_state 3 1 0", "SetKeyDown 113", "setbankstate 2",
                                      "FixBuffPos", "UpdataMyProp 0", "ClearUser 1"}));
  p.fake.calls.clear();
  p.c.MainForm->Bank.Click();
  EXPECT_EQ(p.fake.calls, std::vector<std::string>{"setbankstate 0"});
}

TEST(PropsOverlay, AskedOncePerEntryAndHiddenOnLeaving) {
  PropsTable p;
  p.Start();
  p.fake.calls.clear();
  OnViewMouseMove(p.c, 0, 5, 5);
  OnViewMouseMove(p.c, 0, 6, 6);
  EXPECT_EQ(p.fake.Count("ShowQyVideo 0 1"), 1);
  OnLeaveViews(p.c);
  EXPECT_TRUE(p.fake.Called("ShowQyVideo 0 0"));
  // Refused: no further request until the pointer leaves, and nothing to hide then.
  p.fake.calls.clear();
  p.fake.showQyVideoResult = false;
  OnViewMouseMove(p.c, 0, 5, 5);
  OnViewMouseMove(p.c, 0, 5, 6);
  OnLeaveViews(p.c);
  EXPECT_EQ(p.fake.calls, std::vector<std::string>{"ShowQyVideo 0 1"});
  // An empty seat's view asks for nothing.
  p.fake.calls.clear();
  OnViewMouseMove(p.c, 1, 5, 5);
  EXPECT_TRUE(p.fake.calls.empty());
  p.c.PlayerInfo[1].Nick = "bob";
  OnViewMouseMove(p.c, 1, 5, 5);
  EXPECT_EQ(p.fake.calls, std::vector<std::string>{"ShowQyVideo 1 1"});
}

// The player pop-up over the table: a remote view asks for no overlay while it shows, and the
// pointer crossing a video cover closes it and hides the overlay.
TEST(PropsOverlay, ThePlayerPopUpKeepsTheRemoteOverlayAway) {
  PropsTable p;
  p.Start();
  p.c.PlayerInfo[1].Nick = "bob";
  p.c.Information = p.c.MakeForm<table::InformationForm>(p.c.loop);
  p.c.Information->Show();
  p.fake.calls.clear();
  OnViewMouseMove(p.c, 1, 5, 5);
  EXPECT_TRUE(p.fake.calls.empty());
  // The own pane does not look at the pop-up.
  OnViewMouseMove(p.c, 0, 5, 5);
  EXPECT_EQ(p.fake.calls, std::vector<std::string>{"ShowQyVideo 0 1"});
  p.c.MainForm->ImgReplace[0].MouseMove(0, 0, 1, 1);
  EXPECT_FALSE(p.c.Information->Visible());
  EXPECT_TRUE(p.fake.Called("ShowQyVideo 0 0"));
  p.fake.calls.clear();
  OnViewMouseMove(p.c, 1, 5, 5);
  EXPECT_EQ(p.fake.calls, std::vector<std::string>{"ShowQyVideo 1 1"});
}

TEST(PropsTexts, WidthAndSystemLines) {
  EXPECT_EQ(GetTextWidth(""), 0);
  EXPECT_EQ(GetTextWidth("abc"), 3);
  EXPECT_EQ(GetTextWidth("宝箱子"), 6);
  EXPECT_EQ(GetTextWidth("a金b"), 4);
  PropsTable p;
  ShowSysMsg(p.c, "道具到了");
  const auto& list = chat::Talk(p.c).Text1;
  ASSERT_GT(list.ListCount(), 0);
  EXPECT_EQ(list.List(list.ListCount() - 1), "道具到了");
}

TEST(PropsReset, ANewHandClearsTheChestsAndTellsThePlugin) {
  PropsTable p;
  p.Start(true);
  auto& f = *p.c.MainForm;
  f.ImgProp[4].SetVisible(true);
  f.ImgProp[4].SetEnabled(true);
  f.LbProp.SetVisible(true);
  f.LbProp.SetCaption("award");
  p.c.props.PropGold = {5, 0, 0};
  p.c.hooks.resetProps();
  EXPECT_FALSE(f.ImgProp[4].Visible());
  EXPECT_FALSE(f.ImgProp[4].Enabled());
  EXPECT_FALSE(f.LbProp.Visible());
  EXPECT_TRUE(p.fake.Called("InitShowNext 1"));
  EXPECT_EQ(p.c.props.PropGold[0], 0);
}

}  // namespace
}  // namespace pelmark::props
