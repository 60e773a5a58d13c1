/*
 * The socket's state and its buffer of received bytes change only through the test's script.
 * Arrive and PeerClose raise the socket's events through RunEvent. The *After helpers schedule the
 * same steps as one-shot timers on the loop, and these are listed in timers_ so the destructor can
 * remove any that have not run.
 */
#include "support/fake_socket.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace pelmark::support {

FakeSocket::~FakeSocket() {
  // Without a loop no timers were ever added, since Later throws first.
  if (loop_ == nullptr) return;
  for (toolkit::TimerId id : timers_) loop_->RemoveTimer(id);
}

void FakeSocket::Connect() {
  connects.emplace_back(RemoteHost, RemotePort);
  // Bytes left from an earlier connection are dropped on each Connect and Close.
  received_.clear();
  state_ = platform::kSocketConnecting;
  if (onConnect) onConnect(*this);
}

void FakeSocket::Close() {
  ++closeCalls;
  received_.clear();
  state_ = platform::kSocketClosed;
}

bool FakeSocket::SendData(std::span<const std::uint8_t> bytes) {
  if (state_ != platform::kSocketConnected) {
    ++refusedSends;
    return false;
  }
  sent.emplace_back(bytes.begin(), bytes.end());
  if (onSend) onSend(*this, bytes);
  return true;
}

std::vector<std::uint8_t> FakeSocket::GetData() {
  std::vector<std::uint8_t> out;
  out.swap(received_);
  return out;
}

void FakeSocket::Arrive(std::span<const std::uint8_t> bytes) {
  received_.insert(received_.end(), bytes.begin(), bytes.end());
  // An empty arrival buffers nothing and raises no event.
  if (OnDataArrival && !bytes.empty()) {
    // A copy runs, so that a handler may destroy the socket, as with the real one.
    auto handler = OnDataArrival;
    // The waiting total is clamped to the int32 maximum before it is handed to the handler.
    const auto waiting = static_cast<std::int32_t>(
        std::min<std::size_t>(received_.size(), std::numeric_limits<std::int32_t>::max()));
    RunEvent([&handler, waiting] { handler(waiting); });
  }
}

void FakeSocket::PeerClose() {
  // The state is set before OnClose runs, so the handler reads kSocketClosing.
  state_ = platform::kSocketClosing;
  if (OnClose) {
    auto handler = OnClose;
    RunEvent(handler);
  }
}

std::vector<std::uint8_t> FakeSocket::SentBytes() const {
  std::vector<std::uint8_t> all;
  for (const auto& s : sent) all.insert(all.end(), s.begin(), s.end());
  return all;
}

void FakeSocket::Later(int delayMs, std::function<void()> fn) {
  if (loop_ == nullptr) throw std::logic_error("FakeSocket: scripted steps need a loop");
  // The loop's timers repeat, so the step removes its own timer before it runs.
  auto id = std::make_shared<toolkit::TimerId>(0);
  *id = loop_->AddTimer(std::max(delayMs, 1), [this, id, fn = std::move(fn)] {
    std::function<void()> step = fn;  // outlives the timer it came from
    loop_->RemoveTimer(*id);
    // The id leaves timers_ before the step runs, so the destructor never removes a timer that has
    // already fired.
    timers_.erase(std::remove(timers_.begin(), timers_.end(), *id), timers_.end());
    step();
  });
  timers_.push_back(*id);
}

void FakeSocket::ArriveAfter(int delayMs, std::vector<std::uint8_t> bytes) {
  Later(delayMs, [this, bytes = std::move(bytes)] { Arrive(bytes); });
}

void FakeSocket::PeerCloseAfter(int delayMs) {
  Later(delayMs, [this] { PeerClose(); });
}

void FakeSocket::FinishConnectAfter(int delayMs, bool ok) {
  Later(delayMs, [this, ok] { FinishConnect(ok); });
}

}  // namespace pelmark::support
