// Random sequences of the server's messages for a client on the virtual clock, in orders the
// game server really sends them. A small table of our own plays the server: it deals, runs the
// bidding, the doubling and the plays of the two other seats, answers what the client sends (its
// bids, plays and passes, ready, reconnect requests), and mixes in what else comes between and
// inside hands: ready marks, players arriving and changing, the props plug-in's frames and its
// switch, kicks, tables closed for seats short of coins, the table reset, and cuts of the
// connection with the reconnection's reply (accepted or refused) and what the server held for
// the player meanwhile. The player clicks the buttons it is shown, or lets the clocks run out,
// and at any moment clicks whatever else the table shows (every button, a card, a right click),
// in a turn or not: what a click makes the client send must fit the turn it was made in. After
// every 50 ms tick the client is checked.
//
// One client serves many sequences: between two, the hall sends it back to the hall and to a
// table again, as when a player changes tables. A failing sequence is run again on a fresh
// client, so that its seed alone replays it.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "client/phase.h"
#include "common/card.h"
#include "connection/command_line.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "hand/play_forms.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "session/session.h"
#include "session/table_view.h"
#include "support/temp_folder.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "table/table.h"

namespace pelmark::session::sequences {

using protocol::MessageBlock;

// The hall's usual command line with the props plug-in allowed.
inline constexpr const char* kCommandLine = "abc$pw$10.0.0.1$4000$$0$$0$$$0$$$1$0$";
inline constexpr int kTickMs = 50;

class Runner {
 public:
  Runner() {
    // The single-instance lock in a runtime folder of this runner's own.
    ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
  }

  // Runs the sequence of `seed` on the kept client (a fresh one when there is none, the last
  // one ended, or the way back to a table failed). The failure with its seed and steps, or "".
  std::string Run(std::uint32_t seed) {
    std::string failure = RunOnce(seed, false);
    if (failure.empty()) return "";
    // Again on a fresh client: the report must replay from its seed alone.
    const std::string alone = RunOnce(seed, true);
    if (!alone.empty()) return alone;
    return failure + "\n  (a fresh client passes it: what the sequences before left behind counts)";
  }

  long ticks = 0;               // 50 ms steps of the client, over every sequence
  int clientsStarted = 0;
  int cuts = 0, reconnectsAccepted = 0, reconnectsRefused = 0, kicks = 0, shorts = 0, resets = 0,
      leftInHand = 0, settlementsShown = 0, propsSwitches = 0, heldSettlements = 0;
  // The checks that need something to look at: the own answers queued by the clocks, and
  // the ticks that compared the own card count.
  long answersChecked = 0;
  mutable long cardCountChecks = 0;
  // The player's clicks on whatever the table showed, and the kinds of thing clicked ("AnNiu2",
  // "Operation0", "btnJiaofen4", "card-right"...).
  long clicks = 0;
  std::set<std::string> clicked;

 private:
  enum class Srv { kWaiting, kBidding, kDoubling, kPlaying };
  static constexpr std::uint8_t Bit(int seat) { return static_cast<std::uint8_t>(1 << seat); }
  // The turn goes round to the right: from the left seat to the own, to the right, to the left
  // again (the client derives the next bidder this way; bids do not name it).
  static constexpr int Next(int seat) { return (seat + 2) % 3; }

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }

  // ---- The client ----

  void Fresh() {
    t_.reset();
    t_ = std::make_unique<support::TestClient>();
    ++clientsStarted;
    t_->props->load = platform::PropLoad::kLoaded;
    Hook();
    session::Start(t_->c, connection::ParseCommandLine(kCommandLine));
    t_->loop.RunFor(250);
  }

  void Hook() {
    t_->socket->onConnect = [this](support::FakeSocket& s) {
      if (!serverDown_) s.FinishConnect(true);
    };
    t_->socket->onSend = [this](support::FakeSocket&, std::span<const std::uint8_t> b) {
      if (b.size() != protocol::kMessageSize) return;
      inbox_.push_back(MessageBlock::FromBytes(b));
      ++sentOfKind_[static_cast<std::size_t>(KindOf(b[3], b[protocol::seat::kReady.offset]))];
    };
  }

  // Back at a table with the login sent: a kept client goes through the hall's leave and
  // connect, as a player changing tables does.
  bool ToTable(bool fresh) {
    serverDown_ = false;
    if (!fresh && t_ && !t_->c.Ended()) {
      t_->hall->Deliver(connection::kHallIdleMsg);
      if (!t_->c.Ended()) {
        Hook();
        t_->hall->Deliver(connection::kHallConnectMsg);
        t_->loop.RunFor(250);
      }
      if (t_->c.Ended() || !t_->c.conn.LoginSent || t_->c.session.PlayerCount != 0) t_.reset();
    } else {
      t_.reset();
    }
    if (!t_) Fresh();
    t_->ForgetRecords();
    inbox_.clear();
    return !t_->c.Ended() && t_->c.conn.LoginSent;
  }

  // ---- One sequence ----

  std::string RunOnce(std::uint32_t seed, bool fresh) {
    rng_.seed(seed);
    steps_.str("");
    broken_.clear();
    if (!ToTable(fresh)) return "seed " + std::to_string(seed) + ": no login sent";
    ResetTable();
    Seat();
    const int hands = Chance(25) ? 2 : 1;
    actions_ = 0;
    endAt_ = Chance(25) ? 1 + Pick(60) : -1;
    while (broken_.empty() && !over_ && settled_ < hands && actions_ < 400) Act();
    if (broken_.empty() && !over_) Drain();
    if (broken_.empty() && !over_ && shown_ != arrived_) {
      broken_ = "settlements shown " + std::to_string(shown_) + " of " + std::to_string(arrived_);
    }
    settlementsShown += shown_;
    if (std::getenv("PELMARK_SEQUENCE_STEPS")) std::cerr << "seed " << seed << ": " << steps_.str() << '\n';
    if (broken_.empty()) return "";
    return "seed " + std::to_string(seed) + ": " + broken_ + "\n  steps: " + steps_.str() +
           "\n  replay: PELMARK_SEQUENCE_SEED=" + std::to_string(seed);
  }

