// The table's tools: tool and phrase button pictures and clicks, the key handlers, the tips and
// the player pop-up, on a laid-out table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <string>

#include "chat/chat.h"
#include "flow_fixture.h"
#include "hand/boards.h"
#include "hand/hand.h"
#include "sound/settings.h"
#include "table/exit_form.h"
#include "table/other_exit_form.h"

namespace pelmark::hand {
namespace {

using testing::FlowClient;
using testing::Shows;

// Test client for the tool tests: a FlowClient whose table has the tool handlers attached. Button
// clicks are routed to ToolButtonClick, and the client's hall caption is copied from the test
// hall's caption.
struct ToolClient : FlowClient {
  // The flag picks the reduced or full screen through support::ScreenOfScale and delegates to the
  // options constructor, so any test can build either scale with one bool.
  explicit ToolClient(bool reduced = false) : ToolClient(support::ScreenOfScale(reduced)) {}
  explicit ToolClient(const support::TestClientOptions& screen) : FlowClient(screen) {
    // WireTools runs first, so the AnNiu.Click hook assigned on the next line is the one clicks
    // reach. The lambda captures this, so a ToolClient must stay where it was built; a copy would
    // still call into the original.
    WireTools(c);
    f().AnNiu.Click = [this](int k) { ToolButtonClick(c, k); };
    c.hall->SetCaption(t->hall->hallCaption);
  }
  // What the props plug-in was told.
  long PluginCount(const std::string& what) const { return t->props->Count(what); }
  // Marks the props plug-in as running. The tests compare PluginCount before and after this call
  // to see which handlers talk to the plug-in only while it runs.
  void PluginRuns() { c.props.Prop_GameDllState = 1; }
};

// ---- Pictures ----

struct ButtonPictures {
  // k is the AnNiu index. firstLook sets session.FirstGame while GameCount is 0; only button 2 has
  // a row for each value, because its pictures depend on it.
  int k;
  bool firstLook;  // button 2 only
  // The picture ids the button shows at rest, under the pointer and while held; Shows compares the
  // image against them.
  int normal, hover, pressed;
};

// At each scale, each row runs move, press, release, then RestoreHoveredButtons, which stands for
// the pointer reaching the bare table. The button must show hover, pressed, hover and rest in that
// order, and lose its AnNiuHover flag.
TEST(ToolPictures, EachButtonMovesToHoverPressesAndReturnsOnTheBareTable) {
  const ButtonPictures full[] = {
      {0, false, 150, 151, 400}, {1, false, 152, 153, 401}, {2, true, 154, 155, 409},
      {2, false, 156, 157, 402}, {3, false, 158, 159, 403}, {4, false, 160, 161, 404},
      {5, false, 162, 163, 405}, {6, false, 164, 165, 406}, {7, false, 166, 167, 407},
      {8, false, 168, 169, 408}};
  // The reduced table has rows only for buttons 0, 1, 2, 3 and 8, each with its own picture ids.
  const ButtonPictures reduced[] = {
      {0, false, 524, 525, 420}, {1, false, 283, 284, 421}, {2, true, 285, 286, 429},
      {2, false, 287, 288, 422}, {3, false, 289, 290, 423}, {8, false, 299, 300, 428}};
  for (bool small : {false, true}) {
    ToolClient t(small);
    for (const ButtonPictures& b : small ? std::span<const ButtonPictures>(reduced)
                                         : std::span<const ButtonPictures>(full)) {
      SCOPED_TRACE(::testing::Message() << "scale " << (small ? "reduced" : "full") << ", button " << b.k
                                        << (b.firstLook ? " first look" : ""));
      // GameCount is reset for every row, so button 2's first-game row really sees a table before
      // its first settlement.
      t.c.session.FirstGame = b.firstLook;
      t.c.table.GameCount = 0;
      toolkit::Image& button = t.f().AnNiu[b.k];
      ToolButtonMouseMove(t.c, b.k);
      EXPECT_TRUE(Shows(button, b.hover));
      ToolButtonMouseDown(t.c, b.k);
      EXPECT_TRUE(Shows(button, b.pressed));
      ToolButtonMouseUp(t.c, b.k);
      EXPECT_TRUE(Shows(button, b.hover));
      // The release leaves the hover picture up; only RestoreHoveredButtons brings back the rest
      // picture.
      RestoreHoveredButtons(t.c);
      EXPECT_TRUE(Shows(button, b.normal));
      EXPECT_FALSE(t.c.table.AnNiuHover[static_cast<std::size_t>(b.k)]);
    }
  }
}

// FirstGame alone does not choose the first-game pictures: with GameCount 1, button 2 hovers with
// 157, the same id as its ordinary full-scale row.
TEST(ToolPictures, ReadyButtonAfterTheFirstSettlementUsesItsReadyLook) {
  ToolClient t;
  t.c.session.FirstGame = true;
  t.c.table.GameCount = 1;
  ToolButtonMouseMove(t.c, 2);
  EXPECT_TRUE(Shows(t.f().AnNiu[2], 157));
}

// Without a prior move the button was never lit, so press and release leave the very same picture
// object. The phrase button imgword1 behaves the same way.
TEST(ToolPictures, PressWithoutAMoveKeepsThePicture) {
  ToolClient t;
  const toolkit::Picture before = t.f().AnNiu[5].GetPicture();
  ToolButtonMouseDown(t.c, 5);
  ToolButtonMouseUp(t.c, 5);
  EXPECT_EQ(t.f().AnNiu[5].GetPicture(), before);
  const toolkit::Picture word = t.f().imgword1.GetPicture();
  PhraseButtonMouseDown(t.c, 1);
  PhraseButtonMouseUp(t.c, 1);
  EXPECT_EQ(t.f().imgword1.GetPicture(), word);
}

// Phrase buttons 1 and 2 are imgword1 and imgword2. They have their own picture ids at each scale
// and follow the same hover, press, hover, rest cycle as the tool buttons.
TEST(ToolPictures, PhraseButtonsAtBothScales) {
  struct Case {
    bool small;
    int k, normal, hover, pressed;
  };
  for (const Case& w : {Case{false, 1, 516, 518, 410}, Case{false, 2, 517, 519, 411},
                        Case{true, 1, 520, 522, 412}, Case{true, 2, 521, 523, 413}}) {
    SCOPED_TRACE(::testing::Message() << "phrase button " << w.k << (w.small ? " reduced" : " full"));
    ToolClient t(w.small);
    toolkit::Image& b = w.k == 1 ? t.f().imgword1 : t.f().imgword2;
    PhraseButtonMouseMove(t.c, w.k);
    EXPECT_TRUE(Shows(b, w.hover));
    PhraseButtonMouseDown(t.c, w.k);
    EXPECT_TRUE(Shows(b, w.pressed));
    PhraseButtonMouseUp(t.c, w.k);
    EXPECT_TRUE(Shows(b, w.hover));
    RestoreHoveredButtons(t.c);
    EXPECT_TRUE(Shows(b, w.normal));
  }
}

// Only the first BankMouseMove loads the hover picture. The picture is cleared by hand before a
// second move, so a null afterwards shows that the second move loaded nothing.
TEST(ToolPictures, StoreButtonLightsOnceUntilTheTableTakesItBack) {
  ToolClient t;
  BankMouseMove(t.c);
  EXPECT_TRUE(Shows(t.f().Bank, 601));
  t.f().Bank.SetPicture(nullptr);  // a second move must not load it again
  BankMouseMove(t.c);
  EXPECT_EQ(t.f().Bank.GetPicture(), nullptr);
  // RestoreHoveredButtons loads the rest picture and clears BankHover, which lets a later move
  // light the button again.
  RestoreHoveredButtons(t.c);
  EXPECT_TRUE(Shows(t.f().Bank, 600));
  EXPECT_FALSE(t.c.table.BankHover);
}

// The pointer on the location strip puts back the store and phrase buttons that lie on it and
// takes the hover lift off the hand; the tool buttons keep their hover pictures until the
// pointer reaches the bare table.
TEST(ToolPictures, TheLocationStripRestoresOnlyItsOwnButtons) {
  for (bool small : {false, true}) {
    SCOPED_TRACE(small ? "reduced" : "full");
    ToolClient t(small);
    table::MainForm& f = t.f();
    const ButtonPictures tool = small ? ButtonPictures{3, false, 289, 290, 423} : ButtonPictures{3, false, 158, 159, 403};
    const int word1 = small ? 520 : 516, word2 = small ? 521 : 517;
    // The controls' own MouseMove events are used, so the test runs through the handlers attached
    // to them rather than calling the handler functions directly.
    f.AnNiu.MouseMove(tool.k, 0, 0, 1, 1);
    f.imgword1.MouseMove(0, 0, 1, 1);
    f.imgword2.MouseMove(0, 0, 1, 1);
    f.Bank.MouseMove(0, 0, 1, 1);
    // LoweredCard 4 stands for a card with the hover lift; the strip must set it to -1.
    t.c.table.LoweredCard = 4;
    f.imgLocation.MouseMove(0, 0, 1, 1);
    EXPECT_TRUE(Shows(f.AnNiu[tool.k], tool.hover));
    EXPECT_TRUE(t.c.table.AnNiuHover[static_cast<std::size_t>(tool.k)]);
    EXPECT_TRUE(Shows(f.imgword1, word1));
    EXPECT_TRUE(Shows(f.imgword2, word2));
    EXPECT_TRUE(Shows(f.Bank, 600));
    EXPECT_EQ(t.c.table.LoweredCard, -1);
    // Pic1 is the bare table, and only a move there puts the tool button back to its rest picture.
    f.Pic1.MouseMove(0, 0, 1, 1);
    EXPECT_TRUE(Shows(f.AnNiu[tool.k], tool.normal));
  }
}

// ---- Clicks ----

TEST(ToolClicks, SendButtonNeedsTheLoginAndSendsNothingWhileWatching) {
  struct Case {
    bool loggedIn, watching;
    bool sends;
  };
  // Only a logged-in player who is not watching sends. The check counts sent messages of type 19
  // and expects exactly one or none.
  for (const Case& k : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
    SCOPED_TRACE(::testing::Message() << "logged in " << k.loggedIn << ", watching " << k.watching);
    ToolClient t;
    t.c.session.LoggedIn = k.loggedIn;
    t.c.session.IsWatching = k.watching;
    // A nick and chat text are set so that a send has something to carry.
    t.c.PlayerInfo[0].Nick = "me";
    t.f().Chat.SetText("hello");
    t.f().AnNiu.Click(0);
    const auto sent = t.Sent();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto& m) { return m.Type() == 19; }),
              k.sends ? 1 : 0);
  }
}

