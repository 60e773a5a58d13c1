#include "table.h"

#include <algorithm>
#include <utility>

#include "cards.h"
#include "base/fatal_error.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"

namespace pelmark::server {

namespace msgtype = protocol::msgtype;

namespace {

constexpr int kBidSecs = 20;         // the client's bid clock
constexpr int kDoubleSecs = 10;      // the client's doubling clock
constexpr int kMaxDropped = 16;      // misplaced or malformed messages before a client is put out
constexpr std::size_t kMaxPending = 512;  // messages kept for a dropped player
constexpr int kMaxRedeals = 3;       // all passed this often: the first bidder takes it at 1
constexpr std::int64_t kMaxMultiple = std::int64_t{1} << 20;
constexpr int kRanksPerSuit = 13;
constexpr int kSuits = 4;
constexpr int kDeckSize = 54;
constexpr int kHandSize = 17;
constexpr int kLevelCoins = 10000;   // coins a level
constexpr int kMaxLevel = 40;

// An account name as the log shows it: printable ASCII as it is, any other byte as \xNN, so
// that a name cannot write control sequences into the log.
std::string Printable(std::string_view text) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (char ch : text.substr(0, 32)) {
    auto b = static_cast<std::uint8_t>(ch);
    if (b >= 0x20 && b < 0x7F && b != '\\' && b != '"') {
      out += ch;
    } else {
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
  }
  return out;
}

// The account field of a login as it came, to its first zero byte.
std::string RawAccountOf(const MessageBlock& msg) {
  std::string raw = msg.Raw(protocol::login::kAccount);
  return raw.substr(0, raw.find('\0'));
}

// Codes travel as unsigned 32-bit values; the card rules take them signed.
std::uint32_t Code(CardCode c) { return static_cast<std::uint32_t>(c); }

std::uint8_t Bit(int seat) { return static_cast<std::uint8_t>(1u << seat); }
int Next(int seat) { return (seat + 2) % 3; }  // the turn goes the way the client derives it

bool HasType(std::uint32_t types, int type) { return (types >> type) & 1u; }

// The rank of the trio in a play of trios (the rank that appears three times or more).
int TrioRank(const std::vector<int>& ranks) {
  for (int r : ranks) {
    if (std::count(ranks.begin(), ranks.end(), r) >= 3) return r;
  }
  return 0;
}

const char* TitleOf(std::int64_t coins) {
  static const char* const kTitles[] = {"短工", "长工", "佃户", "贫农", "中农",
                                        "富农", "掌柜", "商人", "财主", "富翁"};
  std::int64_t i = std::clamp<std::int64_t>(coins / 50000, 0, 9);
  return kTitles[i];
}

std::uint8_t LevelOf(std::int64_t coins) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(coins / kLevelCoins + 1, 1, kMaxLevel));
}

}  // namespace

Table::Table(TableConfig config, SendFn send, CloseFn close, SendPartFn sendPart)
    : config_(std::move(config)), send_(std::move(send)), close_(std::move(close)),
      sendPart_(std::move(sendPart)), rng_(config_.seed) {
  config_.turnSecs = std::clamp(config_.turnSecs, 2, 255);
}

int Table::seatOf(int conn) const {
  for (int s = 0; s < 3; ++s) {
    if (seats_[s].kind == SeatKind::kClient && seats_[s].conn == conn) return s;
  }
  return -1;
}

int Table::connOfAccount(const std::string& account) const {
  if (account.empty()) return -1;
  for (const Seat& s : seats_) {
    if (s.kind == SeatKind::kClient && s.conn >= 0 && s.account == account) return s.conn;
  }
  return -1;
}

bool Table::VideoProof(const std::string& account, std::span<const std::uint8_t> proof) const {
  const int conn = connOfAccount(account);
  const int seat = conn < 0 ? -1 : seatOf(conn);
  if (seat < 0 || proof.size() != 6) return false;
  const Seat& me = seats_[static_cast<std::size_t>(seat)];
  std::uint8_t want[6];
  for (int i = 0; i < 4; ++i) want[i] = static_cast<std::uint8_t>(me.reconnectId >> (8 * i));
  want[4] = me.echoToken[0];
  want[5] = me.echoToken[1];
  return std::equal(proof.begin(), proof.end(), want);
}

int Table::droppedMessages(int conn) const {
  for (const Conn& c : conns_) {
    if (c.id == conn) return c.dropped;
  }
  return 0;
}

bool Table::AnyClient() const {
  return std::any_of(seats_.begin(), seats_.end(),
                     [](const Seat& s) { return s.kind == SeatKind::kClient; });
}

// ---- Messages in ----

void Table::OnMessage(int conn, const MessageBlock& msg, std::int64_t nowMs, std::uint32_t peer) {
  now_ = nowMs;
  if (std::none_of(conns_.begin(), conns_.end(), [&](const Conn& c) { return c.id == conn; })) {
    conns_.push_back(Conn{conn, 0, peer});
  }
  int seat = seatOf(conn);
  try {
    if (seat >= 0) {
      HandleSeated(seat, msg);
    } else if (msg.Type() == msgtype::kLoginMsg) {
      HandleLogin(conn, msg);
    } else if (config_.ignoreReconnects) {
      Ignore("a reconnection's message, never answered (--ignore-reconnects)");
    } else if (msg.Type() == msgtype::kReconnectMsg) {
      HandleReconnect(conn, msg);
    } else {
      Drop(conn, "message before the login");
    }
  } catch (const FatalError&) {
    Drop(conn, "unreadable message");  // a field the readers cannot take at all
  }
}

void Table::Ignore(const char* why) {
  // A client's clocks and buttons can outlive its turn (a bid button left up after the last
  // bid, a clock that runs out as the hand ends): such late answers are not faults.
  if (config_.log) config_.log(std::string("ignored: ") + why);
}

void Table::Drop(int conn, const char* why) {
  if (config_.log) config_.log("dropped from " + std::to_string(conn) + ": " + why);
  auto it = std::find_if(conns_.begin(), conns_.end(), [&](const Conn& c) { return c.id == conn; });
  if (it == conns_.end()) return;
  if (++it->dropped < kMaxDropped) return;
  int seat = seatOf(conn);
  if (seat >= 0) {
    protocol::KickMsg kick;
    kick.text = "你发送了太多错误的消息，已被请出房间。";
    SendTo(seat, kick.Build());
    PlayerLeft(seat);
  } else {
    close_(conn);
  }
}

