// The real implementations of the small services: program folder, settings, random source,
// web-address check and the desktop shell.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/ini_file.h"
#include "platform/home.h"
#include "platform/random.h"
#include "platform/shell.h"
#include "platform/web.h"

// Handed to posix_spawnp so xdg-open inherits this program's environment.
extern char** environ;

namespace pelmark::platform {

// Joins the folder and the relative name with one '/', e.g. "/opt/pm" and "table.ini" give
// "/opt/pm/table.ini".
std::string ProgramFolder::File(std::string_view relative) const {
  std::string p = Path();
  p += '/';
  p += relative;
  return p;
}

RealProgramFolder::RealProgramFolder() {
  // A non-empty PELMARK_HOME wins and is made absolute; otherwise the folder holding the running
  // executable is used, and a failed lookup leaves the path empty.
  const char* home = std::getenv("PELMARK_HOME");
  std::error_code ec;
  if (home != nullptr && *home != '\0') {
    path_ = std::filesystem::absolute(home, ec).lexically_normal().string();
  } else {
    path_ = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
  }
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
}

std::string IniSettings::Get(std::string_view key) const {
  base::classIniFile ini;
  ini.INIFileName = path_;
  return ini.GetIniKey(kSettingsSection, key);
}

// Scales Next(), in [0, 1), to 0..k-1: with k = 6, 0.5 gives 3; the clamp keeps a product that
// rounds up to k at k-1. k of 1 or less gives 0 without drawing.
int Random::Draw(int k) {
  if (k <= 1) return 0;
  const int r = static_cast<int>(static_cast<double>(k) * Next());
  return r < k ? r : k - 1;
}

double RealRandom::Next() { return std::generate_canonical<double, 53>(gen_); }

bool IsWebAddress(std::string_view url) {
  auto startsWith = [&](std::string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      char ch = url[i];
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      if (ch != scheme[i]) return false;
    }
    return true;
  };
  std::size_t hostAt = 0;
  if (startsWith("http://")) {
    hostAt = 7;
  } else if (startsWith("https://")) {
    hostAt = 8;
  } else {
    return false;
  }
  const char first = url[hostAt];
  if (first == '/' || first == '?' || first == '#') return false;
  for (char ch : url) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F || ch == ' ') return false;
  }
  return true;
}

std::string WebBaseAddress(std::string_view host) {
  std::string base(host);
  if (base.empty()) return {};
  if (base.find("://") == std::string::npos) base = "http://" + base;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return IsWebAddress(base) ? base : std::string{};
}

bool DesktopShell::Open(const std::string& target) {
  // Anything not a web address must be an absolute path to an existing folder.
  if (!IsWebAddress(target)) {
    struct stat st {};
    if (target.empty() || target[0] != '/' || stat(target.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
      return false;
    }
  }
  // "--" is not understood by xdg-open; an address or an absolute path never starts with "-".
  std::vector<char*> argv = {const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()),
                             nullptr};
  pid_t pid = 0;
  // The program ignores SIGPIPE; xdg-open's pipelines want it back.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  const int spawned = posix_spawnp(&pid, "xdg-open", nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return false;
  // xdg-open hands the target on and ends; it is reaped aside so the table never waits for it.
  std::thread([pid] {
    int status = 0;
    // Retries only when a signal interrupts the wait, so the child is always reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace pelmark::platform