// Button 7 opens a rules page on the configured web host. Which page is opened depends on
// WildCount.
TEST(ToolClicks, RulesPageFollowsTheWildCountOnTheWebHost) {
  struct Case {
    std::string host;
    int wild;
    std::string opened;  // empty: nothing
  };
  // Wild counts 1 and 4 open the index page, while 0 and 5 open gameinfo.php. A scheme given with
  // the host is kept and a bare host gets http. An empty host or a file scheme opens nothing.
  for (const Case& k : {Case{"games.example", 0, "http://games.example/gameinfo.php?do=pmk1"},
                        Case{"games.example", 1, "http://games.example/gameinfo/pmk/index.php"},
                        Case{"https://games.example/", 4, "https://games.example/gameinfo/pmk/index.php"},
                        Case{"games.example", 5, "http://games.example/gameinfo.php?do=pmk1"},
                        Case{"", 2, ""}, Case{"file:///etc", 2, ""}}) {
    SCOPED_TRACE(::testing::Message() << "host " << k.host << ", wild " << k.wild);
    ToolClient t;
    t.t->settings->webHost = k.host;
    t.c.hand.WildCount = static_cast<decltype(t.c.hand.WildCount)>(k.wild);
    t.f().AnNiu.Click(7);
    if (k.opened.empty()) {
      EXPECT_TRUE(t.t->shell->opened.empty());
    } else {
      ASSERT_EQ(t.t->shell->opened.size(), 1u);
      EXPECT_EQ(t.t->shell->opened[0], k.opened);
    }
  }
}