void Table::HandleLogin(int conn, const MessageBlock& msg) {
  if (msg.SeatBit() != 0 || msg.U8(protocol::login::kMark) != protocol::login::kMarkValue) {
    Drop(conn, "malformed login");
    return;
  }
  protocol::LoginMsg login = protocol::LoginMsg::Read(msg);
  protocol::LoginReplyMsg reply;
  reply.turnSecs = static_cast<std::uint8_t>(config_.turnSecs);
  reply.infoUrl = config_.infoUrl;
  auto refuse = [&](std::uint8_t result, const std::string& why) {
    Notice("login of \"" + Printable(RawAccountOf(msg)) + "\" on connection " +
           std::to_string(conn) + " refused (result " + std::to_string(result) + "): " + why);
    reply.result = result;
    MessageBlock m = reply.Build();
    send_(conn, m);
    close_(conn);
  };
  // The reply has no code of its own for an account it cannot take, so such a login is
  // answered as a failed verification and the reason goes to the log.
  constexpr std::uint8_t kVerificationFailed = 3;
  // Accounts travel one byte a character and come back in several messages; refuse one
  // that could not.
  std::string rawAccount = RawAccountOf(msg);
  bool plainAccount = std::all_of(rawAccount.begin(), rawAccount.end(),
                                  [](char ch) { return static_cast<std::uint8_t>(ch) < 0x80; });
  if (login.account.empty()) {
    refuse(kVerificationFailed, "no account name");
    return;
  }
  if (!plainAccount) {
    refuse(kVerificationFailed, "the account name has characters outside ASCII");
    return;
  }
  if (config_.checkPassword && login.password != config_.password) {
    refuse(kVerificationFailed, "wrong password");
    return;
  }
  int seat = -1;
  for (int s = 0; s < 3; ++s) {
    if (seats_[s].kind != SeatKind::kEmpty && seats_[s].account == login.account) {
      refuse(protocol::loginreply::kStartFailed,
             seats_[s].kind == SeatKind::kClient && seats_[s].conn < 0
                 ? "the seat of this account is kept for its dropped player to reconnect"
                 : "this account sits at the table already");
      return;
    }
  }
  for (int s = 0; s < 3 && seat < 0; ++s) {
    if (seats_[s].kind == SeatKind::kEmpty) seat = s;
  }
  for (int s = 0; s < 3 && seat < 0; ++s) {
    if (seats_[s].kind == SeatKind::kServer && phase_ == Phase::kWaiting) seat = s;
  }
  if (seat < 0) {
    refuse(protocol::loginreply::kStartFailed, "no free seat (a full table, or a hand in play)");
    return;
  }
  if (const std::string why = TakeJoin(PeerOf(conn)); !why.empty()) {
    refuse(protocol::loginreply::kStartFailed, why);
    return;
  }

  Seat& me = seats_[seat];
  std::string replaced = me.kind == SeatKind::kServer ? me.account : std::string();
  me = Seat{};
  me.kind = SeatKind::kClient;
  me.conn = conn;
  me.account = login.account;
  me.nick = login.account;
  me.figure = "m" + std::to_string(1 + std::hash<std::string>{}(login.account) % 10);
  me.coins = config_.startCoins;
  me.logins = 1;
  me.dialect = login.dialect;
  std::uniform_int_distribution<int> byte(1, 255);
  me.echoToken = {static_cast<std::uint8_t>(byte(secrets_)),
                  static_cast<std::uint8_t>(byte(secrets_))};
  // A seat can be reconnected to only with its id, so it has one from the start: a seat
  // without one could be taken over by guessing the echo token alone.
  me.reconnectId = NewReconnectId();

  reply.result = protocol::loginreply::kAccepted;
  SendTo(seat, reply.Build());
  if (!replaced.empty()) {
    protocol::PlayerLeftMsg left;
    left.shortClock = 1;
    left.name = replaced;
    for (int s = 0; s < 3; ++s) {
      if (s != seat && seats_[s].kind == SeatKind::kClient) SendTo(s, left.Build());
    }
  }
  for (int s = 0; s < 3; ++s) {
    if (seats_[s].kind == SeatKind::kEmpty) continue;
    SendTo(seat, InfoOf(s, seat));
    if (s != seat && seats_[s].kind == SeatKind::kClient) SendTo(s, InfoOf(seat, s));
  }
  for (int s = 0; s < 3; ++s) {
    if (seats_[s].kind == SeatKind::kEmpty) SeatServerPlayer(s);
  }
  protocol::TableStateMsg start;
  SendTo(seat, start.Build());
  for (int s = 0; s < 3; ++s) {
    if (s != seat && seats_[s].ready) SendTo(seat, ReadyOf(s));
  }
}

std::uint32_t Table::PeerOf(int conn) const {
  for (const Conn& c : conns_) {
    if (c.id == conn) return c.peer;
  }
  return 0;
}

bool Table::TooManyGuesses(std::uint32_t peer) {
  auto it = guesses_.find(peer);
  if (it == guesses_.end()) return false;
  auto& failed = it->second.failed;
  while (!failed.empty() && now_ - failed.front() >= config_.reconnectLockMs) failed.pop_front();
  if (failed.empty() && now_ >= it->second.nextLookMs) {
    guesses_.erase(it);
    return false;
  }
  return static_cast<int>(failed.size()) >= config_.maxFailedReconnects;
}

void Table::HandleReconnect(int conn, const MessageBlock& msg) {
  protocol::LoginMsg req = protocol::LoginMsg::Read(msg);
  int seat = -1;
  for (int s = 0; s < 3; ++s) {
    if (seats_[s].kind == SeatKind::kClient && seats_[s].account == req.account) seat = s;
  }
  const char* why = nullptr;
  if (seat < 0) {
    why = "no dropped player of that account";
  } else if (req.reconnectId == 0) {
    why = "no reconnect id";
  } else if (msg.SeatBit() != 0 || seats_[seat].echoToken != req.echoToken ||
             seats_[seat].reconnectId != req.reconnectId) {
    why = "wrong echo token or reconnect id";
  } else if (config_.checkPassword && req.password != config_.password) {
    why = "wrong password";
  }
  if (why != nullptr) {
    // Only failures are slowed: an address that keeps failing has them answered one at a
    // time, at a slow pace (the rest wait within the login time), so a guesser learns slowly,
    // while a player who shares the address is taken back at once with the right values.
    const std::uint32_t peer = PeerOf(conn);
    if (TooManyGuesses(peer)) {
      Guesses& g = guesses_[peer];
      if (now_ < g.nextLookMs) {
        if (std::none_of(held_.begin(), held_.end(), [&](const HeldReconnect& h) { return h.conn == conn; })) {
          held_.push_back(HeldReconnect{conn, msg, peer});
        }
        return;
      }
      g.nextLookMs = now_ + config_.reconnectPaceMs;
    }
    RefuseReconnect(conn, req.account, why);
    return;
  }
  Seat& me = seats_[seat];
  if (me.overflow) {
    RefuseReconnect(conn, req.account, "it missed too much to catch up");
    return;
  }
  // Only the player holds the seat's secrets: a link the server still thinks alive is a dead
  // one it has not noticed yet, and gives way.
  if (me.conn >= 0) {
    const int old = me.conn;
    Dropped(seat, now_);
    close_(old);
  }
  protocol::ReconnectReplyMsg reply;
  me.conn = conn;
  me.droppedAt = -1;
  reply.result = protocol::reconnectreply::kAccepted;
  SendTo(seat, reply.Build());
  bool missedAny = !me.pending.empty();
  while (!me.pending.empty() && me.conn >= 0) {
    MessageBlock m = me.pending.front();
    me.pending.pop_front();
    Deliver(me, m);
  }
  if (turn_ == seat) {
    // Its answer may have been lost with the old link: hand it the turn again. The message
    // that handed it over came through, and the client would count its double or its play a
    // second time, so only a bid goes again as it was; a doubling or play turn is handed over
    // by a decision of nobody's, or by a pass of its own (which shows no bubble).
    if (!missedAny) {
      if (phase_ == Phase::kDoubling) {
        protocol::DoubleStateMsg again;
        again.seatBit = Bit(seat);
        again.nextSeat = Bit(seat);
        SendTo(seat, again.Build());
      } else if (phase_ == Phase::kPlaying) {
        protocol::PlayStateMsg again;
        again.seatBit = Bit(seat);
        again.nextSeat = Bit(seat);
        again.trickOver = last_.type == 0 ? 1 : 0;
        again.turnSecs = static_cast<std::uint8_t>(config_.turnSecs);
        SendTo(seat, again.Build());
      } else {
        SendTo(seat, me.lastTurn);
      }
    }
    int secs = phase_ == Phase::kBidding ? kBidSecs
               : phase_ == Phase::kDoubling ? kDoubleSecs
                                            : config_.turnSecs;
    turnDeadline_ = now_ + secs * 1000 + config_.graceMs;
  }
  MaybeDeal();  // a deal held back for it
}

