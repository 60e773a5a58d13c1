// The TCP client socket the table window talks to the game server with (its control is called
// Winsock1). Socket is the interface the game code uses; TcpSocket is the real one on the event
// loop, FakeSocket (fake_socket.h) the scripted one for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/event_source.h"
#include "toolkit/event_loop.h"

namespace pelmark::platform {

// The values of the State property, as the socket control reports them.
enum SocketState : int {
  kSocketClosed = 0,
  kSocketConnecting = 6,  // also while the host name is being resolved
  kSocketConnected = 7,
  kSocketClosing = 8,  // the peer closed; received bytes can still be read, Close finishes it
  kSocketError = 9,    // refused, unreachable, unknown host or reset; Close or Connect clears it
};

class Socket : public EventSource {
 public:
  virtual ~Socket() = default;

  // Where Connect goes: a host name or a numeric IPv4/IPv6 address, and a port (1 to 65535).
  std::string RemoteHost;
  int RemotePort = 0;

  // DataArrival(bytes): bytes are waiting for GetData; runs on the loop. Close: the peer closed
  // the connection (State is then kSocketClosing). Both may be left empty, and both run through
  // the event runner (SetEventRunner).
  std::function<void(std::int32_t bytesTotal)> OnDataArrival;
  std::function<void()> OnClose;

  virtual int State() const = 0;
  // Starts connecting to RemoteHost:RemotePort and returns at once; State tells the outcome.
  // A socket that is not closed is closed first.
  virtual void Connect() = 0;
  // Closes at once: State becomes kSocketClosed, unread and unsent bytes are dropped (a last
  // attempt is made to hand unsent bytes to the system without waiting).
  virtual void Close() = 0;
  // Queues bytes to send in order; false (and nothing queued) unless connected.
  virtual bool SendData(std::span<const std::uint8_t> bytes) = 0;
  // Takes every received byte that is waiting.
  virtual std::vector<std::uint8_t> GetData() = 0;
};

// Non-blocking TCP on the loop's descriptor watches. Numeric addresses connect at once; a
// host name is resolved on a helper thread and the answer comes back through the loop, so the
// loop never blocks on DNS. Destroying the socket inside one of its own events is allowed.
class TcpSocket final : public Socket {
 public:
  explicit TcpSocket(toolkit::EventLoop& loop);
  ~TcpSocket() override;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  int State() const override;
  void Connect() override;
  void Close() override;
  bool SendData(std::span<const std::uint8_t> bytes) override;
  std::vector<std::uint8_t> GetData() override;

  // Bytes accepted by SendData that the system has not taken yet.
  std::size_t PendingSendBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelmark::platform