// Button 8 shows the exit question. Its background comes from Pic1, Pic2 or Pic3 of the form,
// depending on whether the player is in a game, watching, or has the shuffle shown.
TEST(ToolClicks, ExitButtonChoosesTheBackgroundFromTheTablesState) {
  struct Case {
    bool inGame, watching, shuffle;
    int pic;  // 1, 2, 3
  };
  // Pic1 is used outside a game or while watching. Pic2 is used for a player in a game. Pic3 is
  // used whenever the shuffle is shown, even outside a game.
  for (const Case& k : {Case{false, false, false, 1}, Case{true, true, false, 1}, Case{true, false, false, 2},
                        Case{true, false, true, 3}, Case{false, true, true, 3}}) {
    SCOPED_TRACE(::testing::Message() << "in game " << k.inGame << ", watching " << k.watching
                                      << ", shuffle shown " << k.shuffle);
    ToolClient t;
    t.c.hand.InGame = k.inGame;
    t.c.session.IsWatching = k.watching;
    t.c.table.ShuffleShown = k.shuffle;
    t.f().AnNiu.Click(8);
    table::ExitForm& e = *t.c.frmExit;
    ASSERT_TRUE(e.Visible());
    const toolkit::PictureBox& want = k.pic == 1 ? e.Pic1 : k.pic == 2 ? e.Pic2 : e.Pic3;
    EXPECT_EQ(e.GetPicture(), want.GetPicture());
    EXPECT_TRUE(e.TopMost());
    EXPECT_EQ(e.Opacity(), 200);
    // Centred on the table window. For example, a dialog 300 wide over an 800-wide table at left 0
    // stands at (800 - 300) / 2 = 250.
    EXPECT_DOUBLE_EQ(e.Left(), (t.f().Width() - e.Width()) / 2 + t.f().Left());
    EXPECT_DOUBLE_EQ(e.Top(), (t.f().Height() - e.Height()) / 2 + t.f().Top());
    t.f().AnNiu.Click(8);
    EXPECT_FALSE(e.Visible());
  }
}

// Buttons 3, 5, 6 and 8 send "setbankstate 2" to the plug-in only while it runs: no message with
// it off, then exactly one after PluginRuns.
TEST(ToolClicks, PluginHearsOfTheStoreStateBeforeEachDialog) {
  for (int k : {3, 5, 6, 8}) {
    SCOPED_TRACE(::testing::Message() << "button " << k);
    ToolClient t;
    t.f().AnNiu.Click(k);
    EXPECT_EQ(t.PluginCount("setbankstate 2"), 0);
    t.PluginRuns();
    t.f().AnNiu.Click(k);
    EXPECT_EQ(t.PluginCount("setbankstate 2"), 1);
  }
}

TEST(ToolClicks, BoardsToggleCentredOverTheTable) {
  ToolClient t;
  for (int k : {5, 6}) {
    SCOPED_TRACE(k);
    t.f().AnNiu.Click(k);
    // The cast gives the conditional expression one common type, because the score board and the
    // hero board are different form types.
    toolkit::Form& board = k == 5 ? static_cast<toolkit::Form&>(*t.c.Score) : *t.c.Hero;
    ASSERT_TRUE(board.Visible());
    EXPECT_DOUBLE_EQ(board.Left(), (t.f().Width() - board.Width()) / 2 + t.f().Left());
    EXPECT_DOUBLE_EQ(board.Top(), (t.f().Height() - board.Height()) / 2 + t.f().Top());
    t.f().AnNiu.Click(k);
    EXPECT_FALSE(board.Visible());
  }
}