void Table::RefuseReconnect(int conn, std::string_view account, const char* why) {
  auto& failed = guesses_[PeerOf(conn)].failed;
  failed.push_back(now_);
  while (static_cast<int>(failed.size()) > config_.maxFailedReconnects) failed.pop_front();
  Notice("reconnection to \"" + Printable(account) + "\" on connection " + std::to_string(conn) +
         " refused: " + why);
  protocol::ReconnectReplyMsg reply;
  reply.result = 0;
  send_(conn, reply.Build());
  close_(conn);
}

void Table::Notice(const std::string& line) {
  if (config_.notice) config_.notice(line);
}

std::uint32_t Table::NewReconnectId() {
  std::uniform_int_distribution<std::uint32_t> id(1, 0xFFFFFFFFu);
  return id(secrets_);
}

void Table::HandleSeated(int seat, const MessageBlock& msg) {
  Seat& me = seats_[seat];
  std::uint8_t type = msg.Type();
  if (type == msgtype::kPropMsg44 || type == msgtype::kPropMsg45 || type == msgtype::kPropMsg46) {
    // A type 46 is the server's own word; a client's is dropped, as are all without props.
    if (!config_.props || type == msgtype::kPropMsg46) {
      Ignore("props frame not taken");
      return;
    }
    // The plug-ins speak among themselves: relayed byte for byte to the other clients, up to
    // the seat's allowance.
    if (!TakeRelayed(me, me.props, RelayRule{"props frames", kPropsBurst, kPropsPerSecond})) return;
    for (int s = 0; s < 3; ++s) {
      if (s != seat && seats_[s].kind == SeatKind::kClient && seats_[s].conn >= 0) {
        send_(seats_[s].conn, msg);
      }
    }
    return;
  }
  if (msg.SeatBit() != Bit(seat)) {
    Drop(me.conn, "wrong seat");
    return;
  }
  switch (type) {
    case msgtype::kBidMsg: {
      protocol::BidMsg bid = protocol::BidMsg::Read(msg);
      if (turn_ != seat) {
        Ignore("bid out of turn");
      } else if (bid.decision > 3) {
        Drop(me.conn, "no such bid");
      } else if (phase_ == Phase::kBidding) {
        // The client can leave a lower bid button up from an earlier turn.
        if (bid.decision != 0 && bid.decision <= highestBid_) {
          Ignore("bid not above the highest");
        } else {
          OnBid(seat, bid.decision);
        }
      } else if (phase_ == Phase::kDoubling) {
        if (bid.decision > 1) {
          Ignore("a bid button pressed in the doubling");
        } else {
          OnDouble(seat, bid.decision);
        }
      } else {
        Ignore("bid outside the bidding");
      }
      return;
    }
    case msgtype::kPlayMsg: {
      Choice c;
      if (phase_ != Phase::kPlaying || turn_ != seat) {
        Ignore("play out of turn");
      } else if (!ReadPlay(seat, msg, c) || !OnPlay(seat, c)) {
        Drop(me.conn, "play refused");
      }
      return;
    }
    case msgtype::kSeatMsg: {
      protocol::SeatMsg sm = protocol::SeatMsg::Read(msg);
      if (!sm.ready) {
        PlayerLeft(seat);
      } else if (phase_ == Phase::kWaiting && !me.ready) {
        me.ready = true;
        Broadcast(ReadyOf(seat));
        MaybeDeal();
      }
      return;
    }
    case msgtype::kChatMsg: {
      protocol::ChatMsg chat = protocol::ChatMsg::Read(msg);
      if (chat.subtype != protocol::chat::kSubtypeChat && !chat.IsDialectAnnouncement()) return;
      int target = -1;
      if (chat.target != 0) {
        for (int s = 0; s < 3; ++s) {
          if (chat.target == Bit(s)) target = s;
        }
        if (target < 0) {
          Drop(me.conn, "chat to no seat");
          return;
        }
      }
      if (!TakeRelayed(me, me.chat, RelayRule{"chat", kChatBurst, kChatPerSecond})) return;
      if (chat.IsDialectAnnouncement()) me.dialect = chat.dialectCode;
      chat.seatBit = Bit(seat);
      MessageBlock out = chat.Build();
      if (target < 0) {
        Broadcast(out);
      } else {
        SendTo(seat, out);
        if (target != seat && seats_[target].kind == SeatKind::kClient) SendTo(target, out);
      }
      return;
    }
    case msgtype::kKeepAliveMsg: {
      protocol::KeepAliveMsg ka;
      ka.seatBit = Bit(seat);
      SendTo(seat, ka.Build());
      return;
    }
    default:
      Drop(me.conn, "unknown type");
      return;
  }
}

bool Table::TakeRelayed(const Seat& me, Relayed& kind, const RelayRule& rule) {
  if (kind.allowance.Whole(now_)) kind.floodNoticed = false;
  if (kind.allowance.Take(now_, rule.burst, 1000 / rule.perSecond)) return true;
  if (!kind.floodNoticed) {
    kind.floodNoticed = true;
    Notice(std::string(rule.what) + " of \"" + Printable(me.account) + "\" over " +
           std::to_string(rule.burst) + " at once or " + std::to_string(rule.perSecond) +
           " a second: what comes over it is dropped");
  }
  return false;
}

std::string Table::TakeJoin(std::uint32_t peer) {
  constexpr std::int64_t kEveryMs = std::int64_t{kJoinEverySecs} * 1000;
  constexpr std::int64_t kTableEveryMs = std::int64_t{kTableJoinEverySecs} * 1000;
  std::erase_if(joins_, [&](const auto& entry) { return entry.second.Whole(now_); });
  Allowance& address = joins_[peer];
  if (!address.Allows(now_, kJoinBurst, kEveryMs)) {
    return "this address has taken a seat too often lately (" + std::to_string(kJoinBurst) +
           " times at once, then once every " + std::to_string(kJoinEverySecs) + " s)";
  }
  // Many addresses together could do what one may not.
  if (!tableJoins_.Allows(now_, kTableJoinBurst, kTableEveryMs)) {
    return "the table has taken in too many newcomers lately (" + std::to_string(kTableJoinBurst) +
           " at once, then one every " + std::to_string(kTableJoinEverySecs) + " s)";
  }
  address.Take(now_, kJoinBurst, kEveryMs);
  tableJoins_.Take(now_, kTableJoinBurst, kTableEveryMs);
  return {};
}