  void ResetTable() {
    phase_ = Srv::kWaiting;
    turn_ = -1;
    names_ = {"abc", "robot1", "robot2"};
    nextRobot_ = 3;
    ownReady_ = false;
    propsOff_ = Chance(30);
    serverDown_ = false;
    linkDown_ = false;
    pending_.clear();
    over_ = false;
    settled_ = 0;
    arrived_ = shown_ = 0;
    lastGameCount_ = 0;
    ownTaken_ = ownPlayed_ = 0;
    handOn_ = false;
    turnSecs_ = static_cast<std::uint8_t>(1 + Pick(5));
  }

  MessageBlock InfoOf(int seat, std::uint8_t ready) const {
    protocol::PlayerInfoMsg m;
    m.ownSeat = 1;
    m.describedSeat = Bit(seat);
    m.account = names_[static_cast<std::size_t>(seat)];
    m.nick = m.account;
    m.coins = 30000;
    m.ready = ready;
    m.propsOff = propsOff_ ? 1 : 0;
    return m.Build();
  }

  MessageBlock ReadyOf(int seat) const {
    protocol::ReadyMsg r;
    r.ready = 1;
    r.name = names_[static_cast<std::size_t>(seat)];
    return r.Build();
  }

  // The login's answer as the server gives it: the reply, every player, the game's start and
  // the ready marks of the others.
  void Seat() {
    protocol::LoginReplyMsg r;
    r.result = 1;
    r.turnSecs = turnSecs_;
    Emit("login", r.Build());
    Wait(100);
    for (int s = 0; s < 3; ++s) Emit(nullptr, InfoOf(s, s == 0 ? 0 : 1));
    protocol::TableStateMsg start;
    start.shuffle = static_cast<std::uint8_t>(Pick(2));
    start.showShuffle = static_cast<std::uint8_t>(Pick(2));
    Emit(nullptr, start.Build());
    for (int s = 1; s < 3; ++s) Emit(nullptr, ReadyOf(s));
    Wait(600);
  }

  // ---- The server's messages ----

  void Emit(const char* what, const MessageBlock& m) {
    if (what) steps_ << what << ' ';
    if (linkDown_) {
      pending_.push_back(m);
      return;
    }
    t_->socket->Arrive(std::span<const std::uint8_t>(m.data(), protocol::kMessageSize));
  }

  void Act() {
    if (t_->c.Ended()) {
      over_ = true;
      return;
    }
    if (linkDown_) {
      Wait(500 + Pick(2500));
      return;
    }
    // What can come at any point of a sequence; the table ends in at most one place.
    if (++actions_ == endAt_) return Chance(60) ? Kick() : TableReset();
    const int r = Pick(1000);
    if (r < 10) return Cut();
    if (r < 30) return PropsFrame();
    if (r >= 900) return ClickSomething();
    if (phase_ == Srv::kWaiting) return ActWaiting();
    if (r < 35) return OtherLeaves();
    if (turn_ == 0) return PlayerTurn();
    switch (phase_) {
      case Srv::kBidding: RobotBid(turn_); break;
      case Srv::kDoubling: OnDouble(turn_, Pick(3) == 0 ? 1 : 0); break;
      case Srv::kPlaying: RobotPlay(turn_); break;
      default: break;
    }
    // The server's players answer at once (several in one tick) or after a moment.
    Wait(Chance(25) ? 0 : 50 + Pick(600));
  }

  void ActWaiting() {
    const int r = Pick(100);
    if (r < 8) return InfoChange();
    if (r < 14) return PropsSwitch();
    if (ownReady_) return Deal();
    // The player presses Ready when he is shown it, or waits for the clock to do it.
    table::MainForm& f = *t_->c.MainForm;
    if (Chance(60) && f.AnNiu[2].Visible() && f.AnNiu[2].Click) {
      steps_ << "press-ready ";
      f.AnNiu[2].Click();
    }
    Wait(300 + Pick(3000));
  }

  // ---- A hand ----

