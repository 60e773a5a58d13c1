// The table window. For now an empty 1024 x 768 table; the table's controls, layout and
// start-up are added here as they are built.
#pragma once

#include "client/client.h"
#include "toolkit/colour.h"
#include "toolkit/form.h"

namespace pelmark::table {

// The felt of the empty table.
constexpr toolkit::Colour kTableGreen = toolkit::Rgb(0, 80, 40);

class MainForm : public toolkit::Form {
 public:
  static constexpr double kWidth = 1024;
  static constexpr double kHeight = 768;

  explicit MainForm(Client& c);

 protected:
  void Design() override;

 private:
  Client& c_;
};

}  // namespace pelmark::table
