// The settings dialog's rows with OK and Cancel, the dialect chooser's pages, choice and hint,
// and the table colour switch with the bubbles and lamps it recolours.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/gbk.h"
#include "base/ini_file.h"
#include "connection/connection.h"
#include "pictures/animated_picture.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "protocol/messages.h"
#include "sound/settings.h"
#include "sound/sound.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "table/table.h"

namespace pelmark::sound {
namespace {

// Writes a dialect list of `n` dialects with codes 21, 22... (the first 0) and default `d`.
void WriteDialects(const std::string& path, int n, int d, int codes = -1) {
  base::classIniFile ini;
  ini.INIFileName = path;
  ini.WriteIniKey("dialect1", "num", std::to_string(n));
  for (int i = 1; i <= n; ++i) ini.WriteIniKey("dialect1", std::to_string(i), "方言" + std::to_string(i));
  const int m = codes < 0 ? n : codes;
  ini.WriteIniKey("dialect2", "num", std::to_string(m));
  for (int i = 1; i <= m; ++i) ini.WriteIniKey("dialect2", std::to_string(i), i == 1 ? "0" : std::to_string(19 + i));
  ini.WriteIniKey("default", "num", std::to_string(d));
}

class SettingsTest : public ::testing::Test {
 protected:
  explicit SettingsTest(support::TestClientOptions o = {}) : t(o) {
    if (o.screenWidth < 1024) c.table.ScaleX = c.table.ScaleY = 0.78125f;
    pictures::InitResourceTables(c.pictures, c.table.ScaleX);
    c.MainForm = c.MakeForm<table::MainForm>(c);
    c.MainForm->Show();
    StartSound(c);
    t.sound->starts.clear();
  }

  // Every label made, also those beyond the count in use.
  int Made() const { return static_cast<int>(c.audio.DialectNames.size()); }
  std::vector<int> Shown() {
    std::vector<int> out;
    for (int i = 0; i < Made(); ++i) {
      if (c.FrmDialect->Lbl_dialect[i].Visible()) out.push_back(i);
    }
    return out;
  }
  std::vector<int> Red() {
    std::vector<int> out;
    for (int i = 0; i < Made(); ++i) {
      if (c.FrmDialect->Lbl_dialect[i].ForeColor() == kDialectRed) out.push_back(i);
    }
    return out;
  }
  std::vector<int> Range(int a, int b) {
    std::vector<int> out;
    for (int i = a; i <= b; ++i) out.push_back(i);
    return out;
  }
  // The chooser opened by row 0 with the list and a user file of its own.
  void OpenChooserWith(int n, int listDefault, int userDefault) {
    WriteDialects(c.home->File("dialect.ini"), n, listDefault);
    c.session.DialectIni = c.home->File("me_dialect.ini");
    WriteDialects(c.session.DialectIni, n, userDefault);
    SettingsRowClick(c, kRowDialect);
  }

