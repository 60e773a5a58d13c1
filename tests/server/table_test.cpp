// The table's game logic on the virtual clock: whole hands, the checks on what clients send,
// time-outs, a dropped player coming back or given up, chat and keep-alives.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>

#include "cards.h"
#include "common/card.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "hand_checks.h"
#include "harness.h"

namespace pelmark::server::testing {
namespace {

namespace t = protocol::msgtype;

TableConfig Config(int wild, std::uint32_t seed = 7) {
  TableConfig c;
  c.wildCount = wild;
  c.seed = seed;
  c.robotDelayMs = 800;
  return c;
}

// Three players logged in on connections 1, 2 and 3, each ready once the table state comes.
struct ThreeAtTable {
  explicit ThreeAtTable(TableConfig c) : h(c) {
    for (int i = 0; i < 3; ++i) {
      p[i].bidWith = i == 1 ? 2 : 0;
      h.Attach(i + 1, &p[i]);
      h.Send(i + 1, p[i].Login());
    }
  }
  bool AllSettled(std::size_t n) {
    return std::all_of(std::begin(p), std::end(p),
                       [&](const TestPlayer& x) { return x.settlements.size() >= n; });
  }
  TestPlayer p[3] = {TestPlayer("alice"), TestPlayer("bob"), TestPlayer("carol")};
  Harness h;
};

class WholeHands : public ::testing::TestWithParam<int> {};

TEST_P(WholeHands, ThreeClientsPlayHandsToTheSettlement) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    TableConfig c = Config(GetParam(), seed);
    c.startCoins = std::int64_t{1} << 40;  // bombs can empty a purse; nobody leaves early here
    ThreeAtTable t3(c);
    for (TestPlayer& x : t3.p) x.readyAfterSettlement = true;
    ASSERT_TRUE(t3.h.RunUntil([&] { return t3.AllSettled(3); })) << "seed " << seed;
    for (TestPlayer& x : t3.p) {
      EXPECT_TRUE(x.problems.empty()) << x.account << ": " << x.problems.front();
      EXPECT_EQ(x.wildCount, GetParam());
    }
    CheckLastHand(t3.p[0], t3.p[1], t3.p[2]);
  }
}

INSTANTIATE_TEST_SUITE_P(WildCards, WholeHands, ::testing::Values(0, 4));

TEST(Table, OneClientPlaysAgainstTheServersSeats) {
  Harness h(Config(2));
  TestPlayer me("solo");
  me.bidWith = 3;
  me.doubles = true;
  h.Attach(1, &me);
  h.Send(1, me.Login());
  ASSERT_TRUE(h.RunUntil([&] { return !me.settlements.empty(); }));
  EXPECT_TRUE(me.problems.empty());
  EXPECT_TRUE(me.landlord);  // the first bid of 3 ends the bidding
  // The login is followed by a player description of every seat, then the table state.
  ASSERT_GE(me.all.size(), 5u);
  EXPECT_EQ(me.all[0].Type(), t::kLoginReplyMsg);
  std::set<int> described;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(me.all[static_cast<std::size_t>(i)].Type(), t::kPlayerInfoMsg);
    const auto info = protocol::PlayerInfoMsg::Read(me.all[static_cast<std::size_t>(i)]);
    described.insert(info.describedSeat);
    // The seat label shows the remark in brackets: never empty, and it tells a robot apart.
    EXPECT_EQ(info.remark, info.describedSeat == info.ownSeat ? "本地" : "电脑") << info.describedSeat;
    EXPECT_EQ(info.location, "本地");
  }
  EXPECT_EQ(described, (std::set<int>{1, 2, 4}));
  EXPECT_EQ(me.all[4].Type(), t::kTableStateMsg);
}

TEST(Table, LoginRefusals) {
  TableConfig c = Config(0);
  c.checkPassword = true;
  c.password = "secret";
  Harness h(c);
  TestPlayer wrong("mallory", "guess");
  h.Attach(1, &wrong);
  h.Send(1, wrong.Login());
  h.RunUntil([] { return false; }, 0);
  EXPECT_EQ(wrong.loginResult, 3);  // verification failed
  EXPECT_TRUE(h.closed.count(1) || !h.players.count(1));
  EXPECT_EQ(h.table.seatOf(1), -1);

  TestPlayer p[4] = {TestPlayer("a", "secret"), TestPlayer("b", "secret"),
                     TestPlayer("c", "secret"), TestPlayer("d", "secret")};
  for (int i = 0; i < 4; ++i) {
    h.Attach(10 + i, &p[i]);
    h.Send(10 + i, p[i].Login());
  }
  h.RunUntil([&] { return p[0].deals > 0; });
  h.RunUntil([] { return false; }, 0);
  EXPECT_EQ(p[0].loginResult, 1);
  EXPECT_EQ(p[3].loginResult, protocol::loginreply::kStartFailed);  // the table is full

  TestPlayer twice("a", "secret");
  h.Attach(20, &twice);
  h.Send(20, twice.Login());
  h.RunUntil([] { return false; }, 0);
  EXPECT_EQ(twice.loginResult, protocol::loginreply::kStartFailed);  // already at the table
}

// The reply has no code for an account the table cannot send back, so the log says why.
TEST(Table, ARefusedLoginLeavesItsReasonInTheLog) {
  TableConfig c = Config(0);
  std::vector<std::string> notices;
  c.notice = [&](const std::string& line) { notices.push_back(line); };
  Harness h(c);
  TestPlayer wide("x");
  MessageBlock login = wide.Login();
  login.bytes()[16] = 0xC9;  // a GBK character: two bytes above 0x7F
  login.bytes()[17] = 0xBD;
  login.bytes()[18] = 0x1B;  // and an escape, which the log must not pass on
  h.Attach(1, &wide);
  h.Send(1, login);
  h.RunUntil([] { return false; }, 0);
  EXPECT_EQ(wide.loginResult, 3);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("outside ASCII"), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("\\xc9\\xbd\\x1b"), std::string::npos) << notices[0];
}

