// One table of the stand-in game server: three seats, taken by clients or played by the server,
// and the whole run of a hand in the order the client expects it (login reply, player
// information, table state, ready marks, the deal, bidding, doubling, plays and passes, the
// settlement). The table knows nothing of sockets: it is handed whole 272-byte blocks with the
// connection they came from and the time, and answers through the send and close callbacks.
// Tests drive it on a virtual clock.
//
// The scoring is this server's own: a farmer's game score is the stake x the base score x the
// multiple (hole-card task, doubles, bombs as the client counts them, spring or reverse spring
// x2, a met last-play task's factor, a single-three finish x2), the landlord's twice that; a
// winner pays the tax rate on his score, and no final score exceeds the player's own coins.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/message.h"

namespace pelmark::server {

using protocol::MessageBlock;

struct TableConfig {
  int wildCount = -1;             // wild cards in play, 0-4; -1 draws 0-4 for every hand
  int turnSecs = 20;              // the turn time of a play, sent with the login and every turn
  bool checkPassword = false;     // refuse a login whose password is not `password`
  std::string password;
  std::uint32_t seed = 1;         // the shuffle, the wild rank and the server's seats' choices
  int robotDelayMs = 0;           // how long a server-played seat takes to act
  int graceMs = 10000;            // beyond a client's own clock before the server acts for it
  int reconnectWindowMs = 90000;  // a dropped player's seat is kept this long
  // Failed reconnections from one address within reconnectLockMs after which that address's
  // failed requests are answered one per reconnectPaceMs (the others wait their turn), so a
  // guesser is slowed; a request with the right reconnect id and echo token is taken at once.
  int maxFailedReconnects = 3;
  int reconnectLockMs = 60000;
  int reconnectPaceMs = 1000;
  // Props allowed at the table: player information says so, the plug-in's frames of types 44
  // and 45 go to the other clients, and a type-46 frame to each client before a settlement.
  bool props = false;
  // Reconnect requests are taken and never answered, nor is anything else the connection sends
  // before a login: it stays open until the login timeout closes it (a client's wait for the
  // reply is exercised).
  bool ignoreReconnects = false;
  std::int64_t startCoins = 100000;
  std::uint32_t stake = 100;      // the table's stake, times base score and multiple
  int taxRate = 5;                // percent taken from a winner's score
  std::string infoUrl;            // the information page's address the login reply carries
  // Connection cuts made on purpose, to exercise a client's reconnection: when the n-th block
  // for a client seat (counted from its login reply, over the whole run) is due, only its first
  // `bytes` are written, the connection is closed, and the whole block waits for the
  // reconnection with whatever else the seat misses.
  struct Cut {
    int n = 0;
    int bytes = 0;  // 0 to 271
  };
  std::vector<Cut> cuts;
  // A stacked deal, so a client's test can count on the cards it holds: the wild rank of every
  // hand (3-15; 0 drawn), and the card ids the first client seat is dealt in every hand (in
  // this order; empty: shuffled like the rest). The other cards are shuffled as usual.
  int wildRank = 0;
  std::vector<int> clientHand;
  std::function<void(const std::string&)> log;  // why a message was dropped or ignored
  // Why a login or a reconnection was refused: what a player (or an operator) needs to see,
  // so the program logs it even without --verbose.
  std::function<void(const std::string&)> notice;
};

enum class Phase { kWaiting, kBidding, kDoubling, kPlaying };

// How often something may happen: `burst` times at once, then once every `everyMs`; a time over
// that is refused. Kept as the moment the allowance is whole again, which moves on by everyMs
// with each time taken, so the refill is exact at any pace.
class Allowance {
 public:
  // Whether one more may go at nowMs.
  bool Allows(std::int64_t nowMs, int burst, std::int64_t everyMs) const {
    return std::max(wholeAt_, nowMs) + everyMs - nowMs <= burst * everyMs;
  }
  // The same, counted when it may.
  bool Take(std::int64_t nowMs, int burst, std::int64_t everyMs) {
    if (!Allows(nowMs, burst, everyMs)) return false;
    wholeAt_ = std::max(wholeAt_, nowMs) + everyMs;
    return true;
  }
  // Nothing taken for long enough: the whole burst may go again.
  bool Whole(std::int64_t nowMs) const { return wholeAt_ <= nowMs; }

