// libFuzzer target: the quick-phrase file chat.ini as a user, an older version or a damaged disk
// left it. The input is the file's bytes, read by the quick-phrase window as the client makes it
// at its first use; each phrase is then selected and sent with a double click, as a player would.
// Each list holds at most 255 phrases (a phrase number travels in one byte), and nothing in the
// file may end the client, crash it or touch memory out of bounds.
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "chat/chat.h"
#include "chat/forms.h"
#include "pictures/tables.h"
#include "support/test_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pelmark::support::TestClient t;
  pelmark::Client& c = t.c;
  pelmark::pictures::InitResourceTables(c.pictures, c.table.ScaleX);
  {
    std::ofstream out(c.home->File("chat.ini"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  pelmark::chat::PhraseForm& f = pelmark::chat::huifu(c);
  for (int list : {1, 2}) {
    pelmark::toolkit::ListBox& l = list == 1 ? f.List1 : f.List2;
    if (l.ListCount() > 255) std::abort();
    for (int i = 0; i < l.ListCount(); ++i) {
      l.SetListIndex(i);
      pelmark::chat::PhraseDblClick(c, list);
    }
  }
  if (c.Ended()) std::abort();
  return 0;
}