void Table::OnDisconnect(int conn, std::int64_t nowMs) {
  now_ = nowMs;
  conns_.erase(std::remove_if(conns_.begin(), conns_.end(),
                              [&](const Conn& c) { return c.id == conn; }),
               conns_.end());
  std::erase_if(held_, [&](const HeldReconnect& h) { return h.conn == conn; });
  int seat = seatOf(conn);
  if (seat >= 0) Dropped(seat, nowMs);
}

void Table::Dropped(int seat, std::int64_t nowMs) {
  // The seat waits for the player to come back, in a hand or between hands; no hand is dealt
  // meanwhile, as the deal would change the reconnect id it holds.
  Seat& me = seats_[seat];
  me.conn = -1;
  me.droppedAt = nowMs;
  ++me.drops;
  if (turn_ == seat) turnDeadline_ = -1;
}

void Table::PlayerLeft(int seat) {
  Seat& me = seats_[seat];
  if (me.kind != SeatKind::kClient) return;
  std::string account = me.account;
  if (me.conn >= 0) close_(me.conn);
  me = Seat{};
  bool wasInHand = phase_ != Phase::kWaiting;
  if (wasInHand) AbortHand();

  protocol::PlayerLeftMsg left;
  left.shortClock = 1;
  left.name = account;
  Broadcast(left.Build());
  if (!AnyClient()) {
    for (Seat& s : seats_) s = Seat{};
    return;
  }
  SeatServerPlayer(seat);
  // The deal hid every ready mark; after a hand given up show all that stand.
  for (int s = 0; s < 3; ++s) {
    if (seats_[s].ready && (s == seat || wasInHand)) Broadcast(ReadyOf(s));
  }
  MaybeDeal();
}

void Table::SeatServerPlayer(int seat) {
  Seat& me = seats_[seat];
  me = Seat{};
  me.kind = SeatKind::kServer;
  // Clients match players by account name, so a name a client holds is skipped.
  int n = 0;
  auto taken = [&](const std::string& name) {
    return std::any_of(seats_.begin(), seats_.end(),
                       [&](const Seat& s) { return s.kind != SeatKind::kEmpty && s.account == name; });
  };
  do {
    n = ++serverPlayers_;
  } while (taken("robot" + std::to_string(n)));
  me.account = "robot" + std::to_string(n);
  me.nick = "电脑" + std::to_string(n);
  me.figure = "w" + std::to_string(1 + n % 10);
  me.sex = 0;
  me.coins = config_.startCoins;
  me.ready = true;
  for (int s = 0; s < 3; ++s) {
    if (seats_[s].kind == SeatKind::kClient) SendTo(s, InfoOf(seat, s));
  }
}

// ---- Messages out ----

void Table::SendTo(int seat, const MessageBlock& m) {
  Seat& s = seats_[seat];
  if (s.kind != SeatKind::kClient) return;
  MessageBlock out = m;
  out.SetEchoToken(s.echoToken);
  // Keep-alive answers follow the client's own timer, not the game: left out of the count, a
  // cut falls at the same point of a hand however long the hand takes.
  if (m.Type() != msgtype::kKeepAliveMsg) ++s.blocksOut;
  if (s.conn >= 0) {
    const auto cut = std::find_if(config_.cuts.begin(), config_.cuts.end(),
                                  [&](const TableConfig::Cut& c) { return c.n == s.blocksOut; });
    if (cut != config_.cuts.end() && m.Type() != msgtype::kKeepAliveMsg) {
      const int conn = s.conn;
      if (config_.log) {
        config_.log("cut " + std::to_string(conn) + " at block " + std::to_string(s.blocksOut) +
                    " after " + std::to_string(cut->bytes) + " bytes");
      }
      if (cut->bytes > 0 && sendPart_) {
        sendPart_(conn, std::string(out.bytes().begin(), out.bytes().begin() + cut->bytes));
      }
      close_(conn);
      Dropped(seat, now_);
    }
  }
  Deliver(s, out);
}

void Table::Deliver(Seat& s, const MessageBlock& out) {
  if (s.conn >= 0) {
    send_(s.conn, out);
  } else if (s.pending.size() < kMaxPending) {
    s.pending.push_back(out);
  } else {
    s.overflow = true;  // too much missed to catch up: given up at the next tick
  }
}

void Table::Broadcast(const MessageBlock& m) {
  for (int s = 0; s < 3; ++s) SendTo(s, m);
}

MessageBlock Table::InfoOf(int seat, int receiver) const {
  const Seat& s = seats_[seat];
  protocol::PlayerInfoMsg info;
  info.ownSeat = Bit(receiver);
  info.describedSeat = Bit(seat);
  info.nick = s.nick;
  info.figure = s.figure;
  info.sex = s.sex;
  info.location = "本地";
  // The table shows the remark in brackets before each name: say who plays the seat.
  info.remark = s.kind == SeatKind::kServer ? "电脑" : "本地";
  info.points = static_cast<std::uint64_t>(std::max(0, s.wins)) * 10;
  info.coins = static_cast<std::uint64_t>(std::max<std::int64_t>(0, s.coins));
  info.title = TitleOf(s.coins);
  info.logins = s.logins;
  info.drops = s.drops;
  info.wins = s.wins;
  info.losses = s.losses;
  info.account = s.account;
  info.ready = s.ready ? 1 : 0;
  info.dialectCode = s.dialect;
  info.propsOff = config_.props ? 0 : 1;
  return info.Build();
}

MessageBlock Table::ReadyOf(int seat) const {
  protocol::ReadyMsg r;
  r.ready = 1;
  r.name = seats_[seat].account;
  return r.Build();
}

// ---- The hand ----

void Table::MaybeDeal() {
  if (phase_ != Phase::kWaiting) return;
  bool anyLink = false;
  for (const Seat& s : seats_) {
    if (s.kind == SeatKind::kEmpty || !s.ready) return;
    if (s.kind == SeatKind::kClient && s.conn < 0) return;  // dropped: wait for it
    if (s.kind == SeatKind::kClient) anyLink = true;
  }
  if (!anyLink) return;
  redeals_ = 0;
  Deal();
}

