// libFuzzer target: the history file info.qy as a user, an older version or a damaged disk left
// it. The first byte chooses the hand to show (0 to 7; 0 shows nothing) and the way it is shown:
// straight into the score board, or by a double click on that hand's line of the hero board;
// the rest is the file's bytes. The board the file gives is then saved as that hand again (over
// the damaged section, whose keys may be spelled in any case or stand twice) and reloaded into a
// board filled with other lines; the reload must give the same board back:
// - the same names, line counts and text colours;
// - each line the same, where the file format can carry it unchanged (no blanks or tabs at its
//   ends, not wrapped in quotes, no line breaks, text GBK can hold); other lines stay in place.
//
// Nothing in the file may end the client, crash it or touch memory out of bounds.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/gbk.h"
#include "hand/boards.h"
#include "pictures/tables.h"
#include "support/test_client.h"

namespace {

using pelmark::hand::HeroForm;
using pelmark::hand::ScoreForm;

constexpr int kLists[] = {0, 1, 2, 4, 5, 6};
constexpr int kSeats = 3;

void Require(bool ok) {
  if (!ok) std::abort();
}

struct Board {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> lines;
  std::vector<pelmark::toolkit::Colour> colours;
};

Board Read(ScoreForm& s) {
  Board b;
  for (int p = 0; p < kSeats; ++p) {
    b.names.push_back(s.ID[p].Caption());
    b.colours.push_back(s.State[p].ForeColor());
  }
  for (int i : kLists) b.lines.push_back(s.State[i].Items());
  return b;
}

// A text the file gives back exactly as it was written.
bool Carried(const std::string& text) {
  if (text.empty()) return true;
  for (char end : {text.front(), text.back()}) {
    if (end == ' ' || end == '\t') return false;
  }
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    return false;
  }
  if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
  return pelmark::base::FromGbk(pelmark::base::ToGbk(text)) == text;
}

void Same(const std::string& reloaded, const std::string& shown) {
  if (Carried(shown)) Require(reloaded == shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int hand = data[0] % 8;
  const bool viaHero = (data[0] & 8) != 0;

  pelmark::support::TestClient t;
  pelmark::Client& c = t.c;
  pelmark::pictures::InitResourceTables(c.pictures, c.table.ScaleX);
  {
    std::ofstream out(pelmark::hand::HistoryFile(c), std::ios::binary);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  ScoreForm& s = pelmark::hand::Score(c);
  HeroForm& h = pelmark::hand::Hero(c);
  if (viaHero) {
    // One hero line per hand up to the chosen one; a double click on the last shows it.
    for (int k = 1; k <= hand; ++k) {
      h.Num.AddItem(std::to_string(k));
      for (int p = 0; p < kSeats; ++p) h.Grade[p].AddItem(std::to_string(k * 10 + p));
    }
    if (hand > 0) h.Grade[hand % kSeats].SelectFromView(hand - 1);
    h.Num.DblClick();
    Require(s.Visible());
  } else {
    pelmark::hand::LoadScoreBoard(c, static_cast<std::int16_t>(hand));
  }
  Require(!c.Ended());
  if (hand == 0) return 0;
  const Board shown = Read(s);

  // Saved as the settlement saves a board: the names from the players' records.
  for (int p = 0; p < kSeats; ++p) {
    c.hand.ScoreNames[static_cast<std::size_t>(p)] = {shown.names[static_cast<std::size_t>(p)], ""};
  }
  pelmark::hand::SaveScoreBoard(c, static_cast<std::int16_t>(hand));
  for (int i : kLists) {
    s.State[i].Clear();
    s.State[i].AddItem("other");
  }
  for (int p = 0; p < kSeats; ++p) {
    s.ID[p].SetCaption("other");
    s.State[p].SetForeColor(0x00123456);
  }
  pelmark::hand::LoadScoreBoard(c, static_cast<std::int16_t>(hand));
  Require(!c.Ended());
  const Board reloaded = Read(s);

  Require(reloaded.colours == shown.colours);
  for (std::size_t p = 0; p < shown.names.size(); ++p) Same(reloaded.names[p], shown.names[p]);
  for (std::size_t i = 0; i < shown.lines.size(); ++i) {
    Require(reloaded.lines[i].size() == shown.lines[i].size());
    for (std::size_t j = 0; j < shown.lines[i].size(); ++j) Same(reloaded.lines[i][j], shown.lines[i][j]);
  }
  return 0;
}
