// What a test binary leaves behind ends with it, whatever way it ends: the process groups of the
// children it started are killed, and the temporary folders it made are removed. A child or a
// folder the binary ends itself (a Process going, a TempFolder going: their destructors run, also
// after a failed assertion or an exception) is told off here; what is left when the binary is gone
// (a signal: SIGTERM, an abort, a crash, SIGKILL) the keeper ends, a process of its own that holds
// the list of live groups and folders and ends them all once its pipe from the binary closes,
// which the kernel does however the binary ends. It is no descendant of the binary (it is forked
// twice), so that a kill of the binary's process tree (ctest's at a time-out) does not take it
// before it has killed what had left that tree (the child of a child that ended), and it ignores
// the signals a terminal sends, so that it outlives the binary to do its work. It is started once
// a binary, when the binary first starts a child or makes a folder.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pelmark::support {

// Writes all of `data` to `fd`; false with errno set when it cannot. A write to a pipe whose
// reader has ended fails with EPIPE instead of raising SIGPIPE, which would end the whole test
// binary and leave what it started: SIGPIPE is held back for this thread during the write, and
// the one the write raised is taken away before it is let through again.
inline bool WriteAll(int fd, std::string_view data) {
  sigset_t pipeOnly, before, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
  bool ok = true;
  int error = 0;
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      error = n < 0 ? errno : EIO;
      break;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  if (error == EPIPE && !pendingBefore) {
    const timespec now{0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return ok;
}

class Keeper {
 public:
  static Keeper& Get() {
    static Keeper keeper;
    return keeper;
  }
  void AddGroup(pid_t group) { Tell(kAddGroup, std::string_view(reinterpret_cast<const char*>(&group), sizeof group)); }
  void RemoveGroup(pid_t group) {
    Tell(kRemoveGroup, std::string_view(reinterpret_cast<const char*>(&group), sizeof group));
  }
  // `path` is absolute; a longer one than the keeper holds is not kept.
  void AddFolder(const std::string& path) { Tell(kAddFolder, path); }
  void RemoveFolder(const std::string& path) { Tell(kRemoveFolder, path); }
  pid_t Pid() const { return keeper_; }

 private:
  enum Kind : std::uint32_t { kAddGroup = 1, kRemoveGroup, kAddFolder, kRemoveFolder };
  // A record: its kind and size, then that many bytes; one write each, no longer than a pipe
  // writes whole, so that records told from several threads never mix.
  struct Header {
    std::uint32_t kind;
    std::uint32_t size;
  };
  static constexpr std::size_t kMaxPath = 1024;
  static constexpr std::size_t kMaxGroups = 4096;
  static constexpr std::size_t kMaxFolders = 1024;

  Keeper() {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return;
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
      ::close(p[0]);
      ::close(p[1]);
      return;
    }
    const pid_t first = ::fork();
    if (first == 0) {
      // Only calls that are safe after a fork of a program with threads, from here on.
      if (::fork() == 0) Keep(p[0], ready[1]);
      ::_exit(0);
    }
    ::close(p[0]);
    ::close(ready[1]);
    if (first > 0) ::waitpid(first, nullptr, 0);
    // The keeper names itself once it is in place, so that nothing is started or made before
    // it can be kept.
    pid_t pid = -1;
    if (first > 0 && ::read(ready[0], &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid)) keeper_ = pid;
    ::close(ready[0]);
    if (keeper_ > 0) {
      to_ = p[1];
    } else {
      ::close(p[1]);
    }
  }

  void Tell(Kind kind, std::string_view what) {
    if (to_ < 0 || what.size() >= kMaxPath) return;
    char record[sizeof(Header) + kMaxPath];
    const Header h{kind, static_cast<std::uint32_t>(what.size())};
    std::memcpy(record, &h, sizeof h);
    std::memcpy(record + sizeof h, what.data(), what.size());
    WriteAll(to_, std::string_view(record, sizeof h + what.size()));
  }

  // Reads exactly `size` bytes; false at the pipe's end.
  static bool ReadAll(int fd, char* to, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::read(fd, to + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  [[noreturn]] static void Keep(int from, int ready) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::sigaction(sig, &ignore, nullptr);
    ::setpgid(0, 0);
    // It holds nothing of the binary's open: not its output (ctest reads that to its end), not
    // a child's pipe (whose end would then never come).
    const int list = ::fcntl(from, F_DUPFD, 10);
    const int told = ::fcntl(ready, F_DUPFD, 10);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    ::dup2(list, 3);
    ::dup2(told, 4);
    ::close_range(5, ~0U, 0);
    const pid_t self = ::getpid();
    (void)!::write(4, &self, sizeof self);
    ::close(4);
    // Static: no allocation after the fork.
    static pid_t groups[kMaxGroups];
    static char folders[kMaxFolders][kMaxPath];
    std::size_t groupCount = 0;
    std::size_t folderCount = 0;
    Header h{};
    static char what[kMaxPath];
    while (ReadAll(3, reinterpret_cast<char*>(&h), sizeof h) && h.size < kMaxPath && ReadAll(3, what, h.size)) {
      what[h.size] = '\0';
      pid_t group = 0;
      if (h.size == sizeof group) std::memcpy(&group, what, sizeof group);
      if (h.kind == kAddGroup && group > 0 && groupCount < kMaxGroups) {
        groups[groupCount++] = group;
      } else if (h.kind == kRemoveGroup) {
        for (std::size_t i = 0; i < groupCount; ++i) {
          if (groups[i] == group) {
            groups[i] = groups[--groupCount];
            break;
          }
        }
      } else if (h.kind == kAddFolder && what[0] == '/' && folderCount < kMaxFolders) {
        std::memcpy(folders[folderCount++], what, h.size + 1);
      } else if (h.kind == kRemoveFolder) {
        for (std::size_t i = 0; i < folderCount; ++i) {
          if (std::strcmp(folders[i], what) == 0) {
            if (i != --folderCount) std::memcpy(folders[i], folders[folderCount], kMaxPath);
            break;
          }
        }
      }
    }
    for (std::size_t i = 0; i < groupCount; ++i) ::kill(-groups[i], SIGKILL);
    // The folders go once what could still write into them is killed; a process being killed
    // may yet finish a write, so a folder that is not gone at once is tried again.
    static char* argv[kMaxFolders + 4];
    for (int attempt = 0; attempt < 5 && folderCount > 0; ++attempt) {
      if (attempt > 0) {
        const timespec pause{0, 100 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
      }
      std::size_t n = 0;
      argv[n++] = const_cast<char*>("rm");
      argv[n++] = const_cast<char*>("-rf");
      argv[n++] = const_cast<char*>("--");
      for (std::size_t i = 0; i < folderCount; ++i) argv[n++] = folders[i];
      argv[n] = nullptr;
      const pid_t rm = ::fork();
      if (rm == 0) {
        ::execv("/bin/rm", argv);
        ::_exit(127);
      }
      if (rm > 0) ::waitpid(rm, nullptr, 0);
      std::size_t left = 0;
      for (std::size_t i = 0; i < folderCount; ++i) {
        if (::access(folders[i], F_OK) != 0) continue;
        if (left != i) std::memcpy(folders[left], folders[i], kMaxPath);
        ++left;
      }
      folderCount = left;
    }
    ::_exit(0);
  }

  pid_t keeper_ = -1;
  int to_ = -1;
};

}  // namespace pelmark::support
