// A headless player for the server's tests: it reads the server's messages with the protocol's
// readers, keeps the little state a player needs (its seat, its hand, the play to beat) and
// answers with the protocol's builders. It checks what it can on the way and records what it
// saw, so a test can look at a whole hand afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/message.h"
#include "protocol/messages.h"

namespace pelmark::server::testing {

class TestPlayer {
 public:
  explicit TestPlayer(std::string account, std::string password = "pw");

  protocol::MessageBlock Login() const;
  // The reconnect request: the login with the echo token and the reconnect id kept so far.
  protocol::MessageBlock Reconnect() const;
  protocol::MessageBlock Ready() const;

  // Takes one block from the server; returns the answers to send, in order.
  std::vector<protocol::MessageBlock> Handle(const protocol::MessageBlock& m);

  // How it bids and doubles: a fixed bid when it is its turn (0 pass), doubles or not.
  int bidWith = 0;
  bool doubles = false;
  bool readyAfterSettlement = false;  // declares ready again after a settlement
  bool answer = true;                 // false: takes messages in but sends nothing

  // What it saw.
  std::string account;
  std::string password;
  std::uint8_t seatBit = 0;
  bool loggedIn = false;
  std::uint8_t loginResult = 0;
  std::optional<std::uint8_t> reconnectResult;
  std::array<std::uint8_t, 2> echoToken{};
  std::uint32_t reconnectId = 0;
  std::vector<std::uint32_t> hand;
  int wildCount = -1;
  std::uint32_t wildCard = 0;
  bool landlord = false;
  std::uint8_t landlordSeat = 0;
  // The hand's multiple and base score as the client counts them from the messages.
  std::int64_t multiple = 1;
  int baseScore = 0;
  int lastPlayTask = 0;
  int plays = 0;
  int passes = 0;
  int deals = 0;
  std::vector<protocol::HandOverMsg> settlements;
  std::vector<protocol::PlayStateMsg> turns;
  std::vector<protocol::MessageBlock> all;
  std::vector<std::string> problems;  // what did not add up

 private:
  std::vector<protocol::MessageBlock> PlayTurn(bool lead);

  int lastType_ = 0;
  std::vector<int> lastRanks_;
  int highestBid_ = 0;
  std::vector<int> sentIds_;  // the card ids of the last play sent
};

}  // namespace pelmark::server::testing
