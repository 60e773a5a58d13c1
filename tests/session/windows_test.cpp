// The table's other windows as the started client has them: each belongs to the table window,
// the desktop's close of one (Alt+F4, a task bar, the window manager) does what its own close
// or cancel does, and the dialect hint goes with its chooser.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "chat/chat.h"
#include "chat/forms.h"
#include "common/card.h"
#include "hand/boards.h"
#include "hand/hand.h"
#include "hand/play_forms.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "session/table_view.h"
#include "session_fixture.h"
#include "sound/settings.h"
#include "table/exit_form.h"
#include "table/other_exit_form.h"
#include "table/reconnect_form.h"
#include "video/windows.h"

namespace pelmark::session {
namespace {

// Every window the table opens, each made as its first use makes it.
std::vector<std::pair<std::string, toolkit::Form*>> OtherWindows(Client& c) {
  std::vector<std::pair<std::string, toolkit::Form*>> all = {
      {"score board", &hand::Score(c)},
      {"hero board", &hand::Hero(c)},
      {"chat history", &chat::Talk(c)},
      {"quick phrases", &chat::huifu(c)},
      {"settings", &sound::SettingsDialog(c)},
      {"dialect chooser", &sound::DialectChooser(c)},
      {"dialect hint", &sound::DialectHintWindow(c)},
      {"exit dialog", c.frmExit.get()},
      {"leave notice", c.frmOtherExit.get()},
      {"player pop-up", c.Information.get()},
      {"reconnection", c.frmReconnect.get()},
      {"illegal-play notice", c.ChuPai.get()},
      {"reading chooser", c.frmSelect.get()},
      {"own video", c.frm_Local.get()},
      {"left video", c.frm_Remote1.get()},
      {"right video", c.frm_Remote2.get()},
  };
  for (int p = 0; p < 3; ++p) {
    chat::InitSpeakBox(c, p);
    all.emplace_back("bubble " + std::to_string(p), c.speakBoxes[static_cast<std::size_t>(p)].get());
  }
  return all;
}

// A window manager keeps an owned window above its owner: every window the table opens, and its
// message boxes, belong to the table window, which belongs to none; the dialect chooser belongs
// to the settings it is opened from, and the dialect hint to the chooser it stands beside.
TEST_F(SessionTest, EveryOtherWindowBelongsToTheTableWindow) {
  Seated();
  toolkit::Form* table = t.c.MainForm.get();
  for (const auto& [name, form] : OtherWindows(t.c)) {
    ASSERT_NE(form, nullptr) << name;
    const toolkit::Form* owner = table;
    if (name == "dialect chooser") owner = t.c.VosSet.get();
    if (name == "dialect hint") owner = t.c.FrmDialect.get();
    EXPECT_EQ(form->Owner(), owner) << name;
  }
  EXPECT_EQ(table->Owner(), nullptr);
  EXPECT_EQ(t.c.msgBox->Owner(), table);
}

// Presses a control with the left button at its middle, through the form's hit test, as a
// player's click arrives: a disabled window takes none.
void Press(toolkit::Form& form, const toolkit::Control& control) {
  const double x = control.FormLeft() + control.Width() / 2;
  const double y = control.FormTop() + control.Height() / 2;
  ASSERT_EQ(form.HitTest(x, y), &control) << control.Name;
  form.MouseDownAt(toolkit::kLeftButton, 0, x, y);
  form.MouseUpAt(toolkit::kLeftButton, 0, x, y);
}

// The pointer comes to rest over a control.
void MoveOver(toolkit::Form& form, const toolkit::Control& control) {
  form.MouseMoveAt(0, 0, control.FormLeft() + control.Width() / 2, control.FormTop() + control.Height() / 2);
}

// Whether an image shows the settings dialog's picture `dialogPic`.
bool ShowsDialogPic(const Client& c, const toolkit::Image& image, int dialogPic) {
  const toolkit::Picture want = pictures::DecodeStillGif(
      pictures::LoadResData(pictures::PictureNumber(c.pictures.DialogPics(dialogPic)), "GIF"));
  return image.GetPicture() && want && image.GetPicture()->Pixels == want->Pixels;
}

// A client with the shipped dialect list, seated at a table of three.
class TableWindowsTest : public SessionTest {
 protected:
  TableWindowsTest() {
    base::classIniFile ini;
    ini.INIFileName = t.c.home->File("dialect.ini");
    ini.WriteIniKey("dialect1", "num", "3");
    for (int i = 1; i <= 3; ++i) {
      ini.WriteIniKey("dialect1", std::to_string(i), "方言" + std::to_string(i));
      ini.WriteIniKey("dialect2", std::to_string(i), std::to_string(20 + i));
    }
    ini.WriteIniKey("dialect2", "num", "3");
    ini.WriteIniKey("default", "num", "1");
  }

