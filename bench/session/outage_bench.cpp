// How much of a core a headless client burns during an outage that does not heal: logged in,
// then the connection gone for 30 s while the reconnection makes its attempts, first against a
// closed port, then through a proxy that refuses every CONNECT. The goal is at most 1% of one
// core: the attempts wait in poll between the 3-s ticks, never spin. Beside it, for scale, the
// bare loop with its 50 ms main timer is measured by bench_toolkit.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "connection/command_line.h"
#include "protocol/messages.h"
#include "session/session.h"
#include "support/temp_folder.h"
#include "support/test_client.h"
#include "table/reconnect_form.h"
#include "shared/cpu_use.h"
#include "shared/loopback.h"

namespace {

using namespace pelmark;

constexpr int kOutageMs = 30000;

// Reads exactly n bytes, waiting at most 5 s for each piece; false when the peer went.
bool ReadAll(int fd, std::uint8_t* buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return false;
    const ssize_t r = ::recv(fd, buf + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

void WriteAll(int fd, const std::uint8_t* buf, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, buf, n, MSG_NOSIGNAL);
    if (w <= 0) return;
    buf += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Takes the login on `fd`, accepts it and hangs up.
void AcceptLoginAndHangUp(int fd) {
  std::uint8_t login[protocol::kMessageSize];
  if (ReadAll(fd, login, sizeof login)) {
    protocol::LoginReplyMsg reply;
    reply.result = 1;
    reply.turnSecs = 20;
    const protocol::MessageBlock m = reply.Build();
    WriteAll(fd, m.data(), protocol::kMessageSize);
    ::usleep(300 * 1000);  // the client reads the reply before the line goes
  }
  ::close(fd);
}

// Runs the client until it is logged in and has lost the connection again, then measures the
// outage. The percentage of one core, or -1 when the client never got that far.
double MeasureOutage(support::TestClient& t, const std::string& line) {
  session::Start(t.c, connection::ParseCommandLine(line));
  const std::int64_t end = t.loop.NowMs() + 20000;
  while (!(t.c.session.ReconnectOk && !t.c.session.LoggedIn) && t.loop.NowMs() < end && !t.c.Ended()) {
    t.loop.RunFor(20);
  }
  if (t.c.Ended() || t.c.session.LoggedIn || !t.c.session.ReconnectOk) return -1;
  return bench::MeasureCpu(t.loop, [&] { t.loop.RunFor(kOutageMs); }).PercentOfCore();
}

void Report(benchmark::State& state, const char* what, double cpuPercent, int attempts) {
  state.counters["cpu_percent_of_core"] = cpuPercent;
  state.counters["attempts"] = attempts;
  std::printf("outage, %s, 30 s: %.3f%% of one core (goal <= 1%%), %d attempts\n", what,
              cpuPercent, attempts);
}

struct Folder {
  Folder() { ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1); }
  support::TempFolder runtime;
};

void BM_OutageAgainstAClosedPort(benchmark::State& state) {
  Folder folder;
  double cpuPercent = -1;
  int attempts = 0;
  for (auto _ : state) {
    bench::LoopbackListener listener;
    std::thread server([&listener] {
      const int fd = listener.Accept();
      listener.Close();  // from now on the port refuses
      if (fd >= 0) AcceptLoginAndHangUp(fd);
    });
    support::TestClient t(support::TestClientOptions{.realNetwork = true});
    cpuPercent = MeasureOutage(t, "bench$pw$127.0.0.1$" + std::to_string(listener.Port()) +
                                      "$$0$$0$$$0$$$0$0$");
    attempts = t.c.session.ReconnectTries;
    server.join();
    state.SetIterationTime(kOutageMs / 1000.0);
  }
  Report(state, "closed port", cpuPercent, attempts);
}
BENCHMARK(BM_OutageAgainstAClosedPort)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A SOCKS5 proxy that carries the first connection to a game server of its own (which accepts
// the login and hangs up) and refuses the CONNECT of every later one.
void RefusingProxy(const bench::LoopbackListener& listener, const std::atomic<bool>& stop) {
  bool first = true;
  while (!stop) {
    pollfd p{listener.Fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = listener.Accept();
    if (fd < 0) continue;
    std::uint8_t greeting[4];
    std::uint8_t connect[10];
    if (!ReadAll(fd, greeting, sizeof greeting)) {
      ::close(fd);
      continue;
    }
    const std::uint8_t method[] = {5, 0};
    WriteAll(fd, method, sizeof method);
    if (!ReadAll(fd, connect, sizeof connect)) {
      ::close(fd);
      continue;
    }
    const std::uint8_t reply[] = {5, static_cast<std::uint8_t>(first ? 0 : 5), 0, 1, 127, 0, 0, 1, 0, 0};
    WriteAll(fd, reply, sizeof reply);
    if (first) {
      first = false;
      AcceptLoginAndHangUp(fd);
    } else {
      ::close(fd);
    }
  }
}

void BM_OutageThroughARefusingProxy(benchmark::State& state) {
  Folder folder;
  double cpuPercent = -1;
  int attempts = 0;
  for (auto _ : state) {
    bench::LoopbackListener listener;
    std::atomic<bool> stop{false};
    std::thread proxy([&listener, &stop] { RefusingProxy(listener, stop); });
    support::TestClient t(support::TestClientOptions{.realNetwork = true});
    cpuPercent = MeasureOutage(t, "bench$pw$127.0.0.1$4000$$5$127.0.0.1$" + std::to_string(listener.Port()) +
                                      "$$$0$$$0$0$");
    attempts = t.c.session.ReconnectTries;
    stop = true;
    proxy.join();
    state.SetIterationTime(kOutageMs / 1000.0);
  }
  Report(state, "refusing proxy", cpuPercent, attempts);
}
BENCHMARK(BM_OutageThroughARefusingProxy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
