// The chat history window Talk, the wrapped history lines and the two-line ticker.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "base/gbk.h"
#include "chat/chat.h"
#include "chat/forms.h"
#include "table/main_form.h"

namespace pelmark::chat {

namespace {

// The history keeps at most this many lines: the oldest go first.
constexpr int kMaxHistoryLines = 1000;

constexpr int kAltKey = 18;
constexpr int kCKey = 67;

// The length of the UTF-8 character at `k` of `text`, by its lead byte; cut short by the text's
// end, or by a byte inside it that does not continue it (which then starts a character of its own).
std::size_t CharLength(std::string_view text, std::size_t k) {
  const auto b = static_cast<unsigned char>(text[k]);
  std::size_t n = 1;
  if (b >= 0xF0) n = 4;
  else if (b >= 0xE0) n = 3;
  else if (b >= 0xC0) n = 2;
  if (k + n > text.size()) n = text.size() - k;
  for (std::size_t j = 1; j < n; ++j) {
    if ((static_cast<unsigned char>(text[k + j]) & 0xC0) != 0x80) return j;
  }
  return n;
}

// Whether one character takes one byte in GBK: ASCII does, and so does a character GBK cannot
// hold, which travels as one "?". Only the others need the conversion asked.
bool SingleByteInGbk(std::string_view ch) {
  if (static_cast<unsigned char>(ch.front()) < 0x80) return true;
  return base::ToGbk(ch).size() <= 1;
}

void TalkKeyDown(Client& c, int keyCode) {
  if (AltThenC(c, keyCode)) Talk(c).Hide();
}

bool Reduced(const Client& c) { return c.table.ScaleX < 1.0f; }

}  // namespace

void PlaceOverTable(Client& c, toolkit::Form& window) {
  if (!c.MainForm) return;
  const table::MainForm& f = *c.MainForm;
  window.Move(f.Left() + f.Pic1.Left() + 0.3 * f.Pic1.Width(),
              f.Top() + f.Pic1.Top() + 0.685 * f.Pic1.Height());
}

bool AltThenC(Client& c, int keyCode) {
  auto& altC = c.chat.AltC;
  if (keyCode == kAltKey) {
    altC[0] = 1;
  } else if (keyCode == kCKey) {
    altC[1] = 1;
  } else {
    altC = {};
  }
  if (altC[0] != 1 || altC[1] != 1) return false;
  altC = {};
  return true;
}

TalkForm& Talk(Client& c) {
  if (!c.Talk) {
    c.Talk = c.MakeForm<TalkForm>(c.loop, Reduced(c));
    TalkForm& t = *c.Talk;
    t.Load = [&c] { PlaceOverTable(c, *c.Talk); };
    t.Label1.Click = [&c] { c.Talk->Hide(); };
    // The desktop's close is the close strip's.
    t.CloseRequest = [&c] { c.Talk->Hide(); };
    t.Text1.KeyDown = [&c](int& keyCode, int) { TalkKeyDown(c, keyCode); };
  }
  if (!c.Talk->Loaded()) c.Talk->LoadForm();
  return *c.Talk;
}

bool IsSingleByteChar(std::string_view s) {
  if (s.empty()) return true;
  return SingleByteInGbk(s.substr(0, CharLength(s, 0)));
}

void AddWrappedText(toolkit::ListBox& list, std::string_view text, int width) {
  text = text.substr(0, text.find('\0'));
  // Where each character begins, and after the last the text's end: a line is one piece of the
  // text, cut at character boundaries.
  std::vector<std::size_t> at;
  for (std::size_t k = 0; k < text.size(); k += CharLength(text, k)) at.push_back(k);
  const std::size_t n = at.size();
  if (n == 0) return;
  at.push_back(text.size());
  // Characters from..to-1, counted from 0.
  const auto piece = [&](std::size_t from, std::size_t to) {
    to = std::min(to, n);
    return from >= to ? std::string() : std::string(text.substr(at[from], at[to] - at[from]));
  };
  int col = 0;
  std::size_t start = 1;  // positions count from 1
  bool added = false;
  for (std::size_t i = 1; i <= n; ++i) {
    if (i == n || col >= width) {
      if (!added) {
        list.AddItem(piece(start - 1, i));
        start = i + 1;
        added = true;
      } else if (i == n) {
        list.AddItem(" " + piece(start - 1, n));
      } else {
        list.AddItem(" " + piece(start - 1, i - 1));
        start = i;
      }
      col = 0;
    }
    col += SingleByteInGbk(text.substr(at[i - 1], at[i] - at[i - 1])) ? 1 : 2;
  }
}

void PushTicker(Client& c, const std::string& line) {
  if (!c.MainForm) return;
  auto& upper = c.MainForm->Sysmsg[0];
  auto& lower = c.MainForm->Sysmsg[1];
  if (lower.ListCount() > 0) {
    const std::string moved = lower.List(0);
    upper.Clear();
    upper.AddItem(moved);
    lower.Clear();
    lower.AddItem(line);
  } else if (upper.ListCount() > 0) {
    lower.Clear();
    lower.AddItem(line);
  } else {
    upper.Clear();
    upper.AddItem(line);
  }
}

void AddHistoryLine(Client& c, const std::string& line) {
  toolkit::ListBox& list = Talk(c).Text1;
  AddWrappedText(list, line, Reduced(c) ? 31 : 41);
  while (list.ListCount() > kMaxHistoryLines) list.RemoveItem(0);
  if (list.ListCount() > 0) list.SetTopIndex(list.ListCount() - 1);
}

void ToggleTalk(Client& c) {
  if (c.huifu && c.huifu->Visible()) c.huifu->Hide();
  TalkForm& t = Talk(c);
  if (t.Visible()) {
    t.Hide();
    return;
  }
  t.SetTopMost(true);
  PlaceOverTable(c, t);
  t.Show();
}

void ClearHistory(Client& c) {
  if (c.Talk) c.Talk->Text1.Clear();
}

}  // namespace pelmark::chat