  support::TestClient t;
  Client& c = t.c;
};

TEST_F(SettingsTest, PagesOfNineWithTheDefaultRed) {
  OpenChooserWith(12, 1, 3);
  ASSERT_TRUE(c.FrmDialect->Visible());
  EXPECT_EQ(Shown(), Range(0, 8));
  EXPECT_EQ(Red(), std::vector<int>{2});
  struct Step {
    int arrow;
    int first, last;
  } steps[] = {{1, 9, 11}, {1, 9, 11}, {0, 0, 8}, {0, 0, 8}, {1, 9, 11}};
  for (const Step& s : steps) {
    DialectPage(c, s.arrow);
    EXPECT_EQ(Shown(), Range(s.first, s.last));
    EXPECT_EQ(c.audio.DialectPageFirst, s.first);
    EXPECT_EQ(c.audio.DialectPageLast, s.last);
  }
}

TEST_F(SettingsTest, PagingForOneNineteenAndThirtyDialects) {
  struct Case {
    int n;
    std::vector<std::pair<int, int>> pages;  // after opening, then after each "next"
  } cases[] = {{1, {{0, 0}, {0, 0}}},
               {9, {{0, 8}, {0, 8}}},
               {19, {{0, 8}, {9, 17}, {18, 18}, {18, 18}}},
               {30, {{0, 8}, {9, 17}, {18, 26}, {27, 29}, {27, 29}}}};
  for (const Case& k : cases) {
    support::TestClient fresh;
    Client& c2 = fresh.c;
    WriteDialects(c2.home->File("dialect.ini"), k.n, 1);
    SettingsRowClick(c2, kRowDialect);
    ASSERT_EQ(c2.audio.DialectCount, k.n);
    for (std::size_t i = 0; i < k.pages.size(); ++i) {
      if (i > 0) DialectPage(c2, 1);
      EXPECT_EQ(c2.audio.DialectPageFirst, k.pages[i].first) << k.n << " step " << i;
      EXPECT_EQ(c2.audio.DialectPageLast, k.pages[i].second) << k.n << " step " << i;
    }
    for (std::size_t i = 1; i < k.pages.size(); ++i) DialectPage(c2, 0);
    EXPECT_EQ(c2.audio.DialectPageFirst, 0) << k.n;
  }
}

// The settings dialog's dialect button counts the dialects of the user's own file, never more
// than the shipped list made labels for, and opens on the page of the user's default.
TEST_F(SettingsTest, TheUsersFileGivesTheCountAndTheDefault) {
  struct Case {
    int made, userCount, userDefault;
    bool shown;
    int count;               // in use after the press
    std::vector<int> page;   // the labels shown at opening
    std::vector<int> red;
    std::vector<int> next;   // the labels shown after the next-page arrow
  } cases[] = {
      // The user's list is shorter: the labels past it are never shown, not even by paging.
      {15, 9, 3, true, 9, Range(0, 8), {2}, Range(0, 8)},
      {15, 12, 11, true, 12, Range(9, 11), {10}, Range(9, 11)},
      // A default past a short list: the chooser stays closed.
      {15, 8, 12, false, 8, {}, {}, {}},
      {15, 9, 10, false, 9, {}, {}, {}},
      // The user's list is longer than the labels made: the count stops at the labels.
      {8, 15, 3, true, 8, Range(0, 7), {2}, Range(0, 7)},
      {8, 15, 12, false, 8, {}, {}, {}},
      {15, 20, 12, true, 15, Range(9, 14), {11}, Range(9, 14)},
      // A default of 0 (none) opens the first page with no dialect marked.
      {12, 12, 0, true, 12, Range(0, 8), {}, Range(9, 11)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.made << " labels, the user's file " << k.userCount << " with default "
                                      << k.userDefault);
    support::TestClient fresh;
    Client& c2 = fresh.c;
    WriteDialects(c2.home->File("dialect.ini"), k.made, 1);
    c2.session.DialectIni = c2.home->File("me_dialect.ini");
    WriteDialects(c2.session.DialectIni, k.userCount, k.userDefault);
    // The chooser has shown the shipped list's last page before.
    DialectChooser(c2);
    DialectPage(c2, 1);
    SettingsRowClick(c2, kRowDialect);
    ASSERT_NE(c2.FrmDialect, nullptr);
    EXPECT_EQ(c2.FrmDialect->Visible(), k.shown);
    EXPECT_EQ(c2.audio.DialectCount, k.count);
    if (!k.shown) continue;
    auto shown = [&] {
      std::vector<int> out;
      for (int i = 0; i < k.made; ++i) {
        if (c2.FrmDialect->Lbl_dialect[i].Visible()) out.push_back(i);
      }
      return out;
    };
    std::vector<int> red;
    for (int i = 0; i < k.made; ++i) {
      if (c2.FrmDialect->Lbl_dialect[i].ForeColor() == kDialectRed) red.push_back(i);
    }
    EXPECT_EQ(shown(), k.page);
    EXPECT_EQ(red, k.red);
    DialectPage(c2, 1);
    EXPECT_EQ(shown(), k.next);
  }
}

TEST_F(SettingsTest, AUsersFileWithoutACountKeepsEveryLabel) {
  WriteDialects(c.home->File("dialect.ini"), 12, 1);
  c.session.DialectIni = c.home->File("me_dialect.ini");
  base::classIniFile ini;
  ini.INIFileName = c.session.DialectIni;
  ini.WriteIniKey("default", "num", "11");
  SettingsRowClick(c, kRowDialect);
  EXPECT_TRUE(c.FrmDialect->Visible());
  EXPECT_EQ(c.audio.DialectCount, 12);
  EXPECT_EQ(Shown(), Range(9, 11));
  EXPECT_EQ(Red(), std::vector<int>{10});
}

TEST_F(SettingsTest, WithoutTheShippedListTheChooserOpensEmptyWhateverTheUsersFileSays) {
  c.session.DialectIni = c.home->File("me_dialect.ini");
  WriteDialects(c.session.DialectIni, 12, 11);
  SettingsRowClick(c, kRowDialect);
  EXPECT_TRUE(c.FrmDialect->Visible());
  EXPECT_EQ(c.audio.DialectCount, 0);
  EXPECT_FALSE(c.FrmDialect->Lbl_dialect[0].Visible());
}

// The chooser stands beside the table's right third, measured from the table inside the
// window's frame where the screen is wider than the table.
// The table window laid out and fitted to the client's screen, as start-up leaves it.
void ShowFittedTable(Client& c) {
  pictures::InitResourceTables(c.pictures, c.table.ScaleX);
  c.MainForm = c.MakeForm<table::MainForm>(c);
  c.MainForm->LoadForm();
  table::FitWindowToScreen(c);
  c.MainForm->Show();
}

TEST(DialectChooserPlace, FromTheTablesOwnLeft) {
  struct Case {
    int width, height;
    double left, top;
    double tableLeft = 0, tableTop = 0;  // where the player dragged the table
  } cases[] = {
      // 8 + (2 x 1040 x 15 \ 3) / 15 + 1750 / 15, and 0.298 of the framed window's 796.
      {1366, 768, 8 + 10400 / 15.0 + 1750 / 15.0, 0.298 * 768},
      {1024, 768, 10240 / 15.0 + 1750 / 15.0, 0.298 * 768},
      {1366, 900, 8 + 10400 / 15.0 + 1750 / 15.0, 0.298 * 796},
      // Dragged across a wide screen: beside the table, down with it too.
      {3286, 1080, 1500 + 8 + 10400 / 15.0 + 1750 / 15.0, 200 + 0.298 * 796, 1500, 200},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.width << " x " << k.height);
    support::TestClient t({.screenWidth = k.width, .screenHeight = k.height});
    Client& c = t.c;
    ShowFittedTable(c);
    c.MainForm->MovedFromView(k.tableLeft, k.tableTop);
    WriteDialects(c.home->File("dialect.ini"), 3, 1);
    SettingsRowClick(c, kRowDialect);
    ASSERT_TRUE(c.FrmDialect->Visible());
    EXPECT_NEAR(c.FrmDialect->Left(), k.left, 0.5);
    EXPECT_NEAR(c.FrmDialect->Top(), k.top, 0.5);
  }
}

// The hint stands beside its label but always on the part of the screen the table is fitted to:
// at 1024 x 768 its place beside the chooser would reach past the right edge (or under a panel
// there), so it keeps to the edge at its row's height. That part lies where the screen does on
// the desktop: a primary screen right of another one starts at its width, one below at its height,
// and one left of or above the screen the desktop counts from before 0.
TEST(DialectHintPlace, OnTheScreenBesideItsRow) {
  constexpr double kHintWidth = 115;
  constexpr double kBeside = -1;  // beside the chooser, where the screen leaves room enough
  struct Case {
    const char* what;
    platform::Area screen;
    platform::Area work;  // empty: the whole screen
    double left;          // for every row
  } cases[] = {
      {"1024x768", {0, 0, 1024, 768}, {}, 1024 - kHintWidth},
      {"800x600", {0, 0, 800, 600}, {}, 2 * 800 / 3 + 780 * 0.78125 / 15 + 1700 * 0.78125 / 15},
      {"1366x768", {0, 0, 1366, 768}, {}, kBeside},
      {"1060x768, right 34", {0, 0, 1060, 768}, {0, 0, 1026, 768}, 1026 - kHintWidth},
      {"1366x768 right of another", {1366, 0, 1366, 768}, {}, kBeside},
      {"1366x768 right of another, top 32", {1366, 0, 1366, 768}, {1366, 32, 1366, 736}, kBeside},
      {"1024x768 right of another", {1366, 0, 1024, 768}, {}, 1366 + 1024 - kHintWidth},
      {"1060x768 right of another, right 34", {1366, 0, 1060, 768}, {1366, 0, 1026, 768}, 1366 + 1026 - kHintWidth},
      {"1024x768 below another", {0, 1080, 1024, 768}, {}, 1024 - kHintWidth},
      {"1024x768 below another, top 28", {0, 1080, 1024, 768}, {0, 1108, 1024, 740}, kBeside},
      {"1024x768 left of another", {-1024, 0, 1024, 768}, {}, -kHintWidth},
      {"1024x768 above another", {0, -768, 1024, 768}, {}, 1024 - kHintWidth},
      {"1366x768 left of and above another", {-1366, -768, 1366, 768}, {}, kBeside},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    support::TestClient t({.screenWidth = k.screen.width,
                           .screenHeight = k.screen.height,
                           .screenLeft = k.screen.left,
                           .screenTop = k.screen.top,
                           .workArea = k.work});
    Client& c = t.c;
    const platform::Area work = c.screen->WorkArea();
    ShowFittedTable(c);
    WriteDialects(c.home->File("dialect.ini"), 9, 1);
    SettingsRowClick(c, kRowDialect);
    const FrmDialect& chooser = *c.FrmDialect;
    ASSERT_TRUE(chooser.Visible());
    for (int i = 0; i < kDialectsPerPage; ++i) {
      c.FrmDialect->Lbl_dialect.MouseMove(i, 0, 0, 5, 5);
      const frmTiShi& hint = *c.frmTiShi;
      ASSERT_TRUE(hint.Visible());
      ASSERT_EQ(hint.Width(), kHintWidth);
      const double beside = chooser.Left() + 1700 * c.table.ScaleX / 15;
      EXPECT_NEAR(hint.Left(), k.left == kBeside ? beside : k.left, 0.5) << i;
      EXPECT_NEAR(hint.Top(), chooser.Top() + (350 + 450 * i) * c.table.ScaleY / 15, 0.01) << i;
      EXPECT_GE(hint.Left(), work.left) << i;
      EXPECT_LE(hint.Left() + hint.Width(), work.left + work.width) << i;
      EXPECT_GE(hint.Top(), work.top) << i;
      EXPECT_LE(hint.Top() + hint.Height(), work.top + work.height) << i;
    }
  }
}

// From row to row the hint belongs to the chooser and stays on the screen as it moves: it is never
// hidden and shown again on the way, which a window manager would take as a window withdrawn
// and mapped anew.
TEST(DialectHintPlace, MovesFromRowToRowAsOneShownWindowOfTheChooser) {
  // What the window system is told of the hint: each change of the window itself.
  struct Recorder : toolkit::FormView {
    explicit Recorder(const toolkit::Form& f) : form(f), shown{f.Visible()} {}
    void Changed(toolkit::Control* control) override {
      if (control == nullptr && shown.back() != form.Visible()) shown.push_back(form.Visible());
    }
    const toolkit::Form& form;
    std::vector<bool> shown;
  };
  support::TestClient t({.screenWidth = 3286, .screenHeight = 1080});
  Client& c = t.c;
  ShowFittedTable(c);
  c.MainForm->MovedFromView(1500, 200);
  WriteDialects(c.home->File("dialect.ini"), 9, 1);
  SettingsRowClick(c, kRowDialect);
  const FrmDialect& chooser = *c.FrmDialect;
  frmTiShi& hint = DialectHintWindow(c);
  EXPECT_EQ(hint.Owner(), &chooser);
  Recorder view(hint);
  hint.SetView(&view);
  for (const int row : {1, 6, 8, 2}) {
    SCOPED_TRACE(row);
    c.FrmDialect->Lbl_dialect.MouseMove(row, 0, 0, 5, 5);
    ASSERT_TRUE(hint.Visible());
    EXPECT_TRUE(hint.TopMost());
    EXPECT_NEAR(hint.Left(), chooser.Left() + 1700 / 15.0, 0.01);
    EXPECT_NEAR(hint.Top(), chooser.Top() + (350 + 450 * row) / 15.0, 0.01);
  }
  EXPECT_EQ(view.shown, (std::vector<bool>{false, true}));
  c.FrmDialect->MouseMove(0, 0, 5, 5);
  EXPECT_EQ(view.shown, (std::vector<bool>{false, true, false}));
  hint.SetView(nullptr);
}

TEST_F(SettingsTest, ADoubleClickAnnouncesTheCodeAndStoresTheDefault) {
  OpenChooserWith(15, 1, 12);
  DialectChoose(c, 13);  // the fifth label of the second page
  const auto frame = connection::TakeSendMessage(c.conn);
  ASSERT_TRUE(frame.has_value());
  const auto chat = protocol::ChatMsg::Read(*frame);
  EXPECT_TRUE(chat.IsDialectAnnouncement());
  EXPECT_EQ(chat.dialectCode, 33u);  // the fourteenth code of the list
  base::classIniFile ini;
  ini.INIFileName = c.session.DialectIni;
  EXPECT_EQ(ini.GetIniKey("default", "num"), "14");
  EXPECT_FALSE(c.FrmDialect->Visible());
}

// Whatever number the list gives a dialect is announced and kept as the user's default, also
// one the tables do not voice; a code that is no number of the frame's 32 bits is not.
TEST_F(SettingsTest, EveryNumberedCodeIsAnnouncedAndStored) {
  struct Case {
    const char* code;
    std::optional<std::uint32_t> sent;
  } cases[] = {{"0021", 21},          {"999", 999},  {"1000", 1000},      {"4294967295", 4294967295u},
               {"4294967296", {}},    {"-5", {}},    {"12a", {}},         {"", {}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    support::TestClient fresh;
    Client& c2 = fresh.c;
    WriteDialects(c2.home->File("dialect.ini"), 4, 1);
    base::classIniFile list;
    list.INIFileName = c2.home->File("dialect.ini");
    list.WriteIniKey("dialect2", "2", k.code);
    c2.session.DialectIni = c2.home->File("me_dialect.ini");
    WriteDialects(c2.session.DialectIni, 4, 1);
    SettingsRowClick(c2, kRowDialect);
    c2.FrmDialect->Lbl_dialect.DblClick(1);
    const auto frame = connection::TakeSendMessage(c2.conn);
    base::classIniFile user;
    user.INIFileName = c2.session.DialectIni;
    ASSERT_EQ(frame.has_value(), k.sent.has_value());
    if (k.sent) {
      const auto chat = protocol::ChatMsg::Read(*frame);
      EXPECT_TRUE(chat.IsDialectAnnouncement());
      EXPECT_EQ(chat.dialectCode, *k.sent);
      EXPECT_EQ(user.GetIniKey("default", "num"), "2");
      EXPECT_FALSE(c2.FrmDialect->Visible());
    } else {
      EXPECT_EQ(user.GetIniKey("default", "num"), "1");
      EXPECT_TRUE(c2.FrmDialect->Visible());
    }
  }
}

TEST_F(SettingsTest, ACodeWithLeadingZerosFillsTheFramesBytesAndUnmadeLabelsSendNothing) {
  WriteDialects(c.home->File("dialect.ini"), 4, 1, 2);
  base::classIniFile ini;
  ini.INIFileName = c.home->File("dialect.ini");
  ini.WriteIniKey("dialect2", "2", "0021");
  SettingsRowClick(c, kRowDialect);
  DialectChoose(c, 1);
  const auto frame = connection::TakeSendMessage(c.conn);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->bytes()[17], 0);
  EXPECT_EQ(frame->bytes()[20], 0x15);
  // Label 3 has no code; label 7 and -1 were never made.
  SettingsRowClick(c, kRowDialect);
  SettingsRowClick(c, kRowDialect);
  for (int index : {3, 7, -1}) DialectChoose(c, index);
  EXPECT_FALSE(connection::TakeSendMessage(c.conn).has_value());
}

TEST_F(SettingsTest, TheHintFollowsTheMouse) {
  OpenChooserWith(12, 1, 1);
  DialectShowHint(c, 4);
  ASSERT_TRUE(c.frmTiShi->Visible());
  const double top4 = c.frmTiShi->Top();
  DialectShowHint(c, 5);
  EXPECT_DOUBLE_EQ(c.frmTiShi->Top() - top4, 30);  // 450 twips a row
  EXPECT_EQ(c.table.DialectHover, 5);
  DialectHighlight(c, 5);
  EXPECT_TRUE(c.frmTiShi->Visible());
  EXPECT_EQ(Red(), std::vector<int>{5});
  // Onto the chooser's background, then onto the hint itself: either puts the hint away.
  c.FrmDialect->MouseMove(0, 0, 5, 5);
  EXPECT_FALSE(c.frmTiShi->Visible());
  EXPECT_EQ(c.table.DialectHover, -1);
  DialectShowHint(c, 2);
  c.frmTiShi->MouseMove(0, 0, 5, 5);
  EXPECT_FALSE(c.frmTiShi->Visible());
  EXPECT_EQ(c.table.DialectHover, -1);
}

// The chooser's background forgets the hovered label only when it takes a shown hint away: a
// hint the double click closed leaves its label marked.
TEST_F(SettingsTest, TheBackgroundClearsTheHoverOnlyWithTheHintShowing) {
  OpenChooserWith(12, 1, 1);
  c.FrmDialect->Lbl_dialect.MouseMove(4, 0, 0, 5, 5);
  ASSERT_TRUE(c.frmTiShi->Visible());
  c.FrmDialect->Lbl_dialect.DblClick(4);
  EXPECT_FALSE(c.frmTiShi->Visible());
  SettingsRowClick(c, kRowDialect);
  ASSERT_TRUE(c.FrmDialect->Visible());
  c.FrmDialect->MouseMove(0, 0, 5, 5);
  EXPECT_EQ(c.table.DialectHover, 4);
  EXPECT_FALSE(c.frmTiShi->Visible());
}

TEST_F(SettingsTest, CancelUndoesTheRowsPressedAnOddNumberOfTimes) {
  auto& dlg = SettingsDialog(c);
  // Music twice, then Cancel: nothing changes.
  SettingsRowClick(c, kRowMusic);
  SettingsRowClick(c, kRowMusic);
  SettingsOkCancel(c, 1);
  EXPECT_TRUE(c.audio.MusicOn);
  EXPECT_FALSE(dlg.Visible());
  // Music once (off), then Cancel: it starts again from the beginning.
  t.sound->starts.clear();
  SettingsRowClick(c, kRowMusic);
  EXPECT_FALSE(c.audio.MusicOn);
  EXPECT_FALSE(t.sound->main.playing);
  SettingsOkCancel(c, 1);
  EXPECT_TRUE(c.audio.MusicOn);
  ASSERT_EQ(t.sound->starts.size(), 1u);
  EXPECT_TRUE(t.sound->starts[0].looping);
  // System sounds pressed, the dialog closed by the settings button, reopened, then Cancel.
  ToggleSettings(c);
  SettingsRowClick(c, kRowSysSound);
  EXPECT_FALSE(c.audio.SysSoundOn);
  ToggleSettings(c);
  ToggleSettings(c);
  SettingsOkCancel(c, 1);
  EXPECT_TRUE(c.audio.SysSoundOn);
  // OK keeps what was switched.
  SettingsRowClick(c, kRowSysSound);
  SettingsOkCancel(c, 0);
  SettingsOkCancel(c, 1);
  EXPECT_FALSE(c.audio.SysSoundOn);
}

TEST_F(SettingsTest, TheChooserClosesWithCancelAndNoSwitchChanges) {
  OpenChooserWith(3, 1, 1);
  SettingsOkCancel(c, 1);
  EXPECT_FALSE(c.FrmDialect->Visible());
  EXPECT_TRUE(c.audio.MusicOn);
  EXPECT_TRUE(c.audio.SysSoundOn);
  EXPECT_FALSE(c.audio.BlueTable);
}

TEST_F(SettingsTest, TheVideoRowWritesTheFileAndStaysAfterCancel) {
  std::vector<bool> switched;
  c.hooks.switchVideo = [&](bool on) { switched.push_back(on); };
  base::classIniFile ini;
  ini.INIFileName = c.home->File(kVideoSettingFile);
  // No setting file: the first click only writes "1".
  SettingsRowClick(c, kRowVideo);
  EXPECT_EQ(ini.GetIniKey("vidiosetting", "vidiovalue"), "1");
  EXPECT_TRUE(c.vchat.VideoOn);
  EXPECT_TRUE(switched.empty());
  SettingsRowClick(c, kRowVideo);
  SettingsOkCancel(c, 1);
  EXPECT_FALSE(c.vchat.VideoOn);
  EXPECT_EQ(ini.GetIniKey("vidiosetting", "vidiovalue"), "0");
  EXPECT_EQ(switched, std::vector<bool>{false});
}

TEST_F(SettingsTest, MusicSwitchedOnWhileMinimisedPlaysNothing) {
  SettingsRowClick(c, kRowMusic);
  c.MainForm->SetWindowState(toolkit::kMinimized);
  t.sound->starts.clear();
  SettingsRowClick(c, kRowMusic);
  EXPECT_TRUE(c.audio.MusicOn);
  EXPECT_TRUE(t.sound->starts.empty());
}

// ---- Colour switch ----

// A table picture of one colour, to tell the holders apart.
toolkit::Picture Plain(std::uint32_t argb) {
  return std::make_shared<const toolkit::Bitmap>(4, 4, argb);
}

class ColourTest : public SettingsTest {
 protected:
  explicit ColourTest(support::TestClientOptions o = {}) : SettingsTest(o), form(*c.MainForm) {
    c.hand.InGame = true;
    form.Pic5.SetPicture(Plain(0xFF00A000));  // green, full
    form.Pic3.SetPicture(Plain(0xFF0000A0));  // blue, full
    form.Pic2.SetPicture(Plain(0xFF00B000));  // green, reduced
    form.Pic4.SetPicture(Plain(0xFF0000B0));  // blue, reduced
    form.imgLocation.SetTop(653 * c.table.ScaleY);
    // The table's layout makes the right player's lamp at run time.
    if (!form.Waring.Exists(1)) form.Waring.Load(1);
  }
  int Shows(int p) { return BubblePicture(c, c.audio.SpeakPic[static_cast<std::size_t>(p)]); }
  std::uint32_t Felt() { return form.Pic1.GetPicture() ? form.Pic1.GetPicture()->At(0, 0) : 0; }