void Table::Deal() {
  wildCount_ = config_.wildCount >= 0 ? std::min(config_.wildCount, 4)
                                      : std::uniform_int_distribution<int>(0, 4)(rng_);
  const bool rankGiven = config_.wildRank >= 3 && config_.wildRank <= 15;
  wildRank_ = rankGiven ? config_.wildRank : std::uniform_int_distribution<int>(3, 15)(rng_);
  std::array<int, kSuits> suits{0, 1, 2, 3};
  std::shuffle(suits.begin(), suits.end(), rng_);
  auto isWild = [&](int rank, int suit) {
    if (rank != wildRank_) return false;
    for (int i = 0; i < wildCount_; ++i) {
      if (suits[static_cast<std::size_t>(i)] == suit) return true;
    }
    return false;
  };
  std::vector<std::uint32_t> deck;
  deck.reserve(kDeckSize);
  for (int r = 3; r < 3 + kRanksPerSuit; ++r) {
    for (int s = 0; s < kSuits; ++s) {
      deck.push_back(Code(MakeCard(r, 1 << s, isWild(r, s), (r - 3) * kSuits + s)));
    }
  }
  deck.push_back(Code(MakeCard(kSmallJoker, 1, false, 52)));
  deck.push_back(Code(MakeCard(kBigJoker, 1, false, 53)));
  wildCard_ = Code(MakeCard(wildRank_, 1 << suits[0], wildCount_ > 0, (wildRank_ - 3) * kSuits + suits[0]));
  std::array<std::uint32_t, 4> wildCards{};
  for (int i = 0; i < wildCount_; ++i) {
    int s = suits[static_cast<std::size_t>(i)];
    wildCards[static_cast<std::size_t>(i)] = Code(MakeCard(wildRank_, 1 << s, true, (wildRank_ - 3) * kSuits + s));
  }
  std::shuffle(deck.begin(), deck.end(), rng_);
  StackClientHand(deck);

  phase_ = Phase::kBidding;
  landlord_ = -1;
  base_ = 0;
  multiple_ = 1;
  holeTask_ = lastPlayTask_ = taskRank_ = 0;
  last_ = LastPlay{};
  finalPlay_ = LastPlay{};
  for (int i = 0; i < 3; ++i) hole_[static_cast<std::size_t>(i)] = deck[static_cast<std::size_t>(3 * kHandSize + i)];
  for (int s = 0; s < 3; ++s) {
    Seat& me = seats_[s];
    me.hand.assign(deck.begin() + s * kHandSize, deck.begin() + (s + 1) * kHandSize);
    me.ready = false;
    me.plays = 0;
    me.typesPlayed = 0;
    me.usedWild = false;
    me.doubled = false;
    // A player away through a redeal still holds the id of the deal before; the new deal
    // waits for him with the same id, or his reconnection would be refused.
    if (me.kind == SeatKind::kClient && me.conn >= 0) me.reconnectId = NewReconnectId();
    if (me.kind != SeatKind::kClient) continue;
    protocol::DealMsg d;
    d.seatBit = Bit(s);
    d.wildCard = wildCard_;
    std::copy(me.hand.begin(), me.hand.end(), d.cards.begin());
    d.wildCount = static_cast<std::uint8_t>(wildCount_);
    d.wildCards = wildCards;
    d.feePlain = 0;
    d.feeText = "茶水费";
    d.reconnectId = me.reconnectId;
    SendTo(s, d.Build());
  }
  StartBidding();
}

void Table::StackClientHand(std::vector<std::uint32_t>& deck) const {
  const std::vector<int>& ids = config_.clientHand;
  int seat = 0;
  while (seat < 3 && seats_[static_cast<std::size_t>(seat)].kind != SeatKind::kClient) ++seat;
  // More than a hand's worth stacks nothing; each card counts once, ids outside the deck none.
  if (ids.empty() || ids.size() > static_cast<std::size_t>(kHandSize) || seat == 3) return;
  std::vector<std::uint32_t> fixed;
  std::vector<std::uint32_t> rest;
  for (int id : ids) {
    auto it = std::find_if(deck.begin(), deck.end(), [id](std::uint32_t c) { return CardId(static_cast<CardCode>(c)) == id; });
    if (it != deck.end() && std::find(fixed.begin(), fixed.end(), *it) == fixed.end()) fixed.push_back(*it);
  }
  for (std::uint32_t c : deck) {
    if (std::find(fixed.begin(), fixed.end(), c) == fixed.end()) rest.push_back(c);
  }
  // The seat's cards where the deal takes them from, the rest around them in shuffled order.
  const auto at = rest.begin() + std::min<std::ptrdiff_t>(seat * kHandSize, static_cast<std::ptrdiff_t>(rest.size()));
  rest.insert(at, fixed.begin(), fixed.end());
  deck = std::move(rest);
}

void Table::StartBidding() {
  firstBidder_ = std::uniform_int_distribution<int>(0, 2)(rng_);
  bidsMade_ = 0;
  highestBid_ = 0;
  highestSeat_ = -1;
  protocol::BidStateMsg first;
  first.seatBit = Bit(firstBidder_);
  first.kind = protocol::bidstate::kKindFirstBidder;
  MessageBlock m = first.Build();
  Broadcast(m);
  seats_[static_cast<std::size_t>(firstBidder_)].lastTurn = m;
  SetTurn(firstBidder_, kBidSecs);
}

void Table::SetTurn(int seat, int clientSecs) {
  turn_ = seat;
  const Seat& s = seats_[static_cast<std::size_t>(seat)];
  if (s.kind != SeatKind::kClient) {
    turnDeadline_ = now_ + config_.robotDelayMs;
  } else if (s.conn >= 0) {
    turnDeadline_ = now_ + std::int64_t{clientSecs} * 1000 + config_.graceMs;
  } else {
    turnDeadline_ = -1;  // waits for the player to come back, or to be given up
  }
}

void Table::OnBid(int seat, int decision) {
  ++bidsMade_;
  if (decision > highestBid_) {
    highestBid_ = decision;
    highestSeat_ = seat;
  }
  protocol::BidStateMsg bid;
  bid.seatBit = Bit(seat);
  bid.bid = static_cast<std::uint8_t>(decision);
  bid.kind = protocol::bidstate::kKindBid;
  MessageBlock m = bid.Build();
  Broadcast(m);
  if (decision == 3 || bidsMade_ == 3) {
    if (highestBid_ > 0) {
      DecideLandlord(highestSeat_);
    } else if (++redeals_ >= kMaxRedeals) {
      highestBid_ = 1;
      DecideLandlord(firstBidder_);
    } else {
      Deal();
    }
    return;
  }
  seats_[static_cast<std::size_t>(Next(seat))].lastTurn = m;
  SetTurn(Next(seat), kBidSecs);
}

int Table::HoleTask() const {
  std::array<int, 3> r{};
  bool joker = false;
  bool sameSuit = true;
  for (std::size_t i = 0; i < 3; ++i) {
    r[i] = CardRank(hole_[i]);
    joker = joker || r[i] >= kSmallJoker;
    sameSuit = sameSuit && SuitBit(hole_[i]) == SuitBit(hole_[0]);
  }
  std::sort(r.begin(), r.end());
  bool three = r[0] == r[2];
  bool pair = !three && (r[0] == r[1] || r[1] == r[2]);
  bool run = !joker && r[0] + 1 == r[1] && r[1] + 1 == r[2] && r[2] <= 14;
  bool flush = !joker && sameSuit;
  // The two rule sets number the same hole-card patterns differently.
  if (wildCount_ > 0) {
    if (run && flush) return 3;
    if (three) return 4;
    if (run) return 1;
    if (flush) return 2;
    if (pair) return 5;
  } else {
    if (run && flush) return 4;
    if (three) return 5;
    if (run) return 2;
    if (flush) return 3;
    if (pair) return 1;
  }
  return 0;
}