// The chat button shows the history window Talk and hides the quick phrases huifu; a second click
// hides Talk again.
TEST(ToolClicks, ChatButtonTogglesTheHistoryAndClosesThePhrases) {
  ToolClient t;
  chat::huifu(t.c).Show();
  t.f().AnNiu.Click(1);
  EXPECT_TRUE(t.c.Talk->Visible());
  EXPECT_FALSE(t.c.huifu->Visible());
  t.f().AnNiu.Click(1);
  EXPECT_FALSE(t.c.Talk->Visible());
}

// VosSet is a pointer, checked before it is read, and two clicks show and then hide the dialog.
TEST(ToolClicks, SettingsButtonTogglesTheDialog) {
  ToolClient t;
  t.f().AnNiu.Click(3);
  ASSERT_TRUE(t.c.VosSet);
  EXPECT_TRUE(t.c.VosSet->Visible());
  t.f().AnNiu.Click(3);
  EXPECT_FALSE(t.c.VosSet->Visible());
}

// The dialog stands on the table's right edge, 1700 twips (times the scale) above its bottom,
// clear of the tool buttons below.
TEST(ToolClicks, SettingsDialogStandsAboveTheToolButtons) {
  for (bool small : {false, true}) {
    SCOPED_TRACE(small);
    ToolClient t(small);
    t.f().AnNiu.Click(3);
    ASSERT_TRUE(t.c.VosSet && t.c.VosSet->Visible());
    const toolkit::Form& dlg = *t.c.VosSet;
    const toolkit::PictureBox& table = t.f().Pic1;
    EXPECT_DOUBLE_EQ(dlg.Left() + dlg.Width(), t.f().Left() + table.Left() + table.Width());
    // 1700 twips at 15 twips a pixel is about 113.3 pixels at ScaleX 1. The dialog's bottom must
    // sit that far above Pic1's bottom, in screen coordinates.
    EXPECT_DOUBLE_EQ(dlg.Top() + dlg.Height(),
                     t.f().Top() + table.Top() + table.Height() - 1700.0 / 15 * t.c.table.ScaleX);
    // Every tool button that exists and is visible must start at or below the dialog's bottom.
    // Indexes that are missing on the reduced table are skipped.
    for (int k = 0; k <= 8; ++k) {
      if (!t.f().AnNiu.Exists(k) || !t.f().AnNiu[k].Visible()) continue;
      EXPECT_LE(dlg.Top() + dlg.Height(), t.f().Top() + t.f().AnNiu[k].FormTop()) << k;
    }
  }
}

// Every window the table opens over itself stands to the table window as it stands on a bare
// screen of the window's own size, where the window is the whole screen: wherever the work area
// puts the table, and however much room the area leaves around it. On a work area short of the
// full table (a 1024 x 768 or 1366 x 768 screen beside a 30-pixel panel) the window is the reduced
// 800 x 600 table, centred in the area, so the boards and the exit question open centred on the
// table, not over its hand; and none reaches over a panel.
TEST(ToolClicks, WindowsOverTheTableStandCentredOnTheTableWhereverTheWorkAreaPutsIt) {
  struct Case {
    int width, height;
    platform::Area work;
    double left, top;  // where the table window stands
  };
  // Worked rows: a 1024 x 738 area centres the reduced 800 x 600 window at (1024 - 800) / 2 = 112
  // and (738 - 600) / 2 = 69, and a panel 30 high adds 30 to give 99. An area of 48, 32, 1318, 736
  // gives 48 + 259 = 307 and 32 + 68 = 100. Full-size screens keep the window at the area's
  // corner.
  const Case cases[] = {
      {800, 600, {0, 0, 800, 600}, 0, 0},
      {1024, 768, {0, 0, 1024, 768}, 0, 0},
      {1024, 768, {0, 0, 1024, 738}, 112, 69},
      {1024, 768, {0, 30, 1024, 738}, 112, 99},
      {1366, 768, {0, 0, 1366, 738}, 283, 69},
      {1366, 768, {48, 32, 1318, 736}, 307, 100},
      {1024, 768, {64, 0, 960, 768}, 144, 84},
      {1280, 1024, {0, 0, 1280, 1024}, 0, 0},
      {1280, 1024, {0, 28, 1280, 996}, 0, 28},
      {1280, 1024, {60, 0, 1220, 1024}, 60, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.width << "x" << k.height << ", area " << k.work.width << "x"
                                      << k.work.height << " at " << k.work.left << "," << k.work.top);
    support::TestClientOptions screen;
    screen.screenWidth = k.width;
    screen.screenHeight = k.height;
    screen.workArea = k.work;
    // The panel client uses the given screen and work area. The bare client below has a screen of
    // exactly the window's size and gives the reference placement.
    ToolClient panel(screen);
    EXPECT_EQ(panel.f().Left(), k.left);
    EXPECT_EQ(panel.f().Top(), k.top);
    ToolClient bare(support::TestClientOptions{.screenWidth = static_cast<int>(panel.f().Width()),
                                               .screenHeight = static_cast<int>(panel.f().Height())});
    ASSERT_EQ(bare.f().Width(), panel.f().Width());
    ASSERT_EQ(bare.f().Height(), panel.f().Height());
    // The window is the table, or the table in its frame: no blank strip beside it.
    const toolkit::PictureBox& table = panel.f().Pic1;
    // The table picture fills its box exactly, so the window has no blank strip beside the table.
    ASSERT_TRUE(table.GetPicture());
    EXPECT_EQ(table.Width(), table.GetPicture()->Width);
    EXPECT_EQ(table.Height(), table.GetPicture()->Height);
    // What each window is, opened on both tables alike.
    using Opened = std::function<toolkit::Form&(ToolClient&)>;
    const std::pair<const char*, Opened> windows[] = {
        {"chat history", [](ToolClient& t) -> toolkit::Form& { t.f().AnNiu.Click(1); return *t.c.Talk; }},
        {"settings", [](ToolClient& t) -> toolkit::Form& { t.f().AnNiu.Click(3); return *t.c.VosSet; }},
        {"score board", [](ToolClient& t) -> toolkit::Form& { t.f().AnNiu.Click(5); return *t.c.Score; }},
        {"hero board", [](ToolClient& t) -> toolkit::Form& { t.f().AnNiu.Click(6); return *t.c.Hero; }},
        {"exit question", [](ToolClient& t) -> toolkit::Form& { t.f().AnNiu.Click(8); return *t.c.frmExit; }},
        {"quick phrases", [](ToolClient& t) -> toolkit::Form& { PhraseButtonClick(t.c, 1); return *t.c.huifu; }},
        {"player pop-up", [](ToolClient& t) -> toolkit::Form& {
           t.c.PlayerInfo[2].Nick = "player";
           ShowPlayerPopup(t.c, 2);
           return *t.c.Information;
         }},
    };
    for (const auto& [what, open] : windows) {
      SCOPED_TRACE(what);
      const toolkit::Form& w = open(panel);
      const toolkit::Form& there = open(bare);
      ASSERT_TRUE(w.Visible());
      // Each window's offset from its table window must be the same on both clients.
      EXPECT_DOUBLE_EQ(w.Left() - panel.f().Left(), there.Left() - bare.f().Left());
      EXPECT_DOUBLE_EQ(w.Top() - panel.f().Top(), there.Top() - bare.f().Top());
      // In whole pixels, as the window is placed: the player pop-up over the 800 x 600 table
      // reaches a fifth of a pixel past it.
      EXPECT_GE(std::nearbyint(w.Left()), k.work.left);
      EXPECT_GE(std::nearbyint(w.Top()), k.work.top);
      EXPECT_LE(std::nearbyint(w.Left() + w.Width()), k.work.left + k.work.width);
      EXPECT_LE(std::nearbyint(w.Top() + w.Height()), k.work.top + k.work.height);
    }
  }
}

