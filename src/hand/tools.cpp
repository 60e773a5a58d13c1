// The table's tool buttons AnNiu(0..8) and the two quick-phrase buttons: their pictures and
// their clicks, the exit dialog's toggle and the closing of the table's pop-ups.
#include "chat/chat.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "hand/internal.h"
#include "hand/boards.h"
#include "pictures/tables.h"
#include "platform/web.h"
#include "sound/settings.h"
#include "table/exit_form.h"
#include "table/main_form.h"
#include "table/other_exit_form.h"

namespace pelmark::hand {

namespace {

using detail::HideForm;

bool FullScale(const Client& c) { return c.table.ScaleX >= 1.0f; }

// Button 2 keeps its first-game pictures until the first ready, deal or settlement.
bool ReadyFirstLook(const Client& c) { return c.table.GameCount < 1 && c.session.FirstGame; }

// Entries of AnNiuPics: the normal picture of button k (its hover picture is the next entry).
int NormalEntry(const Client& c, int k) {
  if (k == 2) return ReadyFirstLook(c) ? 4 : 6;
  return k < 2 ? 2 * k : 2 * k + 2;
}
int PressedEntry(const Client& c, int k) { return k == 2 && ReadyFirstLook(c) ? 9 : k; }

toolkit::Image* ToolButton(Client& c, int k) {
  if (!c.MainForm || k < 0 || k > 8 || !c.MainForm->AnNiu.Exists(k)) return nullptr;
  return &c.MainForm->AnNiu[k];
}

// The phrase buttons' pictures: normal, hover, pressed, at scale 1.0 and on the reduced scale.
struct PhrasePictures {
  int normal, hover, pressed;
};
PhrasePictures PhrasePicturesOf(const Client& c, int k) {
  const int d = k == 2 ? 1 : 0;
  return FullScale(c) ? PhrasePictures{516 + d, 518 + d, 410 + d} : PhrasePictures{520 + d, 522 + d, 412 + d};
}
toolkit::Image& PhraseButton(Client& c, int k) { return k == 2 ? c.MainForm->imgword2 : c.MainForm->imgword1; }
bool& PhraseHover(Client& c, int k) { return k == 2 ? c.table.Word2Hover : c.table.Word1Hover; }

void ToggleBoard(Client& c, toolkit::Form& board, bool score) {
  if (board.Visible()) {
    board.Hide();
  } else {
    // The score board shows the last game settled: the hero board's list has one line a game.
    if (score) LoadScoreBoard(c, static_cast<std::int16_t>(Hero(c).Num.ListCount()));
    ShowCentred(c, board);
  }
  c.hooks.setBankState(2);
}
void OpenRulesPage(Client& c) {
  const std::string base = platform::WebBaseAddress(c.settings->WebHost());
  if (base.empty()) return;
  const int wild = c.hand.WildCount;
  c.shell->Open(base + (wild >= 1 && wild <= 4 ? "/gameinfo/pmk/index.php" : "/gameinfo.php?do=pmk1"));
}

void BossKeyButton(Client& c) {
  int key = kKeyF1;
  FormKeyDown(c, key, 0);
  if (c.Ended()) return;
  c.MainForm->SetWindowState(toolkit::kMinimized);
  HideForm(c.Hero.get());
  HideForm(c.Score.get());
  HideForm(c.Talk.get());
  HideForm(c.huifu.get());
  HideForm(c.VosSet.get());
}

}  // namespace

bool detail::PropsRunning(const Client& c) { return c.props.Prop_GameDllState > 0; }

void detail::HideForm(toolkit::Form* f) {
  if (f != nullptr && f->Visible()) f->Hide();
}

void detail::HideBoards(Client& c) {
  HideForm(c.Score.get());
  HideForm(c.Hero.get());
}

table::ExitForm& ExitDialog(Client& c) {
  if (!c.frmExit) {
    c.frmExit = c.MakeForm<table::ExitForm>(c.loop);
    c.frmExit->Load = [&c] { ExitDialogLoad(c); };
  }
  return *c.frmExit;
}

table::InformationForm& InformationWindow(Client& c) {
  if (!c.Information) c.Information = c.MakeForm<table::InformationForm>(c.loop);
  return *c.Information;
}

// ---- Pictures ----

void ToolButtonMouseMove(Client& c, int k) {
  toolkit::Image* b = ToolButton(c, k);
  if (b == nullptr || c.table.AnNiuHover[static_cast<std::size_t>(k)]) return;
  c.table.AnNiuHover[static_cast<std::size_t>(k)] = true;
  detail::LoadPicture(*b, c.pictures.AnNiuPics(NormalEntry(c, k) + 1));
}

void ToolButtonMouseDown(Client& c, int k) {
  toolkit::Image* b = ToolButton(c, k);
  if (b == nullptr || !c.table.AnNiuHover[static_cast<std::size_t>(k)]) return;
  detail::LoadPicture(*b, c.pictures.WordPics(PressedEntry(c, k)));
}

void ToolButtonMouseUp(Client& c, int k) {
  toolkit::Image* b = ToolButton(c, k);
  if (b == nullptr || !c.table.AnNiuHover[static_cast<std::size_t>(k)]) return;
  detail::LoadPicture(*b, c.pictures.AnNiuPics(NormalEntry(c, k) + 1));
}

void PhraseButtonMouseMove(Client& c, int k) {
  if (!c.MainForm || PhraseHover(c, k)) return;
  PhraseHover(c, k) = true;
  detail::LoadPicture(PhraseButton(c, k), PhrasePicturesOf(c, k).hover);
}

void PhraseButtonMouseDown(Client& c, int k) {
  if (!c.MainForm || !PhraseHover(c, k)) return;
  detail::LoadPicture(PhraseButton(c, k), PhrasePicturesOf(c, k).pressed);
}

void PhraseButtonMouseUp(Client& c, int k) {
  if (!c.MainForm || !PhraseHover(c, k)) return;
  detail::LoadPicture(PhraseButton(c, k), PhrasePicturesOf(c, k).hover);
}

void RestoreStoreAndPhraseButtons(Client& c) {
  if (!c.MainForm) return;
  if (c.table.BankHover) {
    c.table.BankHover = false;
    detail::LoadPicture(c.MainForm->Bank, pictures::kBankPic);
  }
  for (int k = 1; k <= 2; ++k) {
    if (!PhraseHover(c, k)) continue;
    PhraseHover(c, k) = false;
    detail::LoadPicture(PhraseButton(c, k), PhrasePicturesOf(c, k).normal);
  }
}

void RestoreHoveredButtons(Client& c) {
  if (!c.MainForm) return;
  for (int k = 0; k <= 8; ++k) {
    bool& hover = c.table.AnNiuHover[static_cast<std::size_t>(k)];
    if (!hover) continue;
    hover = false;
    if (toolkit::Image* b = ToolButton(c, k)) detail::LoadPicture(*b, c.pictures.AnNiuPics(NormalEntry(c, k)));
  }
  RestoreStoreAndPhraseButtons(c);
}

void ClosePopups(Client& c) {
  HideForm(c.huifu.get());
  HideForm(c.Talk.get());
  sound::HideSoundPopups(c);
  detail::HideBoards(c);
  // The exit dialog is not among them: it stays up until its own buttons or the exit button
  // answer it, so a stray click on the table cannot dismiss the question.
  HideTableTips(c);
}

// ---- Clicks ----

void ToolButtonClick(Client& c, int k) {
  if (!c.MainForm) return;
  switch (k) {
    case 0:
      if (c.session.LoggedIn) chat::SendButton(c);
      break;
    case 1: chat::ToggleTalk(c); break;
    case 3:
      c.hooks.setBankState(2);
      sound::ToggleSettings(c);
      break;
    case 4: BossKeyButton(c); break;
    case 5: ToggleBoard(c, Score(c), true); break;
    case 6: ToggleBoard(c, Hero(c), false); break;
    case 7: OpenRulesPage(c); break;
    case 8: ToggleExitDialog(c, true); break;
    default: break;
  }
}

void PhraseButtonClick(Client& c, int k) {
  HideForm(c.Talk.get());
  chat::PhraseForm& h = chat::huifu(c);
  toolkit::ListBox& mine = k == 2 ? h.List2 : h.List1;
  toolkit::ListBox& other = k == 2 ? h.List1 : h.List2;
  if (h.Visible()) {
    if (mine.Visible()) {
      h.Hide();
    } else {
      mine.SetVisible(true);
      other.SetVisible(false);
    }
    return;
  }
  h.SetTopMost(true);
  chat::PlaceOverTable(c, h);
  mine.SetVisible(true);
  other.SetVisible(false);
  h.SetVisible(true);
  // The second button shows the window as an activated one; the first only makes it visible.
  if (k == 2) h.SetFocus();
}

void ToggleExitDialog(Client& c, bool fromExitButton) {
  if (c.session.ExitRunning || !c.MainForm) return;
  c.hooks.setBankState(2);
  table::ExitForm& e = ExitDialog(c);
  if (e.Visible()) {
    e.Hide();
    return;
  }
  e.LoadForm();
  if (fromExitButton) e.SetTopMost(true);
  const table::MainForm& f = *c.MainForm;
  e.Move((f.Width() - e.Width()) / 2 + f.Left(), (f.Height() - e.Height()) / 2 + f.Top());
  e.ChooseBackground(c.hand.InGame, c.session.IsWatching, fromExitButton && c.table.ShuffleShown);
  e.Show();
}

void ExitDialogLoad(Client& c) {
  table::ExitForm& e = ExitDialog(c);
  e.pbCloseMe.Move(e.pbCloseMe.Left(), e.pbCloseMe.Top(), table::ExitForm::kButtonWidth,
                   table::ExitForm::kButtonHeight);
  e.pbCancel.Move(e.pbCancel.Left(), e.pbCancel.Top(), table::ExitForm::kButtonWidth,
                  table::ExitForm::kButtonHeight);
  detail::LoadPicture(e.pbCloseMe, c.pictures.DialogPics(0));
  detail::LoadPicture(e.pbCancel, c.pictures.DialogPics(2));
  e.ChooseBackground(c.hand.InGame, c.session.IsWatching, c.table.ShuffleShown);
}

// ---- Wiring ----

void WireTools(Client& c) {
  if (!c.MainForm) return;
  table::MainForm& f = *c.MainForm;
  // The question answers Esc as the table does: whichever of the two the window manager made
  // active (a click on the question activates it), Esc shows it and puts it away.
  ExitDialog(c).KeyDown = [&c](int& keyCode, int) {
    if (keyCode == kKeyEsc) ToggleExitDialog(c, false);
  };
  InformationWindow(c);
  f.AnNiu.MouseMove = [&c](int k, int, int, double, double) { ToolButtonMouseMove(c, k); };
  f.AnNiu.MouseDown = [&c](int k, int, int, double, double) { ToolButtonMouseDown(c, k); };
  f.AnNiu.MouseUp = [&c](int k, int, int, double, double) { ToolButtonMouseUp(c, k); };
  for (int k = 1; k <= 2; ++k) {
    toolkit::Image& w = k == 2 ? f.imgword2 : f.imgword1;
    w.MouseMove = [&c, k](int, int, double, double) { PhraseButtonMouseMove(c, k); };
    w.MouseDown = [&c, k](int, int, double, double) { PhraseButtonMouseDown(c, k); };
    w.MouseUp = [&c, k](int, int, double, double) { PhraseButtonMouseUp(c, k); };
    w.Click = [&c, k] { PhraseButtonClick(c, k); };
  }
  // The bare table's mouse move and click (restoring these buttons, closing the pop-ups) are
  // the play's table handlers, wired with the hand's other table input.

  f.Pic1.KeyDown = [&c](int& keyCode, int shift) { TableKeyDown(c, keyCode, shift); };
  f.Chat.KeyDown = [&c](int& keyCode, int shift) { ChatKeyDown(c, keyCode, shift); };
  f.KeyDown = [&c](int& keyCode, int shift) { FormKeyDown(c, keyCode, shift); };
  f.Chat.GotFocus = [&c] { c.table.ChatHasFocus = true; };
  f.Chat.LostFocus = [&c] { c.table.ChatHasFocus = false; };

  f.GifPlayer.MouseMove = [&c](int, int, double x, double y) { TaskAnimationMouseMove(c, x, y); };
  f.imgDipai.MouseMove = [&c](int k, int, int, double x, double y) {
    const toolkit::Image& card = c.MainForm->imgDipai[k];
    HoleCardMouseMove(c, card, card.Visible(), x, y);
  };
  f.imgDipaiTask.MouseMove = [&c](int, int, double x, double y) {
    HoleCardMouseMove(c, c.MainForm->imgDipaiTask, true, x, y);
  };
  f.Imgwealth.MouseMove = [&c](int, int, double, double) { WealthMouseMove(c); };
  f.Bank.MouseMove = [&c](int, int, double, double) { BankMouseMove(c); };
  f.Tou.MouseMove = [&c](int p, int, int, double, double) { ShowPlayerPopup(c, p); };
  f.Cash.MouseMove = [&c](int p, int, int, double, double) { ShowPlayerPopup(c, p); };
  f.Level.MouseMove = [&c](int p, int, int, double, double) { ShowPlayerPopup(c, p); };
  f.Nid.MouseMove = [&c](int p, int, int, double, double) { ShowPlayerPopup(c, p); };
}

}  // namespace pelmark::hand
