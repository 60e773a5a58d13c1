// Where the table opens: the platform Qt is given, chosen before Qt starts, or the one line that
// says why there is nowhere to open it.
#pragma once

#include <string>

namespace pelmark::app {

// Where Qt is to open the table: `platform`, handed to Qt as its -platform argument (empty where
// the user named the platforms in QT_QPA_PLATFORM, which Qt reads itself), or, when there is
// nowhere, `failure`, the line that says why.
struct DisplayChoice {
  std::string platform;
  std::string failure;
};

// The display the table opens on, asked of the displays the environment names.
DisplayChoice ChooseDisplay();

}  // namespace pelmark::app
