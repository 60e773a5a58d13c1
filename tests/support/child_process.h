// A program of ours run as a child process, with its stdout and stderr on pipes, for the tests
// of the programs themselves. Every wait is bounded; a child still running at the end is killed.
#pragma once

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace pelmark::support {

class ChildProcess {
 public:
  // Where the child's stdout and stderr go: pipes the test reads, or pipes nobody reads any more
  // (a terminal closed, `... 2>&1 | head -0`), a write to which fails with EPIPE, or raises SIGPIPE.
  enum class Outputs { kRead, kClosed };

  // Starts program with args; env is the child's whole environment ("NAME=value" each), or
  // std::nullopt to pass ours on.
  ChildProcess(const std::string& program, std::vector<std::string> args,
               std::optional<std::vector<std::string>> env = std::nullopt, Outputs outputs = Outputs::kRead) {
    int out[2], err[2];
    if (::pipe(out) != 0) return;
    if (::pipe(err) != 0) {
      ::close(out[0]);
      ::close(out[1]);
      return;
    }
    if (outputs == Outputs::kClosed) {
      ::close(out[0]);
      ::close(err[0]);
      out[0] = err[0] = -1;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    if (out[0] >= 0) posix_spawn_file_actions_addclose(&fa, out[0]);
    if (err[0] >= 0) posix_spawn_file_actions_addclose(&fa, err[0]);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (env) {
      for (auto& e : *env) envp.push_back(e.data());
      envp.push_back(nullptr);
    }
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), env ? envp.data() : environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~ChildProcess() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Signal(int sig) { ::kill(pid_, sig); }

  // Reads stdout until a line ends or the deadline passes.
  std::string Line(int timeoutMs) {
    std::string line;
    const std::int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char ch;
      if (::read(out_, &ch, 1) != 1) break;
      if (ch == '\n') return line;
      line += ch;
    }
    return line;
  }

  // The exit status (128 for a child ended by a signal), or -1 when it has not ended by the
  // deadline.
  int Wait(int timeoutMs) {
    if (!started()) return -1;
    // Asked once even with no time left: a child that ended long ago has ended.
    const std::int64_t end = NowMs() + timeoutMs;
    while (status_ < 0) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
        if (WIFSIGNALED(st)) {
          endedBy_ = WTERMSIG(st);
          dumpedCore_ = WCOREDUMP(st);
        }
        break;
      }
      if (NowMs() >= end) break;
      pollfd p{err_, POLLIN, 0};
      ::poll(&p, 1, 20);
    }
    return status_;
  }

  // The signal that ended the child, 0 where it exited (or has not ended); and whether it left a
  // core.
  int EndedBy() const { return endedBy_; }
  bool DumpedCore() const { return dumpedCore_; }

  // What the child has written so far and not yet been read.
  std::string Stdout() { return Drain(out_); }
  std::string Stderr() { return Drain(err_); }

 private:
  static std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  static std::string Drain(int fd) {
    std::string s;
    char buf[512];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  int status_ = -1;
  int endedBy_ = 0;
  bool dumpedCore_ = false;
};

}  // namespace pelmark::support
