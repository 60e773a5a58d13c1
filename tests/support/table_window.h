// A test client's table window laid out and shown as the session's start-up leaves it, on a
// screen of the full or the reduced scale; the fixtures of the hand and the video start here.
#pragma once

#include "client/client.h"
#include "pictures/tables.h"
#include "session/table_view.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "table/table.h"

namespace pelmark::support {

// 1024 x 768 (full scale) or 800 x 600 (reduced).
inline TestClientOptions ScreenOfScale(bool reduced) {
  TestClientOptions o;
  if (reduced) {
    o.screenWidth = 800;
    o.screenHeight = 600;
  }
  return o;
}

inline void LayOutTableWindow(Client& c) {
  c.MainForm = c.MakeForm<table::MainForm>(c);
  c.MainForm->LoadForm();
  table::FitWindowToScreen(c);
  pictures::InitResourceTables(c.pictures, c.table.ScaleX);
  table::InitSeatLayout(c);
  c.MainForm->Show();
  table::InitCardLayout(c);
  session::view::ResetTableView(c);
}

}  // namespace pelmark::support
