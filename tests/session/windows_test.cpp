// The table's other windows as the started client has them: each belongs to the table window,
// and the desktop's close of one (Alt+F4, a task bar, the window manager) does what its own
// close does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/chat.h"
#include "chat/forms.h"
#include "hand/boards.h"
#include "hand/play_forms.h"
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
// message boxes, belong to the table window, which belongs to none.
TEST_F(SessionTest, EveryOtherWindowBelongsToTheTableWindow) {
  Seated();
  toolkit::Form* table = t.c.MainForm.get();
  for (const auto& [name, form] : OtherWindows(t.c)) {
    ASSERT_NE(form, nullptr) << name;
    EXPECT_EQ(form->Owner(), table) << name;
  }
  EXPECT_EQ(table->Owner(), nullptr);
  EXPECT_EQ(t.c.msgBox->Owner(), table);
}

// The windows with a close mark or strip of their own are hidden by the desktop's close as by
// it, keeping what they show; the rest are unloaded, as they always were.
TEST_F(SessionTest, TheDesktopsCloseOfAWindowIsItsOwnClose) {
  Seated();
  hand::ScoreForm& score = hand::Score(t.c);
  struct Case {
    const char* name;
    toolkit::Form* form;
    bool hides;
  } cases[] = {
      {"score board", &score, true},
      {"hero board", &hand::Hero(t.c), true},
      {"chat history", &chat::Talk(t.c), true},
      {"quick phrases", &chat::huifu(t.c), true},
      {"illegal-play notice", t.c.ChuPai.get(), true},
      {"player pop-up", t.c.Information.get(), false},
      {"own video", t.c.frm_Local.get(), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.form->Show();
    if (k.form == &score) score.State[0].AddItem("3 bombs");
    k.form->CloseFromView();
    EXPECT_FALSE(k.form->Visible());
    EXPECT_EQ(k.form->Loaded(), k.hides);
  }
  EXPECT_EQ(score.State[0].ListCount(), 1);
  EXPECT_FALSE(t.c.Ended());
}

}  // namespace
}  // namespace pelmark::session
