// Leaving through the exit dialog: the leave message, the return to the hall, the props
// plug-in's moment, and a leave that runs once however often it is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "hand/hand.h"
#include "protocol/messages.h"
#include "session/session.h"
#include "session/table_view.h"
#include "session_fixture.h"
#include "sound/settings.h"
#include "table/exit_form.h"
#include "table/main_form.h"
#include "table/other_exit_form.h"
#include "table/table.h"
#include "toolkit/event_loop.h"

namespace pelmark::session {
namespace {

class ExitTest : public SessionTest {
 protected:
  table::ExitForm& OpenExit() {
    t.c.MainForm->AnNiu.Click(8);
    EXPECT_TRUE(t.c.frmExit->Visible());
    return *t.c.frmExit;
  }
  std::size_t Leaves() const {
    const auto seats = SentOfType(protocol::msgtype::kSeatMsg);
    return static_cast<std::size_t>(std::count_if(
        seats.begin(), seats.end(), [](const auto& m) { return !protocol::SeatMsg::Read(m).ready; }));
  }
  long Restores() const {
    return std::count_if(t.hall->received.begin(), t.hall->received.end(),
                         [](const auto& m) { return m.sent && m.wParam == platform::kScRestore; });
  }
  // Runs `fn` once, `ms` milliseconds from now, as an event of the loop.
  void After(int ms, std::function<void()> fn) {
    auto id = std::make_shared<toolkit::TimerId>();
    *id = t.loop.AddTimer(ms, [this, id, fn] {
      t.loop.RemoveTimer(*id);
      fn();
    });
  }
};

TEST_F(ExitTest, ConfirmLeavesTheTableAndRestoresTheHall) {
  Seated();
  OpenExit().pbCloseMe.Click();
  EXPECT_EQ(Leaves(), 1u);
  EXPECT_TRUE(Restored());
  EXPECT_TRUE(t.c.session.Leaving);
  EXPECT_FALSE(t.c.session.ExitRunning);
  EXPECT_FALSE(t.c.frmExit->Loaded());
  EXPECT_EQ(t.c.MainForm->GetWindowState(), toolkit::kMinimized);
  EXPECT_FALSE(t.c.Ended());
  EXPECT_FALSE(t.props->Called("UpdataMyProp 0"));
}

TEST_F(ExitTest, ConfirmWithoutAConnectionStillReturnsToTheHall) {
  Seated();
  t.socket->Close();
  OpenExit().pbCloseMe.Click();
  EXPECT_EQ(Leaves(), 0u);
  EXPECT_TRUE(Restored());
  EXPECT_TRUE(t.c.session.Leaving);
}

TEST_F(ExitTest, ConfirmWithTheHallGoneEndsAfterTheResets) {
  Seated();
  OpenExit();
  t.hall->present = false;
  t.c.frmExit->pbCloseMe.Click();
  EXPECT_EQ(t.c.EndCode(), client::kExitHallGone);
  EXPECT_FALSE(t.c.session.LoggedIn && t.c.Winsock1->State() == platform::kSocketConnected);
}

TEST_F(ExitTest, PluginGetsAQuarterSecondUnlessTheTableIsReset) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset during the wait" : "plain wait");
    Seated();
    t.c.props.Prop_GameDllState = 1;
    table::ExitForm& e = OpenExit();
    std::int64_t leftAt = -1;
    const auto unload = e.Unload;
    e.Unload = [&](int& cancel) {
      leftAt = t.loop.NowMs();
      unload(cancel);
    };
    if (reset) After(50, [&] { session::view::ResetTableView(t.c); });
    const std::int64_t start = t.loop.NowMs();
    e.pbCloseMe.Click();
    e.Unload = unload;
    EXPECT_TRUE(t.props->Called("UpdataMyProp 0"));
    ASSERT_GE(leftAt, 0);
    // What follows the plug-in's wait is quicker than it: the leave message's own wait
    // (0.4 s) is left out, the socket being closed for the second round.
    if (reset) {
      EXPECT_LT(leftAt - start, 250 + 400);
      EXPECT_LT(leftAt - start, 250);  // the plug-in's wait ended with the hand
    } else {
      EXPECT_GE(leftAt - start, 250 + 400);
    }
    t.props->calls.clear();
  }
}

// The dialog's desktop close is its cancel: during the leave it too does nothing, and the leave
// is not ended half way (an unload would clear the mark that lets it run once).
TEST_F(ExitTest, ASecondConfirmEscExitButtonOrDesktopCloseDuringTheLeaveDoNothing) {
  Seated();
  table::ExitForm& e = OpenExit();
  const long restores = Restores();
  bool stillShown = false;
  After(100, [&] {
    e.pbCloseMe.Click();
    e.pbCancel.Click();
    t.c.MainForm->AnNiu.Click(8);  // would hide it
    hand::TableKeyDown(t.c, hand::kKeyEsc, 0);
    e.CloseFromView();
    stillShown = e.Visible() && t.c.session.ExitRunning;
    e.pbCloseMe.Click();
  });
  e.pbCloseMe.Click();
  t.loop.RunFor(500);
  EXPECT_EQ(Leaves(), 1u);
  EXPECT_EQ(Restores(), restores + 1);
  EXPECT_TRUE(stillShown);
  // Unloaded, the dialog opens again.
  t.c.MainForm->AnNiu.Click(8);
  EXPECT_TRUE(e.Visible());
}

TEST_F(ExitTest, CancelOnlyUnloads) {
  Seated();
  OpenExit().pbCancel.Click();
  EXPECT_FALSE(t.c.frmExit->Loaded());
  EXPECT_EQ(Leaves(), 0u);
  EXPECT_TRUE(t.c.session.LoggedIn);
}

