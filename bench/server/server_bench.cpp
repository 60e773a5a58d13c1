// pelmark-server with a crowd of idle connections: one client plays hands against the server's
// own seats (no robot delay) while 0 or 250 connections that never log in are held open. Each
// iteration is one hand to its settlement, followed by one keep-alive. Reports hands a second,
// that rate against the run without the crowd (vs_no_crowd), the longest keep-alive round trip,
// how many of the crowd were still open at the end, and the server's resident memory at its
// peak (VmHWM).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "child.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "server.h"
#include "socket_client.h"
#include "test_player.h"

namespace pelmark::server::testing {
namespace {

constexpr int kHandTimeoutMs = 10000;

// Connections that never log in, 8 from each of 127.0.3.1, 127.0.3.2 and so on.
class Crowd {
 public:
  Crowd(std::uint16_t port, int n) {
    constexpr int kPerAddress = 8;
    for (int i = 0; i < n; ++i) {
      int fd = StartConnection(port, "127.0.3." + std::to_string(1 + i / kPerAddress));
      if (fd >= 0) fds_.push_back(fd);
    }
  }
  ~Crowd() {
    for (int fd : fds_) ::close(fd);
  }
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;

  // The ones the server has not closed.
  int OpenCount() const {
    int open = 0;
    for (int fd : fds_) {
      pollfd p{fd, POLLIN, 0};
      char byte;
      bool gone = ::poll(&p, 1, 0) > 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
      open += gone ? 0 : 1;
    }
    return open;
  }

 private:
  std::vector<int> fds_;
};

// The one client. A player whose coins run out is put out by the table; it then logs in again
// under a new name.
class Client {
 public:
  explicit Client(std::uint16_t port) : port_(port) {}

  // Plays until one more hand is settled. False when none is within the time.
  bool PlayHand() {
    if (!player_) LogIn();
    std::size_t before = player_->settlements.size();
    std::int64_t end = MonotonicMs() + kHandTimeoutMs;
    while (player_->settlements.size() == before) {
      if (MonotonicMs() > end) return false;
      if (!socket_.open()) {
        LogIn();
        before = 0;
      }
      Pump(5);
    }
    return true;
  }

  // One keep-alive's round trip in microseconds; -1 when no answer came.
  std::int64_t KeepAlive() {
    protocol::KeepAliveMsg ka;
    ka.seatBit = player_->seatBit;
    auto start = std::chrono::steady_clock::now();
    socket_.Send(ka.Build());
    keepAliveAnswered_ = false;
    std::int64_t end = MonotonicMs() + kHandTimeoutMs;
    while (!keepAliveAnswered_ && socket_.open() && MonotonicMs() < end) Pump(1);
    if (!keepAliveAnswered_) return -1;
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
  }

 private:
  void LogIn() {
    player_ = std::make_unique<TestPlayer>("bench" + std::to_string(++logins_));
    player_->readyAfterSettlement = true;
    player_->bidWith = 1;
    socket_.Connect(port_);
    socket_.Send(player_->Login());
  }

  void Pump(int waitMs) {
    protocol::MessageBlock m;
    if (!socket_.WaitFor(m, waitMs)) return;
    if (m.Type() == protocol::msgtype::kKeepAliveMsg) keepAliveAnswered_ = true;
    for (const auto& answer : player_->Handle(m)) socket_.Send(answer);
  }

  std::uint16_t port_;
  int logins_ = 0;
  std::unique_ptr<TestPlayer> player_;
  SocketClient socket_;
  bool keepAliveAnswered_ = false;
};

// A field of /proc/PID/status in KiB ("VmHWM", "VmRSS"); -1 when unreadable.
std::int64_t StatusKib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  }
  return -1;
}

double g_ratePlain = 0;  // hands a second of the last run without the crowd

void BM_HandsWithIdleCrowd(benchmark::State& state) {
  const int crowdSize = static_cast<int>(state.range(0));
  Child server({"--robot-delay", "0", "--wild", "random", "--seed", "11", "--login-timeout",
                "3600"});
  std::uint16_t port = server.Port();
  if (port == 0) {
    state.SkipWithError("the server did not start");
    return;
  }
  Crowd crowd(port, crowdSize);
  Client client(port);
  if (!client.PlayHand()) {  // the first hand, while the crowd is let in
    state.SkipWithError("no hand was settled");
    return;
  }
  std::int64_t longestRoundTripUs = 0;
  std::int64_t hands = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!client.PlayHand()) {
      state.SkipWithError("no hand was settled in time");
      return;
    }
    longestRoundTripUs = std::max(longestRoundTripUs, client.KeepAlive());
    ++hands;
    server.Stderr();  // what it logs must not fill the pipe
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double rate = static_cast<double>(hands) / std::max(seconds, 1e-9);
  if (crowdSize == 0) g_ratePlain = rate;
  state.counters["hands_per_s"] = rate;
  if (g_ratePlain > 0) state.counters["vs_no_crowd"] = rate / g_ratePlain;
  state.counters["keepalive_max_ms"] = static_cast<double>(longestRoundTripUs) / 1000.0;
  state.counters["crowd_open"] = crowd.OpenCount();
  state.counters["server_peak_rss_mib"] =
      static_cast<double>(StatusKib(server.pid(), "VmHWM")) / 1024.0;
}

}  // namespace
}  // namespace pelmark::server::testing

BENCHMARK(pelmark::server::testing::BM_HandsWithIdleCrowd)
    ->Arg(0)
    ->Arg(250)
    ->ArgName("idle")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

BENCHMARK_MAIN();