  table::MainForm& f() { return *t.c.MainForm; }

  // The settings button, then the dialect row: the chooser opens; the pointer rests on its
  // second label, so the hint shows beside it.
  sound::FrmDialect& ChooserWithItsHint() {
    f().AnNiu.Click(3);
    sound::VosSet& dlg = *t.c.VosSet;
    EXPECT_TRUE(dlg.Visible());
    Press(dlg, dlg.Command2[sound::kRowDialect]);
    sound::FrmDialect& chooser = *t.c.FrmDialect;
    EXPECT_TRUE(chooser.Visible());
    MoveOver(chooser, chooser.Lbl_dialect[1]);
    Press(chooser, chooser.Lbl_dialect[1]);
    EXPECT_TRUE(t.c.frmTiShi && t.c.frmTiShi->Visible());
    return chooser;
  }

  // A hand whose seven of the first suit is wild, the deal run to its end, and the own lead.
  void DealtAndLeading() {
    protocol::DealMsg d = protocol::DealMsg::Read(PlainDeal());
    const auto wild = static_cast<std::uint32_t>(MakeCard(7, 1, true, 0));
    d.cards[4] = wild;
    d.wildCard = wild;
    d.wildCount = 1;
    d.wildCards[0] = wild;
    Serve(d.Build());
    t.loop.RunFor(6000);
    protocol::PlayStateMsg lead;
    lead.seatBit = 4;
    lead.nextSeat = 1;
    lead.trickOver = 1;
    lead.turnSecs = 30;
    Serve(lead.Build());
    ASSERT_TRUE(t.c.hand.MyTurn);
  }

  // Raises the own cards of these ranks of the first suit, and the wild card, by clicks.
  void RaiseWildAnd(std::initializer_list<int> ranks) {
    const SeatRec& own = t.c.custom[0];
    for (int k = 0; k < own.CardCount; ++k) {
      const CardCode code = own.Cards[static_cast<std::size_t>(k)].Code;
      const bool pick = IsWild(code) || (SuitBit(code) == 1 && std::find(ranks.begin(), ranks.end(),
                                                                         CardRank(code)) != ranks.end());
      if (pick) f().cardImage0.MouseDown(own.Cards[static_cast<std::size_t>(k)].ImageIndex, toolkit::kLeftButton, 0, 5, 5);
    }
    ASSERT_EQ(t.c.table.RaisedCount, static_cast<int>(ranks.size()) + 1);
  }
};

// The desktop's close of each window the table opens (Alt+F4, a task bar, the window manager)
// does what the window's own close or cancel does, or nothing where it has none: it never
// leaves the table disabled or a switch half undone.
class DesktopCloseOf : public TableWindowsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  struct Window {
    std::function<toolkit::Form&()> open;           // as the player meets it
    std::function<void(toolkit::Form&)> afterClose;  // what holds once the desktop closed it
  };

