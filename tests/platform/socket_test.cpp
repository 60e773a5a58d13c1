// The real socket against servers run inside the test on the same loop. These tests do real
// I/O, so they run on the real clock; every wait is bounded by a deadline and sleeps in poll.
#include "platform/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "loop_fixture.h"

namespace pelmark::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A listening TCP socket on 127.0.0.1 with a free port, served on the loop.
class LoopbackServer {
 public:
  // What the server does with a new connection: gets its descriptor.
  using OnAccept = std::function<void(int fd)>;

  LoopbackServer(toolkit::EventLoop& loop, OnAccept onAccept)
      : loop_(loop), onAccept_(std::move(onAccept)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listenFd_, 8), 0);
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    watch_ = loop_.WatchFd(listenFd_, toolkit::kReadable, [this](int) {
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        accepted_.push_back(fd);
        onAccept_(fd);
      }
    });
  }
  ~LoopbackServer() {
    loop_.RemoveWatch(watch_);
    ::close(listenFd_);
    for (int fd : accepted_) ::close(fd);
  }
  int port() const { return port_; }

 private:
  toolkit::EventLoop& loop_;
  OnAccept onAccept_;
  int listenFd_ = -1;
  int port_ = 0;
  toolkit::WatchId watch_ = 0;
  std::vector<int> accepted_;
};

Bytes Pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return b;
}

// Echoes what it reads, at most kPiece bytes per loop pass, so the client sees the data come
// back in several arrivals.
class EchoServer {
 public:
  static constexpr std::size_t kPiece = 50;

  explicit EchoServer(toolkit::EventLoop& loop)
      : loop_(loop), server_(loop, [this](int fd) { Serve(fd); }) {}
  ~EchoServer() {
    for (auto id : watches_) loop_.RemoveWatch(id);
  }
  int port() const { return server_.port(); }

 private:
  void Serve(int fd) {
    watches_.push_back(loop_.WatchFd(fd, toolkit::kReadable, [this, fd](int) {
      std::uint8_t buf[kPiece];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        ASSERT_EQ(::send(fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL), n);
      }
    }));
  }

  toolkit::EventLoop& loop_;
  LoopbackServer server_;
  std::vector<toolkit::WatchId> watches_;
};

class TcpSocketTest : public ::testing::Test {
 protected:
  static constexpr int kDeadlineMs = 30000;  // far beyond what a busy machine needs

  // Runs the loop until done() or the deadline; true when done.
  bool RunUntil(const std::function<bool()>& done) {
    return testing::RunUntil(loop_, done, kDeadlineMs);
  }

  testing::RealLoop loop_;
};

TEST_F(TcpSocketTest, EchoesA272ByteMessageReadBackInPieces) {
  EchoServer echo(loop_);
  TcpSocket sock(loop_);
  Bytes got;
  int arrivals = 0;
  sock.OnDataArrival = [&](std::int32_t total) {
    Bytes part = sock.GetData();
    EXPECT_EQ(static_cast<std::size_t>(total), part.size());
    got.insert(got.end(), part.begin(), part.end());
    ++arrivals;
  };
  sock.RemoteHost = "127.0.0.1";
  sock.RemotePort = echo.port();
  sock.Connect();
  EXPECT_EQ(sock.State(), kSocketConnecting);
  ASSERT_TRUE(RunUntil([&] { return sock.State() == kSocketConnected; }));

  const Bytes message = Pattern(272);
  // Sent in two calls, as a sender writing header and body would: order must hold.
  EXPECT_TRUE(sock.SendData(std::span(message).first(100)));
  EXPECT_TRUE(sock.SendData(std::span(message).subspan(100)));
  ASSERT_TRUE(RunUntil([&] { return got.size() >= message.size(); }));
  EXPECT_EQ(got, message);
  EXPECT_GT(arrivals, 1);
  EXPECT_EQ(sock.State(), kSocketConnected);

  sock.Close();
  EXPECT_EQ(sock.State(), kSocketClosed);
  EXPECT_FALSE(sock.SendData(message));
}

