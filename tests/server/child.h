// pelmark-server as a child process of a test or a benchmark, with its stdout and stderr on
// pipes. Every wait is bounded.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace pelmark::server::testing {

class Child : public support::ChildProcess {
 public:
  explicit Child(std::vector<std::string> args) : ChildProcess(PELMARK_SERVER_BIN, std::move(args)) {}

  // The port the server says it listens on ("port N"), or 0.
  std::uint16_t Port() {
    std::string line = Line(15000);  // its start on a busy machine
    return line.rfind("port ", 0) == 0 ? static_cast<std::uint16_t>(std::stoi(line.substr(5))) : 0;
  }
};

}  // namespace pelmark::server::testing
