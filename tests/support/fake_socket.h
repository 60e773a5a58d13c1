// A scripted Socket for unit tests: the test decides when a connect succeeds or fails, what
// arrives and when the peer closes; everything the code under test sends is recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/socket.h"
#include "toolkit/event_loop.h"

namespace pelmark::support {

class FakeSocket final : public platform::Socket {
 public:
  // The loop is needed only for the *After helpers.
  explicit FakeSocket(toolkit::EventLoop* loop = nullptr) : loop_(loop) {}
  ~FakeSocket() override;
  FakeSocket(const FakeSocket&) = delete;
  FakeSocket& operator=(const FakeSocket&) = delete;

  // ---- Socket ----
  int State() const override { return state_; }
  // Records (RemoteHost, RemotePort), enters kSocketConnecting and calls onConnect, which may
  // finish the connect at once (FinishConnect) or leave it pending.
  void Connect() override;
  // Also cancels every scripted step still to run (the *After helpers).
  void Close() override;
  // Recorded in `sent` while connected; otherwise refused and counted in refusedSends.
  bool SendData(std::span<const std::uint8_t> bytes) override;
  std::vector<std::uint8_t> GetData() override;

  // ---- Script ----
  void FinishConnect(bool ok) { state_ = ok ? platform::kSocketConnected : platform::kSocketError; }
  // Bytes from the peer: they wait for GetData and DataArrival fires with the waiting total.
  void Arrive(std::span<const std::uint8_t> bytes);
  void Arrive(std::initializer_list<std::uint8_t> bytes) {
    Arrive(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
  }
  // The peer closes: State becomes kSocketClosing and the Close event fires.
  void PeerClose();
  // The connection breaks (a reset): State becomes kSocketError, no event.
  void Break() { state_ = platform::kSocketError; }
  void SetState(int state) { state_ = state; }

  // The same, once, after delayMs on the loop given to the constructor.
  void ArriveAfter(int delayMs, std::vector<std::uint8_t> bytes);
  void PeerCloseAfter(int delayMs);
  void FinishConnectAfter(int delayMs, bool ok);

  // Hooks: onConnect runs inside Connect; onSend after each recorded send (a test can answer
  // a request from here, e.g. by calling Arrive).
  std::function<void(FakeSocket&)> onConnect;
  std::function<void(FakeSocket&, std::span<const std::uint8_t>)> onSend;

  // ---- Record ----
  std::vector<std::pair<std::string, int>> connects;  // host and port of each Connect
  std::vector<std::vector<std::uint8_t>> sent;        // each accepted SendData, in order
  int closeCalls = 0;
  int refusedSends = 0;

  // Everything sent, as one byte string.
  std::vector<std::uint8_t> SentBytes() const;
  // Bytes arrived and not yet taken by GetData.
  std::size_t Waiting() const { return received_.size(); }

 private:
  void Later(int delayMs, std::function<void()> fn);

  toolkit::EventLoop* loop_;
  int state_ = platform::kSocketClosed;
  std::vector<std::uint8_t> received_;
  std::vector<toolkit::TimerId> timers_;  // scripted steps still to run
};

}  // namespace pelmark::support