void Table::DecideLandlord(int seat) {
  landlord_ = seat;
  base_ = highestBid_;
  Seat& me = seats_[static_cast<std::size_t>(seat)];
  me.hand.insert(me.hand.end(), hole_.begin(), hole_.end());
  holeTask_ = HoleTask();
  static constexpr std::array<int, 6> kWildFactor{1, 4, 4, 6, 8, 2};
  static constexpr std::array<int, 6> kClassicFactor{1, 2, 4, 4, 8, 8};
  multiple_ = (wildCount_ > 0 ? kWildFactor : kClassicFactor)[static_cast<std::size_t>(holeTask_)];
  // Every other hand carries a last-play task.
  if (std::uniform_int_distribution<int>(0, 1)(rng_) == 1) {
    lastPlayTask_ = std::uniform_int_distribution<int>(1, 8)(rng_);
    taskRank_ = std::uniform_int_distribution<int>(3, 15)(rng_);
  }
  protocol::BidStateMsg ll;
  ll.seatBit = Bit(seat);
  ll.bid = static_cast<std::uint8_t>(base_);
  ll.kind = protocol::bidstate::kKindLandlord;
  ll.holeCards = hole_;
  ll.holeTask = static_cast<std::uint8_t>(holeTask_);
  ll.lastPlayTask = static_cast<std::uint8_t>(lastPlayTask_);
  ll.taskRank = static_cast<std::uint8_t>(taskRank_);
  Broadcast(ll.Build());
  LogMultiple();

  phase_ = Phase::kDoubling;
  doubleOrder_ = {Next(seat), Next(Next(seat))};
  doubleStep_ = 0;
  protocol::DoubleStateMsg open;
  open.seatBit = Bit(seat);
  open.decision = 0;
  open.nextSeat = Bit(doubleOrder_[0]);
  MessageBlock m = open.Build();
  Broadcast(m);
  seats_[static_cast<std::size_t>(doubleOrder_[0])].lastTurn = m;
  SetTurn(doubleOrder_[0], kDoubleSecs);
}

// The hand's multiple as the client should show it, for runs that compare the two.
void Table::LogMultiple() {
  if (config_.log) config_.log("multiple " + std::to_string(multiple_));
}

void Table::OnDouble(int seat, int decision) {
  if (decision != 0) {
    seats_[static_cast<std::size_t>(seat)].doubled = true;
    multiple_ = std::min(multiple_ * 2, kMaxMultiple);
  }
  ++doubleStep_;
  // The landlord answers only when a farmer doubled.
  if (doubleStep_ == 2 && (seats_[static_cast<std::size_t>(doubleOrder_[0])].doubled ||
                           seats_[static_cast<std::size_t>(doubleOrder_[1])].doubled)) {
    doubleOrder_.push_back(landlord_);
  }
  int next = doubleStep_ < doubleOrder_.size() ? doubleOrder_[doubleStep_] : -1;
  protocol::DoubleStateMsg d;
  d.seatBit = Bit(seat);
  d.decision = static_cast<std::uint8_t>(decision);
  d.nextSeat = next >= 0 ? Bit(next) : 0;
  MessageBlock m = d.Build();
  Broadcast(m);
  LogMultiple();
  if (next >= 0) {
    seats_[static_cast<std::size_t>(next)].lastTurn = m;
    SetTurn(next, kDoubleSecs);
  } else {
    StartPlay();
  }
}

void Table::StartPlay() {
  phase_ = Phase::kPlaying;
  last_ = LastPlay{};
  last_.seat = landlord_;
  // The opening turn travels as a pass of the landlord's: the client's table reset swallows
  // its bubble, and the trick-over mark makes the landlord lead.
  protocol::PlayStateMsg open;
  open.seatBit = Bit(landlord_);
  open.nextSeat = Bit(landlord_);
  open.trickOver = 1;
  open.turnSecs = static_cast<std::uint8_t>(config_.turnSecs);
  MessageBlock m = open.Build();
  Broadcast(m);
  seats_[static_cast<std::size_t>(landlord_)].lastTurn = m;
  SetTurn(landlord_, config_.turnSecs);
}

std::uint32_t Table::WireCard(std::uint32_t code, int rank) const {
  if (!IsWild(code)) return code;
  return (code & ~0xF0u) | (static_cast<std::uint32_t>(rank & 0x0F) << 4);
}

bool Table::ReadPlay(int seat, const MessageBlock& msg, Choice& out) const {
  protocol::PlayMsg pm;
  try {
    pm = protocol::PlayMsg::Read(msg);
  } catch (const FatalError&) {
    return false;  // a count beyond the message's lists
  }
  if (pm.kind == protocol::play::kKindPass) {
    out = Choice{};
    return true;
  }
  if (pm.kind != protocol::play::kKindPlay || pm.count == 0 || pm.comboType < 1 ||
      pm.comboType > kRocket) {
    return false;
  }
  const std::vector<std::uint32_t>& hand = seats_[static_cast<std::size_t>(seat)].hand;
  std::vector<bool> taken(hand.size(), false);
  out = Choice{};
  out.pass = false;
  out.type = pm.comboType;
  std::size_t w = 0;
  for (std::size_t k = 0; k < pm.count; ++k) {
    std::size_t i = 0;
    while (i < hand.size() && (taken[i] || CardId(hand[i]) != pm.cardIds[k])) ++i;
    if (i == hand.size()) return false;  // not in the hand, or sent twice
    taken[i] = true;
    std::uint32_t code = hand[i];
    int rank = CardRank(code);
    if (IsWild(code)) {
      if (w >= pm.wildCount) return false;
      std::uint32_t entry = pm.wildEntries[w++];
      rank = static_cast<int>((entry & 0xF0u) >> 4);
      if ((entry & ~0xF0u) != code || rank < 3 || rank > 15) return false;
    }
    out.cards.push_back(code);
    out.ranks.push_back(rank);
  }
  if (w != pm.wildCount) return false;
  RulesContext ctx{wildCard_, wildCount_};
  if (!IsReading(ctx, out.cards, out.ranks, out.type, last_.type)) return false;
  return last_.type == 0 || Beats(out.ranks, out.type, last_.ranks, last_.type);
}

