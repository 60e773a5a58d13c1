// A client started by the session on the fakes: the hall's command line, a socket that connects
// at once, and helpers to play the server's side.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "connection/command_line.h"
#include "connection/connection.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "session/session.h"
#include "support/test_client.h"
#include "table/main_form.h"

namespace pelmark::session {

// The hall's usual command line for account `account` (direct connection to 10.0.0.1:4000).
inline std::string HallLine(const std::string& account = "abc", const std::string& proxyType = "0") {
  return account + "$pw$10.0.0.1$4000$$" + proxyType + "$$0$$$0$$$0$0$";
}

// A deal of 17 plain cards (3 to the two, suit by suit) to `seat`.
inline protocol::MessageBlock PlainDeal(std::uint8_t seat = 1) {
  protocol::DealMsg d;
  d.seatBit = seat;
  for (std::size_t k = 0; k < d.cards.size(); ++k) {
    d.cards[k] = static_cast<std::uint32_t>(((3 + k % 13) << 8) | (1u << (k / 13)));
  }
  return d.Build();
}

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    // Each test takes its own single-instance lock, in a folder of its own.
    ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    t.socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
  }

  void StartWith(const std::string& line) {
    session::Start(t.c, connection::ParseCommandLine(line));
  }

  // Started, connected and the login sent (four ticks).
  void StartAndConnect(const std::string& line = HallLine()) {
    StartWith(line);
    ASSERT_FALSE(t.c.Ended());
    t.loop.RunFor(250);
  }

  void Arrive(const protocol::MessageBlock& m) {
    t.socket->Arrive(std::span<const std::uint8_t>(m.data(), protocol::kMessageSize));
  }
  // The server speaks and the loop runs long enough to dispatch it (two ticks and a bit).
  void Serve(const protocol::MessageBlock& m) {
    Arrive(m);
    t.loop.RunFor(120);
  }

  void LogIn(std::uint8_t turnSecs = 20) {
    protocol::LoginReplyMsg r;
    r.result = 1;
    r.turnSecs = turnSecs;
    Serve(r.Build());
  }

  static protocol::MessageBlock Info(const std::string& account, std::uint8_t ownSeat,
                                     std::uint8_t describedSeat, std::uint8_t ready = 0) {
    protocol::PlayerInfoMsg m;
    m.ownSeat = ownSeat;
    m.describedSeat = describedSeat;
    m.account = account;
    m.nick = account;
    m.coins = 30000;
    m.ready = ready;
    return m.Build();
  }

  // Logged in at seat 1 with the two robots at seats 2 and 4.
  void Seated() {
    StartAndConnect();
    LogIn();
    Serve(Info("abc", 1, 1));
    Serve(Info("robot1", 1, 2));
    Serve(Info("robot2", 1, 4));
  }

  // The client's messages of one type, as the server got them.
  std::vector<protocol::MessageBlock> SentOfType(std::uint8_t type) const {
    std::vector<protocol::MessageBlock> out;
    const std::vector<std::uint8_t> all = t.socket->SentBytes();
    for (std::size_t at = 0; at + protocol::kMessageSize <= all.size(); at += protocol::kMessageSize) {
      auto m = protocol::MessageBlock::FromBytes(
          std::span<const std::uint8_t>(all.data() + at, protocol::kMessageSize));
      if (m.Type() == type) out.push_back(m);
    }
    return out;
  }

  std::vector<std::uint32_t> Posted() const { return t.hall->Posted(); }
  bool Restored() const {
    return std::any_of(t.hall->received.begin(), t.hall->received.end(), [](const auto& m) {
      return m.sent && m.message == platform::kWmSysCommand && m.wParam == platform::kScRestore;
    });
  }

  support::TempFolder runtime_;
  support::TestClient t;
};

}  // namespace pelmark::session
