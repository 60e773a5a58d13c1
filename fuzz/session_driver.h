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
#include <utility>
#include <vector>

#include "common/card.h"
#include "connection/command_line.h"
#include "connection/connection.h"
#include "pictures/loader.h"
#include "protocol/messages.h"
#include "resources/resource_table.h"
#include "session/session.h"
#include "support/temp_folder.h"
#include "support/test_client.h"
#include "table/table.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/poll_loop.h"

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

// The server's messages back to back, as when it sends them in one go: the main loop takes one
// a tick after the other, and runs until the last is dispatched and no longer. What a message
// started (a clock, an animation) then goes on under the next input, as at a real table.
inline void ServeAll(support::TestClient& t, const std::vector<protocol::MessageBlock>& messages) {
  for (const protocol::MessageBlock& m : messages) {
    t.socket->Arrive(std::span<const std::uint8_t>(m.data(), protocol::kMessageSize));
  }
  // The first is taken within two ticks, each further one a tick later; the bound only stops a
  // client that holds a message back (which the states here never make it do).
  constexpr int kTickMs = 50;
  const int most = static_cast<int>(messages.size()) + 2;
  for (int tick = 0; tick < most && connection::RecvWaiting(t.c.conn) > 0 && !t.c.Ended(); ++tick) {
    t.loop.RunFor(kTickMs);
  }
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
  protocol::BidStateMsg first;
  first.seatBit = 1;
  first.kind = protocol::bidstate::kKindFirstBidder;
  ServeAll(t, {d.msg.Build(), first.Build()});
  if (!t.c.hand.InGame || t.c.custom[0].CardCount != 17 || !t.c.session.BidClockIsBid) return false;
  if (state == kDealtState) return true;

  const std::uint8_t landlordBit = state == kDoublingState ? 4 : 1;
  std::vector<protocol::MessageBlock> bidding;
  protocol::BidStateMsg bid;
  bid.seatBit = 1;
  bid.bid = landlordBit == 1 ? 3 : 1;
  bid.kind = protocol::bidstate::kKindBid;
  bidding.push_back(bid.Build());
  if (landlordBit != 1) {
    bid.seatBit = 2;
    bid.bid = 0;
    bidding.push_back(bid.Build());
    bid.seatBit = 4;
    bid.bid = 2;
    bidding.push_back(bid.Build());
  }
  protocol::BidStateMsg landlord;
  landlord.seatBit = landlordBit;
  landlord.bid = landlordBit == 1 ? 3 : 2;
  landlord.kind = protocol::bidstate::kKindLandlord;
  std::copy_n(d.deck.begin() + 51, 3, landlord.holeCards.begin());
  bidding.push_back(landlord.Build());
  // The farmers decide first, in seat order after the landlord.
  protocol::DoubleStateMsg open;
  open.seatBit = landlordBit;
  open.nextSeat = landlordBit == 1 ? 2 : 1;
  bidding.push_back(open.Build());
  ServeAll(t, bidding);
  if (!t.c.hand.LandlordKnown || t.c.custom[0].Landlord != (landlordBit == 1)) return false;
  if (state == kDoublingState) return t.c.session.BidClockIsBid && t.c.custom[0].CardCount == 17;

  std::vector<protocol::MessageBlock> lead;
  for (std::uint8_t seat : {2, 4}) {
    protocol::DoubleStateMsg no;
    no.seatBit = seat;
    no.nextSeat = seat == 2 ? 4 : 0;
    lead.push_back(no.Build());
  }
  protocol::PlayStateMsg own;
  own.seatBit = 1;
  own.nextSeat = 1;
  own.trickOver = 1;
  own.turnSecs = 20;
  lead.push_back(own.Build());
  ServeAll(t, lead);
  return t.c.custom[0].CardCount == 20;
}

// The hall's usual command line; the fifteenth field allows the props plug-in.
inline constexpr const char* kCommandLine = "abc$pw$10.0.0.1$4000$$0$$0$$$0$$$0$0$";
inline constexpr const char* kPropsCommandLine = "abc$pw$10.0.0.1$4000$$0$$0$$$0$$$1$0$";