  void Deal() {
    std::array<std::uint32_t, 54> deck{};
    const int wildRank = kLowestRank + Pick(13);
    const int wildCount = Pick(5);
    std::size_t n = 0;
    for (int rank = kLowestRank; rank <= kRankTwo; ++rank) {
      for (int suit = 0; suit < 4; ++suit) {
        const bool wild = rank == wildRank && suit < wildCount;
        deck[n] = static_cast<std::uint32_t>(MakeCard(rank, 1 << suit, wild, static_cast<int>(n)));
        ++n;
      }
    }
    deck[n++] = static_cast<std::uint32_t>(MakeCard(kSmallJoker, 1, false, 52));
    deck[n++] = static_cast<std::uint32_t>(MakeCard(kBigJoker, 1, false, 53));
    std::shuffle(deck.begin(), deck.end(), rng_);
    for (std::size_t s = 0; s < 3; ++s) hands_[s].assign(deck.begin() + 17 * s, deck.begin() + 17 * (s + 1));
    std::copy(deck.begin() + 51, deck.end(), hole_.begin());
    wildCard_ = static_cast<std::uint32_t>(MakeCard(wildRank, 1, wildCount > 0, (wildRank - 3) * 4));
    protocol::DealMsg d;
    d.seatBit = 1;
    d.wildCard = wildCard_;
    d.wildCount = static_cast<std::uint8_t>(wildCount);
    for (int i = 0; i < wildCount; ++i) {
      d.wildCards[static_cast<std::size_t>(i)] =
          static_cast<std::uint32_t>(MakeCard(wildRank, 1 << i, true, (wildRank - 3) * 4 + i));
    }
    std::copy(hands_[0].begin(), hands_[0].end(), d.cards.begin());
    d.feeText = "茶水费";
    d.reconnectId = 1 + rng_() % 0x7FFFFFFF;
    // The bidding opens with the deal, while the client still lays the cards out.
    Emit("deal", d.Build());
    phase_ = Srv::kBidding;
    ownReady_ = false;
    handOn_ = true;
    ownTaken_ = 17;
    ownPlayed_ = 0;
    bidsMade_ = 0;
    highest_ = 0;
    highestSeat_ = -1;
    landlord_ = -1;
    firstBidder_ = Pick(3);
    protocol::BidStateMsg first;
    first.seatBit = Bit(firstBidder_);
    first.kind = protocol::bidstate::kKindFirstBidder;
    HandTurn(firstBidder_, first.Build(), "first-bidder");
    Wait(100 + Pick(600));
  }

  // The message handing `seat` its turn; kept for the own seat, which gets it again after a
  // reconnection.
  void HandTurn(int seat, const MessageBlock& m, const char* what) {
    turn_ = seat;
    if (seat == 0) ownTurnMsg_ = m;
    Emit(what, m);
  }

  void RobotBid(int seat) {
    const int want = Pick(4);
    OnBid(seat, want > highest_ ? want : 0);
  }

  void OnBid(int seat, int decision) {
    ++bidsMade_;
    if (decision > highest_) {
      highest_ = decision;
      highestSeat_ = seat;
    }
    protocol::BidStateMsg bid;
    bid.seatBit = Bit(seat);
    bid.bid = static_cast<std::uint8_t>(decision);
    bid.kind = protocol::bidstate::kKindBid;
    steps_ << "bid" << int(Bit(seat)) << ':' << decision << ' ';
    if (decision == 3 || bidsMade_ == 3) {
      turn_ = -1;
      Emit(nullptr, bid.Build());
      if (highest_ == 0) {
        highest_ = 1;
        highestSeat_ = firstBidder_;
      }
      Landlord(highestSeat_);
      return;
    }
    HandTurn(Next(seat), bid.Build(), nullptr);
  }

  void Landlord(int seat) {
    landlord_ = seat;
    auto& h = hands_[static_cast<std::size_t>(seat)];
    h.insert(h.end(), hole_.begin(), hole_.end());
    if (seat == 0) ownTaken_ += 3;
    protocol::BidStateMsg ll;
    ll.seatBit = Bit(seat);
    ll.bid = static_cast<std::uint8_t>(highest_);
    ll.kind = protocol::bidstate::kKindLandlord;
    ll.holeCards = hole_;
    Emit("landlord", ll.Build());
    phase_ = Srv::kDoubling;
    doubleOrder_ = {Next(seat), Next(Next(seat))};
    doubleStep_ = 0;
    doubled_ = {};
    protocol::DoubleStateMsg open;
    open.seatBit = Bit(seat);
    open.nextSeat = Bit(doubleOrder_[0]);
    HandTurn(doubleOrder_[0], open.Build(), nullptr);
  }

  void OnDouble(int seat, int decision) {
    if (decision != 0) doubled_[static_cast<std::size_t>(seat)] = true;
    ++doubleStep_;
    if (doubleStep_ == 2 && (doubled_[static_cast<std::size_t>(doubleOrder_[0])] ||
                             doubled_[static_cast<std::size_t>(doubleOrder_[1])])) {
      doubleOrder_.push_back(landlord_);
    }
    const int next = doubleStep_ < doubleOrder_.size() ? doubleOrder_[doubleStep_] : -1;
    protocol::DoubleStateMsg d;
    d.seatBit = Bit(seat);
    d.decision = static_cast<std::uint8_t>(decision);
    d.nextSeat = next >= 0 ? Bit(next) : 0;
    steps_ << "double" << int(Bit(seat)) << ':' << decision << ' ';
    if (next >= 0) {
      HandTurn(next, d.Build(), nullptr);
      return;
    }
    Emit(nullptr, d.Build());
    phase_ = Srv::kPlaying;
    lastType_ = 0;
    lastSeat_ = landlord_;
    protocol::PlayStateMsg open;
    open.seatBit = Bit(landlord_);
    open.nextSeat = Bit(landlord_);
    open.trickOver = 1;
    open.turnSecs = turnSecs_;
    HandTurn(landlord_, open.Build(), "lead");
  }

