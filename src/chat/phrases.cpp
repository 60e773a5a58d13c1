// The quick-phrase window huifu: its two lists from chat.ini and the double click that sends a
// phrase.
#include <cmath>
#include <filesystem>
#include <string>

#include "base/ini_file.h"
#include "chat/chat.h"
#include "chat/forms.h"
#include "table/main_form.h"

namespace pelmark::chat {

namespace {

// A phrase number travels in one byte.
constexpr int kMaxPhrases = 255;

constexpr const char* kPhraseFile = "chat.ini";

// The number of phrases a list names: its num key taken to the nearest whole number (half to
// even), 0 when missing or not a number, at most kMaxPhrases.
int PhraseCount(const base::classIniFile& ini, const std::string& section) {
  const std::string num = ini.GetIniKey(section, "num");
  char* end = nullptr;
  const double v = std::strtod(num.c_str(), &end);
  if (end == num.c_str() || !std::isfinite(v)) return 0;
  const double n = std::nearbyint(v);
  if (n <= 0) return 0;
  return n >= kMaxPhrases ? kMaxPhrases : static_cast<int>(n);
}

void FillList(const base::classIniFile& ini, const std::string& section, toolkit::ListBox& list) {
  const int count = PhraseCount(ini, section);
  for (int i = 1; i <= count; ++i) list.AddItem(ini.GetIniKey(section, std::to_string(i)));
}

void PhraseLoad(Client& c, PhraseForm& f) {
  f.List1.Clear();
  f.List2.Clear();
  base::classIniFile ini;
  ini.INIFileName = c.home->File(kPhraseFile);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(ini.INIFileName, ec)) return;
  FillList(ini, "Phrase1", f.List1);
  FillList(ini, "Phrase2", f.List2);
}

toolkit::ListBox& List(PhraseForm& f, int list) { return list == 1 ? f.List1 : f.List2; }

}  // namespace

PhraseForm& huifu(Client& c) {
  if (!c.huifu) {
    c.huifu = c.MakeForm<PhraseForm>(c.loop, c.table.ScaleX < 1.0f);
    PhraseForm& f = *c.huifu;
    f.Load = [&c] { PhraseLoad(c, *c.huifu); };
    f.Label1.Click = [&c] { c.huifu->Hide(); };
    // The desktop's close is the close strip's.
    f.CloseRequest = [&c] { c.huifu->Hide(); };
    for (int list : {1, 2}) {
      toolkit::ListBox& l = List(f, list);
      l.Click = [&l] {
        if (l.ListIndex() >= 0) l.SetToolTipText(l.List(l.ListIndex()));
      };
      l.DblClick = [&c, list] { PhraseDblClick(c, list); };
    }
  }
  if (!c.huifu->Loaded()) c.huifu->LoadForm();
  return *c.huifu;
}

void PhraseDblClick(Client& c, int list) {
  PhraseForm& f = huifu(c);
  toolkit::ListBox& l = List(f, list);
  const int index = l.ListIndex();
  // Nothing selected: nothing to say.
  if (index < 0 || index >= l.ListCount()) return;
  QuickPhrase phrase;
  phrase.list = static_cast<std::uint8_t>(list);
  phrase.number = static_cast<std::uint8_t>(index + 1);
  phrase.text = l.List(index);
  const std::string box = c.MainForm ? c.MainForm->Chat.Text() : std::string();
  ComposeAndSend(c, box, phrase);
  f.Hide();
}

}  // namespace pelmark::chat
