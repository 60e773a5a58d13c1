// Where the table opens: the platform Qt is given, chosen before Qt starts, or the one line that
// says why there is nowhere to open it.
#pragma once

#include <string>

namespace pelmark::app {

// Where Qt is to open the table: `platform`, handed to Qt as its -platform argument (where the
// user named the platforms in QT_QPA_PLATFORM, the user's list from the first that opens), or,
// when there is nowhere, `failure`, the line that says why.
struct DisplayChoice {
  std::string platform;
  std::string failure;
};

// The display the table opens on, asked of the displays the environment names, each given a few
// seconds to answer. Called before the program starts a thread: it forks.
DisplayChoice ChooseDisplay();

}  // namespace pelmark::app
