// The sockets of the stand-in game server: a listening TCP socket and its connections, all
// non-blocking on poll(2). Bytes are cut into 272-byte blocks for the handler; a partial block
// left when a peer goes is thrown away. Every buffer is bounded: a peer that sends faster than
// the handler reads, or reads slower than the server writes, is closed.
//
// The handler marks some connections as preferred (the seated players): each pass serves them
// first, then the others, and accepts new connections last, a bounded number a pass, so that no
// crowd of other connections delays a player. What a new connection has already sent is read
// as it is accepted.
//
// The server holds thousands of connections (as many as the system lets it, up to
// kMaxConnections), so that under a flood a newcomer has time to speak. When every place is
// taken, a new connection takes the place of a waiting one (not preferred): the oldest of the
// address that holds the most of them, whatever that address. A flood from a few addresses so
// pushes out its own connections first, and a flood from many its oldest ones, which have had
// the longest to log in.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "protocol/message.h"

struct pollfd;

namespace pelmark::server {

// Milliseconds on a monotonic clock.
std::int64_t MonotonicMs();

// Raises the process's limit on open descriptors towards `wanted` (never above what the system
// allows it); returns the limit now in force.
std::size_t RaiseDescriptorLimit(std::size_t wanted);

class NetServer {
 public:
  struct Handler {
    std::function<void(int conn)> connected;
    std::function<void(int conn, const protocol::MessageBlock& msg)> message;
    std::function<void(int conn)> closed;  // after the peer went or Close took effect
    std::function<bool(int conn)> preferred;  // served first, never pushed out by a newcomer
  };

  // `maxConnections`: the places it holds; 0 takes as many as the descriptor limit leaves room
  // for, up to kMaxConnections.
  explicit NetServer(Handler handler, std::size_t maxConnections = 0);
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
  std::size_t maxConnections() const { return capacity_; }

  // Waits at most timeoutMs (0: no wait) for the sockets and handles what is ready.
  void RunOnce(int timeoutMs);

  static constexpr std::size_t kMaxConnections = 4096;
  // Descriptors left for everything else when the places are sized from the limit.
  static constexpr std::size_t kSpareDescriptors = 64;
  static constexpr std::size_t kMaxUnsentBytes = 272 * 1024;
  static constexpr int kListenBacklog = 1024;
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
    bool waiting = true;   // listed in waiting_ (not known as preferred yet)
  };
  void Reap();
  void Accept();
  void ReadFrom(int conn);
  void WriteTo(int conn);
  void Drop(int conn);
  bool MakeRoom();
  void Serve(const pollfd& p, int conn);
  bool Preferred(int conn) const { return handler_.preferred && handler_.preferred(conn); }
  // The waiting connections by address, and the addresses ranked for making room.
  void AddWaiting(int conn, std::uint32_t peer);
  void RemoveWaiting(int conn);
  int NextToMakeRoom();

  Handler handler_;
  std::size_t capacity_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  int nextId_ = 1;
  std::map<int, Conn> conns_;
  std::set<int> ending_;  // closing or dead: gone at the next reaping (a closing one once written)
  // Ids grow, so an address's first id is its oldest connection.
  std::unordered_map<std::uint32_t, std::set<int>> waiting_;
  // (-count, oldest id, address): the first entry holds the most, the oldest first among equals.
  std::set<std::tuple<long, int, std::uint32_t>> ranked_;
};

}  // namespace pelmark::server
