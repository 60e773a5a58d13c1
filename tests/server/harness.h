// Drives a Table in-process on a virtual clock: what the table sends is handed to the test
// players, their answers go back to the table, and when nothing is in flight the clock jumps to
// the table's next deadline. Nothing sleeps.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "table.h"
#include "test_player.h"

namespace pelmark::server::testing {

class Harness {
 public:
  explicit Harness(TableConfig config)
      : table(
            config, [this](int conn, const MessageBlock& m) { inbox[conn].push_back(m); },
            [this](int conn) { closed.insert(conn); },
            [this](int conn, const std::string& bytes) { parts[conn] += bytes; }) {}

  // Connection `conn` belongs to `player` from now on (several connections may share one player,
  // as a reconnection does).
  void Attach(int conn, TestPlayer* player) { players[conn] = player; }

  // `peer`: the address the connection comes from (network byte order).
  void Send(int conn, const MessageBlock& m, std::uint32_t peer = 0) {
    table.OnMessage(conn, m, now, peer);
  }

  // The connection goes away, as when the peer closes it.
  void Disconnect(int conn) {
    players.erase(conn);
    inbox.erase(conn);
    table.OnDisconnect(conn, now);
  }

  // Delivers everything in flight, answers included, then runs what the table has due; jumps
  // the clock while nothing is in flight. Stops when done() holds or after `maxMs` of virtual
  // time. True when done() held.
  template <typename Done>
  bool RunUntil(Done done, std::int64_t maxMs = 3'600'000) {
    std::int64_t end = now + maxMs;
    for (int steps = 0; steps < 200000; ++steps) {
      if (done()) return true;
      if (DeliverOne()) continue;
      for (int c : closed) {
        if (players.count(c)) Disconnect(c);
      }
      closed.clear();
      std::int64_t due = table.NextDeadline();
      if (due < 0 || due > end) return done();
      now = std::max(now, due);
      table.Tick(now);
    }
    return done();
  }

  // Hands one block in flight to its player and sends the answers; false when none is left.
  bool DeliverOne() {
    for (auto& [conn, queue] : inbox) {
      if (queue.empty()) continue;
      MessageBlock m = queue.front();
      queue.pop_front();
      auto it = players.find(conn);
      if (it == players.end()) return true;
      for (const MessageBlock& answer : it->second->Handle(m)) {
        if (!closed.count(conn)) Send(conn, answer);
      }
      return true;
    }
    return false;
  }

  Table table;
  std::int64_t now = 0;
  std::map<int, std::deque<MessageBlock>> inbox;
  std::set<int> closed;
  std::map<int, std::string> parts;  // bytes written that are not a whole block
  std::map<int, TestPlayer*> players;
};

}  // namespace pelmark::server::testing
