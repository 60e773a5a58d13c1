// The table window's keys: the boss keys (F1), the exit dialog (Esc), the chat history (Alt then
// C), and the function keys the props plug-in takes while it runs.
#include "chat/chat.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "hand/internal.h"
#include "sound/settings.h"
#include "table/exit_form.h"
#include "table/main_form.h"
#include "table/other_exit_form.h"

namespace pelmark::hand {

namespace {

using detail::HideForm;
using detail::PropsRunning;

bool IsPluginKey(int key) { return key >= kKeyF1 && key <= kKeyF6; }

// The boss key's windows, each handler its own list, in the order they go.
enum class Window { kInformation, kTalk, kHuifu, kVosSet, kFrmExit, kHero, kScore, kFrmOtherExit, kFrmDialect };

void HideWindows(Client& c, std::initializer_list<Window> windows) {
  for (Window w : windows) {
    switch (w) {
      case Window::kInformation: HideForm(c.Information.get()); break;
      case Window::kTalk: HideForm(c.Talk.get()); break;
      case Window::kHuifu: HideForm(c.huifu.get()); break;
      case Window::kVosSet: HideForm(c.VosSet.get()); break;
      case Window::kFrmExit: HideForm(c.frmExit.get()); break;
      case Window::kHero: HideForm(c.Hero.get()); break;
      case Window::kScore: HideForm(c.Score.get()); break;
      case Window::kFrmOtherExit: HideForm(c.frmOtherExit.get()); break;
      case Window::kFrmDialect: sound::HideDialectChooser(c); break;
    }
  }
}

// The boss key's end: the table window and then the hall go down. A hall that is gone ends
// the client.
void MinimizeAll(Client& c) {
  if (c.MainForm) c.MainForm->SetWindowState(toolkit::kMinimized);
  connection::MinimizeHall(c);
}

// The full boss key also puts the client into boss-key mode: the clocks start at one second and
// a deal leaves the window down.
void EnterBossMode(Client& c) {
  c.session.BossKey = true;
  c.session.TurnSecs = 1;
  c.session.BossMode = true;
  c.table.BossHidden = true;
}

void ShowTalkOnAltC(Client& c, int keyCode) {
  if (!chat::AltThenC(c, keyCode)) return;
  chat::TalkForm& t = chat::Talk(c);
  t.SetTopMost(true);
  chat::PlaceOverTable(c, t);
  t.Show();
}

}  // namespace

void TableKeyDown(Client& c, int keyCode, int shift) {
  (void)shift;
  if (keyCode == kKeyF1) {
    EnterBossMode(c);
    HideWindows(c, {Window::kInformation, Window::kTalk, Window::kHuifu, Window::kVosSet, Window::kFrmExit,
                    Window::kHero, Window::kScore, Window::kFrmDialect});
    c.hooks.setKeyDown(kKeyF1);
    MinimizeAll(c);
    if (c.Ended()) return;
  }
  if (keyCode == kKeyEsc) {
    ToggleExitDialog(c, false);
    return;
  }
  ShowTalkOnAltC(c, keyCode);
}

void ChatKeyDown(Client& c, int& keyCode, int shift) {
  (void)shift;
  if (PropsRunning(c) && IsPluginKey(keyCode)) c.hooks.setKeyDown(keyCode);
  if (keyCode != kKeyF1) return;
  EnterBossMode(c);
  HideWindows(c, {Window::kInformation, Window::kTalk, Window::kVosSet, Window::kFrmExit, Window::kHero,
                  Window::kScore, Window::kFrmOtherExit});
  MinimizeAll(c);
}

void FormKeyDown(Client& c, int& keyCode, int shift) {
  (void)shift;
  if (PropsRunning(c) && (keyCode == kKeyF1 || (IsPluginKey(keyCode) && !c.table.ChatHasFocus))) {
    c.hooks.setKeyDown(keyCode);
  }
  if (keyCode != kKeyF1) return;
  // The form-level boss key hides the table without boss-key mode.
  c.session.BossKey = true;
  c.session.TurnSecs = 0;
  HideWindows(c, {Window::kInformation, Window::kTalk, Window::kVosSet, Window::kFrmExit, Window::kHero,
                  Window::kScore, Window::kHuifu});
  MinimizeAll(c);
}

}  // namespace pelmark::hand