// A player whose turn it is sends things the table must not take; each is dropped and the
// turn stays open, and the right answer still goes through.
TEST(Table, RefusesWhatDoesNotFitTheTurn) {
  ThreeAtTable t3(Config(0, 11));
  for (TestPlayer& x : t3.p) x.answer = false;
  t3.h.RunUntil([&] { return t3.p[0].deals > 0; });
  ASSERT_EQ(t3.h.table.phase(), Phase::kWaiting);  // nobody answered the table state
  for (int i = 0; i < 3; ++i) t3.h.Send(i + 1, t3.p[i].Ready());
  t3.h.RunUntil([&] { return t3.p[0].deals > 0; });
  ASSERT_EQ(t3.h.table.phase(), Phase::kBidding);
  int seat = t3.h.table.turn();
  int conn = 0;
  for (int i = 0; i < 3; ++i) {
    if (t3.p[i].seatBit == (1 << seat)) conn = i + 1;
  }
  ASSERT_NE(conn, 0);
  TestPlayer& who = t3.p[conn - 1];
  int other = conn % 3 + 1;

  protocol::BidMsg bid;
  bid.seatBit = who.seatBit;
  bid.decision = 4;  // no such bid
  protocol::BidMsg wrongSeat = bid;
  wrongSeat.decision = 1;
  wrongSeat.seatBit = static_cast<std::uint8_t>(who.seatBit == 1 ? 2 : 1);
  protocol::BidMsg outOfTurn;
  outOfTurn.seatBit = t3.p[other - 1].seatBit;
  outOfTurn.decision = 1;
  protocol::PlayMsg early = protocol::PlayMsg::Pass(who.seatBit);
  MessageBlock unknown;
  unknown.SetType(99);
  unknown.SetSeatBit(who.seatBit);

  struct Case {
    const char* what;
    int conn;
    MessageBlock m;
  } cases[] = {{"bid of 4", conn, bid.Build()},
               {"another seat's bit", conn, wrongSeat.Build()},
               {"unknown type", conn, unknown}};
  for (const Case& c : cases) {
    int before = t3.h.table.droppedMessages(c.conn);
    t3.h.Send(c.conn, c.m);
    EXPECT_EQ(t3.h.table.droppedMessages(c.conn), before + 1) << c.what;
    EXPECT_EQ(t3.h.table.turn(), seat) << c.what;
    EXPECT_EQ(t3.h.table.phase(), Phase::kBidding) << c.what;
  }
  // Answers out of turn or out of the bidding are late, not faults: ignored, not counted.
  for (const MessageBlock& late : {outOfTurn.Build(), early.Build()}) {
    int before = t3.h.table.droppedMessages(conn) + t3.h.table.droppedMessages(other);
    t3.h.Send(late.SeatBit() == who.seatBit ? conn : other, late);
    EXPECT_EQ(t3.h.table.droppedMessages(conn) + t3.h.table.droppedMessages(other), before);
    EXPECT_EQ(t3.h.table.turn(), seat);
  }
  bid.decision = 1;
  t3.h.Send(conn, bid.Build());
  int next = t3.h.table.turn();
  ASSERT_NE(next, seat);
  // A bid not above the highest is a bid button left up from before: ignored, the turn stays.
  for (int i = 0; i < 3; ++i) {
    if (t3.p[i].seatBit != (1 << next)) continue;
    protocol::BidMsg low;
    low.seatBit = t3.p[i].seatBit;
    low.decision = 1;
    t3.h.Send(i + 1, low.Build());
    EXPECT_EQ(t3.h.table.droppedMessages(i + 1), 0);
    EXPECT_EQ(t3.h.table.turn(), next);
    low.decision = 2;
    t3.h.Send(i + 1, low.Build());
    EXPECT_NE(t3.h.table.turn(), next);
  }
}

TEST(Table, PlaysMustComeFromTheHandAndBeatTheTable) {
  Harness h(Config(0, 5));
  TestPlayer me("solo");
  me.bidWith = 3;
  h.Attach(1, &me);
  h.Send(1, me.Login());
  h.RunUntil([&] { return h.table.phase() == Phase::kPlaying; });
  me.answer = false;
  h.RunUntil([&] { return h.table.phase() == Phase::kPlaying && h.table.turn() == 0 &&
                          me.turns.size() > 0 && me.turns.back().nextSeat == me.seatBit; });
  ASSERT_EQ(h.table.turn(), 0);
  ASSERT_TRUE(me.landlord);
  std::vector<std::uint32_t> hand = h.table.hand(0);
  ASSERT_EQ(hand.size(), 20u);
  auto play = [&](std::vector<std::uint8_t> ids, int type) {
    protocol::PlayMsg pm;
    pm.seatBit = me.seatBit;
    pm.kind = protocol::play::kKindPlay;
    pm.count = static_cast<std::uint8_t>(ids.size());
    pm.comboType = static_cast<std::uint8_t>(type);
    std::copy(ids.begin(), ids.end(), pm.cardIds.begin());
    return pm.Build();
  };
  std::set<int> held;
  for (auto c : hand) held.insert(CardId(static_cast<CardCode>(c)));
  int missing = 0;
  while (held.count(missing)) ++missing;
  auto id0 = static_cast<std::uint8_t>(CardId(static_cast<CardCode>(hand[0])));
  // Two cards of different ranks that are no pair.
  std::size_t j = 1;
  while (CardRank(static_cast<CardCode>(hand[j])) == CardRank(static_cast<CardCode>(hand[0]))) ++j;
  auto idj = static_cast<std::uint8_t>(CardId(static_cast<CardCode>(hand[j])));
  MessageBlock overlong = play({id0}, kSingle);
  overlong.SetU8(protocol::play::kCount, 200);
  struct Case {
    const char* what;
    MessageBlock m;
  } cases[] = {
      {"a card count beyond the list", overlong},
      {"a card not in the hand", play({static_cast<std::uint8_t>(missing)}, kSingle)},
      {"the same card twice", play({id0, id0}, kPair)},
      {"two ranks as a pair", play({id0, idj}, kPair)},
      {"a single named a straight", play({id0}, kStraight)},
      {"a pass on a lead", protocol::PlayMsg::Pass(me.seatBit).Build()},
  };
  for (const Case& c : cases) {
    int before = h.table.droppedMessages(1);
    h.Send(1, c.m);
    EXPECT_EQ(h.table.droppedMessages(1), before + 1) << c.what;
    EXPECT_EQ(h.table.hand(0).size(), 20u) << c.what;
  }
  h.Send(1, play({id0}, kSingle));
  EXPECT_EQ(h.table.hand(0).size(), 19u);
  EXPECT_EQ(h.table.droppedMessages(1), 6);
}

TEST(Table, TooManyBadMessagesPutTheClientOut) {
  ThreeAtTable t3(Config(0));
  t3.h.RunUntil([&] { return t3.p[0].deals > 0; });
  MessageBlock junk;
  junk.SetType(99);
  junk.SetSeatBit(t3.p[0].seatBit);
  for (int i = 0; i < 16; ++i) t3.h.Send(1, junk);
  t3.h.RunUntil([] { return false; }, 0);
  EXPECT_EQ(t3.p[0].all.back().Type(), t::kKickMsg);
  EXPECT_FALSE(t3.h.players.count(1));
  // The others learn that the player left, and a seat of the server's takes its place.
  const auto& seen = t3.p[1].all;
  auto left = std::find_if(seen.begin(), seen.end(), [](const MessageBlock& m) {
    return m.Type() == t::kPlayerLeftMsg && protocol::PlayerLeftMsg::Read(m).name == "alice";
  });
  ASSERT_NE(left, seen.end());
  EXPECT_TRUE(std::any_of(left, seen.end(),
                          [](const MessageBlock& m) { return m.Type() == t::kPlayerInfoMsg; }));
  EXPECT_FALSE(t3.h.table.seatIsClient(BitIndex(static_cast<std::int16_t>(t3.p[0].seatBit))));
}

