/*
 * Shows the session's state on the table window through the main form's control arrays. Each
 * element is looked up with At, which gives nullptr for one the layout has not loaded. A setter
 * then does nothing for a missing seat, line or button, and a reader answers empty or false.
 * ResetTableView runs the table's, the hand's and the dialect hint's resets in that order. The
 * functions that touch c.MainForm dereference it without a check, except MinimizeTable,
 * RestoreTable and TableMinimized, which do nothing or answer false without a form.
 */
#include "session/table_view.h"

#include <algorithm>
#include <utility>

#include "hand/hand.h"
#include "platform/web.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "sound/settings.h"
#include "table/main_form.h"
#include "table/table.h"

namespace pelmark::session::view {

namespace {

// Element i of a control array, or nullptr while the table's layout has not loaded it.
template <class T>
T* At(const toolkit::ControlArray<T>& array, int i) {
  // Exists is asked first, so an index the array lacks never reaches the indexing operator.
  return array.Exists(i) ? &array[i] : nullptr;
}

}  // namespace

void ResetTableView(Client& c) {
  table::ResetTable(c);
  hand::ResetHand(c);
  sound::ResetDialectHint(c);
}

void MinimizeTable(Client& c) {
  if (c.MainForm) c.MainForm->SetWindowState(toolkit::kMinimized);
}

void RestoreTable(Client& c) {
  if (!c.MainForm) return;
  c.MainForm->SetWindowState(toolkit::kNormal);
  table::FocusTable(c);
}

bool TableMinimized(const Client& c) {
  return c.MainForm && c.MainForm->GetWindowState() == toolkit::kMinimized;
}

void SysMsgClear(Client& c, int line) {
  if (auto* l = At(c.MainForm->Sysmsg, line)) l->Clear();
}
void SysMsgAdd(Client& c, int line, const std::string& text) {
  if (auto* l = At(c.MainForm->Sysmsg, line)) l->AddItem(text);
}
std::string SysMsgFirst(const Client& c, int line) {
  const toolkit::ListBox* list = At(c.MainForm->Sysmsg, line);
  // Empty both when the line has no list and when its list holds no items; otherwise item 0.
  return list && list->ListCount() > 0 ? list->List(0) : std::string();
}

void ShowSeatLabels(Client& c, int p, const std::string& name, const std::string& cash,
                    const std::string& level) {
  table::MainForm& f = *c.MainForm;
  // Each (array, text) pair writes one label at index p: name to Nid, cash to Cash, level to
  // Level; a missing label is skipped without stopping the other two.
  for (auto [array, text] : {std::pair{&f.Nid, &name}, {&f.Cash, &cash}, {&f.Level, &level}}) {
    if (auto* label = At(*array, p)) {
      label->SetCaption(*text);
      label->BringToFront();
    }
  }
}

bool SeatNameShown(const Client& c, int p) {
  const toolkit::Label* label = At(c.MainForm->Nid, p);
  // A seat counts as named only when its Nid label exists and has a non-empty caption, so an
  // unloaded seat reads as empty.
  return label && !label->Caption().empty();
}

void ShowAvatar(Client& c, int p, int avatarIndex) {
  if (auto* tou = At(c.MainForm->Tou, p)) {
    pictures::LoadGifResource(pictures::PictureNumber(c.pictures.AvatarPics(avatarIndex)), "GIF", *tou);
  }
}

void ClearAvatar(Client& c, int p) {
  if (auto* tou = At(c.MainForm->Tou, p)) tou->SetPicture(nullptr);
}

void ClearSeat(Client& c, int p) {
  ClearAvatar(c, p);
  table::MainForm& f = *c.MainForm;
  for (auto* array : {&f.Nid, &f.Cash, &f.Level}) {
    if (auto* label = At(*array, p)) label->SetCaption("");
  }
}

void LoadReadyMark(Client& c, int p, int level) {
  if (auto* ok = At(c.MainForm->OK, p)) {
    pictures::LoadGifResource(pictures::PictureNumber(c.pictures.LevelPics(level)), "GIF", *ok);
  }
}
void ShowReadyMark(Client& c, int p) {
  if (auto* ok = At(c.MainForm->OK, p)) {
    ok->SetVisible(true);
    ok->BringToFront();
  }
}
void HideReadyMark(Client& c, int p) {
  if (auto* ok = At(c.MainForm->OK, p)) ok->SetVisible(false);
}
bool ReadyMarkShown(const Client& c, int p) {
  const toolkit::Image* ok = At(c.MainForm->OK, p);
  return ok && ok->Visible();
}

void ShowWealth(Client& c, std::int32_t multiple, bool showRules) {
  table::MainForm& f = *c.MainForm;
  if (showRules) {
    // The rule captions go to lbfont elements 1 and 2, and only when showRules is set; with it
    // false they keep whatever state they had.
    const std::pair<int, const char*> rules[] = {{1, "最少金币定倍数"}, {2, "个人金币数封顶"}};
    for (const auto& [k, text] : rules) {
      if (auto* label = At(f.lbfont, k)) {
        label->SetCaption(text);
        label->SetVisible(true);
      }
    }
  }
  const bool full = c.table.ScaleX >= 1.0f;
  const bool large = multiple >= 100;
  // Example: multiple 150 at ScaleX 1.0 is large and full, so size 12; multiple 50 at ScaleX 0.86
  // takes size 15.
  f.lbwealth.SetFontSize(large ? (full ? 12 : 11) : (full ? 16 : 15));
  f.lbwealth.SetCaption(std::to_string(multiple));
  f.Imgwealth.SetVisible(true);
  f.lbwealth.SetVisible(true);
}

void HideWealth(Client& c) {
  c.MainForm->Imgwealth.SetVisible(false);
  c.MainForm->lbwealth.SetVisible(false);
}

void HideMultipleAndBaseScore(Client& c) {
  c.MainForm->lblBeishu.SetVisible(false);
  c.MainForm->lblDifen_o.SetVisible(false);
}

void HideClock(Client& c) {
  c.MainForm->Time_Img.SetVisible(false);
  c.MainForm->Number.SetVisible(false);
}

void ResetReadyButton(Client& c) {
  // The flag at index 2 is cleared even when AnNiu has no element 2 to repaint.
  c.table.ButtonDone[2] = false;
  if (auto* ready = At(c.MainForm->AnNiu, 2)) {
    pictures::LoadGifResource(pictures::PictureNumber(c.pictures.AnNiuPics(4)), "GIF", *ready);
  }
}

void HideBidBubble(Client& c) {
  const int seat = c.table.BubbleSeat;
  // Only seats 1 and 2 have bubbles; any other BubbleSeat, such as 0, skips straight to Words,
  // which is hidden in every case.
  if (seat == 1 || seat == 2) {
    if (auto* bubble = At(c.MainForm->Speak, seat)) bubble->SetVisible(false);
  }
  c.MainForm->Words.SetVisible(false);
}

void ClearChatBox(Client& c) { c.MainForm->Chat.SetText(""); }

void HideVideoCovers(Client& c) {
  table::MainForm& f = *c.MainForm;
  for (auto [array, k] : {std::pair{&f.ImgReplace, 0}, {&f.ImgReplace, 1}, {&f.ImgKuang, 1}, {&f.ImgKuang, 2}}) {
    if (auto* image = At(*array, k)) image->SetVisible(false);
  }
}

void MarkDialect(Client& c, int index) {
  // Marking loads the chooser, hidden, as its labels are made by its Load.
  sound::FrmDialect& chooser = sound::DialectChooser(c);
  // Accepts only 0 <= index < DialectCount with an existing label; the chooser is already loaded
  // even when this check rejects the index.
  if (index < 0 || index >= c.audio.DialectCount || !chooser.Lbl_dialect.Exists(index)) return;
  chooser.Lbl_dialect[index].SetForeColor(sound::kDialectRed);
}

void ShowWebPanels(Client& c, const std::string& infoUrl) {
  // Only pages on the configured web host are loaded; without one, none. An address that is
  // not http or https counts as none.
  const std::string base = platform::WebBaseAddress(c.settings->WebHost());
  if (base.empty()) return;
  table::MainForm& f = *c.MainForm;
  // A rejected infoUrl skips panel 1 only; panel 2 is still loaded and shown below.
  if (platform::IsWebAddress(infoUrl) && platform::OnWebHost(infoUrl, base)) {
    c.web->Navigate(1, infoUrl, base);
    // Loaded off the table; its page's completion moves it onto its place.
    f.WebBrowser1.Move(c.screen->Width(), c.screen->Height());
    f.WebBrowser1.SetVisible(true);
    f.WebBrowser1.BringToFront();
  }
  // ScaleX is compared exactly with 1.0, so any other scale gets the _86 page; both pages are
  // addresses under base.
  c.web->Navigate(2, base + (c.table.ScaleX == 1.0f ? "/ad/adpmk.php" : "/ad/adpmk_86.php"), base);
  f.WebBrowser2.BringToFront();
  f.WebBrowser2.SetVisible(true);
}

}  // namespace pelmark::session::view
