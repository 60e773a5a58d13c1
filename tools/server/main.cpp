// pelmark-server: the stand-in game server. See Usage() in server.cpp.
#include <csignal>
#include <memory>
#include <fstream>
#include <iostream>
#include <sstream>

#include "log_limit.h"
#include "server.h"
#include "video_relay_server.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  using namespace pelmark::server;
  std::vector<std::string> args(argv + 1, argv + argc);
  Options opt;
  std::string error;
  if (!ParseOptions(args, opt, &error)) {
    std::cerr << "pelmark-server: " << error << "\n" << Usage();
    return 2;
  }
  if (opt.help) {
    std::cout << Usage();
    return 0;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
  auto announce = [](std::uint16_t port) { std::cout << "port " << port << std::endl; };

  if (!opt.scriptFile.empty()) {
    std::ifstream f(opt.scriptFile);
    if (!f) {
      std::cerr << "pelmark-server: cannot read " << opt.scriptFile << "\n";
      return 2;
    }
    std::stringstream text;
    text << f.rdbuf();
    std::vector<ScriptStep> steps;
    if (!ParseScript(text.str(), steps, &error)) {
      std::cerr << "pelmark-server: " << opt.scriptFile << ": " << error << "\n";
      return 2;
    }
    return RunScript(steps, opt.host, opt.port, announce, std::cerr, [] { return g_stop != 0; });
  }

  auto log = [](const std::string& line) { std::cerr << line << "\n"; };
  if (opt.verbose) opt.table.log = log;
  // Refusals are always logged, at most so many a second: clients cannot flood the log.
  constexpr int kNoticesPerSecond = 20;  // as --help says
  pelmark::tools::LogLimit notices(kNoticesPerSecond, "refusals",
                                   [](const std::string& line, bool summary) {
                                     std::cerr << (summary ? "pelmark-server: " : "") << line
                                               << std::endl;
                                   });
  opt.table.notice = [&notices](const std::string& line) { notices.Write(MonotonicMs(), line); };
  // Room for the connections both servers hold (a flood is met with thousands of places).
  RaiseDescriptorLimit(NetServer::kMaxConnections + NetServer::kSpareDescriptors +
                       VideoRelayServer::kMaxConnections);
  GameServer server(opt.table, MonotonicMs, opt.loginTimeoutMs);
  if (opt.verbose) server.SetLog(log);
  if (!server.Listen(opt.host, opt.port, &error)) {
    std::cerr << "pelmark-server: " << error << "\n";
    return 1;
  }
  announce(server.port());
  std::unique_ptr<VideoRelayServer> relay;
  if (opt.videoPort >= 0) {
    relay = std::make_unique<VideoRelayServer>(
        [&server](const std::string& account, std::uint32_t peer) { return server.SeatedFrom(account, peer); },
        [&server](const std::string& account, std::span<const std::uint8_t> proof) {
          return server.table().VideoProof(account, proof);
        },
        MonotonicMs);
    // Logins, logouts, refusals and the frame counts: with --verbose only.
    if (opt.verbose) relay->SetLog(log);
    if (!relay->Listen(opt.host, static_cast<std::uint16_t>(opt.videoPort), &error)) {
      std::cerr << "pelmark-server: " << error << "\n";
      return 1;
    }
    std::cout << "video port " << relay->port() << std::endl;
  }
  while (!g_stop) {
    // Frames must not wait for the table's longer poll: both take turns in short slices.
    server.RunOnce(relay ? 5 : 200);
    if (relay) relay->RunOnce(5);
    notices.Flush(MonotonicMs());
  }
  return 0;
}