TEST(Table, AClientOutOfTimeIsAnsweredForAfterItsClockAndGrace) {
  TableConfig c = Config(0);
  c.graceMs = 5000;
  Harness h(c);
  TestPlayer me("slow");
  me.answer = false;
  h.Attach(1, &me);
  h.Send(1, me.Login());
  h.RunUntil([] { return false; }, 0);
  h.Send(1, me.Ready());
  h.RunUntil([&] { return h.table.phase() == Phase::kBidding && h.table.turn() == 0; });
  std::int64_t start = h.now;
  std::size_t before = me.all.size();
  h.RunUntil([&] { return h.table.turn() != 0; });
  std::int64_t answered = h.now;
  h.RunUntil([] { return false; }, 0);
  // The bid clock is 20 seconds; the server waits that and the grace, then passes for it.
  EXPECT_EQ(answered - start, 25000);
  auto bid = std::find_if(me.all.begin() + static_cast<long>(before), me.all.end(),
                          [&](const MessageBlock& m) {
                            return m.Type() == t::kBidStateMsg && m.SeatBit() == me.seatBit;
                          });
  ASSERT_NE(bid, me.all.end());
  auto b = protocol::BidStateMsg::Read(*bid);
  EXPECT_EQ(b.seatBit, me.seatBit);
  EXPECT_EQ(b.bid, 0);
  // Left alone, the hand still reaches its settlement.
  EXPECT_TRUE(h.RunUntil([&] { return !me.settlements.empty(); }));
}