// Button 4 is the light boss path. It sets BossKey, sets TurnSecs to 0, minimises the table, tells
// the hall and hides Talk, but leaves BossMode and BossHidden false, unlike F1 in the table.
TEST(ToolClicks, BossButtonHidesTheTableWithoutBossMode) {
  ToolClient t;
  t.c.session.BossMode = false;
  chat::Talk(t.c).Show();
  t.f().AnNiu.Click(4);
  EXPECT_TRUE(t.c.session.BossKey);
  EXPECT_EQ(t.c.session.TurnSecs, 0);
  EXPECT_FALSE(t.c.session.BossMode);
  EXPECT_FALSE(t.c.table.BossHidden);
  EXPECT_EQ(t.f().GetWindowState(), toolkit::kMinimized);
  EXPECT_EQ(t.t->hall->windowState, "minimised");
  EXPECT_FALSE(t.c.Talk->Visible());
  // With the plug-in running, F1 reaches it from the window's handler alone.
  ToolClient p;
  p.PluginRuns();
  p.f().AnNiu.Click(4);
  EXPECT_EQ(p.PluginCount("SetKeyDown 112"), 1);
}

// A phrase click hides Talk and shows huifu topmost with the matching list. Clicking the other
// button only switches lists; clicking the shown list's button again hides the window.
TEST(PhraseButtons, OpenSwitchAndCloseTheQuickPhrases) {
  ToolClient t;
  chat::Talk(t.c).Show();
  PhraseButtonClick(t.c, 1);
  chat::PhraseForm& h = *t.c.huifu;
  EXPECT_FALSE(t.c.Talk->Visible());
  EXPECT_TRUE(h.Visible());
  EXPECT_TRUE(h.List1.Visible());
  EXPECT_FALSE(h.List2.Visible());
  EXPECT_TRUE(h.TopMost());
  PhraseButtonClick(t.c, 2);  // the other list: the window stays
  EXPECT_TRUE(h.Visible());
  EXPECT_TRUE(h.List2.Visible());
  EXPECT_FALSE(h.List1.Visible());
  PhraseButtonClick(t.c, 2);
  EXPECT_FALSE(h.Visible());
  PhraseButtonClick(t.c, 1);
  PhraseButtonClick(t.c, 1);
  EXPECT_FALSE(h.Visible());
}

// ---- Keys ----