// Takes a client that has just connected and sent its login to `state`, as the server would;
// false when the messages did not take it there (which must not happen on these fakes).
inline bool BringTo(support::TestClient& t, int state, int wildCount) {
  const int level = state >= kDealtState ? 2 : state % 3;
  std::vector<protocol::MessageBlock> login;
  if (level >= 1) {
    protocol::LoginReplyMsg r;
    r.result = 1;
    r.turnSecs = 20;
    login.push_back(r.Build());
  }
  if (level >= 2) {
    login.push_back(Info("abc", 1));
    login.push_back(Info("robot1", 2));
    login.push_back(Info("robot2", 4));
  }
  if (!login.empty()) ServeAll(t, login);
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

// What a view that paints the table once asks for: the drawing of every custom control shown
// (an animation composes its current frame only then), boxes and their contents included.
inline void LookAtTable(const toolkit::Container& box) {
  for (const toolkit::Control* c : box.Children()) {
    if (!c->Visible()) continue;
    if (c->Kind() == toolkit::ControlKind::kCustom) (void)c->Drawing();
    if (const auto* inner = dynamic_cast<const toolkit::Container*>(c)) LookAtTable(*inner);
  }
}

// The client of a fuzz target, kept warm from one input to the next: starting a client (its
// table window, its pictures) costs far more than most inputs. At the end of each input (Leave)
// the hall tells the kept client to leave its table, as when a player leaves one table for
// another; at the start of the next the hall tells it to connect again, and the server's
// messages take it to that input's state. A client the input ended, or one the leave ends, is
// replaced at once by a fresh one that has left its first table the same way; so is every client
// after kWarmInputs inputs, which bounds what one input may leave behind for the ones after it.
// A kept client the way back does not take to its state is replaced by a fresh one in the state.
// Each input still meets its state as the messages make it; what a leave does not reset is what
// a player's next table also meets.
//
// Leaving within the input that sat at the table has two more reasons: a fault in the leave
// itself is charged to the input that caused it, which then reproduces alone; and the table the
// input built is freed within that input, so that an input's allocations and frees balance and
// libFuzzer's leak check runs only where something really stays behind.
class WarmClient {
 public:
  static constexpr int kWarmInputs = 1000;
  using Prepare = std::function<void(support::TestClient&)>;
  using Ready = std::function<bool(const support::TestClient&)>;

  // `startPrepare` scripts the fakes of a client started to replace an ended one, before its
  // start (as `prepare` in In does for a fresh client in its state).
  explicit WarmClient(const char* commandLine = kCommandLine, Prepare startPrepare = {})
      : commandLine_(commandLine), startPrepare_(std::move(startPrepare)) {}

  // The client in `state` (see StartedClient), or null when not even a fresh one gets there.
  // `prepare` scripts the fakes for the input: on a fresh client before its start, on a kept one
  // after it has left its last table and before it connects again. A kept client that `ready`
  // finds not ready for the input is replaced by a fresh one.
  support::TestClient* In(int state, int wildCount, const Prepare& prepare = {}, const Ready& ready = {}) {
    if (t_ && left_ && Reconnect(state, wildCount, prepare) && (!ready || ready(*t_))) {
      left_ = false;
      return t_.get();
    }
    t_.reset();
    t_ = StartedClient(state, wildCount, commandLine_, prepare);
    left_ = false;
    uses_ = 0;
    return t_.get();
  }

  // Ends the input: the client leaves its table and forgets what the fakes recorded; one that
  // is ended, or worn by kWarmInputs inputs, is replaced by a fresh one that has left too.
  void Leave() {
    if (!t_) return;
    // The table as the input left it, painted once before it goes: the animations' frames are
    // composed (no view asks for them on the fakes).
    if (!t_->c.Ended() && t_->c.MainForm) LookAtTable(*t_->c.MainForm);
    if (!t_->c.Ended() && ++uses_ < kWarmInputs) {
      t_->hall->Deliver(connection::kHallIdleMsg);
      if (!t_->c.Ended()) {
        t_->ForgetRecords();
        left_ = true;
        return;
      }
    }
    t_.reset();
    uses_ = 0;
    left_ = false;
    t_ = StartedClient(0, 0, commandLine_, startPrepare_);
    if (!t_) return;
    t_->hall->Deliver(connection::kHallIdleMsg);
    if (t_->c.Ended()) {
      t_.reset();
      return;
    }
    t_->ForgetRecords();
    left_ = true;
  }

 private:
  // A client that has left its table, to `state` again.
  bool Reconnect(int state, int wildCount, const Prepare& prepare) {
    support::TestClient& t = *t_;
    if (prepare) prepare(t);
    t.socket->onConnect = [](support::FakeSocket& s) { s.FinishConnect(true); };
    t.hall->Deliver(connection::kHallConnectMsg);
    // The login goes out at the main loop's next login step (every fourth tick).
    for (int ms = 0; ms < 250 && !t.c.conn.LoginSent && !t.c.Ended(); ms += 50) t.loop.RunFor(50);
    t.ForgetRecords();
    if (t.c.Ended() || !t.c.conn.LoginSent || t.c.session.PlayerCount != 0) {
      return false;
    }
    return BringTo(t, state, wildCount);
  }

  const char* commandLine_;
  Prepare startPrepare_;
  std::unique_ptr<support::TestClient> t_;
  bool left_ = false;  // t_ has left its table and waits for the next input
  int uses_ = 0;
};

// Every stored picture decoded as a still before the first input and held until the process
// ends. The program keeps a still decoded while a control shows it and a bounded number besides
// (fewer than a deck's card faces), so a kept client, which meets a different deal at every
// input, decoded some card faces again in most inputs and kept them after: a slower input, and
// one with more allocations than frees, which libFuzzer then ran again under its leak check.
// Held here, each is decoded once and every input finds the one decoded picture, as a long
// session at a real table does. The animations are not held here but kept by the program, with
// room for every one the table plays (pictures::KeepAnimationsWithin; the program's own bound lets
// the hard bomb go after each play, to be decoded again in nearly every input with a bomb): each
// is decoded once, in the first input that plays it, so the decoder's paths stay among what the
// inputs reach; decoded here before the first input they would not.
inline void HoldStoredPictures() {
  pictures::KeepAnimationsWithin(std::size_t{8} << 20, std::size_t{4} << 20);
  static toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
  static toolkit::Form form(loop);
  static std::vector<toolkit::Picture> stills;
  toolkit::Image image(form);
  for (const int number : resources::ResourceNumbers()) {
    if (pictures::LoadGifResource(number, "GIF", image) != 0) stills.push_back(image.GetPicture());
  }
  image.SetPicture(nullptr);
}

// Starts and ends clients before the first input: what every start-up shares (the window
// pictures, decoded once per process) is then ready, and no input pays for it under the
// per-input time limit; so are the pictures of a hand (the deal, the bidding, the landlord's
// cards), which the first inputs would otherwise decode and keep, each such input then taken
// for a leak and run again. For each target's LLVMFuzzerInitialize.
inline void WarmUp() {
  HoldStoredPictures();
  if (!StartedClient(0)) std::abort();
  if (!StartedClient(kPlayingState, 2)) std::abort();
}

}  // namespace pelmark::fuzz