Choice Table::ChooseFor(int seat) const {
  const Seat& me = seats_[static_cast<std::size_t>(seat)];
  Choice c;
  if (last_.type == 0) {
    if (me.hand.empty()) return c;
    // A lead: the natural cards of the lowest rank together (a single, a pair or a trio; a
    // four is kept as a bomb while anything else is left), else the lowest card alone.
    RulesContext ctx{wildCard_, wildCount_};
    std::array<int, kRankSlots> count{};
    for (std::uint32_t code : me.hand) {
      if (!IsWild(code)) ++count[static_cast<std::size_t>(CardRank(code))];
    }
    for (int r = kLowestRank; r <= kBigJoker; ++r) {
      int n = count[static_cast<std::size_t>(r)];
      if (n == 0 || (n == 4 && me.hand.size() > 4)) continue;
      static constexpr std::array<int, 5> kTypeOf{0, kSingle, kPair, kTrios, kHardBomb};
      Choice lead;
      lead.pass = false;
      lead.type = kTypeOf[static_cast<std::size_t>(n)];
      for (std::uint32_t code : me.hand) {
        if (!IsWild(code) && CardRank(code) == r) lead.cards.push_back(code);
      }
      lead.ranks.assign(lead.cards.size(), r);
      if (IsReading(ctx, lead.cards, lead.ranks, lead.type, 0)) return lead;
      break;
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < me.hand.size(); ++i) {
      std::uint32_t a = me.hand[i], b = me.hand[best];
      if (IsWild(a) != IsWild(b) ? !IsWild(a) : CardRank(a) < CardRank(b)) best = i;
    }
    c.pass = false;
    c.type = kSingle;
    c.cards = {me.hand[best]};
    c.ranks = {CardRank(me.hand[best])};
    return c;
  }
  if (me.kind == SeatKind::kClient) return c;  // out of time: the client passes too
  bool partner = landlord_ >= 0 && seat != landlord_ && last_.seat != landlord_;
  if (partner) return c;  // never beat the other farmer
  RulesContext ctx{wildCard_, wildCount_};
  int type = 0;
  std::vector<std::uint32_t> cards;
  std::vector<int> ranks;
  if (FirstHint(ctx, me.hand, last_.type, last_.ranks, type, cards, ranks)) {
    c.pass = false;
    c.type = type;
    c.cards = std::move(cards);
    c.ranks = std::move(ranks);
  }
  return c;
}

bool Table::OnPlay(int seat, const Choice& c) {
  Seat& me = seats_[static_cast<std::size_t>(seat)];
  protocol::PlayStateMsg ps;
  ps.seatBit = Bit(seat);
  ps.turnSecs = static_cast<std::uint8_t>(config_.turnSecs);
  int next = Next(seat);
  if (c.pass) {
    if (last_.type == 0) return false;  // a lead cannot be passed
    if (next == last_.seat) {
      ps.trickOver = 1;
      last_.type = 0;
      last_.ranks.clear();
    }
  } else {
    if (c.cards.empty() || c.cards.size() != c.ranks.size() || c.cards.size() > me.hand.size()) {
      return false;
    }
    for (std::uint32_t code : c.cards) {
      auto it = std::find(me.hand.begin(), me.hand.end(), code);
      if (it == me.hand.end()) return false;
    }
    for (std::uint32_t code : c.cards) me.hand.erase(std::find(me.hand.begin(), me.hand.end(), code));
    ++me.plays;
    me.typesPlayed |= 1u << c.type;
    bool wild = std::any_of(c.cards.begin(), c.cards.end(), [](std::uint32_t x) { return IsWild(static_cast<CardCode>(x)); });
    me.usedWild = me.usedWild || wild;
    // The client's multiple counts bombs this way: a hard bomb or rocket doubles twice over
    // in a hand with wild cards.
    if (c.type == kSoftBomb) multiple_ = std::min(multiple_ * 2, kMaxMultiple);
    if (c.type == kHardBomb || c.type == kRocket) {
      multiple_ = std::min(multiple_ * (wildCount_ > 0 ? 4 : 2), kMaxMultiple);
    }
    last_ = LastPlay{seat, c.type, c.ranks, c.cards, wild};
    finalPlay_ = last_;
    ps.count = static_cast<std::uint8_t>(c.cards.size());
    ps.comboType = static_cast<std::uint8_t>(c.type);
    for (std::size_t k = 0; k < c.cards.size(); ++k) ps.cards[k] = WireCard(c.cards[k], c.ranks[k]);
    if (!me.hand.empty() && c.type == kRocket) {
      next = seat;  // nothing follows a rocket: its player leads again
      ps.trickOver = 1;
      last_.type = 0;
    }
  }
  // The last play of the hand names nobody next: the settlement follows at once, and no
  // client should open a turn in between.
  bool over = !c.pass && me.hand.empty();
  ps.nextSeat = over ? 0 : Bit(next);
  MessageBlock m = ps.Build();
  Broadcast(m);
  if (over) {
    Settle(seat);
    return true;
  }
  seats_[static_cast<std::size_t>(next)].lastTurn = m;
  SetTurn(next, config_.turnSecs);
  return true;
}

int Table::LastPlayFactor(int winner, bool& singleThree) const {
  bool landlordWon = winner == landlord_;
  std::uint32_t types = 0;
  bool usedWild = false;
  for (int s = 0; s < 3; ++s) {
    if ((s == landlord_) == landlordWon) {
      types |= seats_[static_cast<std::size_t>(s)].typesPlayed;
      usedWild = usedWild || seats_[static_cast<std::size_t>(s)].usedWild;
    }
  }
  int ft = finalPlay_.type;
  std::size_t fn = finalPlay_.cards.size();
  bool fwild = finalPlay_.wild;
  bool rankMatch = TrioRank(finalPlay_.ranks) == taskRank_;
  singleThree = ft == kSingle && !finalPlay_.ranks.empty() && finalPlay_.ranks[0] == 3;
  if (wildCount_ > 0) {
    switch (lastPlayTask_) {
      case 1: return HasType(types, kPair) ? 0 : 4;
      case 2: return HasType(types, kStraight) ? 0 : 2;
      case 3: return ft == kTriosWithSingles && fn == 4 && !fwild ? 3 : 0;
      case 4: return ft == kTriosWithPairs && fn == 5 ? (rankMatch && !fwild ? 4 : 3) : 0;
      case 5: return ft == kPair && !fwild ? 2 : 0;
      case 6: return ft == kStraight ? 2 : 0;
      case 7: return usedWild ? 0 : 4;
      case 8: return HasType(types, kSingle) ? 0 : 4;
      default: return 0;
    }
  }
  switch (lastPlayTask_) {
    case 1: return HasType(types, kTriosWithSingles) ? 0 : 2;
    case 2: return HasType(types, kTriosWithPairs) ? 0 : 2;
    case 3: return HasType(types, kPair) ? 0 : 2;
    case 4: return HasType(types, kStraight) ? 0 : 2;
    case 5: return ft == kTriosWithSingles && fn == 4 ? (rankMatch ? 4 : 3) : 0;
    case 6: return ft == kTriosWithPairs && fn == 5 ? (rankMatch ? 4 : 3) : 0;
    case 7: return ft == kPair ? 3 : 0;
    case 8: return ft == kStraight ? 3 : 0;
    default: return 0;
  }
}

