// A client with its table window laid out as the start-up leaves it, on fakes and the virtual
// clock, for a screen of the given size and depth.
#pragma once

#include <memory>

#include "pictures/tables.h"
#include "support/test_client.h"
#include "table/table.h"

namespace pelmark::table::testing {

inline support::TestClientOptions Screen(int width, int height, int depth = 32) {
  support::TestClientOptions o;
  o.screenWidth = width;
  o.screenHeight = height;
  o.screenDepth = depth;
  return o;
}

struct TableClient {
  explicit TableClient(support::TestClientOptions options = {}, bool layOut = true)
      : t(std::make_unique<support::TestClient>(options)), c(t->c) {
    c.hall->SetCaption("Quenby山庄");
    c.MainForm = c.MakeForm<MainForm>(c);
    c.MainForm->LoadForm();
    FitWindowToScreen(c);
    if (!layOut) {
      c.MainForm->Show();
      return;
    }
    pictures::InitResourceTables(c.pictures, c.table.ScaleX);
    InitSeatLayout(c);
    c.MainForm->Show();
    InitCardLayout(c);
  }
  MainForm& f() { return *c.MainForm; }

  std::unique_ptr<support::TestClient> t;
  Client& c;
};

}  // namespace pelmark::table::testing
