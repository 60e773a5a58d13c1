/*
 * TempFolder makes a uniquely named folder under the system temporary directory and removes it
 * with all its contents on destruction.
 */
#include "support/fake_services.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmark::support {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelmark-test-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer.
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = buf.data();
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace pelmark::support