  Window Named(const std::string& name) {
    Client& c = t.c;
    const auto hiddenKeepingWhatItShows = [](toolkit::Form& w) {
      EXPECT_FALSE(w.Visible());
      EXPECT_TRUE(w.Loaded());
    };
    const auto untouched = [](toolkit::Form& w) {
      EXPECT_TRUE(w.Visible());
      EXPECT_TRUE(w.Loaded());
    };
    const std::map<std::string, Window> windows = {
        {"ScoreBoard",
         {[&]() -> toolkit::Form& {
            f().AnNiu.Click(5);
            c.Score->State[0].AddItem("3 bombs");
            return *c.Score;
          },
          [&](toolkit::Form& w) {
            hiddenKeepingWhatItShows(w);
            EXPECT_EQ(c.Score->State[0].ListCount(), 1);
          }}},
        {"HeroBoard", {[&]() -> toolkit::Form& {
                         f().AnNiu.Click(6);
                         return *c.Hero;
                       },
                       hiddenKeepingWhatItShows}},
        {"ChatHistory", {[&]() -> toolkit::Form& {
                           f().AnNiu.Click(1);
                           return *c.Talk;
                         },
                         hiddenKeepingWhatItShows}},
        {"QuickPhrases", {[&]() -> toolkit::Form& {
                            chat::huifu(c).Show();
                            return *c.huifu;
                          },
                          hiddenKeepingWhatItShows}},
        {"IllegalPlayNotice", {[&]() -> toolkit::Form& {
                                 c.ChuPai->Show();
                                 return *c.ChuPai;
                               },
                               hiddenKeepingWhatItShows}},
        {"PlayerPopUp", {[&]() -> toolkit::Form& {
                           c.Information->Show();
                           return *c.Information;
                         },
                         untouched}},
        {"Bubble", {[&]() -> toolkit::Form& {
                      chat::InitSpeakBox(c, 1);
                      c.speakBoxes[1]->Show();
                      return *c.speakBoxes[1];
                    },
                    untouched}},
        {"OwnVideo", {[&]() -> toolkit::Form& {
                        c.frm_Local->Show();
                        return *c.frm_Local;
                      },
                      [](toolkit::Form& w) { EXPECT_FALSE(w.Loaded()); }}},  // as its close mark
        {"ExitDialog", {[&]() -> toolkit::Form& {
                          f().AnNiu.Click(8);
                          return *c.frmExit;
                        },
                        [&](toolkit::Form& w) {
                          EXPECT_FALSE(w.Visible());
                          EXPECT_TRUE(SentOfType(protocol::msgtype::kSeatMsg).empty());
                          EXPECT_FALSE(c.session.Leaving);
                        }}},
        // Closed as Cancel closes it: the music switched off comes back on, and the dialog
        // opened again offers to switch it off.
        {"Settings", {[&]() -> toolkit::Form& {
                        f().AnNiu.Click(3);
                        Press(*c.VosSet, c.VosSet->Command2[sound::kRowMusic]);
                        EXPECT_FALSE(c.audio.MusicOn);
                        return *c.VosSet;
                      },
                      [&](toolkit::Form& w) {
                        EXPECT_FALSE(w.Visible());
                        EXPECT_TRUE(c.audio.MusicOn);
                        f().AnNiu.Click(3);
                        ASSERT_TRUE(w.Visible());
                        EXPECT_TRUE(ShowsDialogPic(c, c.VosSet->Command2[sound::kRowMusic], c.audio.MusicOn ? 4 : 5));
                        EXPECT_EQ(c.audio.RowChanged, decltype(c.audio.RowChanged){});
                      }}},
        {"DialectChooser", {[&]() -> toolkit::Form& { return ChooserWithItsHint(); },
                            [&](toolkit::Form& w) {
                              EXPECT_FALSE(w.Visible());
                              EXPECT_FALSE(c.frmTiShi->Visible());
                              EXPECT_EQ(c.table.DialectHover, -1);
                            }}},
        {"DialectHint", {[&]() -> toolkit::Form& {
                           ChooserWithItsHint();
                           return *c.frmTiShi;
                         },
                         [&](toolkit::Form& w) {
                           EXPECT_FALSE(w.Visible());
                           EXPECT_EQ(c.table.DialectHover, -1);
                           EXPECT_TRUE(c.FrmDialect->Visible());
                         }}},
        // Closed as its stay button closes it: the table kept, marked closed, brought back.
        {"LeaveNotice", {[&]() -> toolkit::Form& {
                           protocol::KickMsg kick;
                           Serve(kick.Build());
                           t.loop.RunFor(3000);
                           EXPECT_TRUE(c.frmOtherExit->Visible());
                           f().SetWindowState(toolkit::kMinimized);
                           return *c.frmOtherExit;
                         },
                         [&](toolkit::Form& w) {
                           EXPECT_FALSE(w.Loaded());
                           EXPECT_TRUE(c.session.TableClosed);
                           EXPECT_EQ(f().GetWindowState(), toolkit::kNormal);
                         }}},
        // Hidden, it paces the attempts: the next one still goes out.
        {"Reconnection", {[&]() -> toolkit::Form& {
                            t.socket->Break();
                            t.loop.RunFor(60);
                            EXPECT_TRUE(c.frmReconnect->Loaded());
                            return *c.frmReconnect;
                          },
                          [&](toolkit::Form& w) {
                            EXPECT_TRUE(w.Loaded());
                            const std::size_t connects = t.socket->connects.size();
                            t.loop.RunFor(3200);
                            EXPECT_GT(t.socket->connects.size(), connects);
                          }}},
        // Closed as its cancel closes it: the table takes clicks again, the cards stay raised
        // and the turn goes on, so the play can still be made.
        {"ReadingChooser",
         {[&]() -> toolkit::Form& {
            DealtAndLeading();
            RaiseWildAnd({8, 9, 10, 11});
            Press(f(), f().Operation[0]);
            EXPECT_TRUE(c.frmSelect->Visible());
            EXPECT_FALSE(f().Enabled());
            return *c.frmSelect;
          },
          [&](toolkit::Form& w) {
            EXPECT_FALSE(w.Visible());
            EXPECT_TRUE(f().Enabled());
            EXPECT_TRUE(c.hand.MyTurn);
            EXPECT_EQ(c.table.RaisedCount, 5);
            EXPECT_TRUE(SentOfType(protocol::msgtype::kPlayMsg).empty());
            Press(f(), f().Operation[0]);
            ASSERT_TRUE(w.Visible());
            Press(w, c.frmSelect->lbSelect[0]);
            t.loop.RunFor(120);
            EXPECT_EQ(SentOfType(protocol::msgtype::kPlayMsg).size(), 1u);
            EXPECT_TRUE(f().Enabled());
          }}},
    };
    return windows.at(name);
  }
};

TEST_P(DesktopCloseOf, DoesWhatItsOwnCloseDoes) {
  Seated();
  const Window window = Named(GetParam());
  toolkit::Form& w = window.open();
  ASSERT_TRUE(w.Visible() || GetParam() == std::string("Reconnection"));
  w.CloseFromView();
  EXPECT_FALSE(t.c.Ended());
  window.afterClose(w);
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, DesktopCloseOf,
                         ::testing::Values("ScoreBoard", "HeroBoard", "ChatHistory", "QuickPhrases",
                                           "IllegalPlayNotice", "PlayerPopUp", "Bubble", "OwnVideo",
                                           "ExitDialog", "Settings", "DialectChooser", "DialectHint",
                                           "LeaveNotice", "Reconnection", "ReadingChooser"),
                         [](const auto& info) { return std::string(info.param); });

// The dialect hint stands for a row of the chooser: whatever puts the chooser away takes the
// hint with it, so no hint is left over the table into the next hand. The table's reset, which
// forgets the hovered label, takes the hint too and leaves the chooser.
TEST_F(TableWindowsTest, TheDialectHintGoesWithItsChooser) {
  struct Case {
    const char* path;
    std::function<void()> hide;
    bool chooserStays = false;
  };
  Client& c = t.c;
  const auto press = [&](int row) { Press(*c.VosSet, c.VosSet->Command2[row]); };
  const Case cases[] = {
      {"取消", [&] { Press(*c.VosSet, c.VosSet->Command1[1]); }},
      {"确定", [&] { Press(*c.VosSet, c.VosSet->Command1[0]); }},
      {"the dialect row again", [&] { press(sound::kRowDialect); }},
      {"the music row", [&] { press(sound::kRowMusic); }},
      {"the system sounds row", [&] { press(sound::kRowSysSound); }},
      {"the colour row", [&] { press(sound::kRowColour); }},
      {"a double click", [&] { c.FrmDialect->DoubleClickAt(toolkit::kLeftButton, 0,
                                                          c.FrmDialect->Lbl_dialect[1].Left() + 5,
                                                          c.FrmDialect->Lbl_dialect[1].Top() + 5); }},
      {"the settings closed from the desktop", [&] { c.VosSet->CloseFromView(); }},
      {"the chooser closed from the desktop", [&] { c.FrmDialect->CloseFromView(); }},
      {"a click on the table", [&] { f().Pic1.MouseDown(toolkit::kLeftButton, 0, 5, 5); }},
      {"the boss key", [&] {
         int key = hand::kKeyF1;
         f().Pic1.KeyDown(key, 0);
       }},
      {"the table's reset", [&] { view::ResetTableView(c); }, true},
  };
  Seated();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    ChooserWithItsHint();
    k.hide();
    EXPECT_FALSE(c.frmTiShi->Visible());
    EXPECT_EQ(c.FrmDialect->Visible(), k.chooserStays);
    // Put away before the next path opens it again.
    sound::HideSoundPopups(c);
    f().SetWindowState(toolkit::kNormal);
  }
  EXPECT_FALSE(c.Ended());
}

}  // namespace
}  // namespace pelmark::session
