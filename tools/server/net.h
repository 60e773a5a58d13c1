// The sockets of the stand-in game server: a listening TCP socket and its connections, all
// non-blocking on poll(2). Bytes are cut into 272-byte blocks for the handler; a partial block
// left when a peer goes is thrown away. Every buffer is bounded: a peer that sends faster than
// the handler reads, or reads slower than the server writes, is closed.
//
// The handler marks some connections as preferred (the seated players): each pass serves them
// first, then the others, and accepts new connections last, a bounded number a pass, so that no
// crowd of other connections delays a player. When every slot is taken, a new connection takes
// the place of the oldest connection (not preferred) of the address that holds the most; an
// address's only connection is never pushed out (the newcomer is turned away instead).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "protocol/message.h"

struct pollfd;

namespace pelmark::server {

// Milliseconds on a monotonic clock.
std::int64_t MonotonicMs();

class NetServer {
 public:
  struct Handler {
    std::function<void(int conn)> connected;
    std::function<void(int conn, const protocol::MessageBlock& msg)> message;
    std::function<void(int conn)> closed;  // after the peer went or Close took effect
    std::function<bool(int conn)> preferred;  // served first, never pushed out by a newcomer
  };

  explicit NetServer(Handler handler);
  ~NetServer();
  NetServer(const NetServer&) = delete;
  NetServer& operator=(const NetServer&) = delete;

  // Listens on host:port (an IPv4 address; port 0 picks a free one). False with a reason.
  bool Listen(const std::string& host, std::uint16_t port, std::string* error);
  std::uint16_t port() const { return port_; }

  // Queues a block for a connection; a connection with too much unsent is closed.
  void Send(int conn, const protocol::MessageBlock& msg);
  // Queues raw bytes (the script mode's bad input).
  void SendRaw(int conn, const std::string& bytes);
  // Closes once everything queued has been written.
  void Close(int conn);
  bool IsOpen(int conn) const { return conns_.count(conn) != 0; }
  // The peer's IPv4 address (network byte order), 0 when unknown.
  std::uint32_t PeerAddress(int conn) const;
  // Stops accepting connections (the script mode talks to one peer only).
  void StopListening();
  std::size_t connectionCount() const { return conns_.size(); }

  // Waits at most timeoutMs (0: no wait) for the sockets and handles what is ready.
  void RunOnce(int timeoutMs);

  static constexpr std::size_t kMaxConnections = 256;
  static constexpr std::size_t kMaxUnsentBytes = 272 * 1024;
  static constexpr int kListenBacklog = 128;
  static constexpr int kMaxAcceptsPerPass = 64;
  static constexpr int kMaxReadsPerPass = 8;  // recv calls a connection gets in one pass

 private:
  struct Conn {
    int fd = -1;
    std::uint32_t peer = 0;
    std::vector<std::uint8_t> in;
    std::deque<std::uint8_t> out;
    bool closing = false;  // goes once its queued bytes are written
    bool dead = false;     // goes at the next reaping
  };
  void Reap();
  void Accept();
  void ReadFrom(int conn);
  void WriteTo(int conn);
  void Drop(int conn);
  bool MakeRoom();
  void Serve(const pollfd& p, int conn);

  Handler handler_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  int nextId_ = 1;
  std::map<int, Conn> conns_;
};

}  // namespace pelmark::server
