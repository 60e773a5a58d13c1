// The client of the session's fuzz targets: started by the session on the fakes from the hall's
// usual command line, with a socket that connects at once, and brought to one of its states
// (connected and the login sent, logged in, seated with two other players; each also in a hand).
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "connection/command_line.h"
#include "protocol/messages.h"
#include "session/session.h"
#include "support/temp_folder.h"
#include "support/test_client.h"

namespace pelmark::fuzz {

inline constexpr int kSessionStates = 6;

// The server speaks and the loop runs long enough to dispatch it.
inline void Serve(support::TestClient& t, const protocol::MessageBlock& m) {
  t.socket->Arrive(std::span<const std::uint8_t>(m.data(), protocol::kMessageSize));
  t.loop.RunFor(120);
}

inline protocol::MessageBlock Info(const std::string& account, std::uint8_t describedSeat) {
  protocol::PlayerInfoMsg m;
  m.ownSeat = 1;
  m.describedSeat = describedSeat;
  m.account = account;
  m.nick = account;
  m.coins = 30000;
  return m.Build();
}

// A started client in state `state` (0 to kSessionStates - 1), or null when the start-up ended
// it (which it must not on these fakes).
inline std::unique_ptr<support::TestClient> StartedClient(int state) {
  // The single-instance lock lives in a runtime folder of this process's own.
  static support::TempFolder* runtime = nullptr;
  if (runtime == nullptr) {
    runtime = new support::TempFolder;
    ::setenv("XDG_RUNTIME_DIR", runtime->Path().c_str(), 1);
    std::atexit([] { delete runtime; });
  }
  auto t = std::make_unique<support::TestClient>();
  t->socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
  session::Start(t->c, connection::ParseCommandLine("abc$pw$10.0.0.1$4000$$0$$0$$$0$$$0$0$"));
  if (t->c.Ended()) return nullptr;
  t->loop.RunFor(250);
  const int level = state % 3;
  if (level >= 1) {
    protocol::LoginReplyMsg r;
    r.result = 1;
    r.turnSecs = 20;
    Serve(*t, r.Build());
  }
  if (level >= 2) {
    Serve(*t, Info("abc", 1));
    Serve(*t, Info("robot1", 2));
    Serve(*t, Info("robot2", 4));
  }
  t->c.hand.InGame = state >= 3;
  return t;
}

}  // namespace pelmark::fuzz