 private:
  std::int64_t wholeAt_ = std::numeric_limits<std::int64_t>::min();
};

// What a server-played seat, or a client that ran out of time, does with a play turn.
struct Choice {
  bool pass = true;
  int type = 0;                        // combination type 1-12
  std::vector<std::uint32_t> cards;    // the hand's card codes, in the play's order
  std::vector<int> ranks;              // the rank each card counts as, same order
};

class Table {
 public:
  // What one seat sends that the table passes on to the other clients has an allowance per
  // kind, as those clients take about one message a tick and end when their receive ring
  // fills: chat (lines and dialect announcements), kChatBurst at once, then kChatPerSecond a
  // second; the props plug-in's frames (types 44 and 45 together), kPropsBurst at once, then
  // kPropsPerSecond a second. What comes over it is dropped. The seat's other messages reach
  // the others only as the game's own answers, a few a hand.
  static constexpr int kChatBurst = 5;
  static constexpr int kChatPerSecond = 2;
  static constexpr int kPropsBurst = 8;
  static constexpr int kPropsPerSecond = 4;
  // Every join (and the leave that may follow) sends the others some five messages of the
  // table's: one address may take a seat kJoinBurst times at once, then once every
  // kJoinEverySecs, and all addresses together kTableJoinBurst times, then once every
  // kTableJoinEverySecs; a login over either gets "no seat".
  static constexpr int kJoinBurst = 6;
  static constexpr int kJoinEverySecs = 5;
  static constexpr int kTableJoinBurst = 10;
  static constexpr int kTableJoinEverySecs = 2;

  using SendFn = std::function<void(int conn, const MessageBlock&)>;
  // Close a connection once what was sent to it has gone out.
  using CloseFn = std::function<void(int conn)>;
  // Writes bytes that are not a whole block (the start of a block cut on purpose).
  using SendPartFn = std::function<void(int conn, const std::string& bytes)>;

  Table(TableConfig config, SendFn send, CloseFn close, SendPartFn sendPart = nullptr);

  // A whole block from a connection (logged in or not).
  // `peer` is the connection's address (network byte order; 0 unknown), which failed
  // reconnections are counted by.
  void OnMessage(int conn, const MessageBlock& msg, std::int64_t nowMs, std::uint32_t peer = 0);
  // The connection is gone (closed by the peer or by us).
  void OnDisconnect(int conn, std::int64_t nowMs);
  // Runs what is due: server-played seats, clients out of time, dropped players given up.
  void Tick(std::int64_t nowMs);
  // When Tick next has something to do; -1 when nothing is pending.
  std::int64_t NextDeadline() const;

  // A read-only view for tests and the log.
  Phase phase() const { return phase_; }
  int handsSettled() const { return handsSettled_; }
  int landlord() const { return landlord_; }
  int turn() const { return turn_; }
  int wildCount() const { return wildCount_; }
  std::int64_t multiple() const { return multiple_; }
  const std::vector<std::uint32_t>& hand(int seat) const { return seats_.at(seat).hand; }
  bool seatIsClient(int seat) const { return seats_.at(seat).kind == SeatKind::kClient; }
  int seatOf(int conn) const;
  // The connection of the client seated under the account; -1 when none.
  int connOfAccount(const std::string& account) const;
  // Whether `proof` is the video login's proof of the account's seat: the seat's secrets as its
  // player holds them since the last deal, the reconnect id (4 bytes, lowest first) and the
  // echo token (2 bytes), which only that player has seen.
  bool VideoProof(const std::string& account, std::span<const std::uint8_t> proof) const;
  std::int64_t coins(int seat) const { return seats_.at(seat).coins; }
  int droppedMessages(int conn) const;

 private:
  enum class SeatKind { kEmpty, kClient, kServer };
  // One kind of message a seat sends to the others: its allowance, and whether the flood that
  // has run it out was noticed (once a flood).
  struct Relayed {
    Allowance allowance;
    bool floodNoticed = false;
  };
  struct RelayRule {
    const char* what;  // for the notice: "chat", "props frames"
    int burst;
    int perSecond;
  };
  struct Seat {
    SeatKind kind = SeatKind::kEmpty;
    int conn = -1;                     // -1 while a client's connection is gone
    std::string account;
    std::string nick;
    std::string figure = "m1";
    std::uint8_t sex = 1;
    std::int64_t coins = 0;
    std::int32_t wins = 0, losses = 0, logins = 0, drops = 0;
    std::uint32_t dialect = 10;
    std::array<std::uint8_t, 2> echoToken{};
    std::uint32_t reconnectId = 0;     // never 0 once a client holds the seat
    // The allowances of what it sends to the others (see kChatBurst).
    Relayed chat;
    Relayed props;
    bool ready = false;
    std::vector<std::uint32_t> hand;
    int plays = 0;                     // plays made this hand (passes not counted)
    std::uint32_t typesPlayed = 0;     // bit t: a play of type t this hand
    bool usedWild = false;
    bool doubled = false;
    std::int64_t droppedAt = -1;       // a client's connection went in a hand
    int blocksOut = 0;                 // blocks handed out to it since its login, for the cuts
    std::deque<MessageBlock> pending;  // what it missed while gone
    bool overflow = false;             // it missed more than is kept
    MessageBlock lastTurn;             // the last message that handed it a turn
  };
  struct Conn {
    int id = -1;
    int dropped = 0;  // malformed or misplaced messages
    std::uint32_t peer = 0;
  };
  // Failed reconnections by source address: when they came, and when the next request from
  // there may be looked at while there are too many.
  struct Guesses {
    std::deque<std::int64_t> failed;
    std::int64_t nextLookMs = 0;
  };
  struct HeldReconnect {
    int conn = -1;
    MessageBlock msg;
    std::uint32_t peer = 0;
  };
  struct LastPlay {
    int seat = -1;
    int type = 0;  // 0: the next play leads
    std::vector<int> ranks;
    std::vector<std::uint32_t> cards;
    bool wild = false;
  };

