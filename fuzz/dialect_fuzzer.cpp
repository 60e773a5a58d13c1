// libFuzzer target: the dialect list dialect.ini as a user, an older version or a damaged disk
// left it. The input is the file's bytes, read by the dialect chooser as the client makes it; the
// chooser is then used as a player would: paged forward to its end and back, each dialect
// highlighted, hovered for its hint and chosen (which sends its code when the file gives one).
// The chooser holds at most 255 dialects and shows at most one page of them, and nothing in the
// file may end the client, crash it or touch memory out of bounds.
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "pictures/tables.h"
#include "sound/settings.h"
#include "support/test_client.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

// The number of dialects the chooser shows at once: never more than a page.
int Shown(pelmark::Client& c) {
  int shown = 0;
  for (int i = 0; i < c.audio.DialectCount; ++i) shown += c.FrmDialect->Lbl_dialect[i].Visible() ? 1 : 0;
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmark::sound;
  pelmark::support::TestClient t;
  pelmark::Client& c = t.c;
  pelmark::pictures::InitResourceTables(c.pictures, c.table.ScaleX);
  {
    std::ofstream out(c.home->File("dialect.ini"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  DialectChooser(c);
  const int count = c.audio.DialectCount;
  Require(count >= 0 && count <= kMaxDialects);
  Require(c.audio.DialectNames.size() == static_cast<std::size_t>(count));
  Require(c.audio.DialectCodes.size() <= static_cast<std::size_t>(count));
  Require(Shown(c) <= kDialectsPerPage);
  // Forward to the last page, then back to the first.
  for (int step = 0; step <= count / kDialectsPerPage; ++step) DialectPage(c, 1);
  Require(Shown(c) <= kDialectsPerPage);
  for (int step = 0; step <= count / kDialectsPerPage; ++step) DialectPage(c, 0);
  Require(count == 0 || c.FrmDialect->Lbl_dialect[0].Visible());
  // Indexes past the list too: a label that was never made is refused, not touched.
  for (int i = -1; i <= count; ++i) {
    DialectHighlight(c, i);
    DialectShowHint(c, i);
    DialectChooserMouseMove(c);
    DialectHintMouseMove(c);
    DialectChoose(c, i);
  }
  Require(!c.Ended());
  return 0;
}
