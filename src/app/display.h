// Where the table opens: the platform Qt is given, chosen before Qt starts, and Qt's start on it
// watched, so that a display or platform the table cannot open on ends the program with one
// line that says which.
#pragma once

#include <string>
#include <vector>

namespace pelmark::app {

// Where Qt is to open the table.
struct DisplayChoice {
  // Handed to Qt as its -platform argument: the display found answering (where the user named
  // the platforms in QT_QPA_PLATFORM, the user's list from there on, after the platforms before
  // it that are no display server); empty where there is nowhere to open the table.
  std::string platform;
  // What the program's line names where the table cannot open: each display that did not
  // answer, and each display and platform Qt is given, in the user's order, once each. A
  // platform that is no display server keeps its name in `platform`, for the line to say where
  // this Qt has no such platform.
  struct Named {
    std::string what;
    std::string platform;
  };
  std::vector<Named> named;
};

// The display the table opens on, asked of the displays the environment names, each asked once
// and given a few seconds to answer.
DisplayChoice ChooseDisplay();

// How the program ends where it cannot open the table: `instead`, where set, is said in place of
// the line that names the display (a program started by hand, where that is what the user must
// hear), and the program ends with `code`.
struct Ending {
  const char* instead = nullptr;
  int code = 1;
};

// The choice of the display and Qt's start on it, watched: from construction until Started(),
// what the program and the libraries below it write on the error output is held (libxcb says a
// refusing X server's reason there, Qt its advice), and given back by Started(). The program
// ends with Ending where there is nowhere to open the table, and, once Watch() has been told the
// choice, where Qt reports it cannot start on it: a fatal message of Qt's (it would abort with
// a page of advice), its X connection broken during the start, a library's exit during the
// start, a crash of the start on its thread (a plugin, or the driver below it), or a start not
// done within a bound of seconds (a display server that answered the check and then hangs, a
// platform that waits on one it was never asked about).
//
// Where Qt has started on an X display, the connection breaking later (the server gone, the
// client killed from it) ends the program too, with one line (Ending's own, else one that names
// the display) and Ending's code. Neither Xlib nor Qt ends the program there with exit() (they
// would, after a few lines of their own), under threads that still run: every end watched here
// is immediate, with nothing of the program's objects run down. One watch at a time.
class PlatformStart {
 public:
  explicit PlatformStart(Ending ending);
  ~PlatformStart();
  PlatformStart(const PlatformStart&) = delete;
  PlatformStart& operator=(const PlatformStart&) = delete;

  // Says the line for `choice` (or Ending's own) where the error output was, and ends the
  // program with Ending's code, the held output dropped.
  [[noreturn]] void End(const DisplayChoice& choice);
  // From here until Started(), Qt's failure to start on `choice`'s platform, or its start taking
  // past the bound, ends the program as End(choice) does.
  void Watch(const DisplayChoice& choice);
  // Qt has started: the watch ends and the held output is given back, after what was written
  // before. The destructor gives it back too, on a way out that did not come here.
  void Started();
};

}  // namespace pelmark::app
