// Every call a lower subsystem makes into a higher one is wired by the start-up to its real
// procedure: each hook is set and does what its owner does, seen on the windows, the state and
// the fakes (never on a recording of the call).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "chat/chat.h"
#include "chat/forms.h"
#include "hand/boards.h"
#include "hand/play_forms.h"
#include "session/session_fixture.h"
#include "sound/settings.h"
#include "support/fake_video.h"

namespace pelmark::session {
namespace {

// A new hook must be added to the test below: the struct holds exactly these eighteen.
static_assert(sizeof(client::Hooks) == 18 * sizeof(std::function<void()>),
              "a hook was added or removed: extend StartUpWiresEveryHookToItsRealTarget");

TEST_F(SessionTest, StartUpWiresEveryHookToItsRealTarget) {
  t.props->load = platform::PropLoad::kLoaded;
  support::FakeVideo video = support::MakeFakeVideo(t.loop);  // a camera and a relay link
  t.c.video = std::move(video.service);
  StartAndConnect("abc$pw$10.0.0.1$4000$$0$$0$$$0$$$1$7$");
  LogIn();
  Serve(Info("abc", 1, 1));
  Serve(Info("robot1", 1, 2));
  Serve(Info("robot2", 1, 4));
  ASSERT_GE(t.c.props.Prop_GameDllState, 1);  // the plug-in runs
  client::Hooks& h = t.c.hooks;
  table::MainForm& f = *t.c.MainForm;

  // The connection's calls into the session.
  h.showProxyFailure("no proxy");
  ASSERT_FALSE(t.msgBox->shown.empty());
  EXPECT_EQ(t.msgBox->shown.back().Text, "no proxy");
  const auto posted = Posted();
  h.proxySucceeded();
  EXPECT_EQ(Posted().size(), posted.size() + 1);
  EXPECT_EQ(Posted().back(), connection::kHallOnlineMsg);
  EXPECT_EQ(f.Sysmsg[0].Items(), std::vector<std::string>{connection::kProxyConnectedLine});
  f.TimerBong.SetEnabled(false);
  h.startMainLoop();
  EXPECT_TRUE(f.TimerBong.Enabled());

  // The table's calls into the chat and the settings.
  h.talkVisible(true);
  h.huifuVisible(true);
  h.vosSetVisible(true);
  ASSERT_TRUE(t.c.Talk && t.c.huifu && t.c.VosSet);
  EXPECT_TRUE(t.c.Talk->Visible());
  EXPECT_TRUE(t.c.huifu->Visible());
  EXPECT_TRUE(t.c.VosSet->Visible());
  h.talkVisible(false);
  h.huifuVisible(false);
  h.vosSetVisible(false);
  EXPECT_FALSE(t.c.Talk->Visible());
  EXPECT_FALSE(t.c.huifu->Visible());
  EXPECT_FALSE(t.c.VosSet->Visible());

  // The end of a hand ends the own turn: its buttons, its clock and the flags that let a play
  // or a pass out.
  for (int k = 0; k <= 2; ++k) f.Operation[k].SetVisible(true);
  t.c.hand.MyTurn = true;
  t.c.session.PlayAllowed = true;
  t.c.conn.SoftTimers[connection::kPlayClockSlot].Start();
  h.endTurn();
  for (int k = 0; k <= 2; ++k) EXPECT_FALSE(f.Operation[k].Visible()) << k;
  EXPECT_FALSE(t.c.hand.MyTurn);
  EXPECT_FALSE(t.c.session.PlayAllowed);
  EXPECT_FALSE(t.c.conn.SoftTimers[connection::kPlayClockSlot].Flag);

  // The hand's getting ready empties the table: the table's share and the hand's, with the
  // hand's boards and play windows (the hero totals go before the table's first game).
  f.Operation[0].SetVisible(true);
  t.c.hand.TableShown[1][0] = 4;
  t.c.hand.BaseScore = 3;
  hand::Hero(t.c).sunScore[2].SetCaption("75");
  ASSERT_TRUE(t.c.ChuPai);
  t.c.ChuPai->Show();
  t.c.table.GameCount = 0;
  h.resetTableView();
  EXPECT_FALSE(f.Operation[0].Visible());
  EXPECT_EQ(t.c.hand.TableShown[1][0], 0);
  EXPECT_EQ(t.c.hand.BaseScore, 0);
  EXPECT_EQ(t.c.Hero->sunScore[2].Caption(), "");
  EXPECT_FALSE(t.c.ChuPai->Visible());

  // The hand's and the settings' calls into the video chat.
  t.c.vchat.VideoFeature = true;
  h.requestVideo();
  EXPECT_TRUE(t.c.vchat.VideoConnecting);
  h.loginVideoServer();
  EXPECT_FALSE(t.c.vchat.VideoConnecting);
  f.brisel1.SetVisible(false);
  h.showLocalVideo(true);
  EXPECT_TRUE(f.brisel1.Visible());
  t.c.vchat.CaptureStart = true;
  h.switchVideo(false);
  EXPECT_FALSE(t.c.vchat.CaptureStart);

  // The calls into the props plug-in reach it while it runs.
  t.props->calls.clear();
  h.recState(3, true, 0);
  h.setKeyDown(113);
  h.setBankState(2);
  h.resetProps();
  for (const char* call : {"rec_state 3 1 0", "SetKeyDown 113", "setbankstate 2", "InitShowNext 1"}) {
    EXPECT_TRUE(t.props->Called(call)) << call;
  }
  t.c.props.PropVideoShown = false;
  h.viewMouseMove(0, 3, 4);
  EXPECT_TRUE(t.c.props.PropVideoShown);

  // Last, as it ends the program: an overflowing ring restores the hall and ends.
  h.ringOverflow();
  EXPECT_TRUE(Restored());
  EXPECT_EQ(t.c.EndCode(), client::kExitFailure);
}

// The title bar's minimise hides the settings dialog opened from the table, with the chat
// windows, and the table goes to the task bar.
TEST_F(SessionTest, MinimiseHidesTheSettingsDialog) {
  Seated();
  sound::ToggleSettings(t.c);
  ASSERT_TRUE(t.c.VosSet);
  ASSERT_TRUE(t.c.VosSet->Visible());
  chat::ToggleTalk(t.c);
  ASSERT_TRUE(t.c.Talk->Visible());
  t.c.MainForm->ImgMin[0].Click();
  EXPECT_EQ(t.c.MainForm->GetWindowState(), toolkit::kMinimized);
  EXPECT_FALSE(t.c.VosSet->Visible());
  EXPECT_FALSE(t.c.Talk->Visible());
}

}  // namespace
}  // namespace pelmark::session
