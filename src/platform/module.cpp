/*
 * Finds the executable's folder through /proc/self/exe and loads a module's entry point by
 * absolute path with dlopen, writing one line to standard error for each way that fails.
 */
#include "platform/module.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace pelmark::platform {

std::string BesideProgram(std::string_view file) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link yields the bare name, which LoadModuleEntry then refuses as not absolute.
  if (ec) return std::string(file);
  return (exe.parent_path() / file).string();
}

void* LoadModuleEntry(const std::string& path, const char* entry, const char* what) {
  // Only a path of our own making: a bare name would send dlopen searching the library path.
  if (path.empty() || path.front() != '/') {
    std::fprintf(stderr, "pelmark: no %s: no module at \"%s\"\n", what, path.c_str());
    return nullptr;
  }
  // RTLD_NOW resolves every symbol here, so a module missing one fails at load rather than
  // mid-call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "pelmark: no %s: %s\n", what, dlerror());
    return nullptr;
  }
  void* fn = dlsym(handle, entry);
  if (fn == nullptr) {
    std::fprintf(stderr, "pelmark: no %s: %s has no entry point %s\n", what, path.c_str(), entry);
    dlclose(handle);
  }
  return fn;
}

}  // namespace pelmark::platform
