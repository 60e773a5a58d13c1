/*
 * Builds two popup boards on demand for each client, a score board of one hand and a hero board of
 * all hands, and keeps what they show in step with the seats and a history file. Score and Hero
 * create each form on first use, wire its drag, close and click handlers, and load it whenever it
 * is not loaded, so every other function here can call them freely. ShowOnBoards and
 * ClearFromBoards fill or empty a seat's name and avatar on both boards and in c.hand.ScoreNames.
 * SaveScoreBoard writes the score board's lists and those names into one ini section per hand
 * number, and LoadScoreBoard reads such a section back when a hero line is double-clicked.
 */
#include "hand/boards.h"

#include <charconv>
#include <limits>
#include <optional>
#include <vector>

#include "base/ini_file.h"
#include "pictures/loader.h"
#include "pictures/popup.h"
#include "pictures/tables.h"
#include "resources/resource_table.h"
#include "table/main_form.h"

namespace pelmark::hand {

namespace {

using toolkit::TwipsToPixels;

// HistoryFile puts this name under c.home; each hand is one section named by prefix and number, so
// hand 3 is stored under "juNum:3".
constexpr const char* kHistoryFile = "info.qy";
constexpr const char* kSectionPrefix = "juNum:";
// The score board's lists in the order they are stored: tops 0..2, then bottoms 4..6.
constexpr int kStoredLists[] = {0, 1, 2, 4, 5, 6};
// A stored count above this is damage: no board has that many lines.
constexpr long kMaxStoredLines = 200;
// Avatar indices outside 0..19 load nothing: LoadAvatar returns early, and LoadScoreAvatar rejects
// such text before it gets there.
constexpr int kAvatars = 20;

constexpr toolkit::Colour kListBack = 0x0080C0FF;
constexpr toolkit::Colour kNameColour = 0x0080FFFF;
constexpr toolkit::Colour kTotalColour = 0x0000FFFF;
using table::kHandPointer;  // the hand (99 would ask for an icon the boards do not have)

toolkit::Font BoardFont(double size, bool bold) {
  toolkit::Font f;
  f.Name = "宋体";
  f.Size = size;
  f.Bold = bold;
  return f;
}

// Every layout figure in this file is in twips, and all four coordinates are converted before the
// move.
void Place(toolkit::Control& control, double left, double top, double width, double height) {
  control.Move(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

void DesignList(toolkit::ListBox& list, double fontSize) {
  list.SetBackColor(kListBack);
  list.SetFont(BoardFont(fontSize, true));
}

void DesignName(toolkit::Label& id, double left, double top) {
  id.SetLeft(TwipsToPixels(left));
  id.SetTop(TwipsToPixels(top));
  id.SetAutoSize(true);
  id.SetBackStyle(toolkit::kTransparent);
  id.SetForeColor(kNameColour);
  id.SetFont(BoardFont(10.5, true));
}

void LoadAvatar(toolkit::Image& target, Client& c, int index) {
  if (index < 0 || index >= kAvatars) return;
  pictures::LoadGifResource(pictures::PictureNumber(c.pictures.AvatarPics(index)), "GIF", target);
}

// A whole number in [lo, hi] written in decimal (blanks around it allowed), else nothing.
std::optional<long long> WholeNumber(std::string_view text, long long lo, long long hi) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // std::from_chars accepts no leading '+', so one is dropped here; " +12 " with bounds 0..200
  // yields 12, while a lone "+" leaves empty text and fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Fails on empty text, trailing characters ("12a"), a value too large for long long, or one
  // outside [lo, hi]; a stored count of "250" fails against kMaxStoredLines.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) {
    return std::nullopt;
  }
  return v;
}

// The spaces belong to the keys: ListKey(4) is "count( 4 )" and LineKey(4, 0) is "count( 4 )( 0
// )", so saving and loading must both build keys through these helpers.
std::string ListKey(int i) { return "count( " + std::to_string(i) + " )"; }
std::string LineKey(int i, int j) { return ListKey(i) + "( " + std::to_string(j) + " )"; }

toolkit::ListBox& List(toolkit::ControlArray<toolkit::ListBox>& lists, int i) { return lists[i]; }

}  // namespace

// ---- The forms ----

ScoreForm::ScoreForm(toolkit::EventLoop& loop)
    : toolkit::Form(loop), State(*this, "State"), Tou(*this, "Tou"), ID(*this, "ID"), Image1(*this, "Image1") {
  // State gets only the indices in kStoredLists, so each seat's lists are reached as p for the top
  // one and p + 4 for the bottom one.
  Name = "Score";
  for (int i : kStoredLists) State.Add(i);
  for (int p = 0; p < kSeats; ++p) {
    Tou.Add(p);
    ID.Add(p);
  }
  Image1.Add(0);
  Image1.Add(1);
}

void ScoreForm::Design() {
  pictures::DesignPopup(*this, {.caption = "战绩板",
                                .width = kWidth,
                                .height = kHeight,
                                .background = resources::layout::ScoreBoard,
                                .alpha = kAlpha});
  constexpr double kTopLeft[] = {120, 2400, 4725};
  constexpr double kBottomLeft[] = {120, 2430, 4725};
  constexpr double kTouLeft[] = {120, 2520, 4770};
  constexpr double kIdLeft[] = {960, 3240, 5460};
  for (int p = 0; p < kSeats; ++p) {
    // Each top list runs from 1560 to 4650 twips and its bottom list starts at 4965, leaving 315
    // twips between them.
    Place(State[p], kTopLeft[p], 1560, 2175, 3090);
    DesignList(State[p], 9);
    Place(State[p + 4], kBottomLeft[p], 4965, 2130, 1290);
    DesignList(State[p + 4], 9);
    Place(Tou[p], kTouLeft[p], 720, 675, 615);
    Tou[p].SetStretch(true);
    DesignName(ID[p], kIdLeft[p], 1080);
  }
  // Both of these images act as close marks: Score and Hero wire each one's Click to Hide.
  Place(Image1[0], 6360, 0, 735, 255);
  Place(Image1[1], 7080, 0, 375, 375);
  for (int i = 0; i < 2; ++i) Image1[i].SetMousePointer(kHandPointer);
}

HeroForm::HeroForm(toolkit::EventLoop& loop)
    : toolkit::Form(loop), Num(*this), Grade(*this, "Grade"), sunScore(*this, "sunScore"), Tou(*this, "Tou"),
      ID(*this, "ID"), Image1(*this, "Image1") {
  Name = "Hero";
  Num.Name = "Num";
  for (int p = 0; p < kSeats; ++p) {
    Grade.Add(p);
    sunScore.Add(p);
    Tou.Add(p);
    ID.Add(p);
  }
  Image1.Add(0);
  Image1.Add(1);
}

void HeroForm::Design() {
  pictures::DesignPopup(*this, {.caption = "英雄榜",
                                .width = kWidth,
                                .height = kHeight,
                                .background = resources::layout::HeroBoard,
                                .alpha = kAlpha});
  // Num shares its top, height and font size with the Grade lists, so one index names the same row
  // across all of them, which SyncHeroLists keeps aligned.
  Place(Num, 120, 1440, 1815, 3390);
  DesignList(Num, 10.5);
  constexpr double kGradeLeft[] = {2130, 4110, 6045};
  constexpr double kSideLeft[] = {2160, 4200, 6120};
  constexpr double kIdLeft[] = {2895, 4815, 6855};
  for (int p = 0; p < kSeats; ++p) {
    Place(Grade[p], kGradeLeft[p], 1440, 1725, 3390);
    DesignList(Grade[p], 10.5);
    Place(sunScore[p], kSideLeft[p], 5160, 1695, 495);
    sunScore[p].SetBackStyle(toolkit::kTransparent);
    sunScore[p].SetForeColor(kTotalColour);
    sunScore[p].SetFont(BoardFont(12, false));
    Place(Tou[p], kSideLeft[p], 630, 615, 615);
    Tou[p].SetStretch(true);
    DesignName(ID[p], kIdLeft[p], 960);
  }
  Place(Image1[0], 7320, 0, 615, 255);
  Place(Image1[1], 7920, 120, 255, 255);
  for (int i = 0; i < 2; ++i) Image1[i].SetMousePointer(kHandPointer);
}

// ---- Making and wiring ----

namespace {

void DragOnLeftButton(toolkit::Form& f) {
  f.MouseDown = [&f](int button, int, double, double) {
    if (button == toolkit::kLeftButton) f.BeginDrag();
  };
}

// The hero board's load: each Grade list that has lines shows its last line at the top.
void HeroLoad(HeroForm& h) {
  // Scrolling each non-empty Grade list to its last line shows its most recently added hand first.
  h.SetWindowState(toolkit::kNormal);
  for (int p = 0; p < kSeats; ++p) {
    if (h.Grade[p].ListCount() > 0) h.Grade[p].SetTopIndex(h.Grade[p].ListCount() - 1);
  }
}

// A double click on a hero line shows that hand's board again.
void HeroDblClick(Client& c, toolkit::ListBox& list) {
  LoadScoreBoard(c, static_cast<std::int16_t>(list.ListIndex() + 1));
  ScoreForm& s = Score(c);
  s.Show();
  s.SetFocus();
}

}  // namespace

// Later calls reuse the same form and its handlers; only the load is repeated after an unload.
ScoreForm& Score(Client& c) {
  if (!c.Score) {
    c.Score = c.MakeForm<ScoreForm>(c.loop);
    ScoreForm& s = *c.Score;
    DragOnLeftButton(s);
    for (int i = 0; i < 2; ++i) s.Image1[i].Click = [&s] { s.Hide(); };
    // The desktop's close does what the board's own close mark does: hide it, lines and all.
    s.CloseRequest = [&s] { s.Hide(); };
  }
  if (!c.Score->Loaded()) c.Score->LoadForm();
  return *c.Score;
}

void ClearHeroTotals(Client& c) {
  if (!c.Hero) return;
  for (int p = 0; p < kSeats; ++p) c.Hero->sunScore[p].SetCaption("");
}

HeroForm& Hero(Client& c) {
  if (!c.Hero) {
    c.Hero = c.MakeForm<HeroForm>(c.loop);
    HeroForm& h = *c.Hero;
    h.Load = [&h] { HeroLoad(h); };
    DragOnLeftButton(h);
    for (int i = 0; i < 2; ++i) h.Image1[i].Click = [&h] { h.Hide(); };
    h.CloseRequest = [&h] { h.Hide(); };
    // -1 makes Num the source list; a Grade click passes its seat so that list leads instead.
    h.Num.Click = [&c] { SyncHeroLists(c, -1); };
    h.Num.DblClick = [&c, &h] { HeroDblClick(c, h.Num); };
    for (int p = 0; p < kSeats; ++p) {
      h.Grade[p].Click = [&c, p] { SyncHeroLists(c, p); };
      h.Grade[p].DblClick = [&c, &h, p] { HeroDblClick(c, h.Grade[p]); };
    }
  }
  if (!c.Hero->Loaded()) c.Hero->LoadForm();
  return *c.Hero;
}

// Centres over the main form, e.g. a 400-wide board over a 1000-wide form at left 100 gets left
// 400; with no main form the board keeps its place.
void ShowCentred(Client& c, toolkit::Form& board) {
  if (c.MainForm) {
    const toolkit::Form& m = *c.MainForm;
    board.Move((m.Width() - board.Width()) / 2 + m.Left(), (m.Height() - board.Height()) / 2 + m.Top());
  }
  board.Show();
}

void SyncHeroLists(Client& c, int from) {
  HeroForm& h = Hero(c);
  // Setting a selection fires the list's Click, which would copy back half-done values.
  if (h.syncing) return;
  h.syncing = true;
  toolkit::ListBox& source = from < 0 ? h.Num : h.Grade[from];
  const int index = source.ListIndex();
  const int top = source.TopIndex();
  std::vector<toolkit::ListBox*> others;
  if (from >= 0) others.push_back(&h.Num);
  for (int p = 0; p < kSeats; ++p) {
    if (p != from) others.push_back(&h.Grade[p]);
  }
  // Example: index 5 in a list of 3 lines becomes 2, and an empty list gets -1; the top index is
  // copied as it is.
  for (toolkit::ListBox* list : others) {
    // A faulty settlement can leave the lists of unequal length: stay inside each.
    list->SetListIndex(std::min(index, list->ListCount() - 1));
    list->SetTopIndex(top);
  }
  h.syncing = false;
}

// picIndex is text from a stored section; anything that is not a whole number in the avatar range
// leaves the current picture.
void LoadScoreAvatar(Client& c, int p, const std::string& picIndex) {
  if (p < 0 || p >= kSeats) return;
  if (const auto k = WholeNumber(picIndex, 0, kAvatars - 1)) LoadAvatar(Score(c).Tou[p], c, static_cast<int>(*k));
}

void ShowOnBoards(Client& c, int p, int avatarIndex) {
  if (p < 0 || p >= kSeats) return;
  const PlayerInfoRec& info = c.PlayerInfo[static_cast<std::size_t>(p)];
  HeroForm& h = Hero(c);
  ScoreForm& s = Score(c);
  // The tag always takes the new index, even when the score board keeps showing an earlier hand's
  // picture.
  s.Tou[p].Tag = std::to_string(avatarIndex);
  // Once a hand is on the hero board the score board shows that hand's players: keep them.
  if (h.Num.ListCount() == 0) {
    s.ID[p].SetCaption(info.Nick);
    LoadAvatar(s.Tou[p], c, avatarIndex);
  }
  h.ID[p].SetCaption(info.Nick);
  LoadAvatar(h.Tou[p], c, avatarIndex);
  // ScoreNames are what SaveScoreBoard writes as name and PicIndex, so a seat shown here is saved
  // with the next hand.
  HandState::ScoreName& name = c.hand.ScoreNames[static_cast<std::size_t>(p)];
  name.PicIndex = std::to_string(avatarIndex);
  name.Nick = info.Nick;
}

void ClearFromBoards(Client& c, int p) {
  if (p < 0 || p >= kSeats) return;
  HeroForm& h = Hero(c);
  ScoreForm& s = Score(c);
  h.Tou[p].SetPicture(nullptr);
  h.ID[p].SetCaption("");
  s.Tou[p].SetPicture(nullptr);
  s.ID[p].SetCaption("");
  // Resetting the record means a later save writes empty name and picture keys for this seat.
  c.hand.ScoreNames[static_cast<std::size_t>(p)] = {};
}

// Going through Hero and Score creates both boards if they do not exist yet; totals return to zero
// and both boards end hidden.
void ClearBoards(Client& c) {
  HeroForm& h = Hero(c);
  ScoreForm& s = Score(c);
  h.Num.Clear();
  for (int p = 0; p < kSeats; ++p) {
    ClearFromBoards(c, p);
    h.sunScore[p].SetCaption("");
    h.Grade[p].Clear();
    s.State[p].Clear();
    s.State[p + 4].Clear();
    c.hand.TotalScore[static_cast<std::size_t>(p)] = 0;
  }
  h.Hide();
  s.Hide();
}

// ---- The history file ----

std::string HistoryFile(const Client& c) { return c.home->File(kHistoryFile); }

void SaveScoreBoard(Client& c, std::int16_t n) {
  ScoreForm& s = Score(c);
  std::vector<base::classIniFile::KeyValue> keys;
  // The reserve counts three keys per seat plus one count key and one key per line for each stored
  // list; three seats with two lines in each list need 9 + 6 × 3 = 27.
  std::size_t count = 3 * kSeats;  // names, pictures and colours
  for (int i : kStoredLists) count += 1 + static_cast<std::size_t>(List(s.State, i).ListCount());
  keys.reserve(count);
  for (int i = 0; i < kSeats; ++i) {
    const HandState::ScoreName& name = c.hand.ScoreNames[static_cast<std::size_t>(i)];
    const std::string index = std::to_string(i);
    keys.emplace_back("name( " + index + " )", name.Nick);
    keys.emplace_back("PicIndex( " + index + " )", name.PicIndex);
  }
  for (int i : kStoredLists) {
    const toolkit::ListBox& list = List(s.State, i);
    keys.emplace_back(ListKey(i), std::to_string(list.ListCount()));
    for (int j = 0; j < list.ListCount(); ++j) keys.emplace_back(LineKey(i, j), list.List(j));
  }
  // Only the top lists' colours are saved, as signed 32-bit decimals, matching what LoadScoreBoard
  // reads back.
  for (int i = 0; i < kSeats; ++i) {
    keys.emplace_back(ListKey(i) + " ForeColor",
                      std::to_string(static_cast<std::int32_t>(s.State[i].ForeColor())));
  }
  base::classIniFile ini;
  ini.INIFileName = HistoryFile(c);
  ini.WriteIniSection(kSectionPrefix + std::to_string(n), keys);
}

void LoadScoreBoard(Client& c, std::int16_t n) {
  // Hand number 0 has no section; it is also what an unselected hero line would ask for.
  if (n == 0) return;
  ScoreForm& s = Score(c);
  base::classIniFile ini;
  ini.INIFileName = HistoryFile(c);
  const base::classIniFile::Section section = ini.GetIniSection(kSectionPrefix + std::to_string(n));
  for (int i = 0; i < kSeats; ++i) {
    const std::string index = std::to_string(i);
    s.ID[i].SetCaption(section.Get("name( " + index + " )"));
    LoadScoreAvatar(c, i, section.Get("PicIndex( " + index + " )"));
  }
  for (int i : kStoredLists) {
    const auto count = WholeNumber(section.Get(ListKey(i)), 0, kMaxStoredLines);
    // A missing or damaged count ends the load: this list, those after it and the colours stay.
    if (!count) return;
    toolkit::ListBox& list = List(s.State, i);
    const int lines = static_cast<int>(*count);
    while (list.ListCount() < lines) list.AddItem(" ");
    while (list.ListCount() > lines) list.RemoveItem(list.ListCount() - 1);
    for (int j = 0; j < lines; ++j) {
      const std::string text = section.Get(LineKey(i, j));
      list.SetList(j, text.empty() ? " " : text);
    }
  }
  for (int i = 0; i < kSeats; ++i) {
    // The full signed 32-bit range is accepted so that any colour written by SaveScoreBoard reads
    // back; a missing or malformed one leaves the list's colour unchanged.
    const auto colour = WholeNumber(section.Get(ListKey(i) + " ForeColor"),
                                    std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
    if (colour) s.State[i].SetForeColor(static_cast<toolkit::Colour>(static_cast<std::int32_t>(*colour)));
  }
}

}  // namespace pelmark::hand