void Table::Settle(int winner) {
  bool landlordWon = winner == landlord_;
  bool spring = false;
  bool reverseSpring = false;
  if (landlordWon) {
    spring = seats_[static_cast<std::size_t>(Next(landlord_))].plays == 0 &&
             seats_[static_cast<std::size_t>(Next(Next(landlord_)))].plays == 0;
  } else {
    reverseSpring = seats_[static_cast<std::size_t>(landlord_)].plays == 1;
  }
  std::int64_t m = multiple_;
  if (spring || reverseSpring) m *= 2;
  protocol::HandOverMsg h;
  if (lastPlayTask_ != 0) {
    bool singleThree = false;
    int factor = LastPlayFactor(winner, singleThree);
    h.pigeonFactor = static_cast<std::uint8_t>(factor);
    h.singleThree = singleThree ? 1 : 0;
    if (factor > 0) m *= factor;
    if (singleThree) m *= 2;
  }
  m = std::min(m, kMaxMultiple);
  std::int64_t unit = std::int64_t{config_.stake} * std::max(base_, 1) * m;

  h.stake = config_.stake;
  h.unit = 1;
  h.spring = spring ? 1 : 0;
  h.reverseSpring = reverseSpring ? 1 : 0;
  h.taxRate = static_cast<std::uint8_t>(std::clamp(config_.taxRate, 0, 100));
  int shown = 0;
  for (int s = 0; s < 3; ++s) {
    Seat& me = seats_[static_cast<std::size_t>(s)];
    bool won = (s == landlord_) == landlordWon;
    std::int64_t score = (s == landlord_ ? 2 : 1) * unit * (won ? 1 : -1);
    std::int64_t final = score > 0 ? score - score * h.taxRate / 100 : score;
    bool capped = false;
    std::int64_t purse = std::max<std::int64_t>(me.coins, 0);
    if (final > purse || -final > purse) {
      final = final > 0 ? purse : -purse;
      capped = true;
    }
    me.coins += final;
    (won ? me.wins : me.losses) += 1;
    protocol::HandOverMsg::Entry& e = h.entries[static_cast<std::size_t>(s)];
    e.seatBit = Bit(s);
    e.scoreSign = score >= 0 ? 1 : 0;
    e.scoreMagnitude = static_cast<std::uint64_t>(score >= 0 ? score : -score);
    e.finalSign = final >= 0 ? 1 : 0;
    e.finalMagnitude = static_cast<std::uint64_t>(final >= 0 ? final : -final);
    e.level = LevelOf(me.coins);
    e.capped = capped ? 1 : 0;
    if (me.doubled) h.doubles = static_cast<std::uint8_t>(h.doubles | (1u << s));
    if (s != winner) {
      auto& cards = shown == 0 ? h.hand1 : h.hand2;
      (shown == 0 ? h.hand1Seat : h.hand2Seat) = Bit(s);
      for (std::size_t k = 0; k < me.hand.size() && k < cards.size(); ++k) cards[k] = me.hand[k];
      ++shown;
    }
  }
  if (config_.props) {
    // Tells the clients' plug-ins that results follow, so each holds its settlement for them.
    MessageBlock notice;
    notice.SetType(msgtype::kPropMsg46);
    Broadcast(notice);
  }
  Broadcast(h.Build());

  ++handsSettled_;
  phase_ = Phase::kWaiting;
  turn_ = -1;
  turnDeadline_ = -1;
  std::uint8_t shortSeats = 0;
  for (int s = 0; s < 3; ++s) {
    Seat& me = seats_[static_cast<std::size_t>(s)];
    me.hand.clear();
    me.ready = false;
    if (me.coins <= 0) {
      if (me.kind == SeatKind::kClient) shortSeats = static_cast<std::uint8_t>(shortSeats | Bit(s));
      else me.coins = config_.startCoins;  // the server's players never run dry
    }
  }
  for (int s = 0; s < 3; ++s) {
    if (seats_[static_cast<std::size_t>(s)].kind == SeatKind::kServer) {
      seats_[static_cast<std::size_t>(s)].ready = true;
      Broadcast(ReadyOf(s));
    }
  }
  if (shortSeats != 0) {
    // Players without coins leave the game: the table says so, and their seats are freed.
    constexpr std::uint8_t kKindCoinsShort = 3;
    protocol::TableStateMsg t;
    t.kind = kKindCoinsShort;
    t.shortSeats = shortSeats;
    Broadcast(t.Build());
    for (int s = 0; s < 3; ++s) {
      if (shortSeats & Bit(s)) PlayerLeft(s);
    }
  }
}

void Table::AbortHand() {
  phase_ = Phase::kWaiting;
  turn_ = -1;
  turnDeadline_ = -1;
  for (Seat& s : seats_) {
    s.hand.clear();
    s.ready = s.kind == SeatKind::kServer;
  }
}

// ---- Time ----

void Table::ActForTurn() {
  int seat = turn_;
  turnDeadline_ = -1;
  const Seat& me = seats_[static_cast<std::size_t>(seat)];
  bool server = me.kind == SeatKind::kServer;
  // How strong a hand is, for a server-played seat's bid and double.
  int strength = 0;
  if (server) {
    for (std::uint32_t c : me.hand) {
      int r = CardRank(c);
      strength += IsWild(c) ? 2 : r >= kSmallJoker ? 2 : r == 15 ? 1 : 0;
    }
  }
  switch (phase_) {
    case Phase::kBidding: {
      int want = strength >= 7 ? 3 : strength >= 5 ? 2 : strength >= 3 ? 1 : 0;
      OnBid(seat, want > highestBid_ ? want : 0);
      return;
    }
    case Phase::kDoubling:
      OnDouble(seat, strength >= 7 ? 1 : 0);
      return;
    case Phase::kPlaying: {
      Choice c = ChooseFor(seat);
      if (!OnPlay(seat, c)) {
        c.pass = true;  // a choice the rules refused: pass instead (never on a lead)
        OnPlay(seat, c);
      }
      return;
    }
    case Phase::kWaiting:
      return;
  }
}

void Table::Tick(std::int64_t nowMs) {
  now_ = nowMs;
  // Held reconnections whose address's turn has come, one each; every later one waits again
  // (untouched: a crowd of them costs a look each, not a handling each).
  std::deque<HeldReconnect> held;
  held.swap(held_);
  for (const HeldReconnect& h : held) {
    auto g = guesses_.find(h.peer);
    if (g != guesses_.end() && nowMs < g->second.nextLookMs) {
      held_.push_back(h);
    } else {
      HandleReconnect(h.conn, h.msg);
    }
  }
  for (int s = 0; s < 3; ++s) {
    Seat& me = seats_[static_cast<std::size_t>(s)];
    if (me.kind == SeatKind::kClient && me.conn < 0 && me.droppedAt >= 0 &&
        (me.overflow || nowMs - me.droppedAt >= config_.reconnectWindowMs)) {
      PlayerLeft(s);
    }
  }
  // Server-played seats with no delay answer one after the other in one go; a hand has far
  // fewer turns than this bound.
  for (int guard = 0; guard < 1000 && turnDeadline_ >= 0 && nowMs >= turnDeadline_; ++guard) {
    ActForTurn();
  }
}

std::int64_t Table::NextDeadline() const {
  std::int64_t next = turnDeadline_;
  for (const HeldReconnect& h : held_) {
    auto g = guesses_.find(h.peer);
    const std::int64_t t = g == guesses_.end() ? now_ : g->second.nextLookMs;
    if (next < 0 || t < next) next = t;
  }
  for (const Seat& me : seats_) {
    if (me.kind == SeatKind::kClient && me.conn < 0 && me.droppedAt >= 0) {
      std::int64_t t = me.overflow ? now_ : me.droppedAt + config_.reconnectWindowMs;
      if (next < 0 || t < next) next = t;
    }
  }
  return next;
}

}  // namespace pelmark::server