TEST_F(TcpSocketTest, ResolvesAHostNameOffTheLoop) {
  EchoServer echo(loop_);
  TcpSocket sock(loop_);
  sock.RemoteHost = "localhost";
  sock.RemotePort = echo.port();
  sock.Connect();
  EXPECT_EQ(sock.State(), kSocketConnecting);
  // localhost may resolve to ::1 first; the echo server is IPv4 only, so this also shows that
  // the next address is tried when one is refused.
  ASSERT_TRUE(RunUntil([&] { return sock.State() != kSocketConnecting; }));
  EXPECT_EQ(sock.State(), kSocketConnected);
}

TEST_F(TcpSocketTest, RefusedOrInvalidConnectEndsInError) {
  int freePort;
  {
    LoopbackServer probe(loop_, [](int) {});
    freePort = probe.port();
  }  // closed again: nothing listens there now
  TcpSocket sock(loop_);
  sock.RemoteHost = "127.0.0.1";
  sock.RemotePort = freePort;
  sock.Connect();
  ASSERT_TRUE(RunUntil([&] { return sock.State() != kSocketConnecting; }));
  EXPECT_EQ(sock.State(), kSocketError);
  EXPECT_FALSE(sock.SendData(Pattern(4)));

  // A socket in error connects again without an explicit Close.
  EchoServer echo(loop_);
  sock.RemotePort = echo.port();
  sock.Connect();
  ASSERT_TRUE(RunUntil([&] { return sock.State() == kSocketConnected; }));

  struct Case {
    const char* host;
    int port;
  };
  for (const Case& c : {Case{"127.0.0.1", 0}, Case{"127.0.0.1", 70000}, Case{"", 80}}) {
    sock.RemoteHost = c.host;
    sock.RemotePort = c.port;
    sock.Connect();
    EXPECT_EQ(sock.State(), kSocketError) << c.host << ":" << c.port;
  }
}

