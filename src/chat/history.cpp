// The chat history window Talk, the wrapped history lines and the two-line ticker.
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

// The UTF-8 characters of a text, one string each.
std::vector<std::string> Characters(std::string_view text) {
  std::vector<std::string> out;
  std::size_t k = 0;
  while (k < text.size()) {
    const auto b = static_cast<unsigned char>(text[k]);
    std::size_t n = 1;
    if (b >= 0xF0) n = 4;
    else if (b >= 0xE0) n = 3;
    else if (b >= 0xC0) n = 2;
    if (k + n > text.size()) n = text.size() - k;
    // A stray continuation byte inside the sequence ends it early; it becomes one of its own.
    for (std::size_t j = 1; j < n; ++j) {
      if ((static_cast<unsigned char>(text[k + j]) & 0xC0) != 0x80) {
        n = j;
        break;
      }
    }
    out.emplace_back(text.substr(k, n));
    k += n;
  }
  return out;
}

std::string Join(const std::vector<std::string>& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t k = from; k < to && k < chars.size(); ++k) out += chars[k];
  return out;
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
    t.Text1.KeyDown = [&c](int& keyCode, int) { TalkKeyDown(c, keyCode); };
  }
  if (!c.Talk->Loaded()) c.Talk->LoadForm();
  return *c.Talk;
}

bool IsSingleByteChar(std::string_view s) {
  if (s.empty()) return true;
  const std::vector<std::string> chars = Characters(s.substr(0, 4));
  // A character GBK cannot hold travels as one "?": one byte.
  return base::ToGbk(chars.front()).size() <= 1;
}

void AddWrappedText(toolkit::ListBox& list, std::string_view text, int width) {
  const std::size_t nul = text.find('\0');
  const std::vector<std::string> chars = Characters(text.substr(0, nul));
  const std::size_t n = chars.size();
  if (n == 0) return;
  int col = 0;
  std::size_t start = 1;  // positions count from 1
  bool added = false;
  for (std::size_t i = 1; i <= n; ++i) {
    if (i == n || col >= width) {
      if (!added) {
        list.AddItem(Join(chars, start - 1, i));
        start = i + 1;
        added = true;
      } else if (i == n) {
        list.AddItem(" " + Join(chars, start - 1, n));
      } else {
        list.AddItem(" " + Join(chars, start - 1, i - 1));
        start = i;
      }
      col = 0;
    }
    col += IsSingleByteChar(chars[i - 1]) ? 1 : 2;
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
