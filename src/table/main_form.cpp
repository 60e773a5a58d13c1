#include "table/main_form.h"

namespace pelmark::table {

MainForm::MainForm(Client& c) : toolkit::Form(c.loop), c_(c) {
  Name = "MainForm";
  // Unloading the table window ends the program.
  Unload = [this](int&) { c_.End(0); };
}

void MainForm::Design() {
  SetCaption("pmkesh");
  SetBorderStyle(0);
  Move(0, 0, kWidth, kHeight);
  SetBackColor(kTableGreen);
}

}  // namespace pelmark::table
