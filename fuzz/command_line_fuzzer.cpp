// libFuzzer target: the hall's command line. The input, split at zero bytes, gives the
// arguments; they are joined, parsed, and the secret fields wiped from them. The joined text is
// the arguments with single spaces between them; a secret field's span lies inside the text and
// holds the field as parsed; wiping turns exactly the span's argument bytes into '*' and leaves
// every other byte, the separators included, as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "connection/command_line.h"

namespace {

using pelmark::connection::CommandLineResult;
using pelmark::connection::TextSpan;

constexpr std::size_t kMaxArguments = 64;

void Require(bool ok) {
  if (!ok) std::abort();
}

bool Inside(const TextSpan& span, std::size_t at) {
  return at >= span.offset && at < span.offset + span.length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmark::connection;
  std::vector<std::string> args(1, "pelmark");
  args.emplace_back();
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (args.size() == kMaxArguments) break;
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  const std::string joined = JoinArguments(argc, argv.data());
  std::string expected;
  std::vector<bool> separator;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (i > 1) {
      expected.push_back(' ');
      separator.push_back(true);
    }
    expected += args[i];
    separator.resize(expected.size(), false);
  }
  Require(joined == expected);

  const CommandLineResult r = ParseCommandLine(joined);
  for (const TextSpan& span : {r.password, r.proxyPassword}) {
    Require(span.offset <= joined.size() && span.length <= joined.size() - span.offset);
  }
  if (r.status == CommandLineResult::Status::kOk && !r.line.IsWatching) {
    Require(joined.substr(r.password.offset, r.password.length) == r.line.Password);
    Require(joined.substr(r.proxyPassword.offset, r.proxyPassword.length) == r.line.ProxyLogin.Pass);
  }

  HideSecretArguments(argc, argv.data(), r);
  const std::string hidden = JoinArguments(argc, argv.data());
  Require(hidden.size() == joined.size());
  for (std::size_t i = 0; i < joined.size(); ++i) {
    const bool secret = !separator[i] && (Inside(r.password, i) || Inside(r.proxyPassword, i));
    Require(hidden[i] == (secret ? '*' : joined[i]));
  }
  return 0;
}
