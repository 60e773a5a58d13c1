// A test's own folder under the system's temporary folder, removed with everything in it when
// the object goes, so that tests running side by side never share a file. A binary ended before
// that (a signal, a crash) leaves it to the keeper, which removes it once the binary is gone.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/keeper.h"

namespace pelmark::support {

class TempFolder {
 public:
  TempFolder() {
    Keeper& keeper = Keeper::Get();  // in place before there is a folder to keep
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmark-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
    path_ = std::filesystem::absolute(pattern);  // the keeper takes only whole paths
    keeper.AddFolder(path_.string());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    Keeper::Get().RemoveFolder(path_.string());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The full path of a file or folder inside this folder.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace pelmark::support