  // A server-played seat: a lead of its lowest natural cards of one rank (up to three), else
  // its lowest card; a follow of the same shape one rank up at least, never against the
  // other farmer.
  void RobotPlay(int seat) {
    auto& h = hands_[static_cast<std::size_t>(seat)];
    std::vector<std::uint32_t> cards;
    int type = 0;
    const auto rank = [](std::uint32_t c) { return CardRank(static_cast<CardCode>(c)); };
    const auto natural = [](std::uint32_t c) { return !IsWild(static_cast<CardCode>(c)); };
    if (lastType_ == 0) {
      int low = 99;
      for (std::uint32_t c : h) {
        if (natural(c)) low = std::min(low, rank(c));
      }
      for (std::uint32_t c : h) {
        if (natural(c) && rank(c) == low && cards.size() < 3) cards.push_back(c);
      }
      if (cards.empty()) cards.push_back(h.front());
      if (cards.size() == 3 && h.size() > 3 && Chance(50)) cards.resize(1);
      type = cards.size() == 1 ? kSingle : cards.size() == 2 ? kPair : kTrios;
    } else {
      const bool partner = seat != landlord_ && lastSeat_ != landlord_;
      const int need = lastType_ == kSingle ? 1 : lastType_ == kPair ? 2 : lastType_ == kTrios ? 3 : 0;
      if (!partner && need > 0) {
        for (int r = lastRank_ + 1; r <= kBigJoker && cards.empty(); ++r) {
          std::vector<std::uint32_t> same;
          for (std::uint32_t c : h) {
            if (natural(c) && rank(c) == r) same.push_back(c);
          }
          if (static_cast<int>(same.size()) >= need) cards.assign(same.begin(), same.begin() + need);
        }
        type = static_cast<int>(lastType_);
      }
    }
    Play(seat, cards, type);
  }

  // A play (or a pass when `cards` is empty) of `seat`, broadcast with the next turn.
  void Play(int seat, const std::vector<std::uint32_t>& cards, int type,
            const std::vector<std::uint32_t>& wire = {}) {
    auto& h = hands_[static_cast<std::size_t>(seat)];
    protocol::PlayStateMsg ps;
    ps.seatBit = Bit(seat);
    ps.turnSecs = turnSecs_;
    int next = Next(seat);
    if (cards.empty()) {
      if (next == lastSeat_) {
        ps.trickOver = 1;
        lastType_ = 0;
      }
      steps_ << "pass" << int(Bit(seat)) << ' ';
    } else {
      for (std::uint32_t c : cards) h.erase(std::find(h.begin(), h.end(), c));
      lastSeat_ = seat;
      lastType_ = type;
      lastRank_ = CardRank(static_cast<CardCode>(cards.back()));
      ps.count = static_cast<std::uint8_t>(cards.size());
      ps.comboType = static_cast<std::uint8_t>(type);
      for (std::size_t k = 0; k < cards.size(); ++k) ps.cards[k] = wire.empty() ? cards[k] : wire[k];
      steps_ << "play" << int(Bit(seat)) << 'x' << cards.size() << ' ';
      if (type == kRocket && !h.empty()) {
        next = seat;
        ps.trickOver = 1;
        lastType_ = 0;
      }
      if (type != kSingle && type != kPair && type != kTrios) lastType_ = type;
    }
    const bool out = !cards.empty() && h.empty();
    ps.nextSeat = out ? 0 : Bit(next);
    if (out) {
      turn_ = -1;
      Emit(nullptr, ps.Build());
      Settle();
      return;
    }
    HandTurn(next, ps.Build(), nullptr);
  }

  void Settle() {
    if (!propsOff_) Emit(nullptr, [] {
      MessageBlock notice;
      notice.SetType(protocol::msgtype::kPropMsg46);
      return notice;
    }());
    protocol::HandOverMsg h;
    for (int s = 0; s < 3; ++s) {
      auto& e = h.entries[static_cast<std::size_t>(s)];
      e.seatBit = Bit(s);
      e.scoreSign = s == landlord_ ? 1 : 0;
      e.scoreMagnitude = 10;
      e.finalSign = e.scoreSign;
      e.finalMagnitude = 10;
      e.level = 1;
    }
    Emit("settle", h.Build());
    ++arrived_;
    ++settled_;
    phase_ = Srv::kWaiting;
    turn_ = -1;
    handOn_ = false;
    ownReady_ = false;
    for (int s = 1; s < 3; ++s) Emit(nullptr, ReadyOf(s));
    if (!propsOff_) {
      ++heldSettlements;
      // The plug-in's results come now, late, or never (the settlement then waits 10 s).
      const int r = Pick(3);
      if (r == 0) t_->props->scoreAnswers = {1};
      if (r == 1) t_->props->scoreAnswers = {0, 0, 0, 0, 0, 1};
    }
    if (Chance(5)) return CoinsShort(Pick(3));
    // A player leaving right after the hand waits behind the settlement the props plug-in holds;
    // a cut then must lose neither.
    if (Chance(10)) {
      InfoChange();
      if (Chance(50)) Cut();
      return;
    }
    Wait(200 + Pick(1500));
  }

  // The own seat's turn: the player clicks what he is shown, or lets the clock answer.
  void PlayerTurn() {
    table::MainForm& f = *t_->c.MainForm;
    if (Chance(80)) {
      Wait(100 + Pick(800));
      if (turn_ != 0 || t_->c.Ended() || linkDown_) return;
      if (phase_ == Srv::kPlaying) {
        const bool hint = Chance(70);
        auto click = [&](int k) {
          if (f.Operation[k].Visible() && f.Operation[k].Click) f.Operation[k].Click();
        };
        if (hint) {
          click(1);
          click(0);
          steps_ << "own-hint-play ";
        } else {
          click(2);
          steps_ << "own-pass-click ";
        }
      } else {
        std::vector<int> shown;
        for (int i = 0; i < 7; ++i) {
          if (f.btnJiaofen[i].Visible() && f.btnJiaofen[i].Click) shown.push_back(i);
        }
        if (!shown.empty()) {
          const int i = shown[static_cast<std::size_t>(Pick(static_cast<int>(shown.size())))];
          steps_ << "own-button" << i << ' ';
          f.btnJiaofen[i].Click();
        }
      }
      Wait(100);
      return;
    }
    steps_ << "wait ";
    Wait(500 + Pick(1500));
  }