TEST(Table, ADroppedPlayerComesBackAndTheHandGoesOn) {
  ThreeAtTable t3(Config(4, 21));
  t3.h.RunUntil([&] { return t3.h.table.phase() == Phase::kPlaying && t3.p[0].plays + t3.p[0].passes > 0; });
  ASSERT_EQ(t3.h.table.phase(), Phase::kPlaying);
  t3.h.Disconnect(1);
  // The others play on until it is the dropped player's turn; then the table waits.
  t3.h.RunUntil([] { return false; }, 60'000);
  EXPECT_EQ(t3.h.table.phase(), Phase::kPlaying);
  EXPECT_TRUE(t3.p[0].settlements.empty());

  TestPlayer impostor = t3.p[0];
  impostor.reconnectId ^= 1;
  t3.h.Attach(7, &impostor);
  t3.h.Send(7, impostor.Reconnect());
  t3.h.RunUntil([] { return false; }, 0);
  EXPECT_EQ(impostor.reconnectResult, 0);

  t3.h.Attach(4, &t3.p[0]);
  t3.h.Send(4, t3.p[0].Reconnect());
  ASSERT_TRUE(t3.h.RunUntil([&] { return t3.AllSettled(1); }));
  EXPECT_EQ(t3.p[0].reconnectResult, protocol::reconnectreply::kAccepted);
  for (TestPlayer& x : t3.p) EXPECT_TRUE(x.problems.empty()) << x.account;
  CheckLastHand(t3.p[0], t3.p[1], t3.p[2]);
}

// Reconnection attempts against one seated player. A seat can be taken over only with its id
// and echo token, and such a request is never refused: while the server still counts the
// player's link as alive, that link is a dead one and gives way. Failures are counted by the
// address they come from, so a guesser is slowed and never locks the player out.
TEST(Table, ReconnectAttemptsAndWhoStaysConnected) {
  enum class Id { kZero, kRight, kWrong };
  constexpr std::uint32_t kGuesser = 7, kPlayer = 9;  // two source addresses
  struct Attempt {
    Id id;
    bool rightToken;
    std::optional<std::uint8_t> result;  // the reply's result; none: held, not answered yet
    std::int64_t afterMs = 0;  // the clock moves on this much first
    std::uint32_t from = kGuesser;
  };
  struct Case {
    const char* name;
    bool dealt;    // the player has had a deal, so he knows the seat's id
    bool dropped;  // his link is gone before the attempts
    std::vector<Attempt> attempts;
  };
  const Case cases[] = {
      {"id 0 before the first deal, player connected", false, false,
       {{Id::kZero, true, 0}}},
      {"id 0 before the first deal, player dropped", false, true, {{Id::kZero, true, 0}}},
      {"right id, wrong token", true, true, {{Id::kRight, false, 0}}},
      // The server had not noticed the player's link was gone.
      {"right id and token while the player is connected", true, false,
       {{Id::kRight, true, 1}}},
      {"right id and token after the player dropped", true, true, {{Id::kRight, true, 1}}},
      {"the right values after three failures from the same address", true, true,
       {{Id::kWrong, true, 0}, {Id::kZero, true, 0}, {Id::kRight, false, 0},
        {Id::kRight, true, 1}}},
      {"three failures from another address lock nobody out", true, false,
       {{Id::kWrong, true, 0}, {Id::kZero, true, 0}, {Id::kWrong, false, 0},
        {Id::kRight, true, 1, 0, kPlayer}}},
      {"past three failures an address is looked at once a second", true, true,
       {{Id::kWrong, true, 0}, {Id::kWrong, true, 0}, {Id::kWrong, true, 0},
        {Id::kWrong, true, 0}, {Id::kWrong, true, std::nullopt, 500},
        {Id::kRight, true, 1, 0, kPlayer}}},
      // The player shares the guesser's address: his request is served before any slowing.
      {"the right values from a slowed address are taken at once", true, true,
       {{Id::kWrong, true, 0}, {Id::kWrong, true, 0}, {Id::kWrong, true, 0},
        {Id::kWrong, true, 0}, {Id::kWrong, true, std::nullopt, 500}, {Id::kRight, true, 1}}},
      {"the right values while the player is connected, from a slowed address", true, false,
       {{Id::kWrong, true, 0}, {Id::kWrong, true, 0}, {Id::kWrong, true, 0},
        {Id::kWrong, false, 0}, {Id::kRight, true, 1}}},
      {"failures older than a minute are forgotten", true, true,
       {{Id::kWrong, true, 0}, {Id::kWrong, true, 0}, {Id::kWrong, true, 0},
        {Id::kWrong, true, 0, 60'000}, {Id::kWrong, true, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(Config(0));
    TestPlayer victim("victim");
    victim.answer = false;
    h.Attach(1, &victim);
    h.Send(1, victim.Login(), kPlayer);
    h.RunUntil([] { return false; }, 0);
    ASSERT_TRUE(victim.loggedIn);
    if (c.dealt) {
      h.Send(1, victim.Ready(), kPlayer);
      ASSERT_TRUE(h.RunUntil([&] { return victim.deals > 0; }, 0));
      ASSERT_NE(victim.reconnectId, 0u);
    }
    int seat = h.table.seatOf(1);
    if (c.dropped) h.Disconnect(1);

    int conn = 100;
    int seatedConn = c.dropped ? -1 : 1;
    for (const Attempt& a : c.attempts) {
      ++conn;
      h.now += a.afterMs;
      TestPlayer attacker = victim;
      attacker.reconnectResult.reset();
      attacker.reconnectId = a.id == Id::kZero    ? 0u
                             : a.id == Id::kRight ? victim.reconnectId
                                                  : victim.reconnectId ^ 0x5A5Au;
      if (!a.rightToken) attacker.echoToken[0] ^= 0x80;
      h.Attach(conn, &attacker);
      h.Send(conn, attacker.Reconnect(), a.from);
      h.RunUntil([] { return false; }, 0);
      EXPECT_EQ(attacker.reconnectResult, a.result) << "attempt on " << conn;
      // The harness forgets a connection the table closed.
      EXPECT_EQ(h.players.count(conn) == 1, a.result != 0) << "attempt on " << conn;
      if (a.result == 1) seatedConn = conn;
      EXPECT_EQ(h.table.seatOf(seatedConn), seat) << "attempt on " << conn;
      if (a.result.has_value()) h.players.erase(conn);  // the attacker goes out of scope
      if (!a.result.has_value()) {
        // A held request is answered once its address's turn comes.
        h.now += 1000;
        h.RunUntil([] { return false; }, 0);
        EXPECT_EQ(attacker.reconnectResult, 0) << "held attempt on " << conn;
        h.players.erase(conn);
      }
    }
    const bool takenOver = std::any_of(c.attempts.begin(), c.attempts.end(),
                                       [](const Attempt& a) { return a.result == 1; });
    if (!c.dropped) {
      EXPECT_EQ(h.players.count(1), takenOver ? 0u : 1u) << "who kept the player's link";
    }
  }
}

// Cuts made on purpose: blocks are counted per seat from the login reply over the whole run
// (the reconnect reply counts, a block resent after a reconnection does not), the cut block
// leaves only its first bytes on the wire, and it comes again whole after the reconnection.
// The solo player's 9th block is the deal; the 12th is a bid, the 20th a play.
TEST(Table, CutsCloseTheConnectionAtTheNthBlockAndResendItWhole) {
  TableConfig c = Config(2);
  c.cuts = {{12, 0}, {20, 100}};
  Harness h(c);
  TestPlayer me("solo");
  me.bidWith = 3;
  // Delivers everything in flight, then lets the closes take effect.
  auto runUntilClosed = [&](int conn) {
    bool closed = h.RunUntil([&] { return h.closed.count(conn) != 0; });
    while (h.DeliverOne()) {
    }
    h.RunUntil([] { return false; }, 2000);  // the others act meanwhile
    return closed;
  };
  auto reconnect = [&](int conn) {
    me.reconnectResult.reset();
    h.Attach(conn, &me);
    h.Send(conn, me.Reconnect());
  };
  h.Attach(1, &me);
  h.Send(1, me.Login());
  ASSERT_TRUE(runUntilClosed(1));
  ASSERT_EQ(me.all.size(), 11u);
  EXPECT_EQ(me.all[8].Type(), t::kDealMsg);
  EXPECT_FALSE(h.parts.count(1));  // cut before its first byte

  reconnect(2);
  ASSERT_TRUE(runUntilClosed(2));
  EXPECT_EQ(me.reconnectResult, protocol::reconnectreply::kAccepted);
  // Each block once, the reconnect reply among them, the 12th after it.
  ASSERT_EQ(me.all.size(), 19u);
  EXPECT_EQ(me.all[11].Type(), t::kReconnectReplyMsg);
  EXPECT_EQ(me.all[12].Type(), t::kBidStateMsg);
  ASSERT_EQ(h.parts[2].size(), 100u);

  reconnect(3);
  ASSERT_TRUE(h.RunUntil([&] { return !me.settlements.empty(); }));
  EXPECT_EQ(me.reconnectResult, protocol::reconnectreply::kAccepted);
  EXPECT_EQ(me.all[19].Type(), t::kReconnectReplyMsg);
  EXPECT_EQ(me.all[20].Type(), t::kPlayStateMsg);
  const std::string& part = h.parts[2];
  EXPECT_TRUE(std::equal(part.begin(), part.end(), me.all[20].bytes().begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
  EXPECT_TRUE(me.problems.empty()) << me.problems.front();
}

TEST(Table, ADroppedPlayerNotBackInTimeLeavesTheTable) {
  TableConfig c = Config(0);
  c.reconnectWindowMs = 30000;
  ThreeAtTable t3(c);
  t3.h.RunUntil([&] { return t3.h.table.phase() == Phase::kPlaying; });
  std::uint8_t gone = t3.p[2].seatBit;
  t3.h.Disconnect(3);
  std::int64_t start = t3.h.now;
  t3.h.RunUntil([&] { return !t3.h.table.seatIsClient(BitIndex(static_cast<std::int16_t>(gone))); });
  EXPECT_LE(t3.h.now - start, 30000);
  t3.h.RunUntil([] { return false; }, 0);
  EXPECT_EQ(t3.h.table.phase(), Phase::kWaiting);  // the hand was given up
  const auto& seen = t3.p[0].all;
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const MessageBlock& m) {
    return m.Type() == t::kPlayerLeftMsg && protocol::PlayerLeftMsg::Read(m).name == "carol";
  }));
  // The two left get ready again and play with the server's seat.
  for (int i = 0; i < 2; ++i) t3.h.Send(i + 1, t3.p[i].Ready());
  EXPECT_TRUE(t3.h.RunUntil([&] { return !t3.p[0].settlements.empty(); }));
}

// A seat that floods the table with what the table passes on to the others (chat, the props
// plug-in's frames): of each kind its first messages go at once, then a few a second; the rest
// is dropped (and said once a flood), so the others' clients are not buried in it.
TEST(Table, WhatASeatSendsTheOthersOverItsAllowanceIsDroppedAndNoticedOnceAFlood) {
  struct Kind {
    const char* name;
    std::uint8_t type;  // what the others are sent
    int burst;
    int perSecond;
    MessageBlock (*build)(std::uint8_t seatBit);
  };
  const Kind kinds[] = {
      {"chat", t::kChatMsg, Table::kChatBurst, Table::kChatPerSecond,
       [](std::uint8_t seatBit) {
         protocol::ChatMsg line;
         line.seatBit = seatBit;
         line.text = "spam";
         return line.Build();
       }},
      {"props frames 44", t::kPropMsg44, Table::kPropsBurst, Table::kPropsPerSecond,
       [](std::uint8_t seatBit) {
         MessageBlock frame;
         frame.SetType(t::kPropMsg44);
         frame.SetU8(6, seatBit);
         return frame;
       }},
      {"props frames 45", t::kPropMsg45, Table::kPropsBurst, Table::kPropsPerSecond,
       [](std::uint8_t) {
         MessageBlock frame;
         frame.SetType(t::kPropMsg45);
         return frame;
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    TableConfig config = Config(0);
    config.props = true;
    std::vector<std::string> notices;
    config.notice = [&](const std::string& line) { notices.push_back(line); };
    ThreeAtTable t3(config);
    for (TestPlayer& x : t3.p) x.answer = false;
    t3.h.RunUntil([] { return false; }, 0);
    auto heardBy = [&](int i) {
      return std::count_if(t3.p[i].all.begin(), t3.p[i].all.end(),
                           [&](const MessageBlock& m) { return m.Type() == kind.type; });
    };
    auto say = [&](int n) {
      for (int k = 0; k < n; ++k) t3.h.Send(1, kind.build(t3.p[0].seatBit));
      t3.h.RunUntil([] { return false; }, 0);
    };
    const int b = kind.burst;
    const int r = kind.perSecond;
    struct Step {
      std::int64_t afterMs;  // the clock moves on this much first
      int sent;
      long heard;            // what the other player has had in all
      std::size_t notices;   // refusal notices in all
    };
    const Step steps[] = {
        {0, 130, b, 1},                  // a burst: the allowance, the rest dropped
        {1000, 10, b + r, 1},            // a second later: a second's worth more, same flood
        {1000 / r, 1, b + r + 1, 1},     // the time of one: one more
        {10000, 3, b + r + 4, 1},        // after a pause: a few pass
        {0, 30, 2 * b + r + 1, 2},       // a new flood is said again
    };
    for (const Step& step : steps) {
      t3.h.now += step.afterMs;
      say(step.sent);
      EXPECT_EQ(heardBy(1), step.heard) << "after " << step.sent << " sent";
      EXPECT_EQ(heardBy(2), step.heard) << "after " << step.sent << " sent";
      EXPECT_EQ(notices.size(), step.notices);
    }
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices.back().find("\"" + t3.p[0].account + "\""), std::string::npos) << notices.back();
    EXPECT_TRUE(t3.h.closed.empty());
  }
}

// The two kinds of props frames share one allowance, and chat has its own beside it.
TEST(TableProps, FramesOfBothTypesShareOneAllowanceBesideChat) {
  TableConfig config = Config(0);
  config.props = true;
  ThreeAtTable t3(config);
  for (TestPlayer& x : t3.p) x.answer = false;
  t3.h.RunUntil([] { return false; }, 0);
  MessageBlock f44, f45;
  f44.SetType(t::kPropMsg44);
  f45.SetType(t::kPropMsg45);
  protocol::ChatMsg line;
  line.seatBit = t3.p[0].seatBit;
  line.text = "hi";
  for (int k = 0; k < Table::kPropsBurst; ++k) t3.h.Send(1, k % 2 == 0 ? f44 : f45);
  t3.h.Send(1, f45);
  t3.h.Send(1, f44);
  t3.h.Send(1, line.Build());
  t3.h.RunUntil([] { return false; }, 0);
  const auto& seen = t3.p[1].all;
  auto count = [&](std::uint8_t type) { return std::count_if(seen.begin(), seen.end(), [&](const MessageBlock& m) { return m.Type() == type; }); };
  EXPECT_EQ(count(t::kPropMsg44) + count(t::kPropMsg45), Table::kPropsBurst);
  EXPECT_EQ(count(t::kChatMsg), 1);
}

// Between hands anyone may log in under a fresh name and leave again, and every such round
// sends the seated players some five messages of the table's. One address takes a seat a few
// times at once, then once every few seconds; its logins over that get "no seat" and cost the
// others nothing. Another address, and the same one later, join as before. Many addresses
// together are held to a table-wide allowance.
TEST(Table, AnAddressJoinsAFewTimesAtOnceThenOnceEveryFewSeconds) {
  const std::uint32_t home = 0x0100007F;
  const std::uint32_t attacker = 0x0200007F;
  const std::uint32_t other = 0x0300007F;
  Harness h(Config(0));
  TestPlayer victim("victim");
  victim.answer = false;  // never ready: the table stays between hands
  h.Attach(1, &victim);
  h.Send(1, victim.Login(), home);
  h.RunUntil([] { return false; }, 0);
  ASSERT_TRUE(victim.loggedIn);

  int conn = 100;
  std::vector<std::unique_ptr<TestPlayer>> joiners;
  // One round: log in under a fresh name from `peer`, leave at once when seated. The login's
  // result.
  auto round = [&](std::uint32_t peer) {
    joiners.push_back(std::make_unique<TestPlayer>("j" + std::to_string(conn)));
    TestPlayer& j = *joiners.back();
    j.answer = false;
    h.Attach(++conn, &j);
    h.Send(conn, j.Login(), peer);
    h.RunUntil([] { return false; }, 0);
    if (j.loggedIn) {
      protocol::SeatMsg leave;
      leave.seatBit = j.seatBit;
      h.Send(conn, leave.Build(), peer);
      h.RunUntil([] { return false; }, 0);
    }
    return j.loginResult;
  };
  struct Step {
    std::int64_t afterMs;  // the clock moves on this much first
    std::uint32_t peer;    // 0: each round from an address of its own
    int rounds;
    int joined;            // of these rounds
  };
  const std::int64_t every = std::int64_t{Table::kJoinEverySecs} * 1000;
  const std::int64_t tableEvery = std::int64_t{Table::kTableJoinEverySecs} * 1000;
  const Step steps[] = {
      {0, attacker, 200, Table::kJoinBurst},  // a tight loop: the burst, then "no seat"
      {0, other, 1, 1},                       // another address meanwhile
      {every - 1, attacker, 1, 0},            // not quite the time of one
      {1, attacker, 3, 1},                    // the time of one: one more
      {5 * every, attacker, 10, 5},           // five times that: five more
      {10 * every, 0, 200, Table::kTableJoinBurst},  // the loop from many addresses
      {tableEvery, 0, 20, 1},                        // the table's time of one
  };
  std::uint32_t fresh = 0x0000000A;
  for (const Step& step : steps) {
    h.now += step.afterMs;
    const std::size_t before = victim.all.size();
    int joined = 0;
    for (int k = 0; k < step.rounds; ++k) {
      const std::uint8_t result = round(step.peer != 0 ? step.peer : ++fresh);
      EXPECT_TRUE(result == protocol::loginreply::kAccepted || result == protocol::loginreply::kStartFailed);
      joined += result == protocol::loginreply::kAccepted;
    }
    EXPECT_EQ(joined, step.joined) << step.rounds << " rounds after " << step.afterMs << " ms";
    // Each join and its leave: the server's player that gave way left, the newcomer described,
    // it left, a server's player described and ready again. Refusals send the victim nothing.
    EXPECT_LE(victim.all.size() - before, static_cast<std::size_t>(6 * joined));
    EXPECT_GE(victim.all.size() - before, static_cast<std::size_t>(4 * joined));
  }
  EXPECT_TRUE(victim.problems.empty());
  EXPECT_GE(h.table.seatOf(1), 0);  // still seated
}

TEST(Table, ChatIsRelayedWithTheSpeakersSeat) {
  ThreeAtTable t3(Config(0));
  for (TestPlayer& x : t3.p) x.answer = false;
  t3.h.RunUntil([] { return false; }, 0);
  auto chats = [&](int i) {
    std::vector<protocol::ChatMsg> out;
    for (const auto& m : t3.p[i].all) {
      if (m.Type() == t::kChatMsg) out.push_back(protocol::ChatMsg::Read(m));
    }
    return out;
  };
  protocol::ChatMsg hello;
  hello.seatBit = t3.p[0].seatBit;
  hello.text = "你好 all";
  t3.h.Send(1, hello.Build());
  t3.h.RunUntil([] { return false; }, 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(chats(i).size(), 1u) << i;
    EXPECT_EQ(chats(i)[0].text, "你好 all");
    EXPECT_EQ(chats(i)[0].seatBit, t3.p[0].seatBit);
  }
  protocol::ChatMsg whisper;
  whisper.seatBit = t3.p[0].seatBit;
  whisper.target = t3.p[2].seatBit;
  whisper.text = "psst";
  t3.h.Send(1, whisper.Build());
  t3.h.RunUntil([] { return false; }, 0);
  EXPECT_EQ(chats(0).size(), 2u);
  EXPECT_EQ(chats(1).size(), 1u);
  EXPECT_EQ(chats(2).size(), 2u);
  EXPECT_EQ(chats(2).back().text, "psst");

  protocol::KeepAliveMsg ka;
  ka.seatBit = t3.p[1].seatBit;
  t3.h.Send(2, ka.Build());
  t3.h.RunUntil([] { return false; }, 0);
  EXPECT_EQ(t3.p[1].all.back().Type(), t::kKeepAliveMsg);
}

}  // namespace
}  // namespace pelmark::server::testing

namespace pelmark::server::testing {
namespace {

TEST(Table, BetweenHandsADroppedPlayerHoldsTheNextDealBack) {
  ThreeAtTable t3(Config(0, 4));
  t3.h.RunUntil([&] { return t3.AllSettled(1); });
  t3.h.RunUntil([] { return false; }, 0);
  t3.h.Disconnect(1);
  for (int i = 1; i < 3; ++i) t3.h.Send(i + 1, t3.p[i].Ready());
  t3.h.RunUntil([] { return false; }, 60'000);
  EXPECT_EQ(t3.h.table.phase(), Phase::kWaiting);
  EXPECT_EQ(t3.p[1].deals, 1);

  t3.h.Attach(4, &t3.p[0]);
  t3.h.Send(4, t3.p[0].Reconnect());
  t3.h.RunUntil([] { return false; }, 0);
  EXPECT_EQ(t3.p[0].reconnectResult, protocol::reconnectreply::kAccepted);
  t3.h.Send(4, t3.p[0].Ready());
  EXPECT_TRUE(t3.h.RunUntil([&] { return t3.AllSettled(2); }));
}

// With --ignore-reconnects a dropped player's request, and what follows it on the connection,
// get no answer and the connection stays open (the login timeout is the server's to apply).
TEST(Table, IgnoredReconnectionsGetNoAnswer) {
  TableConfig c = Config(0, 4);
  c.ignoreReconnects = true;
  ThreeAtTable t3(c);
  t3.h.RunUntil([&] { return t3.p[0].deals > 0; });
  t3.h.Disconnect(1);
  const std::size_t before = t3.p[0].all.size();
  t3.h.Attach(4, &t3.p[0]);
  t3.h.Send(4, t3.p[0].Reconnect());
  protocol::KeepAliveMsg ka;
  t3.h.Send(4, ka.Build());
  EXPECT_EQ(t3.h.closed.count(4), 0u);
  t3.h.RunUntil([] { return false; }, 20'000);
  EXPECT_FALSE(t3.p[0].reconnectResult.has_value());
  EXPECT_EQ(t3.p[0].all.size(), before);
  EXPECT_EQ(t3.h.players.count(4), 1u);  // never closed
}

// Whatever arrives, from a logged-in player or from a connection that never logged in, the
// table neither crashes nor lets an exception out, and stays usable.
TEST(Table, SurvivesRandomBlocks) {
  ThreeAtTable t3(Config(-1, 99));
  t3.h.RunUntil([&] { return t3.p[0].deals > 0; });
  std::mt19937 rng(5);
  const std::uint8_t types[] = {3, 7, 16, 18, 19, 24, 28, 44, 0, 255};
  for (int i = 0; i < 5000; ++i) {
    MessageBlock m;
    for (auto& b : m.bytes()) b = static_cast<std::uint8_t>(rng());
    m.SetType(types[rng() % std::size(types)]);
    int conn = 1 + static_cast<int>(rng() % 5);  // 4 and 5 never logged in
    if (conn <= 3 && rng() % 2) m.SetSeatBit(t3.p[conn - 1].seatBit);
    ASSERT_NO_THROW(t3.h.table.OnMessage(conn, m, t3.h.now));
  }
  ASSERT_NO_THROW(t3.h.RunUntil([] { return false; }, 600'000));
}

}  // namespace
}  // namespace pelmark::server::testing

namespace pelmark::server::testing {
namespace {

// A player's final score never takes more than his coins; one left with none is told he is
// short of coins and leaves the table.
TEST(Table, APlayerOutOfCoinsIsCappedAndToldSo) {
  TableConfig c = Config(0, 8);
  c.startCoins = 150;  // less than one hand's stake at a base of 3
  Harness h(c);
  TestPlayer me("poor");
  me.bidWith = 3;
  me.readyAfterSettlement = true;
  h.Attach(1, &me);
  h.Send(1, me.Login());
  auto shortOfCoins = [&] {
    return std::any_of(me.all.begin(), me.all.end(), [](const MessageBlock& m) {
      return m.Type() == t::kTableStateMsg &&
             protocol::TableStateMsg::Read(m).kind != protocol::tablestate::kKindStart;
    });
  };
  ASSERT_TRUE(h.RunUntil([&] { return shortOfCoins() || me.settlements.size() >= 10; }));
  ASSERT_TRUE(shortOfCoins());
  h.RunUntil([] { return false; }, 0);
  auto mineIn = [&](const protocol::HandOverMsg& h) {
    return *std::find_if(h.entries.begin(), h.entries.end(),
                         [&](const auto& e) { return e.seatBit == me.seatBit; });
  };
  // What the player held before the last hand: the start and every earlier hand's result.
  std::int64_t purse = 150;
  for (std::size_t i = 0; i + 1 < me.settlements.size(); ++i) {
    const auto& e = mineIn(me.settlements[i]);
    purse += (e.finalSign ? 1 : -1) * static_cast<std::int64_t>(e.finalMagnitude);
  }
  const auto mine = mineIn(me.settlements.back());
  EXPECT_EQ(mine.finalSign, 0);
  EXPECT_EQ(mine.capped, 1);
  EXPECT_EQ(static_cast<std::int64_t>(mine.finalMagnitude), purse);
  EXPECT_GT(mine.scoreMagnitude, mine.finalMagnitude);
  EXPECT_EQ(h.table.coins(0), 0);
  auto note = std::find_if(me.all.begin(), me.all.end(), [](const MessageBlock& m) {
    return m.Type() == t::kTableStateMsg &&
           protocol::TableStateMsg::Read(m).kind != protocol::tablestate::kKindStart;
  });
  EXPECT_EQ(protocol::TableStateMsg::Read(*note).shortSeats, me.seatBit);
  // The player's seat is freed for a seat of the server's, and the link closed.
  EXPECT_FALSE(h.table.seatIsClient(0));
  EXPECT_FALSE(h.players.count(1));
  EXPECT_EQ(h.table.phase(), Phase::kWaiting);
}

}  // namespace
}  // namespace pelmark::server::testing

namespace pelmark::server::testing {
namespace {

// The seat and connection of whoever's turn it is.
int ConnOfTurn(ThreeAtTable& t3) {
  for (int i = 0; i < 3; ++i) {
    if (t3.p[i].seatBit == (1 << t3.h.table.turn())) return i + 1;
  }
  return 0;
}

// All three pass and the cards are dealt again while a player who has already passed is away:
// the new deal must not make the reconnect id he holds worthless.
TEST(Table, ARedealWhileAPlayerIsAwayStillLetsHimBack) {
  ThreeAtTable t3(Config(0, 13));
  for (TestPlayer& x : t3.p) x.answer = false;
  t3.h.RunUntil([] { return false; }, 0);
  for (int i = 0; i < 3; ++i) t3.h.Send(i + 1, t3.p[i].Ready());
  // Every player has his deal (and its reconnect id) before one of them goes.
  t3.h.RunUntil([&] { return t3.p[0].deals > 0 && t3.p[1].deals > 0 && t3.p[2].deals > 0; });
  ASSERT_EQ(t3.h.table.phase(), Phase::kBidding);
  auto pass = [&](int conn) {
    protocol::BidMsg bid;
    bid.seatBit = t3.p[conn - 1].seatBit;
    bid.decision = 0;
    t3.h.Send(conn, bid.Build());
  };
  int gone = ConnOfTurn(t3);
  ASSERT_NE(gone, 0);
  pass(gone);
  t3.h.Disconnect(gone);
  for (int k = 0; k < 2; ++k) {
    int conn = ConnOfTurn(t3);
    ASSERT_NE(conn, 0);
    ASSERT_NE(conn, gone);
    pass(conn);
  }
  t3.h.RunUntil([] { return false; }, 0);
  int other = gone % 3 + 1;
  ASSERT_EQ(t3.p[other - 1].deals, 2);  // dealt again

  TestPlayer& back = t3.p[gone - 1];
  t3.h.Attach(9, &back);
  t3.h.Send(9, back.Reconnect());
  t3.h.RunUntil([] { return false; }, 0);
  ASSERT_TRUE(back.reconnectResult.has_value());
  EXPECT_EQ(*back.reconnectResult, protocol::reconnectreply::kAccepted);
  EXPECT_EQ(back.deals, 2);  // the deal it missed comes after the reply
  EXPECT_EQ(back.hand, t3.h.table.hand(BitIndex(static_cast<std::int16_t>(back.seatBit))));
}

}  // namespace
}  // namespace pelmark::server::testing

namespace pelmark::server::testing {
namespace {

// Cards each seat has played, as a client counts them from the play messages it was shown.
int ShownPlayed(const TestPlayer& x, int seat) {
  int n = 0;
  for (const auto& t : x.turns) {
    if ((t.seatBit & 7u) == (1u << seat)) n += t.count;
  }
  return n;
}

// A player who drops while it is his turn to play, and comes back before the server acts for
// him, gets the turn again; what he was shown before must not be shown twice, or his count of
// the other seats' cards and the multiple go wrong.
TEST(Table, ComingBackOnHisOwnPlayTurnShowsNothingTwice) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    Harness h(Config(4, seed));
    TestPlayer me("solo");
    me.bidWith = 1;
    me.answer = false;  // the server plays for it when its time is up
    h.Attach(1, &me);
    h.Send(1, me.Login());
    h.RunUntil([] { return false; }, 0);
    h.Send(1, me.Ready());
    ASSERT_TRUE(h.RunUntil([&] {
      return h.table.phase() == Phase::kPlaying && h.table.turn() == 0 && !me.turns.empty() &&
             me.turns.back().count > 0 && me.turns.back().nextSeat == me.seatBit;
    })) << "seed " << seed;
    h.Disconnect(1);
    h.Attach(2, &me);
    h.Send(2, me.Reconnect());
    h.RunUntil([] { return false; }, 0);
    ASSERT_EQ(me.reconnectResult, protocol::reconnectreply::kAccepted);
    ASSERT_EQ(me.turns.back().nextSeat, me.seatBit) << "the turn is handed over again";
    for (int s = 1; s < 3; ++s) {
      int dealt = s == h.table.landlord() ? 20 : 17;
      EXPECT_EQ(ShownPlayed(me, s), dealt - static_cast<int>(h.table.hand(s).size()))
          << "seed " << seed << " seat " << s;
    }
    EXPECT_EQ(me.multiple, h.table.multiple()) << "seed " << seed;
  }
}

TEST(Table, TheLogGivesTheMultipleAfterTheLandlordAndEachDouble) {
  TableConfig c = Config(0, 17);
  std::vector<std::string> multiples;
  c.log = [&](const std::string& line) {
    if (line.rfind("multiple ", 0) == 0) multiples.push_back(line);
  };
  ThreeAtTable t3(c);
  for (TestPlayer& x : t3.p) x.answer = false;
  t3.h.RunUntil([] { return false; }, 0);
  for (int i = 0; i < 3; ++i) t3.h.Send(i + 1, t3.p[i].Ready());
  t3.h.RunUntil([&] { return t3.p[0].deals > 0; });
  auto answer = [&](int conn, int decision) {
    protocol::BidMsg bid;
    bid.seatBit = t3.p[conn - 1].seatBit;
    bid.decision = static_cast<std::uint8_t>(decision);
    t3.h.Send(conn, bid.Build());
    t3.h.RunUntil([] { return false; }, 0);
  };
  answer(ConnOfTurn(t3), 3);
  ASSERT_EQ(multiples.size(), 1u);
  const std::string afterLandlord = multiples[0];
  answer(ConnOfTurn(t3), 1);
  ASSERT_EQ(multiples.size(), 2u);
  EXPECT_EQ(multiples[1], "multiple " + std::to_string(t3.h.table.multiple()));
  EXPECT_EQ(afterLandlord, "multiple " + std::to_string(t3.h.table.multiple() / 2));
}

TEST(Table, ComingBackOnHisOwnDoublingTurnDoesNotDoubleTwice) {
  ThreeAtTable t3(Config(0, 17));
  for (TestPlayer& x : t3.p) x.answer = false;
  t3.h.RunUntil([] { return false; }, 0);
  for (int i = 0; i < 3; ++i) t3.h.Send(i + 1, t3.p[i].Ready());
  t3.h.RunUntil([&] { return t3.p[0].deals > 0; });
  auto answer = [&](int conn, int decision) {
    protocol::BidMsg bid;
    bid.seatBit = t3.p[conn - 1].seatBit;
    bid.decision = static_cast<std::uint8_t>(decision);
    t3.h.Send(conn, bid.Build());
    t3.h.RunUntil([] { return false; }, 0);
  };
  answer(ConnOfTurn(t3), 3);  // the first bidder takes it at once
  ASSERT_EQ(t3.h.table.phase(), Phase::kDoubling);
  answer(ConnOfTurn(t3), 1);  // the first farmer doubles
  int second = ConnOfTurn(t3);
  ASSERT_NE(second, 0);
  TestPlayer& x = t3.p[second - 1];
  ASSERT_EQ(x.multiple, t3.h.table.multiple());
  t3.h.Disconnect(second);
  t3.h.Attach(8, &x);
  t3.h.Send(8, x.Reconnect());
  t3.h.RunUntil([] { return false; }, 0);
  ASSERT_EQ(x.reconnectResult, protocol::reconnectreply::kAccepted);
  auto last = protocol::DoubleStateMsg::Read(x.all.back());
  EXPECT_EQ(x.all.back().Type(), t::kDoubleStateMsg);
  EXPECT_EQ(last.nextSeat, x.seatBit);  // the turn is handed over again
  EXPECT_EQ(x.multiple, t3.h.table.multiple());
}

}  // namespace
}  // namespace pelmark::server::testing

namespace pelmark::server::testing {
namespace {

// Clients tell the players apart by account name (ready marks, a player leaving), so the
// server's own seats never take a name a client already has.
TEST(Table, TheServersSeatsTakeNoClientsName) {
  Harness h(Config(0));
  TestPlayer me("robot2");
  me.answer = false;
  h.Attach(1, &me);
  h.Send(1, me.Login());
  h.RunUntil([] { return false; }, 0);
  std::set<std::string> names;
  int infos = 0;
  for (const MessageBlock& m : me.all) {
    if (m.Type() != t::kPlayerInfoMsg) continue;
    ++infos;
    names.insert(protocol::PlayerInfoMsg::Read(m).account);
  }
  EXPECT_EQ(infos, 3);
  EXPECT_EQ(names.size(), 3u);
}

}  // namespace
}  // namespace pelmark::server::testing

namespace pelmark::server::testing {
namespace {

// The server-played seats play their first hint as the client's hint button raises it and its
// play action sends it: a soft-bomb candidate that holds the only wild card in play is the hard
// bomb 8 8 8 9, its wild card standing for its own rank, and it beats a pair straight.
TEST(FirstHint, PlaysTheBombItsCardsAreReadAs) {
  const RulesContext ctx{static_cast<std::uint32_t>(MakeCard(9, 8, true, 0)), 1};
  const std::uint32_t wild = static_cast<std::uint32_t>(MakeCard(9, 8, true, 27));
  const std::vector<std::uint32_t> hand{
      static_cast<std::uint32_t>(MakeCard(8, 1, false, 20)), static_cast<std::uint32_t>(MakeCard(8, 2, false, 21)),
      static_cast<std::uint32_t>(MakeCard(8, 4, false, 22)), wild, static_cast<std::uint32_t>(MakeCard(3, 1, false, 1))};
  int type = 0;
  std::vector<std::uint32_t> cards;
  std::vector<int> ranks;
  ASSERT_TRUE(FirstHint(ctx, hand, kPairStraight, {4, 4, 5, 5, 6, 6}, type, cards, ranks));
  EXPECT_EQ(type, kHardBomb);
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[3], wild);
  EXPECT_EQ(ranks, (std::vector<int>{8, 8, 8, 9}));
  EXPECT_TRUE(IsReading(ctx, cards, ranks, type, kPairStraight));
}

TEST(TableProps, FramesRelayedAndAType46BeforeEverySettlement) {
  for (bool props : {false, true}) {
    SCOPED_TRACE(props ? "--props" : "no props");
    TableConfig c = Config(0);
    c.props = props;
    c.startCoins = std::int64_t{1} << 40;
    ThreeAtTable t3(c);
    for (TestPlayer& x : t3.p) x.readyAfterSettlement = true;
    ASSERT_TRUE(t3.h.RunUntil([&] { return t3.AllSettled(1); }));
    for (const TestPlayer& x : t3.p) {
      for (const MessageBlock& m : x.all) {
        if (m.Type() == t::kPlayerInfoMsg) {
          EXPECT_EQ(m.U8(255), props ? 0 : 1);
        }
      }
    }
    // A frame of the plug-in from alice, and a type 46 a client must not send.
    MessageBlock frame;
    frame.SetType(t::kPropMsg44);
    for (int i = 4; i < 272; ++i) frame.SetU8(static_cast<std::size_t>(i), static_cast<std::uint8_t>(i));
    MessageBlock forged;
    forged.SetType(t::kPropMsg46);
    t3.h.Send(1, frame);
    t3.h.Send(1, forged);
    ASSERT_TRUE(t3.h.RunUntil([&] { return t3.AllSettled(2); }));
    EXPECT_TRUE(t3.h.closed.empty());
    for (int i = 0; i < 3; ++i) {
      const auto& all = t3.p[i].all;
      EXPECT_EQ(std::count(all.begin(), all.end(), frame), props && i != 0 ? 1 : 0) << i;
      // Every type 46 is the server's, one right before each settlement.
      long settlements = 0, notices = 0;
      for (std::size_t k = 0; k < all.size(); ++k) {
        notices += all[k].Type() == t::kPropMsg46;
        if (all[k].Type() != t::kHandOverMsg) continue;
        ++settlements;
        ASSERT_GT(k, 0u);
        EXPECT_EQ(all[k - 1].Type() == t::kPropMsg46, props);
      }
      EXPECT_EQ(notices, props ? settlements : 0);
    }
  }
}

}  // namespace
}  // namespace pelmark::server::testing

namespace pelmark::server::testing {
namespace {

// A stacked deal for the client's tests: every hand gives the first client seat the configured
// cards, on seat 1 as well as seat 0, with the configured wild rank, and the deck stays whole
// (the hands play out to the settlement with no card refused or missing).
TEST(Table, AStackedDealGivesTheFirstClientSeatItsCards) {
  const std::vector<int> ids = {24, 25, 26, 27, 52, 53, 4, 8};  // the four nines, both jokers, a 4, a 5
  TableConfig c = Config(4);
  c.wildRank = 9;
  c.clientHand = ids;
  c.reconnectWindowMs = 1000;
  Harness h(c);
  TestPlayer gone("alice");
  TestPlayer me("bob");
  gone.answer = false;
  me.readyAfterSettlement = true;
  h.Attach(1, &gone);
  h.Send(1, gone.Login());
  h.Attach(2, &me);
  h.Send(2, me.Login());
  h.RunUntil([] { return false; }, 0);
  ASSERT_EQ(gone.seatBit, 1);
  ASSERT_EQ(me.seatBit, 2);
  // Alice never says she is ready and goes: bob's seat 1 is the first client seat at the deal.
  h.Disconnect(1);
  ASSERT_TRUE(h.RunUntil([&] { return me.settlements.size() >= 2; }));
  EXPECT_TRUE(me.problems.empty()) << me.problems.front();
  int deals = 0;
  for (const MessageBlock& m : me.all) {
    if (m.Type() != t::kDealMsg) continue;
    ++deals;
    const protocol::DealMsg d = protocol::DealMsg::Read(m);
    EXPECT_EQ(CardRank(static_cast<CardCode>(d.wildCard)), 9);
    std::set<int> dealt;
    for (std::uint32_t code : d.cards) {
      dealt.insert(CardId(static_cast<CardCode>(code)));
      EXPECT_EQ(IsWild(static_cast<CardCode>(code)), CardRank(static_cast<CardCode>(code)) == 9);
    }
    EXPECT_EQ(dealt.size(), protocol::deal::kCardCount);
    for (int id : ids) EXPECT_TRUE(dealt.count(id)) << "card " << id << ", deal " << deals;
  }
  EXPECT_GE(deals, 2);
}

}  // namespace
}  // namespace pelmark::server::testing
