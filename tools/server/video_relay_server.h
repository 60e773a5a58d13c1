// The video relay of pelmark-server (--video-port): the relay's rules (protocol/video_relay.h)
// on a listening TCP socket of its own, next to the game table. A login is taken only for an
// account the table seats, from the address of its game connection, with the seat's proof; it
// ends once the account is no longer seated from there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "protocol/video_relay.h"
#include "protocol/video_wire.h"

namespace pelmark::server {

class VideoRelayServer {
 public:
  // Whether the account is seated with its game connection from `peer` (network byte order).
  using SeatedFn = std::function<bool(const std::string& account, std::uint32_t peer)>;
  // Whether a login's proof is what the game server gave the account's seat.
  using ProofFn = std::function<bool(const std::string& account, std::span<const std::uint8_t> proof)>;

  VideoRelayServer(SeatedFn seated, ProofFn proves, std::function<std::int64_t()> clock);
  ~VideoRelayServer();
  VideoRelayServer(const VideoRelayServer&) = delete;
  VideoRelayServer& operator=(const VideoRelayServer&) = delete;

  bool Listen(const std::string& host, std::uint16_t port, std::string* error);
  std::uint16_t port() const { return port_; }
  void SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }
  // Waits at most timeoutMs for the sockets and handles what is ready.
  void RunOnce(int timeoutMs);
  // Connections open (those closed in the last pass are gone by its end).
  std::size_t connectionCount() const { return conns_.size(); }

  static constexpr std::size_t kMaxConnections = 64;

 private:
  struct Conn {
    int fd = -1;
    std::uint32_t peer = 0;
    protocol::VideoMessageReader reader;
    std::vector<std::uint8_t> out;  // the message being written
    std::size_t outAt = 0;
    bool dead = false;
  };
  void Accept();
  void ReadFrom(int id);
  void WriteTo(int id);
  void Close(int id);
  void Reap();

  SeatedFn seated_;
  ProofFn proves_;
  std::function<std::int64_t()> clock_;
  std::function<void(const std::string&)> log_;
  std::unique_ptr<protocol::VideoRelay> relay_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  int nextId_ = 1;
  std::map<int, Conn> conns_;
};

}  // namespace pelmark::server