  // The own seat's answer, as the server takes it: in its turn only, else ignored.
  void OnOwnAnswer(const MessageBlock& m) {
    if (turn_ != 0) return;
    if (m.Type() == protocol::msgtype::kBidMsg) {
      const protocol::BidMsg b = protocol::BidMsg::Read(m);
      if (phase_ == Srv::kBidding) {
        OnBid(0, b.decision > highest_ ? b.decision : 0);
      } else if (phase_ == Srv::kDoubling) {
        OnDouble(0, b.decision);
      }
      return;
    }
    if (phase_ != Srv::kPlaying) return;
    const protocol::PlayMsg p = protocol::PlayMsg::Read(m);
    if (p.kind != protocol::play::kKindPlay) {
      if (lastType_ != 0) Play(0, {}, 0);
      return;
    }
    std::vector<std::uint32_t> cards;
    std::vector<std::uint32_t> wire;
    std::size_t w = 0;
    auto& h = hands_[0];
    for (std::size_t k = 0; k < p.count; ++k) {
      const auto it = std::find_if(h.begin(), h.end(), [&](std::uint32_t c) {
        return CardId(static_cast<CardCode>(c)) == p.cardIds[k] &&
               std::find(cards.begin(), cards.end(), c) == cards.end();
      });
      if (it == h.end()) {
        broken_ = "the own play names a card the seat does not hold";
        return;
      }
      cards.push_back(*it);
      wire.push_back(IsWild(static_cast<CardCode>(*it)) && w < p.wildCount ? p.wildEntries[w++] : *it);
    }
    ownPlayed_ += static_cast<int>(cards.size());
    Play(0, cards, p.comboType, wire);
  }

  // ---- The player's clicks on whatever the table shows ----

  // The client's messages that must fit a turn: plays and passes, bids, ready declarations.
  enum Kind { kOther, kPlayKind, kBidKind, kReadyKind, kKinds };
  static Kind KindOf(std::uint8_t type, std::uint8_t readyByte) {
    if (type == protocol::msgtype::kPlayMsg) return kPlayKind;
    if (type == protocol::msgtype::kBidMsg) return kBidKind;
    if (type == protocol::msgtype::kSeatMsg && readyByte == protocol::seat::kReadyValue) return kReadyKind;
    return kOther;
  }

  // What the client has made of a kind: what left the socket and what waits in the send ring.
  long Produced(Kind kind) const {
    const connection::ConnState& s = t_->c.conn;
    long n = sentOfKind_[static_cast<std::size_t>(kind)];
    if (connection::SendWaiting(s) % connection::kMessageBytes != 0) return n;
    for (std::int32_t at = s.SendRead; at != s.SendWrite;
         at = (at + connection::kMessageBytes) % connection::kRingSize) {
      const auto byte = [&](std::size_t k) {
        return s.SendRing[(static_cast<std::size_t>(at) + k) % static_cast<std::size_t>(connection::kRingSize)];
      };
      if (KindOf(byte(3), byte(protocol::seat::kReady.offset)) == kind) ++n;
    }
    return n;
  }

  struct Clickable {
    std::string name;
    std::function<void()> click;
  };

  // Everything a player can click now: the shown and enabled buttons of the table (the tool
  // buttons, the play, hint, pass, sort, previous-trick and lower buttons, the bid and doubling
  // buttons, the quick-phrase buttons), an own card raised or lowered, right clicks on an own
  // card and on the table; the chooser's labels and buttons and the notice's close box while
  // they show. A minimised table takes no click, nor one the open chooser disables.
  std::vector<Clickable> Shown() {
    std::vector<Clickable> out;
    Client& c = t_->c;
    if (!c.MainForm || c.MainForm->GetWindowState() == toolkit::kMinimized) return out;
    table::MainForm& f = *c.MainForm;
    const auto can = [](const toolkit::Control& k) { return k.ReallyVisible() && k.ReallyEnabled(); };
    if (c.frmSelect && c.frmSelect->Loaded() && c.frmSelect->Visible()) {
      hand::SelectForm& s = *c.frmSelect;
      for (int i = 0; i < hand::SelectForm::kLabels; ++i) {
        if (s.lbSelect.Exists(i) && can(s.lbSelect[i])) out.push_back({"lbSelect", [&s, i] { s.lbSelect[i].Click(); }});
      }
      if (can(s.imgnext)) out.push_back({"imgnext", [&s] { s.imgnext.Click(); }});
      if (can(s.imgCancel)) out.push_back({"imgCancel", [&s] { s.imgCancel.Click(); }});
    }
    if (c.ChuPai && c.ChuPai->Visible()) out.push_back({"ChuPai-close", [&c] { c.ChuPai->Label1.Click(); }});
    if (!f.Enabled()) return out;
    const auto add = [&](const char* name, int i, toolkit::Control& k) {
      if (can(k)) out.push_back({name + std::to_string(i), [&k] { k.Click(); }});
    };
    for (int i = 0; i <= 8; ++i) add("AnNiu", i, f.AnNiu[i]);
    for (int i = 0; i <= 5; ++i) add("Operation", i, f.Operation[i]);
    for (int i = 0; i <= 6; ++i) add("btnJiaofen", i, f.btnJiaofen[i]);
    add("imgword", 1, f.imgword1);
    add("imgword", 2, f.imgword2);
    std::vector<int> cards;
    for (int k = 0; k < std::clamp<int>(c.custom[0].CardCount, 0, kMaxHandCards); ++k) {
      const int image = c.custom[0].Cards[static_cast<std::size_t>(k)].ImageIndex;
      if (image >= 0 && f.cardImage0.Exists(image) && can(f.cardImage0[image])) cards.push_back(image);
    }
    if (!cards.empty()) {
      const int card = cards[static_cast<std::size_t>(Pick(static_cast<int>(cards.size())))];
      out.push_back({"card-left", [&c, card] { hand::CardMouseDown(c, card, toolkit::kLeftButton); }});
      out.push_back({"card-right", [&c, card] { hand::CardMouseDown(c, card, toolkit::kRightButton); }});
    }
    out.push_back({"table-right", [&f] {
                     if (f.Pic1.MouseDown) f.Pic1.MouseDown(toolkit::kRightButton, 0, 500, 300);
                   }});
    return out;
  }