TEST(Keys, F1InTheTableIsTheFullBossKey) {
  // F1 through TableKeyDown closes every side window and both boards, minimises the table, sets
  // BossMode, BossHidden and TurnSecs 1, and does not end the client.
  ToolClient t;
  chat::Talk(t.c).Show();
  chat::huifu(t.c).Show();
  sound::ToggleSettings(t.c);
  ExitDialog(t.c).Show();
  Hero(t.c).Show();
  Score(t.c).Show();
  TableKeyDown(t.c, kKeyF1, 0);
  EXPECT_TRUE(t.c.session.BossKey);
  EXPECT_TRUE(t.c.session.BossMode);
  EXPECT_TRUE(t.c.table.BossHidden);
  EXPECT_EQ(t.c.session.TurnSecs, 1);
  for (toolkit::Form* w : std::initializer_list<toolkit::Form*>{t.c.Talk.get(), t.c.huifu.get(), t.c.VosSet.get(),
                                                                t.c.frmExit.get()}) {
    EXPECT_FALSE(w->Visible()) << w->Name;
  }
  EXPECT_FALSE(t.c.Hero->Visible());
  EXPECT_FALSE(t.c.Score->Visible());
  EXPECT_EQ(t.f().GetWindowState(), toolkit::kMinimized);
  EXPECT_EQ(t.t->hall->windowState, "minimised");
  // TableKeyDown alone passes nothing to the plug-in; the plug-in hears keys only through the
  // window's key path, as the next tests show.
  EXPECT_EQ(t.PluginCount("SetKeyDown 112"), 0);
  EXPECT_FALSE(t.c.Ended());
}

// With no hall present, the boss key ends the client instead of minimising the table.
TEST(Keys, BossKeyWithTheHallGoneEndsTheClient) {
  ToolClient t;
  t.t->hall->present = false;
  TableKeyDown(t.c, kKeyF1, 0);
  EXPECT_TRUE(t.c.Ended());
}

// Keys as the window delivers them: to the focused control, after the window's handler when
// key preview is on.
TEST(Keys, FunctionKeysReachThePluginAsEachHandlerPassesThem) {
  enum class Focus { kTable, kChat };
  struct Case {
    Focus focus;
    bool preview;
    int key;
    long f1Calls;     // SetKeyDown with the key
    bool bossMode;    // the full boss key ran
    int turnSecs;     // -1: unchanged
  };
  // F1 always runs the full boss key. It reaches the plug-in once, or twice when preview is on,
  // because both the window's handler and the focused control pass it. Other keys reach the
  // plug-in once with preview or with chat focus, and not at all from the table without preview.
  const Case cases[] = {
      {Focus::kTable, false, kKeyF1, 1, true, 1},  {Focus::kTable, true, kKeyF1, 2, true, 1},
      {Focus::kChat, true, kKeyF1, 2, true, 1},    {Focus::kChat, false, kKeyF1, 1, true, 1},
      {Focus::kChat, true, 114, 1, false, -1},     {Focus::kTable, true, 114, 1, false, -1},
      {Focus::kTable, false, 114, 0, false, -1},   {Focus::kChat, false, 117, 1, false, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << (k.focus == Focus::kChat ? "chat" : "table") << ", preview "
                                      << k.preview << ", key " << k.key);
    ToolClient t;
    t.PluginRuns();
    t.f().SetKeyPreview(k.preview);
    if (k.focus == Focus::kChat) {
      t.f().Chat.SetFocus();
    } else {
      t.f().Pic1.SetFocus();
    }
    // ChatHasFocus follows SetFocus, so the focus events are tracked by the table.
    EXPECT_EQ(t.c.table.ChatHasFocus, k.focus == Focus::kChat);
    // 20 is a marker: it stays 20 when the boss key did not run, and becomes 1 when it did.
    t.c.session.TurnSecs = 20;
    t.f().KeyDownFromView(k.key, 0);
    EXPECT_EQ(t.PluginCount("SetKeyDown " + std::to_string(k.key)), k.f1Calls);
    EXPECT_EQ(t.c.session.BossMode, k.bossMode);
    EXPECT_EQ(t.c.session.TurnSecs, k.turnSecs < 0 ? 20 : k.turnSecs);
  }
}

// The question answers Esc itself, as the table does: a question the window manager made active
// (a click on it, or xfwm4 as it maps it) goes with Esc, whoever showed it.
TEST(Keys, EscInTheQuestionPutsItAway) {
  // The question is shown once by the exit button and once by Esc in the table; the behaviour that
  // follows must be the same either way.
  for (const bool fromExitButton : {false, true}) {
    SCOPED_TRACE(fromExitButton ? "shown by the exit button" : "shown by Esc");
    ToolClient t;
    t.PluginRuns();
    if (fromExitButton) {
      t.f().AnNiu.Click(8);
    } else {
      TableKeyDown(t.c, kKeyEsc, 0);
    }
    table::ExitForm& e = *t.c.frmExit;
    ASSERT_TRUE(e.Visible());
    // A key other than Esc comes back unhandled as the return value, and the question stays up.
    EXPECT_EQ(e.KeyDownFromView(kKeyF1 + 1, 0), kKeyF1 + 1);  // another key does nothing
    EXPECT_TRUE(e.Visible());
    e.KeyDownFromView(kKeyEsc, 0);
    EXPECT_FALSE(e.Visible());
    // With the plug-in running, the count reaches 2 by the time the question is put away,
    // whichever path showed it.
    EXPECT_EQ(t.PluginCount("setbankstate 2"), 2);
    // Esc in the table shows it again.
    TableKeyDown(t.c, kKeyEsc, 0);
    EXPECT_TRUE(e.Visible());
  }
}

