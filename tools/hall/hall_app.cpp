#include "hall_app.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

extern char** environ;

namespace pelmark::hall {
namespace {

constexpr int kExitFailure = 1;
constexpr int kSignalExitBase = 128;  // a shell's code for "ended by signal n"
constexpr std::size_t kStdinChunk = 4096;

sigset_t HallSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGCHLD);
  return set;
}

std::string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

std::string MessageName(std::uint32_t m) {
  switch (m) {
    case kHallConnectMsg: return "HallConnectMsg";
    case kHallOnlineMsg: return "HallOnlineMsg";
    case kHallIdleMsg: return "HallIdleMsg";
    case kHallInGameMsg: return "HallInGameMsg";
    case kHallConnectedMsg: return "HallConnectedMsg";
    case kHallGameStartMsg: return "HallGameStartMsg";
    case platform::kWmSysCommand: return "WM_SYSCOMMAND";
    default: return "unknown";
  }
}

// What each of the client's messages says about it.
std::optional<std::string> ClientStateAfter(std::uint32_t m) {
  switch (m) {
    case kHallConnectMsg: return "connecting";
    case kHallOnlineMsg: return "online";
    case kHallConnectedMsg: return "connected, not logged in";
    case kHallGameStartMsg: return "in a hand";
    case kHallInGameMsg: return "in a hand";
    case kHallIdleMsg: return "idle";
    default: return std::nullopt;
  }
}

// The messages the hall itself sends, by the names the commands take.
std::optional<std::uint32_t> HallMessageFromText(const std::string& text) {
  if (text == "connect") return kHallConnectMsg;
  if (text == "online") return kHallOnlineMsg;
  if (text == "idle") return kHallIdleMsg;
  if (text == "ingame") return kHallInGameMsg;
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') return std::nullopt;
  if (v != kHallConnectMsg && v != kHallOnlineMsg && v != kHallIdleMsg && v != kHallInGameMsg) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

}  // namespace