TEST_F(TcpSocketTest, PeerCloseDeliversDataThenTheCloseEvent) {
  const Bytes farewell = Pattern(30);
  LoopbackServer server(loop_, [&](int fd) {
    ASSERT_EQ(::send(fd, farewell.data(), farewell.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(farewell.size()));
    ::shutdown(fd, SHUT_RDWR);
  });
  TcpSocket sock(loop_);
  std::vector<std::string> events;
  Bytes got;
  sock.OnDataArrival = [&](std::int32_t) {
    events.push_back("data");
    Bytes part = sock.GetData();
    got.insert(got.end(), part.begin(), part.end());
  };
  sock.OnClose = [&] {
    events.push_back("close");
    EXPECT_EQ(sock.State(), kSocketClosing);
    sock.Close();  // what the client's Close handler does
  };
  sock.RemoteHost = "127.0.0.1";
  sock.RemotePort = server.port();
  sock.Connect();
  ASSERT_TRUE(RunUntil([&] { return !events.empty() && events.back() == "close"; }));
  EXPECT_EQ(got, farewell);
  EXPECT_EQ(events.front(), "data");
  EXPECT_EQ(sock.State(), kSocketClosed);
}

TEST_F(TcpSocketTest, KeepsWhatTheSystemDoesNotTakeAndSendsItInOrder) {
  // The server reads nothing until told to, so the kernel's buffers fill up.
  int serverFd = -1;
  LoopbackServer server(loop_, [&](int fd) { serverFd = fd; });
  TcpSocket sock(loop_);
  sock.RemoteHost = "127.0.0.1";
  sock.RemotePort = server.port();
  sock.Connect();
  ASSERT_TRUE(RunUntil([&] { return sock.State() == kSocketConnected && serverFd >= 0; }));

  const Bytes big = Pattern(16 * 1024 * 1024 + 5);
  const std::size_t half = big.size() / 2;
  EXPECT_TRUE(sock.SendData(std::span(big).first(half)));
  EXPECT_TRUE(sock.SendData(std::span(big).subspan(half)));
  EXPECT_GT(sock.PendingSendBytes(), 0u);

  Bytes got;
  toolkit::WatchId reader = loop_.WatchFd(serverFd, toolkit::kReadable, [&](int) {
    std::uint8_t buf[65536];
    ssize_t n = ::recv(serverFd, buf, sizeof buf, 0);
    if (n > 0) got.insert(got.end(), buf, buf + n);
  });
  EXPECT_TRUE(RunUntil([&] { return got.size() >= big.size(); }));
  loop_.RemoveWatch(reader);
  EXPECT_EQ(sock.PendingSendBytes(), 0u);
  EXPECT_TRUE(got == big);
}

TEST_F(TcpSocketTest, CloseOrDestroyWhileResolvingIsSafe) {
  auto sock = std::make_unique<TcpSocket>(loop_);
  sock->RemoteHost = "localhost";
  sock->RemotePort = 9;
  sock->Connect();
  sock->Close();
  EXPECT_EQ(sock->State(), kSocketClosed);
  sock->Connect();
  sock.reset();  // the lookup thread finishes later and must touch nothing of the socket
  // Give the lookup threads time to answer into their orphaned state.
  auto other = std::make_unique<TcpSocket>(loop_);
  other->RemoteHost = "localhost";
  other->RemotePort = 9;
  other->Connect();
  RunUntil([&] { return other->State() != kSocketConnecting; });
  SUCCEED();
}

TEST_F(TcpSocketTest, AHandlerMayDestroyTheSocket) {
  LoopbackServer server(loop_, [&](int fd) {
    const std::uint8_t hello[] = {1, 2, 3};
    ::send(fd, hello, sizeof hello, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_RDWR);  // data and end of stream in the same read
  });
  auto sock = std::make_unique<TcpSocket>(loop_);
  bool closeSeen = false;
  sock->OnDataArrival = [&](std::int32_t) { sock.reset(); };
  sock->OnClose = [&] { closeSeen = true; };
  sock->RemoteHost = "127.0.0.1";
  sock->RemotePort = server.port();
  sock->Connect();
  ASSERT_TRUE(RunUntil([&] { return sock == nullptr; }));
  EXPECT_FALSE(closeSeen);
}

TEST_F(TcpSocketTest, AHandlerMayGoOnAfterDestroyingTheSocket) {
  // The handler's own state must outlive the socket it came from: code that resets the
  // connection from one of its events carries on with its work afterwards. So must the event
  // runner's, which wraps the handler.
  for (bool inClose : {false, true}) {
    LoopbackServer server(loop_, [&](int fd) {
      const std::uint8_t hello[] = {1, 2, 3};
      ::send(fd, hello, sizeof hello, MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_RDWR);
    });
    auto sock = std::make_unique<TcpSocket>(loop_);
    int after = 0;
    auto destroy = [&sock, &after] {
      sock.reset();
      ++after;
    };
    if (inClose) {
      sock->OnDataArrival = [&sock](std::int32_t) { sock->GetData(); };
      sock->OnClose = destroy;
    } else {
      sock->OnDataArrival = [destroy](std::int32_t) { destroy(); };
    }
    std::vector<std::string> wrapped;
    sock->SetEventRunner([&wrapped, tag = std::string(40, 'e')](const std::function<void()>& e) {
      e();
      wrapped.push_back(tag);
    });
    sock->RemoteHost = "127.0.0.1";
    sock->RemotePort = server.port();
    sock->Connect();
    ASSERT_TRUE(RunUntil([&] { return sock == nullptr; })) << inClose;
    EXPECT_EQ(after, 1) << inClose;
    // Every event ran through the runner: DataArrival, and Close when it came.
    EXPECT_EQ(wrapped, std::vector<std::string>(inClose ? 2 : 1, std::string(40, 'e')));
  }
}

}  // namespace
}  // namespace pelmark::platform