  table::MainForm& form;
};

TEST_F(ColourTest, BubblesKeepTheirOwnTableAcrossRepeatedSwitches) {
  c.table.BidPhase = true;
  // Two bid bubbles (a bid of 2 and a doubling answer) and nothing else.
  SetSpeakPic(c, 1, BubbleTable::kBid, 2);
  SetSpeakPic(c, 2, BubbleTable::kBid, 17);
  form.Speak[1].SetVisible(true);
  form.Speak[2].SetVisible(true);
  const int bid = Shows(1), dbl = Shows(2);
  const std::int16_t expect1[] = {10, 2, 10};
  const std::int16_t expect2[] = {21, 17, 21};
  for (int i = 0; i < 3; ++i) {
    SwitchTableColour(c);
    EXPECT_EQ(c.audio.SpeakPic[1].index, expect1[i]) << i;
    EXPECT_EQ(c.audio.SpeakPic[2].index, expect2[i]) << i;
    EXPECT_NE(form.Speak[1].GetPicture(), nullptr);
    EXPECT_EQ(Felt(), i % 2 == 0 ? 0xFF0000A0u : 0xFF00A000u);
  }
  SwitchTableColour(c);
  EXPECT_EQ(Shows(1), bid);
  EXPECT_EQ(Shows(2), dbl);
  EXPECT_EQ(Felt(), 0xFF00A000u);
}

TEST_F(ColourTest, BothPassBubblesAndTheLampsMoveDuringThePlay) {
  SetSpeakPic(c, 1, BubbleTable::kPass, 0);
  SetSpeakPic(c, 2, BubbleTable::kPass, 3);
  form.Speak[1].SetVisible(true);
  form.Speak[2].SetVisible(true);
  form.Waring[0].SetVisible(true);
  form.Waring[0].SetLoops(3);
  SwitchTableColour(c);
  EXPECT_EQ(c.audio.SpeakPic[1].index, 8);
  EXPECT_EQ(c.audio.SpeakPic[2].index, 11);
  EXPECT_EQ(c.table.BubbleSeat, 2);
  EXPECT_EQ(c.table.BubblePic, 11);
  EXPECT_EQ(c.audio.WarnGifData, pictures::LoadResData(kLampBlueLeft, "GIF"));
  EXPECT_TRUE(form.Waring[0].Visible());
  EXPECT_EQ(form.Waring[0].loops(), 0);
  EXPECT_EQ(form.Waring[0].FrameCount(), 12);  // the whole flashing lamp, not a still
  EXPECT_FALSE(form.Waring[1].Visible());
  SwitchTableColour(c);
  EXPECT_EQ(c.audio.SpeakPic[1].index, 0);
  EXPECT_EQ(c.audio.WarnGifData, pictures::LoadResData(kLampGreenLeft, "GIF"));
  EXPECT_DOUBLE_EQ(form.imgLocation.Top(), 654);
}

TEST_F(ColourTest, OutsideAHandOnlyTheBackgroundAndTheButtonChange) {
  c.hand.InGame = false;
  SetSpeakPic(c, 1, BubbleTable::kPass, 0);
  form.Speak[1].SetVisible(true);
  form.Waring[1].SetVisible(true);
  SettingsRowClick(c, kRowColour);
  EXPECT_TRUE(c.audio.BlueTable);
  EXPECT_EQ(c.audio.SpeakPic[1].index, 0);
  EXPECT_TRUE(c.audio.WarnGifData.empty());
  EXPECT_EQ(Felt(), 0xFF0000A0u);
  EXPECT_DOUBLE_EQ(form.imgLocation.Top(), 654);
  // Cancel switches it back.
  SettingsOkCancel(c, 1);
  EXPECT_FALSE(c.audio.BlueTable);
}

TEST_F(ColourTest, DuringTheBiddingTheLampsKeepTheirPictures) {
  c.table.BidPhase = true;
  form.Waring[1].SetVisible(true);
  SwitchTableColour(c);
  EXPECT_TRUE(c.audio.WarnGifData.empty());
}

TEST_F(ColourTest, AnIndexOutsideItsTableLoadsNoPicture) {
  SetSpeakPic(c, 0, BubbleTable::kPass, 30);
  form.Speak[0].SetVisible(true);
  EXPECT_EQ(form.Speak[0].GetPicture(), nullptr);
  SwitchTableColour(c);
  EXPECT_EQ(c.audio.SpeakPic[0].index, 30);
  EXPECT_EQ(form.Speak[0].GetPicture(), nullptr);
}

class ReducedColourTest : public ColourTest {
 protected:
  ReducedColourTest() : ColourTest({.screenWidth = 800, .screenHeight = 600}) {}
};

TEST_F(ReducedColourTest, LampsComeFromTheReducedSetAndTheStripStays) {
  form.Waring[1].SetVisible(true);
  SwitchTableColour(c);
  EXPECT_EQ(c.audio.WarnGifData, pictures::LoadResData(kLampBlueRightReduced, "GIF"));
  EXPECT_EQ(Felt(), 0xFF0000B0u);
  SwitchTableColour(c);
  EXPECT_EQ(c.audio.WarnGifData, pictures::LoadResData(kLampGreenRightReduced, "GIF"));
  EXPECT_EQ(Felt(), 0xFF00B000u);
  EXPECT_DOUBLE_EQ(form.imgLocation.Top(), 653 * c.table.ScaleY);
}

class SixteenBitColourTest : public ColourTest {
 protected:
  SixteenBitColourTest() : ColourTest({.screenDepth = 16}) {}
};

TEST_F(SixteenBitColourTest, RowThreeChangesNothingAndCancelNeverSwitches) {
  const auto background = form.Pic1.GetPicture();
  OpenChooserWith(3, 1, 1);
  SettingsRowClick(c, kRowColour);
  EXPECT_FALSE(c.audio.BlueTable);
  EXPECT_TRUE(c.FrmDialect->Visible());
  EXPECT_FALSE(c.audio.RowChanged[kRowColour]);
  SettingsOkCancel(c, 1);
  EXPECT_FALSE(c.audio.BlueTable);
  EXPECT_EQ(form.Pic1.GetPicture(), background);
}

TEST(LampPictures, ByLampColourAndScale) {
  EXPECT_EQ(WarnLampPicture(0, false, true), 852);
  EXPECT_EQ(WarnLampPicture(1, false, true), 853);
  EXPECT_EQ(WarnLampPicture(0, true, true), 854);
  EXPECT_EQ(WarnLampPicture(1, true, true), 855);
  EXPECT_EQ(WarnLampPicture(0, false, false), 856);
  EXPECT_EQ(WarnLampPicture(1, true, false), 859);
}

}  // namespace
}  // namespace pelmark::sound