void BlockHallSignals() {
  sigset_t set = HallSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

HallApp::HallApp(toolkit::EventLoop& loop, HallOptions options, std::ostream& out,
                 platform::HallLinkOptions link)
    : loop_(loop),
      options_(std::move(options)),
      out_(out),
      host_(std::make_unique<platform::HallHost>(loop, options_.caption, std::move(link))),
      peerLog_(kPeerLinesPerSecond, "client messages",
               [this](const std::string& text, bool summary) {
                 Log(summary ? "hall: " + text : text);
               }) {
  host_->OnMessage = [this](platform::HallHost::ClientId id, const platform::HallMessage& m) {
    return HandleMessage(id, m);
  };
  host_->OnClientJoined = [this](platform::HallHost::ClientId id) {
    if (options_.trace) LogPeer("client " + std::to_string(id) + " found the hall");
  };
  host_->OnClientLeft = [this](platform::HallHost::ClientId id) {
    if (options_.trace) LogPeer("client " + std::to_string(id) + " left the link");
  };
  host_->OnPeerRefused = [this] { LogPeer("hall: refused a connection from another user"); };
}

HallApp::~HallApp() {
  if (summaryTimer_ != 0) loop_.RemoveTimer(summaryTimer_);
  if (repeatTimer_ != 0) loop_.RemoveTimer(repeatTimer_);
  if (killTimer_ != 0) loop_.RemoveTimer(killTimer_);
}

void HallApp::Log(const std::string& line) { out_ << line << std::endl; }

void HallApp::LogPeer(const std::string& entry, bool countRepeats) {
  // A client trying again and again (a reconnection says "connecting" several times a second)
  // would bury everything else: a line equal to the one before is only counted.
  if (countRepeats && entry == lastPeerEntry_) {
    ++peerRepeats_;
    if (repeatTimer_ == 0) {
      repeatTimer_ = loop_.AddTimer(kRepeatSummaryMs, [this] {
        if (peerRepeats_ == 0) {
          loop_.RemoveTimer(repeatTimer_);
          repeatTimer_ = 0;
        }
        WriteRepeats();
      });
    }
    return;
  }
  WriteRepeats();
  lastPeerEntry_ = countRepeats ? entry : std::string();
  WriteLimited(entry);
}

void HallApp::WriteRepeats() {
  if (peerRepeats_ == 0) return;
  const std::string firstLine = lastPeerEntry_.substr(0, lastPeerEntry_.find('\n'));
  WriteLimited("hall: " + std::to_string(peerRepeats_) + (peerRepeats_ == 1 ? " more time: " : " more times: ") +
               firstLine);
  peerRepeats_ = 0;
}

void HallApp::WriteLimited(const std::string& entry) {
  std::uint64_t heldBefore = peerLog_.held();
  peerLog_.Write(loop_.NowMs(), entry);
  if (peerLog_.held() > heldBefore && summaryTimer_ == 0) {
    // The summary comes when the second is over, even if the client has gone quiet by then.
    summaryTimer_ = loop_.AddTimer(static_cast<int>(tools::LogLimit::kWindowMs), [this] {
      peerLog_.Flush(loop_.NowMs());
      if (peerLog_.held() == 0) {
        loop_.RemoveTimer(summaryTimer_);
        summaryTimer_ = 0;
      }
    });
  }
}

bool HallApp::Start() {
  std::string error;
  if (!host_->Listen(&error)) {
    Log("hall: cannot run under \"" + options_.caption + "\": " + error);
    return false;
  }
  Log("hall: listening as \"" + options_.caption + "\" on " + host_->SocketPath());
  if (options_.trace) Log("hall window: " + windowState_);
  if (!options_.startClient) return true;
  return SpawnClient();
}

bool HallApp::SpawnClient() {
  std::vector<std::string> args = SplitAtSpaces(BuildCommandLine(options_));
  std::vector<char*> argv;
  argv.push_back(options_.clientPath.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t ours = HallSignals();
  sigaddset(&ours, SIGPIPE);  // ignored by the hall
  posix_spawnattr_setsigmask(&attr, &none);  // the hall's blocked signals are not the client's
  posix_spawnattr_setsigdefault(&attr, &ours);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // Standard input carries the hall's commands; the client gets none of it.
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  Log("hall: starting " + options_.clientPath + " " + MaskedCommandLine(options_));
  pid_t pid = 0;
  int rc = posix_spawn(&pid, options_.clientPath.c_str(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    Log("hall: cannot start " + options_.clientPath + ": " + std::strerror(rc));
    return false;
  }
  clientPid_ = pid;
  Log("hall: client started, pid " + std::to_string(pid));
  return true;
}

std::uint32_t HallApp::HandleMessage(int client, const platform::HallMessage& m) {
  std::ostringstream line;
  line << "client " << client << " -> hall: " << Hex(m.message) << " " << MessageName(m.message);
  if (m.message == platform::kWmSysCommand) {
    line << (m.wParam == platform::kScRestore    ? " SC_RESTORE"
             : m.wParam == platform::kScMinimize ? " SC_MINIMIZE"
                                                 : " " + Hex(m.wParam));
  } else if (m.wParam != 0 || m.lParam != 0) {
    line << " wParam=" << Hex(m.wParam) << " lParam=" << Hex(m.lParam);
  }
  if (m.sent) line << " (sent)";
  std::optional<std::string> state = ClientStateAfter(m.message);
  if (state) {
    clientState_ = *state;
    line << ": client " << clientState_;
  }
  if (m.message == platform::kWmSysCommand) {
    if (m.wParam == platform::kScRestore) windowState_ = "normal";
    if (m.wParam == platform::kScMinimize) windowState_ = "minimised";
    line << "\nhall window: " << windowState_;
  }
  // What the client does to the hall's window is told every time, not counted as a repeat: it is
  // what a trace of the hall is read for.
  if (options_.trace) LogPeer(line.str(), m.message != platform::kWmSysCommand);
  if (m.message == kHallOnlineMsg || m.message == kHallConnectedMsg || m.message == kHallGameStartMsg ||
      m.message == kHallInGameMsg) {
    clientWasOnline_ = true;
  }
  // Restoring the hall is how the client hands the player back (it has left the table).
  const bool backInHall =
      m.message == kHallIdleMsg || (m.message == platform::kWmSysCommand && m.wParam == platform::kScRestore);
  if (options_.endWhenIdle && clientWasOnline_ && backInHall) EndClientAndHall();
  return 0;  // a window procedure's result for a handled message
}

void HallApp::EndClientAndHall() {
  if (ending_) return;
  ending_ = true;
  if (!clientPid_) {
    Log("hall: the client is back in the hall; ending");
    Quit(0);
    return;
  }
  Log("hall: the client is back in the hall; ending the client and the hall");
  // The client stays on in the hall once the player has left the table, as it would beside the
  // real hall's lobby; the hall's end is the client's end too, so the hall ends it.
  ::kill(*clientPid_, SIGTERM);
  sentSignal_ = SIGTERM;
  // A client that does not go is made to: the hall must not be left waiting.
  killTimer_ = loop_.AddTimer(kClientEndGraceMs, [this] {
    if (clientPid_) {
      ::kill(*clientPid_, SIGKILL);
      sentSignal_ = SIGKILL;
    }
    loop_.RemoveTimer(killTimer_);
    killTimer_ = 0;
  });
}

bool HallApp::HandleCommand(const std::string& raw) {
  std::istringstream in(raw);
  std::string verb, arg, extra;
  in >> verb >> arg >> extra;
  if (verb.empty()) return true;
  if (verb == "quit" || verb == "exit") return false;
  if (verb == "help") {
    Log("commands: send connect|online|idle|ingame (or 0x16|0x303|0x400|0x465), state, quit");
  } else if (verb == "state") {
    Log("hall window: " + windowState_ + "; client " + clientState_ + "; " +
        std::to_string(host_->ClientCount()) + " on the link");
  } else if (verb == "send" && extra.empty()) {
    std::optional<std::uint32_t> m = HallMessageFromText(arg);
    if (!m) {
      Log("hall: the hall sends only connect (0x16), online (0x303), idle (0x400) and "
          "ingame (0x465)");
      return true;
    }
    int n = host_->Post(*m);
    Log("hall -> client: " + Hex(*m) + " " + MessageName(*m) +
        (n == 0 ? " (no client on the link)" : " (" + std::to_string(n) + " client)"));
  } else {
    Log("hall: unknown command \"" + raw + "\" (try help)");
  }
  return true;
}

void HallApp::HandleClientExit(int status) {
  int code = kExitFailure;
  if (WIFEXITED(status)) {
    code = WEXITSTATUS(status);
    Log("hall: the client ended with code " + std::to_string(code));
  } else if (WIFSIGNALED(status)) {
    code = kSignalExitBase + WTERMSIG(status);
    // The hall's own signal is the end it asked for, said as such; any other was someone else's.
    if (WTERMSIG(status) == SIGTERM && sentSignal_ == SIGTERM) {
      Log("hall: ended the client");
    } else if (WTERMSIG(status) == SIGKILL && sentSignal_ == SIGKILL) {
      Log("hall: ended the client by force: it did not end within " + std::to_string(kClientEndGraceMs / 1000) +
          " s of being asked");
    } else {
      Log("hall: the client was ended by signal " + std::to_string(WTERMSIG(status)));
    }
  }
  clientPid_.reset();
  if (ending_) {
    Quit(0);  // the end the hall asked for is a clean one
  } else if (options_.exitWithClient) {
    Quit(code);
  }
}

void HallApp::Quit(int code) {
  if (exitCode_) return;
  exitCode_ = code;
  loop_.Quit();
}

int HallApp::Run() {
  sigset_t set = HallSignals();
  int sigFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (sigFd < 0) {
    Log(std::string("hall: cannot watch signals: ") + std::strerror(errno));
    return kExitFailure;
  }
  toolkit::WatchId sigWatch = loop_.WatchFd(sigFd, toolkit::kReadable, [&](int) {
    signalfd_siginfo info;
    while (::read(sigFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGCHLD) {
        int status = 0;
        while (clientPid_ && ::waitpid(*clientPid_, &status, WNOHANG) == *clientPid_) {
          HandleClientExit(status);
        }
      } else {
        Log("hall: ended by signal " + std::to_string(info.ssi_signo));
        Quit(0);
      }
    }
  });
  // The client may have ended before the signal was being watched.
  int status = 0;
  if (clientPid_ && ::waitpid(*clientPid_, &status, WNOHANG) == *clientPid_) {
    HandleClientExit(status);
  }

  toolkit::WatchId stdinWatch = 0;
  stdinWatch = loop_.WatchFd(STDIN_FILENO, toolkit::kReadable, [&](int) {
    char buf[kStdinChunk];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
      loop_.RemoveWatch(stdinWatch);
      stdinWatch = 0;
      if (options_.daemon) return;  // goes on until a signal or the client's end
      // Whoever started the hall has gone: a hall left behind would hold the caption.
      Log("hall: standard input closed; ending (--daemon keeps the hall without it)");
      Quit(0);
      return;
    }
    stdinBuffer_.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = stdinBuffer_.find('\n')) != std::string::npos) {
      std::string line = stdinBuffer_.substr(0, nl);
      stdinBuffer_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!HandleCommand(line)) {
        Quit(0);
        return;
      }
    }
  });

  if (!exitCode_) loop_.Run();
  WriteRepeats();
  peerLog_.End();
  if (stdinWatch != 0) loop_.RemoveWatch(stdinWatch);
  loop_.RemoveWatch(sigWatch);
  ::close(sigFd);
  host_.reset();  // stops listening and removes the socket file
  return exitCode_.value_or(0);
}

}  // namespace pelmark::hall
