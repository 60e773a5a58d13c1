// The SOCKS5 client through a real proxy: microsocks on 127.0.0.1 in front of a loopback echo
// server, with and without a user name and password. A 272-byte message goes out and comes back
// through the rings. Runs on the real clock; skipped only where microsocks is not installed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/messages.h"
#include "connection/connection.h"
#include "platform/socket.h"
#include "support/test_client.h"
#include "toolkit/poll_loop.h"

extern char** environ;

namespace pelmark::connection {
namespace {

std::optional<std::string> FindMicrosocks() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  dirs += ":/usr/bin:/usr/local/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/microsocks";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

int ListenLoopback(std::uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

bool CanConnect(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// Echoes every connection's bytes back until the peer closes; one connection at a time.
class EchoServer {
 public:
  EchoServer() {
    fd_ = ListenLoopback(&port_);
    if (fd_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~EchoServer() {
    stop_ = true;
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  std::uint16_t port() const { return port_; }
  bool ok() const { return fd_ >= 0; }

 private:
  void Run() {
    while (!stop_) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[1024];
      for (;;) {
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        if (send(c, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
      }
      close(c);
    }
  }
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A microsocks process on 127.0.0.1 at a free port, stopped when this goes.
class Microsocks {
 public:
  Microsocks(const std::string& exe, const std::string& user, const std::string& pass) {
    // A free port: taken from the system, released, then handed to the proxy.
    const int probe = ListenLoopback(&port_);
    if (probe < 0) return;
    close(probe);
    std::vector<std::string> args = {exe, "-i", "127.0.0.1", "-p", std::to_string(port_)};
    if (!user.empty()) args.insert(args.end(), {"-u", user, "-P", pass});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Microsocks() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Waits for the proxy to accept connections, 30 s at most (its start on a busy machine).
  bool WaitListening() const {
    if (pid_ <= 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!CanConnect(port_)) {
      if (std::chrono::steady_clock::now() >= end) return false;
      usleep(25 * 1000);
    }
    return true;
  }
  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

class Socks5EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = FindMicrosocks();
    if (!exe_) GTEST_SKIP() << "microsocks is not installed (Debian package microsocks); skipping the proxy test";
    ASSERT_TRUE(echo_.ok());
  }

  struct Run {
    std::vector<std::string> events;
    std::vector<protocol::MessageBlock> received;
  };

  // Connects through a proxy started with proxyUser/proxyPass, logging in as user/pass, then
  // sends one queued message; collects what comes back.
  Run Through(const std::string& proxyUser, const std::string& proxyPass, const std::string& user,
              const std::string& pass) {
    Run run;
    Microsocks proxyProcess(*exe_, proxyUser, proxyPass);
    EXPECT_TRUE(proxyProcess.WaitListening()) << "microsocks did not start listening";

    auto client = std::make_unique<support::TestClient>(support::TestClientOptions{.realNetwork = true});
    toolkit::PollLoop& loop = client->loop;
    platform::Socket& socket = *client->c.Winsock1;
    ConnState& s = client->c.conn;
    s.ProxyServer = {"127.0.0.1", proxyProcess.port()};
    s.GameServer = {"127.0.0.1", echo_.port()};
    s.ProxyLogin = {user, pass, static_cast<std::uint8_t>(user.size()),
                    static_cast<std::uint8_t>(pass.size())};
    protocol::LoginMsg login;
    login.account = "bob";
    login.password = "secret";
    s.check = login.Build();

    bool mainLoop = false;
    client::Hooks& h = client->c.hooks;
    h.showProxyFailure = [&](const std::string& t) { run.events.push_back("box:" + t); };
    h.proxySucceeded = [&] { run.events.push_back("succeeded"); };
    h.startMainLoop = [&] { mainLoop = true; };
    socket.OnDataArrival = [&](std::int32_t) { EXPECT_TRUE(DataArrival(client->c)); };
    ConnectToSock5Server(client->c);

    const std::int64_t deadline = loop.NowMs() + 30000;  // far beyond what a busy machine needs
    auto runUntil = [&](const std::function<bool()>& done) {
      while (!done() && loop.NowMs() < deadline) loop.RunOnce(loop.NowMs() + 20);
    };
    // The login comes back from the echo server.
    runUntil([&] {
      return RecvWaiting(s) >= 272 || (!run.events.empty() && run.events.back() != "succeeded");
    });
    if (auto m = TakeMessage(s)) run.received.push_back(*m);
    if (mainLoop) {
      // A message queued by the sender goes out as the main loop sends it, and comes back.
      protocol::MessageBlock bid = protocol::BidMsg{2, 3}.Build();
      EXPECT_TRUE(SendMsg(client->c, bid));
      const auto out = TakeSendMessage(s);
      EXPECT_TRUE(socket.SendData(std::span<const std::uint8_t>(out->data(), protocol::kMessageSize)));
      runUntil([&] { return RecvWaiting(s) >= 272; });
      if (auto m = TakeMessage(s)) run.received.push_back(*m);
    }
    if (!run.received.empty()) {
      EXPECT_EQ(run.received[0], s.check);
    }
    socket.Close();
    return run;
  }

  std::optional<std::string> exe_;
  EchoServer echo_;
};

TEST_F(Socks5EndToEnd, WithoutAuthentication) {
  const Run run = Through("", "", "", "");
  EXPECT_EQ(run.events, std::vector<std::string>{"succeeded"});
  ASSERT_EQ(run.received.size(), 2u);
  EXPECT_EQ(run.received[1], protocol::BidMsg({2, 3}).Build());
}

TEST_F(Socks5EndToEnd, WithUserNameAndPassword) {
  const Run run = Through("player", "s3cret", "player", "s3cret");
  EXPECT_EQ(run.events, std::vector<std::string>{"succeeded"});
  ASSERT_EQ(run.received.size(), 2u);
  EXPECT_EQ(protocol::BidMsg::Read(run.received[1]).decision, 3);
}

TEST_F(Socks5EndToEnd, WrongPassword) {
  const Run run = Through("player", "s3cret", "player", "wrong");
  EXPECT_EQ(run.events, std::vector<std::string>{std::string("box:") + kProxyLoginFailed});
  EXPECT_TRUE(run.received.empty());
}

}  // namespace
}  // namespace pelmark::connection