// Esc shows the question without TopMost and with Pic2 even while the shuffle is shown, whereas
// the exit button would pick Pic3 and set TopMost.
TEST(Keys, EscTogglesTheExitDialogWithoutTopmostOrShuffleBackground) {
  ToolClient t;
  t.PluginRuns();
  t.c.hand.InGame = true;
  t.c.table.ShuffleShown = true;
  TableKeyDown(t.c, kKeyEsc, 0);
  table::ExitForm& e = *t.c.frmExit;
  EXPECT_TRUE(e.Visible());
  EXPECT_FALSE(e.TopMost());
  // Pic2 is the in-game background, chosen here despite ShuffleShown.
  EXPECT_EQ(e.GetPicture(), e.Pic2.GetPicture());
  TableKeyDown(t.c, kKeyEsc, 0);
  EXPECT_FALSE(e.Visible());
  EXPECT_EQ(t.PluginCount("setbankstate 2"), 2);
}

TEST(Keys, AltThenCShowsTheHistory) {
  struct Case {
    std::vector<int> keys;
    bool shown;
  };
  // Alt and C in either order show the history. Shift or F1 between them breaks the pair, while
  // Esc does not, provided its dialog is closed again. C alone shows nothing.
  for (const Case& k : {Case{{kKeyAlt, kKeyC}, true}, Case{{kKeyC, kKeyAlt}, true},
                        Case{{kKeyAlt, kKeyShift, kKeyC}, false}, Case{{kKeyAlt, kKeyEsc, kKeyC}, true},
                        Case{{kKeyAlt, kKeyF1, kKeyC}, false}, Case{{kKeyC}, false}}) {
    ToolClient t;
    std::string seq;
    for (int key : k.keys) seq += std::to_string(key) + " ";
    SCOPED_TRACE(seq);
    for (int key : k.keys) {
      TableKeyDown(t.c, key, 0);
      if (key == kKeyEsc) TableKeyDown(t.c, kKeyEsc, 0);  // the dialog closed again
    }
    // Talk may still be null if it was never shown, so it is checked before Visible.
    EXPECT_EQ(t.c.Talk && t.c.Talk->Visible(), k.shown);
    if (k.shown) {
      // Shown again, not toggled, by a second Alt, C.
      TableKeyDown(t.c, kKeyAlt, 0);
      TableKeyDown(t.c, kKeyC, 0);
      EXPECT_TRUE(t.c.Talk->Visible());
      EXPECT_TRUE(t.c.Talk->TopMost());
    }
  }
}

// ---- Tips and the pop-up ----

TEST(Tips, TaskBoxFlipsToTheLeftPastTheAnimationsMiddle) {
  // The tip box is placed at the animation's corner plus the pointer offset, and flips 140 to the
  // left past the middle. Worked numbers: an animation 80 wide at 100 has middle 40, so x 40 gives
  // 140 and x 41 gives 100 + 41 - 140 = 1.
  ToolClient t;
  auto& g = t.f().GifPlayer;
  g.Move(100, 200, 80, 40);
  const double middle = g.Width() / 2;
  TaskAnimationMouseMove(t.c, middle, 5);
  const toolkit::Label& box = t.f().lblShow;
  EXPECT_TRUE(box.Visible());
  EXPECT_DOUBLE_EQ(box.Left(), 100 + middle);
  EXPECT_DOUBLE_EQ(box.Top(), 205);
  EXPECT_EQ(box.Caption(), "飞鸽传书任务");
  TaskAnimationMouseMove(t.c, middle + 1, 5);
  EXPECT_DOUBLE_EQ(box.Left(), 100 + middle + 1 - 140);
}

// The hole-card tip appears only while the task marker imgDipaiTask is visible. It is placed at
// the card plus the pointer offset and shows DiPaiTaskText; HideTableTips hides it.
TEST(Tips, HoleCardTaskNeedsTheMarker) {
  ToolClient t;
  t.c.hand.DiPaiTaskText = "打出炸弹";
  toolkit::Image& card = t.f().imgDipai[1];
  card.SetVisible(true);
  t.f().imgDipaiTask.SetVisible(false);
  HoleCardMouseMove(t.c, card, true, 4, 6);
  EXPECT_FALSE(t.f().lblShow.Visible());
  t.f().imgDipaiTask.SetVisible(true);
  HoleCardMouseMove(t.c, card, true, 4, 6);
  EXPECT_TRUE(t.f().lblShow.Visible());
  EXPECT_DOUBLE_EQ(t.f().lblShow.Left(), card.Left() + 4);
  EXPECT_DOUBLE_EQ(t.f().lblShow.Top(), card.Top() + 6);
  EXPECT_EQ(t.f().lblShow.Caption(), "打出炸弹");
  HideTableTips(t.c);
  EXPECT_FALSE(t.f().lblShow.Visible());
}

// While isWealthMutiple is 0 the tooltip keeps its earlier text, whatever lbwealth says. With a
// multiple set, both the picture and the label get the same tooltip.
TEST(Tips, WealthTooltipOnlyWithAMultiple) {
  ToolClient t;
  t.f().Imgwealth.SetToolTipText("before");
  t.f().lbwealth.SetCaption("3");
  WealthMouseMove(t.c);
  EXPECT_EQ(t.f().Imgwealth.ToolTipText(), "before");
  t.c.table.isWealthMutiple = 3;
  WealthMouseMove(t.c);
  EXPECT_EQ(t.f().Imgwealth.ToolTipText(), "财富加倍 ×3");
  EXPECT_EQ(t.f().lbwealth.ToolTipText(), "财富加倍 ×3");
}

