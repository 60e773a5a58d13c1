// The client of the session's fuzz targets: started by the session on the fakes from the hall's
// usual command line, with a socket that connects at once, and brought to one of its states
// (connected and the login sent, logged in, seated with two other players; each also with the
// hand flag set; and seated in a real hand: bidding, doubling, playing).
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>

#include "common/card.h"
#include "connection/command_line.h"
#include "connection/connection.h"
#include "protocol/messages.h"
#include "session/session.h"
#include "support/temp_folder.h"
#include "support/test_client.h"
#include "table/table.h"

namespace pelmark::fuzz {

// 0 to 2: connected and the login sent, logged in, seated with two other players; 3 to 5 the
// same with the hand flag set. 6 to 8: seated and in a real hand, brought there by the server's
// messages: dealt with the own bid to make, landlord with the doubling open, and the own lead.
inline constexpr int kSessionStates = 9;
inline constexpr int kDealtState = 6;
inline constexpr int kDoublingState = 7;
inline constexpr int kPlayingState = 8;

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

// The deal of the hand states, as pelmark-server deals: `wildCount` cards of the nine are wild;
// the local seat (bit 1) gets 17 cards of a deck shuffled by `seed`, the last three are the hole.
struct HandDeal {
  std::array<std::uint32_t, 54> deck{};
  protocol::DealMsg msg;
};

inline HandDeal MakeDeal(int wildCount, std::uint32_t seed) {
  constexpr int kWildRank = 9;
  HandDeal d;
  std::size_t n = 0;
  for (int rank = kLowestRank; rank <= kRankTwo; ++rank) {
    for (int suit = 0; suit < 4; ++suit) {
      const bool wild = rank == kWildRank && suit < wildCount;
      d.deck[n] = static_cast<std::uint32_t>(MakeCard(rank, 1 << suit, wild, static_cast<int>(n)));
      ++n;
    }
  }
  d.deck[n++] = static_cast<std::uint32_t>(MakeCard(kSmallJoker, 1, false, 52));
  d.deck[n++] = static_cast<std::uint32_t>(MakeCard(kBigJoker, 1, false, 53));
  std::mt19937 rng(seed);
  std::shuffle(d.deck.begin(), d.deck.end(), rng);
  d.msg.seatBit = 1;
  d.msg.wildCard = static_cast<std::uint32_t>(MakeCard(kWildRank, 1, wildCount > 0, (kWildRank - 3) * 4));
  d.msg.wildCount = static_cast<std::uint8_t>(wildCount);
  for (int i = 0; i < wildCount; ++i) {
    d.msg.wildCards[static_cast<std::size_t>(i)] =
        static_cast<std::uint32_t>(MakeCard(kWildRank, 1 << i, true, (kWildRank - 3) * 4 + i));
  }
  std::copy_n(d.deck.begin(), d.msg.cards.size(), d.msg.cards.begin());
  d.msg.feeText = "茶水费";
  d.msg.reconnectId = 77;
  return d;
}

// Brings a seated client into the hand as the server does, up to `state`: the deal with the own
// bid to make; then bids and the landlord (the right-hand seat, bit 4) with the own doubling
// decision open; or, for the playing state, the own seat made landlord, the others' doubling
// and the own lead. False when the client is not where the messages should have taken it.
inline bool PlayIntoHand(support::TestClient& t, int state, int wildCount) {
  const HandDeal d = MakeDeal(wildCount, static_cast<std::uint32_t>(state * 5 + wildCount));
  Serve(t, d.msg.Build());
  protocol::BidStateMsg first;
  first.seatBit = 1;
  first.kind = protocol::bidstate::kKindFirstBidder;
  Serve(t, first.Build());
  if (!t.c.hand.InGame || t.c.custom[0].CardCount != 17 || !t.c.session.BidClockIsBid) return false;
  if (state == kDealtState) return true;

  const std::uint8_t landlordBit = state == kDoublingState ? 4 : 1;
  protocol::BidStateMsg bid;
  bid.seatBit = 1;
  bid.bid = landlordBit == 1 ? 3 : 1;
  bid.kind = protocol::bidstate::kKindBid;
  Serve(t, bid.Build());
  if (landlordBit != 1) {
    bid.seatBit = 2;
    bid.bid = 0;
    Serve(t, bid.Build());
    bid.seatBit = 4;
    bid.bid = 2;
    Serve(t, bid.Build());
  }
  protocol::BidStateMsg landlord;
  landlord.seatBit = landlordBit;
  landlord.bid = landlordBit == 1 ? 3 : 2;
  landlord.kind = protocol::bidstate::kKindLandlord;
  std::copy_n(d.deck.begin() + 51, 3, landlord.holeCards.begin());
  Serve(t, landlord.Build());
  // The farmers decide first, in seat order after the landlord.
  protocol::DoubleStateMsg open;
  open.seatBit = landlordBit;
  open.nextSeat = landlordBit == 1 ? 2 : 1;
  Serve(t, open.Build());
  if (!t.c.hand.LandlordKnown || t.c.custom[0].Landlord != (landlordBit == 1)) return false;
  if (state == kDoublingState) return t.c.session.BidClockIsBid && t.c.custom[0].CardCount == 17;

  for (std::uint8_t seat : {2, 4}) {
    protocol::DoubleStateMsg no;
    no.seatBit = seat;
    no.nextSeat = seat == 2 ? 4 : 0;
    Serve(t, no.Build());
  }
  protocol::PlayStateMsg lead;
  lead.seatBit = 1;
  lead.nextSeat = 1;
  lead.trickOver = 1;
  lead.turnSecs = 20;
  Serve(t, lead.Build());
  return t.c.custom[0].CardCount == 20;
}

// The hall's usual command line; the fifteenth field allows the props plug-in.
inline constexpr const char* kCommandLine = "abc$pw$10.0.0.1$4000$$0$$0$$$0$$$0$0$";
inline constexpr const char* kPropsCommandLine = "abc$pw$10.0.0.1$4000$$0$$0$$$0$$$1$0$";

// Takes a client that has just connected and sent its login to `state`, as the server would;
// false when the messages did not take it there (which must not happen on these fakes).
inline bool BringTo(support::TestClient& t, int state, int wildCount) {
  const int level = state >= kDealtState ? 2 : state % 3;
  if (level >= 1) {
    protocol::LoginReplyMsg r;
    r.result = 1;
    r.turnSecs = 20;
    Serve(t, r.Build());
  }
  if (level >= 2) {
    Serve(t, Info("abc", 1));
    Serve(t, Info("robot1", 2));
    Serve(t, Info("robot2", 4));
  }
  if (t.c.Ended()) return false;
  if (state >= kDealtState) return PlayIntoHand(t, state, wildCount % 5) && !t.c.Ended();
  t.c.hand.InGame = state >= 3;
  return true;
}

// A started client in state `state` (0 to kSessionStates - 1; the hand states with `wildCount`
// wild cards, 0 to 4), or null when the start-up ended it or the hand's messages did not take it
// into its state (which must not happen on these fakes). `prepare` scripts the fakes before the
// start.
inline std::unique_ptr<support::TestClient> StartedClient(
    int state, int wildCount = 0, const char* commandLine = kCommandLine,
    const std::function<void(support::TestClient&)>& prepare = {}) {
  // The single-instance lock lives in a runtime folder of this process's own.
  static support::TempFolder* runtime = nullptr;
  if (runtime == nullptr) {
    runtime = new support::TempFolder;
    ::setenv("XDG_RUNTIME_DIR", runtime->Path().c_str(), 1);
    std::atexit([] { delete runtime; });
  }
  auto t = std::make_unique<support::TestClient>();
  t->socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
  if (prepare) prepare(*t);
  session::Start(t->c, connection::ParseCommandLine(commandLine));
  if (t->c.Ended()) return nullptr;
  t->loop.RunFor(250);
  if (!BringTo(*t, state, wildCount)) return nullptr;
  return t;
}

// The client of a fuzz target, kept warm from one input to the next: starting a client (its
// table window, its pictures) costs far more than most inputs. Between inputs the hall tells the
// kept client to leave and to connect again, as when a player leaves one table for another, and
// the server's messages take it to the next input's state. A client the last input ended, or one
// the way back does not take to its state, is replaced by a fresh one; so is every client after
// kWarmInputs inputs, which bounds what one input may leave behind for the ones after it.
// Each input still meets its state as the messages make it; what a leave does not reset is what
// a player's next table also meets.
class WarmClient {
 public:
  static constexpr int kWarmInputs = 1000;
  using Prepare = std::function<void(support::TestClient&)>;
  using Ready = std::function<bool(const support::TestClient&)>;

