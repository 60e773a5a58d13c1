// A program run as a child for the end-to-end runs: its standard input on a pipe, its standard
// output and error gathered into one log, every wait bounded, killed when still running at the
// end. What a run starts ends with it, whatever way the run ends (see support::Keeper), and a short
// tool (xprop, xdotool, import...) runs with a bound (RunShell).
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/keeper.h"

extern char** environ;

namespace pelmark::e2e {

inline std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

using support::WriteAll;

class Process {
 public:
  // Where the child's standard error goes: into the log with its output, or to ours.
  enum class Errors { kInLog, kOurs };

  // `env` is added to ours ("NAME=value" each; a name given here replaces ours). The Qt platform
  // ours names (QT_QPA_PLATFORM) is the caller's, not the run's, and is left out: a run that
  // starts the client (itself, or through a hall, which passes its environment on) gets the
  // platform it names here, or, naming none, the one the client chooses on the run's display.
  Process(std::vector<std::string> args, const std::vector<std::string>& env = {}, Errors errors = Errors::kInLog)
      : name_(args.empty() ? std::string() : args.front()) {
    support::Keeper& keeper = support::Keeper::Get();
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    if (errors == Errors::kInLog) posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> all;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.starts_with("QT_QPA_PLATFORM=")) continue;
      bool replaced = false;
      for (const std::string& mine : env) {
        replaced = replaced || entry.substr(0, entry.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
      }
      if (!replaced) all.push_back(entry);
    }
    all.insert(all.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Its own process group, so that what it starts (Xvfb, the client) goes with it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawnp(&pid_, argv[0], &fa, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (pid_ > 0) keeper.AddGroup(pid_);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  // Its whole group goes, also what is left of it after the child itself ended (the child is
  // reaped only here: until then its number names the group and is no one else's).
  ~Process() {
    if (in_ >= 0) ::close(in_);
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      support::Keeper::Get().RemoveGroup(pid_);
    }
    if (out_ >= 0) ::close(out_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // One line on its standard input. False when it cannot be written, as when the child has
  // ended (EPIPE): the run fails with Error()'s reason and goes on, never ended by SIGPIPE.
  [[nodiscard]] bool Command(const std::string& line) {
    if (WriteAll(in_, line + "\n")) return true;
    error_ = "\"" + line + "\" could not be written to " + name_ + " (pid " + std::to_string(pid_) +
             "): " + std::strerror(errno);
    return false;
  }
  // Why the last Command failed.
  const std::string& Error() const { return error_; }

  // Ends its standard input (a reader sees its end).
  void CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  // Reads until the log holds `text` at or after `from` (true) or `timeoutMs` passes.
  bool WaitFor(const std::string& text, int timeoutMs, std::size_t from = 0) {
    const std::int64_t end = NowMs() + timeoutMs;
    while (log_.find(text, from) == std::string::npos) {
      const std::int64_t left = end - NowMs();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return log_.find(text, from) != std::string::npos;
    }
    return true;
  }

  // The exit code (128 + n for signal n), or -1 when it has not ended in time.
  int Wait(int timeoutMs) {
    const std::int64_t end = NowMs() + timeoutMs;
    while (status_ < 0 && pid_ > 0) {
      // Read without reaping it: the destructor still kills what is left of its group.
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
        status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
        break;
      }
      if (NowMs() >= end) break;
      ReadSome(10);
    }
    while (ReadSome(0)) {
    }
    return status_;
  }

  // Reads what came within `ms`, for a caller that looks at the log itself.
  void Pump(int ms) {
    const std::int64_t end = NowMs() + ms;
    while (ReadSome(static_cast<int>(std::max<std::int64_t>(0, end - NowMs())))) {
    }
  }

  // The number it printed after `label` ("port N", "video port N") once the line is whole; 0
  // when none came within `timeoutMs` each.
  int Announced(const std::string& label, int timeoutMs) {
    if (!WaitFor(label, timeoutMs)) return 0;
    const std::size_t at = log_.find(label);
    if (!WaitFor("\n", timeoutMs, at)) return 0;
    return std::atoi(log_.c_str() + at + label.size());
  }

  void Signal(int sig) { ::kill(pid_, sig); }
  const std::string& Log() const { return log_; }

 private:
  // False at the end of the output or when nothing came within `ms`.
  bool ReadSome(int ms) {
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    log_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  std::string name_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  int status_ = -1;
  std::string log_;
  std::string error_;
};

// ---- Short tools (xprop, xwininfo, xdotool, wmctrl, import...) ----

// A tool's bound: a busy machine makes it slow, a hung X server or window manager endless.
inline constexpr int kToolMs = 30000;

// Told when a tool ran out of its bound, with the command; the tests' fixture makes it a failure
// of the test that ran it (fixture.h), elsewhere it is said on our standard error.
inline std::function<void(const std::string&)>& ToolRanOut() {
  static std::function<void(const std::string&)> told = [](const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
  };
  return told;
}

struct Ran {
  int status = -1;  // its exit code (128 + n for signal n); -1 when it ran out of its bound
  std::string output;
};

// Runs `command` with /bin/sh, its standard output gathered and its standard error ours (unless
// the command sends it elsewhere), in a process group of its own that is killed once
// `timeoutMs` has passed.
inline Ran RunShell(const std::string& command, int timeoutMs = kToolMs) {
  Process sh({"/bin/sh", "-c", command}, {}, Process::Errors::kOurs);
  sh.CloseInput();
  Ran ran;
  ran.status = sh.Wait(timeoutMs);
  ran.output = sh.Log();
  if (ran.status < 0) {
    ToolRanOut()("`" + command + "` did not end within " + std::to_string(timeoutMs) + " ms and was killed");
  }
  return ran;
}

// What a command printed on its standard output, within its bound.
inline std::string Output(const std::string& command, int timeoutMs = kToolMs) {
  return RunShell(command, timeoutMs).output;
}

// Whether `program` is on the PATH.
inline bool Have(const char* program) {
  return RunShell(std::string("command -v ") + program + " >/dev/null 2>&1").status == 0;
}

// A session bus address that cannot exist: a program given it has no bus, and none is started.
// Without it, a program on an X server of the run's own that finds no bus has D-Bus start one
// through the X display (dbus-x11, which desktops bring), left behind when the run ends.
inline constexpr const char* kNoSessionBusAddress = "unix:path=/dev/null/no-session-bus";
inline constexpr const char* kNoSessionBus = "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus";

// A virtual X server of its own, on a screen of `screen` (WxHxDEPTH), black behind the windows.
// It picks a free display itself and names it on its output, so that runs side by side never race
// for a number. It never resets: by default an X server resets when its last client leaves and
// drops whoever connects meanwhile, so a short-lived tool (xprop, xdotool) ending just as a window
// manager or the program connects would cost that one its display.
inline std::vector<std::string> XvfbArgs(const std::string& screen) {
  return {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-br", "-noreset", "-nolisten", "tcp"};
}

// The display an XvfbArgs child took, as ":N"; empty when it named none within `timeoutMs`. Its
// complaints about displays other servers hold share its output and come first, so the number
// is the first whole line that is nothing else.
inline std::string XvfbDisplay(Process& xvfb, int timeoutMs) {
  const std::int64_t end = NowMs() + timeoutMs;
  for (;;) {
    const std::string& log = xvfb.Log();
    for (std::size_t at = 0, eol; (eol = log.find('\n', at)) != std::string::npos; at = eol + 1) {
      const std::string line = log.substr(at, eol - at);
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return ":" + line;
    }
    if (NowMs() >= end) return {};
    xvfb.Pump(50);
  }
}

}  // namespace pelmark::e2e