// Expected placement: the left edge is at the table's left; the top is 0.11 of the window height
// for a side seat, and 0.42 (full) or 0.3 (reduced) for the own seat. Seat 2 moves right by two
// thirds of the width in twips plus 1800 or 900 twips times ScaleX.
TEST(PlayerPopup, PlacedByPositionAndScale) {
  struct Case {
    bool small;
    int p;
  };
  for (const Case& k : {Case{false, 0}, Case{false, 1}, Case{false, 2}, Case{true, 0}, Case{true, 2}}) {
    SCOPED_TRACE(::testing::Message() << (k.small ? "reduced" : "full") << ", position " << k.p);
    ToolClient t(k.small);
    t.c.PlayerInfo[static_cast<std::size_t>(k.p)].Nick = "player";
    ShowPlayerPopup(t.c, k.p);
    const table::InformationForm& w = *t.c.Information;
    ASSERT_TRUE(w.Visible());
    const auto& f = t.f();
    const double tw = 15;  // twips a pixel
    double left = f.Left() + f.Pic1.Left();
    double top = f.Top() + f.Pic1.Top() + 0.11 * f.Height();
    if (k.p == 0) top = f.Top() + f.Pic1.Top() + (k.small ? 0.3 : 0.42) * f.Height();
    if (k.p == 2) {
      // The double width in twips is rounded to a whole number, then integer-divided by 3, so the
      // expectation carries the same truncation. For an 800-pixel width this gives 24000 / 3 =
      // 8000 twips, and at ScaleX 1 the left shift is (8000 + 1800) / 15, about 653.3 pixels.
      const auto third = static_cast<long long>(std::nearbyint(2 * f.Width() * tw)) / 3;
      left += (static_cast<double>(third) + (k.small ? 900 : 1800) * t.c.table.ScaleX) / tw;
    }
    EXPECT_NEAR(w.Left(), left, 1e-9);
    EXPECT_NEAR(w.Top(), top, 1e-9);
  }
}

// An empty seat shows no pop-up. Once a pop-up is shown, a second ShowPlayerPopup does not replace
// it; only after HideTableTips does the next seat's data appear.
TEST(PlayerPopup, ShowsTheFirstPlayerUntilHiddenAndNothingForAnEmptySeat) {
  ToolClient t;
  ShowPlayerPopup(t.c, 1);
  EXPECT_FALSE(t.c.Information && t.c.Information->Visible());
  PlayerInfoRec& a = t.c.PlayerInfo[1];
  a.Nick = "<b>甲</b>";
  a.Sex = 1;
  a.LocationText = "北京";
  a.Points = 1500;
  a.Credit = 98.5;
  a.Logins = 12;
  a.Drops = 1;
  a.Wins = 7;
  a.Losses = 4;
  t.c.PlayerInfo[2].Nick = "乙";
  ShowPlayerPopup(t.c, 1);
  ShowPlayerPopup(t.c, 2);
  const table::InformationForm& w = *t.c.Information;
  // Inf fields in order are nick, sex, location, points, credit, logins, drops, wins and losses.
  // The nick is shown with its markup as given, Sex 1 reads 男, and seat 2's Sex, left at its
  // default, reads 女.
  const char* want[] = {"<b>甲</b>", "男", "北京", "1500", "98.5", "12", "1", "7", "4"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(w.Inf[i].Caption(), want[i]) << i;
  HideTableTips(t.c);
  ShowPlayerPopup(t.c, 2);
  EXPECT_EQ(w.Inf[0].Caption(), "乙");
  EXPECT_EQ(w.Inf[1].Caption(), "女");
  EXPECT_EQ(w.Opacity(), 200);
}

// Whole values print without decimals, even beyond the 32-bit range. Fractions keep their digits,
// and 1e20 prints in full digits rather than in exponent form.
TEST(PlayerPopup, NumbersWithoutNeedlessDecimals) {
  EXPECT_EQ(PopupNumber(0), "0");
  EXPECT_EQ(PopupNumber(-250), "-250");
  EXPECT_EQ(PopupNumber(2147483648.0), "2147483648");
  EXPECT_EQ(PopupNumber(0.1), "0.1");
  EXPECT_EQ(PopupNumber(1e20), "100000000000000000000");
}

// A left click on the bare table closes the history, the phrases, the settings, the player pop-up
// and the tip box, and leaves the exit question up.
TEST(Popups, ATableClickClosesThemAllButTheExitQuestion) {
  ToolClient t;
  chat::Talk(t.c).Show();
  chat::huifu(t.c).Show();
  sound::ToggleSettings(t.c);
  ExitDialog(t.c).Show();
  t.c.PlayerInfo[1].Nick = "x";
  ShowPlayerPopup(t.c, 1);
  TaskAnimationMouseMove(t.c, 1, 1);
  t.f().Pic1.MouseDown(toolkit::kLeftButton, 0, 5, 5);
  for (toolkit::Form* w : std::initializer_list<toolkit::Form*>{t.c.Talk.get(), t.c.huifu.get(), t.c.VosSet.get(),
                                                                t.c.Information.get()}) {
    EXPECT_FALSE(w->Visible()) << w->Name;
  }
  EXPECT_FALSE(t.f().lblShow.Visible());
  EXPECT_TRUE(t.c.frmExit->Visible());
}

}  // namespace
}  // namespace pelmark::hand