  // Connections and seats.
  void HandleLogin(int conn, const MessageBlock& msg);
  void HandleReconnect(int conn, const MessageBlock& msg);
  // Whether the address has failed too often lately (forgetting failures that are old).
  bool TooManyGuesses(std::uint32_t peer);
  std::uint32_t PeerOf(int conn) const;
  void HandleSeated(int seat, const MessageBlock& msg);
  void RefuseReconnect(int conn, std::string_view account, const char* why);
  // Whether the seat may send another message of this kind to the others now (its
  // allowance, see kChatBurst); a refusal is noticed once a flood.
  bool TakeRelayed(const Seat& me, Relayed& kind, const RelayRule& rule);
  // Whether a login from the address may take a seat now (see kJoinBurst): empty, and counted,
  // when it may; else why not.
  std::string TakeJoin(std::uint32_t peer);
  void Notice(const std::string& line);
  std::uint32_t NewReconnectId();
  void Drop(int conn, const char* why);
  void Ignore(const char* why);
  void PlayerLeft(int seat);
  void SeatServerPlayer(int seat);
  void SendTo(int seat, const MessageBlock& m);
  // Writes a block on the seat's connection or keeps it for its return; not counted for cuts.
  void Deliver(Seat& s, const MessageBlock& out);
  // The seat's player is gone: its seat waits for the reconnection.
  void Dropped(int seat, std::int64_t nowMs);
  void Broadcast(const MessageBlock& m);
  MessageBlock InfoOf(int seat, int receiver) const;
  MessageBlock ReadyOf(int seat) const;
  bool AnyClient() const;

  // The hand.
  void MaybeDeal();
  void Deal();
  // Puts the configured hand where the deal gives it to the first client seat.
  void StackClientHand(std::vector<std::uint32_t>& deck) const;
  void StartBidding();
  void OnBid(int seat, int decision);
  void DecideLandlord(int seat);
  void OnDouble(int seat, int decision);
  void LogMultiple();
  void StartPlay();
  bool OnPlay(int seat, const Choice& c);
  void Settle(int winner);
  void AbortHand();
  void SetTurn(int seat, int clientSecs);
  void ActForTurn();
  Choice ChooseFor(int seat) const;
  bool ReadPlay(int seat, const MessageBlock& msg, Choice& out) const;
  std::uint32_t WireCard(std::uint32_t code, int rank) const;
  int HoleTask() const;
  int LastPlayFactor(int winner, bool& singleThree) const;

  TableConfig config_;
  SendFn send_;
  CloseFn close_;
  SendPartFn sendPart_;
  std::mt19937 rng_;
  // The secrets of a seat (its echo token and reconnect id) never come from the seeded
  // generator, whose seed may be on a command line.
  std::random_device secrets_;
  std::array<Seat, 3> seats_;
  std::vector<Conn> conns_;
  std::map<std::uint32_t, Guesses> guesses_;
  std::deque<HeldReconnect> held_;  // requests from a slowed address, oldest first
  std::map<std::uint32_t, Allowance> joins_;  // by source address, while not whole
  Allowance tableJoins_;                      // all addresses together
  std::int64_t now_ = 0;

  Phase phase_ = Phase::kWaiting;
  int handsSettled_ = 0;
  int serverPlayers_ = 0;  // names handed out to server-played seats
  // The hand in progress.
  int wildCount_ = 0;
  int wildRank_ = 0;
  std::uint32_t wildCard_ = 0;
  std::array<std::uint32_t, 3> hole_{};
  int firstBidder_ = 0;
  int bidsMade_ = 0;
  int highestBid_ = 0;
  int highestSeat_ = -1;
  int redeals_ = 0;
  int landlord_ = -1;
  int base_ = 0;
  int holeTask_ = 0;
  int lastPlayTask_ = 0;
  int taskRank_ = 0;
  std::int64_t multiple_ = 1;
  std::vector<int> doubleOrder_;
  std::size_t doubleStep_ = 0;
  int turn_ = -1;
  std::int64_t turnDeadline_ = -1;
  LastPlay last_;
  LastPlay finalPlay_;
};

}  // namespace pelmark::server