// The exit button shows the question as a topmost window, Esc as a plain one: a question the
// exit button showed and the player put away with its cancel, the desktop's close or a deal
// comes back from Esc no longer topmost.
TEST_F(ExitTest, EscAsksWithoutTopmostAfterTheExitButtonsQuestionWent) {
  struct Case {
    const char* what;
    std::function<void()> putAway;
  };
  const Case cases[] = {
      {"its cancel", [this] { t.c.frmExit->pbCancel.Click(); }},
      {"the desktop's close", [this] { t.c.frmExit->CloseFromView(); }},
      {"a deal", [this] { Serve(PlainDeal()); }},
  };
  Seated();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_TRUE(OpenExit().TopMost());
    k.putAway();
    ASSERT_FALSE(t.c.frmExit->Visible());
    hand::TableKeyDown(t.c, hand::kKeyEsc, 0);
    ASSERT_TRUE(t.c.frmExit->Visible());
    EXPECT_FALSE(t.c.frmExit->TopMost());
    hand::TableKeyDown(t.c, hand::kKeyEsc, 0);
    EXPECT_FALSE(t.c.frmExit->Visible());
    // The exit button still makes it topmost after Esc showed it.
    EXPECT_TRUE(OpenExit().TopMost());
    t.c.MainForm->AnNiu.Click(8);
  }
}

// The exit question is answered only by its own buttons or a second press of the exit button:
// clicks on the table that put the other pop-ups away leave it up.
TEST_F(ExitTest, TableClicksLeaveTheQuestionUp) {
  Seated();
  table::MainForm& f = *t.c.MainForm;
  table::ExitForm& e = OpenExit();
  for (int button : {toolkit::kLeftButton, toolkit::kRightButton}) {
    SCOPED_TRACE(button);
    f.AnNiu.Click(3);  // the settings dialog, one of the pop-ups a table click closes
    ASSERT_TRUE(t.c.VosSet->Visible());
    // A real press on the bare table, and the bomb animation that stands for it.
    const double x = f.Pic1.FormLeft() + f.Pic1.Width() / 2, y = f.Pic1.FormTop() + 40;
    ASSERT_EQ(f.HitTest(x, y), &f.Pic1);
    f.MouseDownAt(button, 0, x, y);
    f.MouseUpAt(button, 0, x, y);
    f.bombPlayer.MouseDown(button, 0, 1, 1);
    EXPECT_FALSE(t.c.VosSet->Visible());
    EXPECT_TRUE(e.Visible());
  }
  f.AnNiu.Click(8);
  EXPECT_FALSE(e.Visible());
  OpenExit().pbCancel.Click();
  EXPECT_FALSE(e.Loaded());
  EXPECT_EQ(Leaves(), 0u);
}

TEST_F(ExitTest, TheLeaveNoticesButtonsShowTheHand) {
  Seated();
  ShowOtherExit(t.c);
  table::OtherExitForm& n = *t.c.frmOtherExit;
  for (const toolkit::Image* b : {&n.imgOK, &n.imgCancel}) {
    const toolkit::Control* under = n.HitTest(b->Left() + b->Width() / 2, b->Top() + b->Height() / 2);
    ASSERT_EQ(under, b);
    EXPECT_EQ(under->MousePointer(), table::kHandPointer) << b->Name;
  }
}

// The desktop's close of the table window (Alt+F4, a task bar, the window manager) is the
// title bar's close: the exit dialog with the question for the table as it is, and the program
// goes on; a second close hides the dialog as the close button does; confirming leaves.
class DesktopClose : public ExitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DesktopClose, AsksAsTheTitleBarsCloseDoes) {
  const bool inHand = GetParam();
  Seated();
  if (inHand) {
    Serve(PlainDeal());
    t.loop.RunFor(6000);  // the deal's animation
    ASSERT_TRUE(t.c.hand.InGame);
  }
  t.c.MainForm->CloseFromView();
  EXPECT_FALSE(t.c.Ended());
  ASSERT_TRUE(t.c.frmExit && t.c.frmExit->Visible());
  table::ExitForm& e = *t.c.frmExit;
  EXPECT_EQ(e.GetPicture(), inHand ? e.Pic2.GetPicture() : e.Pic1.GetPicture());
  t.c.MainForm->CloseFromView();
  EXPECT_FALSE(e.Visible());
  t.c.MainForm->CloseFromView();
  ASSERT_TRUE(e.Visible());
  e.pbCloseMe.Click();
  EXPECT_EQ(Leaves(), 1u);
  EXPECT_TRUE(Restored());
  EXPECT_FALSE(t.c.Ended());
}

INSTANTIATE_TEST_SUITE_P(IdleAndInAHand, DesktopClose, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InAHand" : "AtAnIdleTable"; });

TEST_F(ExitTest, LeaveNoticesOkRunsOnce) {
  Seated();
  ShowOtherExit(t.c);
  const long restores = Restores();
  // A second click arriving while the first one's leave runs.
  table::OtherExitForm& n = *t.c.frmOtherExit;
  const auto unload = n.Unload;
  n.Unload = [&](int& cancel) {
    n.imgOK.Click();
    unload(cancel);
  };
  n.imgOK.Click();
  n.Unload = unload;
  t.loop.RunFor(200);
  EXPECT_EQ(Restores(), restores + 1);
  EXPECT_FALSE(t.c.session.ExitRunning);
}

}  // namespace
}  // namespace pelmark::session