  // The player clicks what the table shows, whatever the turn: one to four things in a row (a
  // few cards raised and a button, so the notice and the chooser come up as well).
  void ClickSomething() {
    for (int n = 1 + Pick(4); n > 0 && broken_.empty() && !t_->c.Ended(); --n) {
      const std::vector<Clickable> shown = Shown();
      if (shown.empty()) break;
      const Clickable& k = shown[static_cast<std::size_t>(Pick(static_cast<int>(shown.size())))];
      steps_ << "click-" << k.name << ' ';
      ClickChecked(k);
    }
    Wait(Chance(50) ? 0 : 50 + Pick(400));
  }

  // A click, and what it made the client send: a play or pass only in the own play turn, a bid
  // only in the own bid or doubling turn, a ready only outside a hand's play (a settlement the
  // props plug-in holds is over for the server); the turn must still be
  // the one it was when the click came (a hand that ended in the click's waits takes nothing
  // more).
  void ClickChecked(const Clickable& k) {
    const Client& c = t_->c;
    // Where the table is, for each kind: the answer itself closes the turn, so after the click
    // only the phase is looked at.
    const auto phaseFits = [&c] {
      const Phase p = client::TablePhase(c);
      return std::array<bool, 3>{p == Phase::Playing, p == Phase::Bidding || p == Phase::Doubling,
                                 p < Phase::Dealing || p == Phase::Settling};
    };
    static constexpr std::array<Kind, 3> kinds = {kPlayKind, kBidKind, kReadyKind};
    static constexpr std::array<const char*, 3> faults = {
        "a play or pass sent for a click outside the own play turn",
        "a bid sent for a click outside the own decision turn", "a ready sent for a click in a hand"};
    std::array<bool, 3> before = phaseFits();
    before[0] = before[0] && c.hand.MyTurn;
    before[1] = before[1] && c.session.BidClockIsBid;
    std::array<long, 3> made{};
    for (std::size_t i = 0; i < kinds.size(); ++i) made[i] = Produced(kinds[i]);
    ++clicks;
    clicked.insert(k.name);
    k.click();
    if (c.Ended() || !broken_.empty()) return;
    const std::array<bool, 3> after = phaseFits();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      if (Produced(kinds[i]) > made[i] && !(before[i] && after[i])) {
        broken_ = std::string(faults[i]) + " (" + k.name + ")";
        return;
      }
    }
  }

  // ---- What comes besides the hand ----

  // The table is gone for the client: the sequence ends.
  void Over() {
    over_ = true;
    handOn_ = false;
    turn_ = -1;
  }

  void Cut() {
    ++cuts;
    steps_ << "cut ";
    linkDown_ = true;
    serverDown_ = Chance(50);
    t_->socket->Break();
    downAttempts_ = serverDown_ ? 1 + Pick(3) : 0;
    Wait(500);
  }

  // The client's reconnect request: accepted, with what the server kept for the player and,
  // in the own turn with nothing missed, the turn handed over again; or refused.
  void OnReconnectRequest() {
    if (!linkDown_) return;
    linkDown_ = false;
    if (Chance(4)) {
      ++reconnectsRefused;
      protocol::ReconnectReplyMsg no;
      Emit("refused", no.Build());
      Over();
      return;
    }
    ++reconnectsAccepted;
    protocol::ReconnectReplyMsg yes;
    yes.result = 1;
    Emit("accepted", yes.Build());
    const bool missed = !pending_.empty();
    for (const MessageBlock& m : pending_) Emit(nullptr, m);
    pending_.clear();
    if (turn_ == 0 && !missed) {
      if (phase_ == Srv::kDoubling) {
        protocol::DoubleStateMsg again;
        again.seatBit = 1;
        again.nextSeat = 1;
        Emit("again", again.Build());
      } else if (phase_ == Srv::kPlaying) {
        protocol::PlayStateMsg again;
        again.seatBit = 1;
        again.nextSeat = 1;
        again.trickOver = lastType_ == 0 ? 1 : 0;
        again.turnSecs = turnSecs_;
        Emit("again", again.Build());
      } else {
        Emit("again", ownTurnMsg_);
      }
    }
  }

  void PropsFrame() {
    const int r = Pick(3);
    MessageBlock m;
    if (r < 2) {
      m.SetType(r == 0 ? protocol::msgtype::kPropMsg44 : protocol::msgtype::kPropMsg45);
      m.SetU8(8, static_cast<std::uint8_t>(Pick(256)));
    } else {
      protocol::ChatMsg chat;
      chat.subtype = protocol::chat::kSubtypePropFrame1;
      m = chat.Build();
    }
    Emit("frame", m);
    Wait(100 + Pick(500));
  }

  void PropsSwitch() {
    ++propsSwitches;
    propsOff_ = !propsOff_;
    Emit(propsOff_ ? "props-off" : "props-on", InfoOf(0, 0));
    Wait(200 + Pick(800));
  }

  // Another player leaves between hands and a server player takes the seat.
  void InfoChange() {
    const int seat = 1 + Pick(2);
    protocol::PlayerLeftMsg left;
    left.shortClock = 1;
    left.name = names_[static_cast<std::size_t>(seat)];
    Emit("left-between", left.Build());
    names_[static_cast<std::size_t>(seat)] = "robot" + std::to_string(nextRobot_++);
    Emit("arrives", InfoOf(seat, 1));
    Emit(nullptr, ReadyOf(seat));
    Wait(200 + Pick(1500));
  }

  // Another player leaves in the hand: the hand is given up, a server player takes the seat.
  void OtherLeaves() {
    ++leftInHand;
    const int seat = 1 + Pick(2);
    protocol::PlayerLeftMsg left;
    left.shortClock = 1;
    left.name = names_[static_cast<std::size_t>(seat)];
    Emit("left", left.Build());
    phase_ = Srv::kWaiting;
    turn_ = -1;
    handOn_ = false;
    ownReady_ = false;
    names_[static_cast<std::size_t>(seat)] = "robot" + std::to_string(nextRobot_++);
    Emit(nullptr, InfoOf(seat, 1));
    for (int s = 1; s < 3; ++s) Emit(nullptr, ReadyOf(s));
    Wait(200 + Pick(1500));
  }

  void Kick() {
    ++kicks;
    protocol::KickMsg k;
    k.text = "你发送了太多错误的消息，已被请出房间。";
    Emit("kick", k.Build());
    Over();
    Wait(3000 + Pick(2000));
  }

  // Seats short of coins after a settlement; the own seat among them closes the table.
  void CoinsShort(int seat) {
    ++shorts;
    protocol::TableStateMsg t;
    t.kind = 3;
    t.shortSeats = Bit(seat);
    Emit(seat == 0 ? "short-own" : "short-other", t.Build());
    if (seat == 0) {
      Over();
      Wait(3000 + Pick(2000));
      return;
    }
    protocol::PlayerLeftMsg left;
    left.shortClock = 1;
    left.name = names_[static_cast<std::size_t>(seat)];
    Emit(nullptr, left.Build());
    names_[static_cast<std::size_t>(seat)] = "robot" + std::to_string(nextRobot_++);
    Emit(nullptr, InfoOf(seat, 1));
    Emit(nullptr, ReadyOf(seat));
    Wait(200 + Pick(1500));
  }

  // The client's own return to idle, as its receive watchdog makes it: the sequence ends.
  void TableReset() {
    ++resets;
    steps_ << "reset ";
    ResetSession(t_->c);
    hand::ClearGameData(t_->c);
    session::view::ResetTableView(t_->c);
    Over();
    Wait(1000);
  }

  // The end of a sequence: a cut heals, and a settlement held for the props plug-in is shown
  // within 10 s.
  void Drain() {
    for (int k = 0; k < 30000 / kTickMs && broken_.empty(); ++k) {
      const Client& c = t_->c;
      if (c.Ended() || (!linkDown_ && !c.props.SettlePending && !c.session.HandClosed &&
                        connection::RecvWaiting(c.conn) == 0 && inbox_.empty())) {
        break;
      }
      Tick();
    }
  }

  // ---- The clock and the checks ----

  void Wait(int ms) {
    for (int k = 0; k < ms / kTickMs && broken_.empty() && !t_->c.Ended(); ++k) Tick();
  }

  void Tick() {
    const Client& c = t_->c;
    const bool playTurn = c.hand.MyTurn && client::TablePhase(c) == Phase::Playing;
    const bool decisionTurn = c.session.BidClockIsBid && (client::TablePhase(c) == Phase::Bidding ||
                                                          client::TablePhase(c) == Phase::Doubling);
    const std::int32_t sendWrite = c.conn.SendWrite;
    t_->loop.RunFor(kTickMs);
    ++ticks;
    if (c.Ended()) return;
    Queued(sendWrite, playTurn, decisionTurn);
    while (!inbox_.empty() && broken_.empty()) {
      const MessageBlock m = inbox_.front();
      inbox_.pop_front();
      Answer(m);
    }
    if (broken_.empty()) broken_ = Broken();
    CountShown();
    if (linkDown_ && serverDown_ && c.Winsock1->State() == platform::kSocketConnecting) {
      // An attempt while the server is away: it fails; the server is back after a few.
      if (--downAttempts_ <= 0) serverDown_ = false;
    }
  }

  void Answer(const MessageBlock& m) {
    switch (m.Type()) {
      case protocol::msgtype::kReconnectMsg: OnReconnectRequest(); break;
      case protocol::msgtype::kBidMsg:
      case protocol::msgtype::kPlayMsg: OnOwnAnswer(m); break;
      case protocol::msgtype::kSeatMsg:
        if (protocol::SeatMsg::Read(m).ready) {
          if (phase_ == Srv::kWaiting && !ownReady_) {
            ownReady_ = true;
            Emit(nullptr, ReadyOf(0));
          }
        } else {
          Over();  // the player left the table
        }
        break;
      case protocol::msgtype::kKeepAliveMsg: {
        protocol::KeepAliveMsg k;
        k.seatBit = 1;
        Emit(nullptr, k.Build());
        break;
      }
      default: break;
    }
  }

  // The own seat's bids and plays queued in this tick: only in its open turn, taken in the
  // tick before and still in the hand's phase after it.
  void Queued(std::int32_t write, bool playTurn, bool decisionTurn) {
    const connection::ConnState& s = t_->c.conn;
    const auto ahead = [](std::int32_t from, std::int32_t to) {
      return (to - from + connection::kRingSize) % connection::kRingSize;
    };
    // A reset of the rings or a send in the same tick: what was queued is not in view.
    const std::int32_t queued = ahead(write, s.SendWrite);
    if (queued == 0 || queued > ahead(s.SendRead, s.SendWrite) || queued % connection::kMessageBytes != 0) {
      return;
    }
    for (std::int32_t at = write; at != s.SendWrite;
         at = (at + connection::kMessageBytes) % connection::kRingSize) {
      const std::uint8_t type = s.SendRing[static_cast<std::size_t>((at + 3) % connection::kRingSize)];
      const Phase now = client::TablePhase(t_->c);
      if (type == protocol::msgtype::kPlayMsg || type == protocol::msgtype::kBidMsg) ++answersChecked;
      if (type == protocol::msgtype::kPlayMsg && (!playTurn || now != Phase::Playing)) {
        broken_ = "a play or pass sent outside the own play turn";
      }
      if (type == protocol::msgtype::kBidMsg &&
          (!decisionTurn || (now != Phase::Bidding && now != Phase::Doubling))) {
        broken_ = "a bid sent outside the own decision turn";
      }
      if (ahead(at, s.SendWrite) < connection::kMessageBytes) break;
    }
  }

  // Settlements shown, counted from the hands-settled counter (which a leave sets back to 0).
  void CountShown() {
    const int n = t_->c.table.GameCount;
    shown_ += n >= lastGameCount_ ? n - lastGameCount_ : n;
    lastGameCount_ = n;
    if (shown_ > arrived_) broken_ = "a settlement shown twice";
  }

  // The first invariant that does not hold now, or "".
  std::string Broken() const {
    const Client& c = t_->c;
    if (c.Ended() || !c.MainForm) return "";
    const auto& s = c.conn.SoftTimers;
    if (s[connection::kPlayClockSlot].Flag && s[connection::kBidClockSlot].Flag) return "two clocks count";
    const Phase table = client::TablePhase(c);
    const bool deciding = table == Phase::Bidding || table == Phase::Doubling;
    for (int i = 0; i < 7; ++i) {
      if (!deciding && c.MainForm->btnJiaofen[i].Visible()) return "a decision button outside its phase";
    }
    if (c.session.BidClockIsBid && !deciding) return "a decision clock outside its phase";
    for (int k = 0; k <= 2; ++k) {
      if (c.MainForm->Operation[k].Visible() && !(c.hand.MyTurn && table == Phase::Playing)) {
        return "a play button shown outside the own play turn";
      }
    }
    if (c.session.PlayAllowed && table != Phase::Playing) return "plays allowed outside a hand's play";
    if (c.frmSelect && c.frmSelect->Loaded() && !(c.hand.MyTurn && table == Phase::Playing)) {
      return "the chooser open outside the own play turn";
    }
    // The own cards: dealt and taken, less those played (a play still queued is counted when
    // it leaves).
    if (handOn_ && table >= Phase::Bidding && table <= Phase::Playing &&
        connection::SendWaiting(c.conn) == 0) {
      const bool holeKnown = c.hand.LandlordKnown;
      const int expected = (holeKnown ? ownTaken_ : 17) - ownPlayed_;
      ++cardCountChecks;
      if (c.custom[0].CardCount != expected) {
        return "the own card count " + std::to_string(c.custom[0].CardCount) + " is not " +
               std::to_string(expected);
      }
    }
    // After a cut and an accepted reconnection the hand goes on where it was.
    if (handOn_ && !linkDown_ && c.session.LoggedIn && table < Phase::Dealing &&
        connection::RecvWaiting(c.conn) == 0 && inbox_.empty()) {
      return "the hand was dropped while the server goes on with it";
    }
    return "";
  }

  support::TempFolder runtime_;
  std::unique_ptr<support::TestClient> t_;
  std::mt19937 rng_;
  std::ostringstream steps_;
  std::string broken_;
  std::deque<MessageBlock> inbox_;  // what the client sent, in order, not yet answered
  std::array<long, kKinds> sentOfKind_{};  // what left the socket, by kind

  // The table as the server holds it. Seat 0 is the client's (bit 1), 1 and 2 are bits 2 and 4.
  Srv phase_ = Srv::kWaiting;
  int turn_ = -1;
  std::array<std::string, 3> names_;
  int nextRobot_ = 3;
  std::array<std::vector<std::uint32_t>, 3> hands_;
  std::array<std::uint32_t, 3> hole_{};
  std::uint32_t wildCard_ = 0;
  int firstBidder_ = 0, bidsMade_ = 0, highest_ = 0, highestSeat_ = -1, landlord_ = -1;
  std::vector<int> doubleOrder_;
  std::size_t doubleStep_ = 0;
  std::array<bool, 3> doubled_{};
  int lastSeat_ = -1;
  std::int16_t lastType_ = 0;
  int lastRank_ = 0;
  std::uint8_t turnSecs_ = 20;
  MessageBlock ownTurnMsg_;
  bool ownReady_ = false;
  bool propsOff_ = false;
  bool handOn_ = false;
  // The connection: the client's link is cut, the server is away for a few attempts, and
  // what the server sent the player meanwhile.
  bool linkDown_ = false;
  bool serverDown_ = false;
  int downAttempts_ = 0;
  std::vector<MessageBlock> pending_;
  // The sequence.
  bool over_ = false;  // the table is gone (kick, short of coins, reset, refusal, a leave)
  int actions_ = 0;
  int endAt_ = -1;     // the action that ends the table (a kick or a reset), -1 none
  int settled_ = 0;
  int arrived_ = 0, shown_ = 0, lastGameCount_ = 0;
  int ownTaken_ = 0, ownPlayed_ = 0;
};

}  // namespace pelmark::session::sequences