  explicit WarmClient(const char* commandLine = kCommandLine) : commandLine_(commandLine) {}

  // The client in `state` (see StartedClient), or null when not even a fresh one gets there.
  // `prepare` scripts the fakes for the input: on a fresh client before its start, on a kept one
  // after it has left its last table and before it connects again. A kept client that `ready`
  // finds not ready for the input is replaced by a fresh one.
  support::TestClient* In(int state, int wildCount, const Prepare& prepare = {}, const Ready& ready = {}) {
    if (t_ && !t_->c.Ended() && ++uses_ < kWarmInputs && Reset(state, wildCount, prepare) &&
        (!ready || ready(*t_))) {
      return t_.get();
    }
    t_.reset();
    t_ = StartedClient(state, wildCount, commandLine_, prepare);
    uses_ = 0;
    return t_.get();
  }

 private:
  bool Reset(int state, int wildCount, const Prepare& prepare) {
    support::TestClient& t = *t_;
    t.hall->Deliver(connection::kHallIdleMsg);
    if (t.c.Ended()) return false;
    if (prepare) prepare(t);
    t.socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
    t.hall->Deliver(connection::kHallConnectMsg);
    t.loop.RunFor(250);
    t.ForgetRecords();
    if (t.c.Ended() || !t.c.conn.LoginSent || t.c.session.PlayerCount != 0) {
      return false;
    }
    return BringTo(t, state, wildCount);
  }

  const char* commandLine_;
  std::unique_ptr<support::TestClient> t_;
  int uses_ = 0;
};

// Starts and ends one client before the first input: what every start-up shares (the window
// pictures, decoded once per process) is then ready, and no input pays for it under the
// per-input time limit. For each target's LLVMFuzzerInitialize.
inline void WarmUp() {
  if (!StartedClient(0)) std::abort();
}

}  // namespace pelmark::fuzz
