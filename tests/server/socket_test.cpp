// The server on real sockets, in-process: three bare-socket players play whole hands, one of
// them drops and comes back in the middle of a hand, and malformed input is dropped without
// losing the connection. Each wait is bounded by a deadline; the loop polls, never sleeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "common/card.h"
#include "hand_checks.h"
#include "server.h"
#include "socket_client.h"

namespace pelmark::server::testing {
namespace {

constexpr int kDeadlineMs = 20000;

struct Seat {
  explicit Seat(const char* name) : player(name) {}
  TestPlayer player;
  SocketClient socket;
};

class OnSockets {
 public:
  explicit OnSockets(int wild, std::uint32_t seed = 3, std::vector<TableConfig::Cut> cuts = {})
      : server_(Config(wild, seed, std::move(cuts))) {
    std::string error;
    EXPECT_TRUE(server_.Listen("127.0.0.1", 0, &error)) << error;
    const char* names[] = {"ann", "ben", "cid"};
    for (int i = 0; i < 3; ++i) {
      seats[i] = std::make_unique<Seat>(names[i]);
      seats[i]->player.bidWith = i + 1;
      seats[i]->player.doubles = i == 0;
      EXPECT_TRUE(seats[i]->socket.Connect(server_.port()));
      seats[i]->socket.Send(seats[i]->player.Login());
    }
  }

  static TableConfig Config(int wild, std::uint32_t seed, std::vector<TableConfig::Cut> cuts) {
    TableConfig c;
    c.wildCount = wild;
    c.seed = seed;
    c.cuts = std::move(cuts);
    return c;
  }

  // Runs the server and the players until done() holds or the deadline passes.
  template <typename Done>
  bool Pump(Done done, int deadlineMs = kDeadlineMs) {
    std::int64_t end = MonotonicMs() + deadlineMs;
    while (!done()) {
      if (MonotonicMs() > end) return false;
      server_.RunOnce(2);
      for (auto& s : seats) {
        for (const auto& m : s->socket.Read()) {
          for (const auto& answer : s->player.Handle(m)) s->socket.Send(answer);
        }
      }
    }
    return true;
  }

  bool Settled(std::size_t n) {
    return std::all_of(std::begin(seats), std::end(seats),
                       [&](const auto& s) { return s->player.settlements.size() >= n; });
  }

  GameServer& server() { return server_; }
  std::unique_ptr<Seat> seats[3];

 private:
  GameServer server_;
};

class SocketHands : public ::testing::TestWithParam<int> {};

TEST_P(SocketHands, ThreePlayersPlayToTheSettlement) {
  OnSockets t(GetParam());
  for (auto& s : t.seats) s->player.readyAfterSettlement = true;
  ASSERT_TRUE(t.Pump([&] { return t.Settled(2); }));
  for (auto& s : t.seats) {
    EXPECT_TRUE(s->player.problems.empty()) << s->player.account;
    EXPECT_EQ(s->player.wildCount, GetParam());
    EXPECT_EQ(s->player.deals, 2);
  }
  CheckLastHand(t.seats[0]->player, t.seats[1]->player, t.seats[2]->player);
}

INSTANTIATE_TEST_SUITE_P(WildCards, SocketHands, ::testing::Values(0, 4));

// The --verbose log shows a play and its echo up to the last card, so a check can read every
// card back: each seat's logged echoes are the play messages it got, card for card, and each
// logged play names the cards of the echo that follows it. Other blocks stay at 24 bytes.
TEST(Sockets, TheLogShowsEveryCardOfAPlayAndItsEcho) {
  OnSockets t(4, 11);
  std::vector<std::string> log;
  t.server().SetLog([&](const std::string& line) { log.push_back(line); });
  ASSERT_TRUE(t.Pump([&] { return t.Settled(1); }));
  auto block = [](const std::string& hex) {
    std::vector<std::uint8_t> bytes(protocol::kMessageSize, 0);
    for (std::size_t i = 0; i + 1 < hex.size() && i / 2 < bytes.size(); i += 2) {
      bytes[i / 2] = static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return protocol::MessageBlock::FromBytes(bytes);
  };
  std::map<int, std::vector<protocol::PlayStateMsg>> echoes;  // by connection
  std::vector<protocol::PlayMsg> plays;
  std::vector<protocol::PlayStateMsg> echoOfPlay;
  bool awaitingEcho = false;
  for (const std::string& line : log) {
    const bool in = line.rfind("in  ", 0) == 0;
    if (!in && line.rfind("out ", 0) != 0) continue;
    const std::size_t space = line.find(' ', 4);
    const int conn = std::stoi(line.substr(4, space - 4));
    const std::string hex = line.substr(space + 1);
    const protocol::MessageBlock m = block(hex);
    if (in && m.Type() == protocol::msgtype::kPlayMsg) {
      EXPECT_EQ(hex.size(), 2 * protocol::play::kWildEntries.End());
      const protocol::PlayMsg p = protocol::PlayMsg::Read(m);
      if (p.kind == protocol::play::kKindPlay) {
        plays.push_back(p);
        awaitingEcho = true;
      }
    } else if (!in && m.Type() == protocol::msgtype::kPlayStateMsg) {
      EXPECT_EQ(hex.size(), 2 * protocol::playstate::kCards.End());
      const protocol::PlayStateMsg e = protocol::PlayStateMsg::Read(m);
      echoes[conn].push_back(e);
      if (awaitingEcho && e.count > 0) {
        echoOfPlay.push_back(e);
        awaitingEcho = false;
      }
    } else {
      EXPECT_EQ(hex.size(), 48u) << line;
    }
  }
  ASSERT_EQ(echoes.size(), 3u);
  for (const auto& [conn, got] : echoes) {
    const std::vector<protocol::PlayStateMsg>& want = t.seats[0]->player.turns;
    ASSERT_EQ(got.size(), want.size()) << "connection " << conn;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].count, want[i].count) << i;
      EXPECT_EQ(got[i].comboType, want[i].comboType) << i;
      EXPECT_EQ(got[i].cards, want[i].cards) << i;
    }
  }
  ASSERT_FALSE(plays.empty());
  ASSERT_EQ(echoOfPlay.size(), plays.size());
  bool wildSeen = false;
  for (std::size_t i = 0; i < plays.size(); ++i) {
    ASSERT_EQ(echoOfPlay[i].count, plays[i].count) << i;
    std::size_t w = 0;
    for (std::size_t k = 0; k < plays[i].count; ++k) {
      const auto code = static_cast<CardCode>(echoOfPlay[i].cards[k]);
      EXPECT_EQ(CardId(code), plays[i].cardIds[k]) << i << " card " << k;
      if (IsWild(code)) {
        wildSeen = true;
        ASSERT_LT(w, plays[i].wildCount) << i;
        EXPECT_EQ(StoodForRank(code), StoodForRank(static_cast<CardCode>(plays[i].wildEntries[w++]))) << i;
      }
    }
  }
  EXPECT_TRUE(wildSeen) << "no client played a wild card: pick another seed";
}

TEST(Sockets, AReconnectionInTheMiddleOfAHandResumesIt) {
  OnSockets t(4, 9);
  Seat& ann = *t.seats[0];
  ASSERT_TRUE(t.Pump([&] { return ann.player.plays + ann.player.passes >= 2; }));
  ASSERT_EQ(t.server().table().phase(), Phase::kPlaying);
  ann.socket.Close();
  // The table waits for her once her turn comes; the others' turns go on meanwhile.
  ASSERT_TRUE(t.Pump([&] {
    return t.server().table().turn() == BitIndex(static_cast<std::int16_t>(ann.player.seatBit));
  }));
  ASSERT_TRUE(ann.socket.Connect(t.server().port()));
  ann.socket.Send(ann.player.Reconnect());
  ASSERT_TRUE(t.Pump([&] { return t.Settled(1); }));
  EXPECT_EQ(ann.player.reconnectResult, protocol::reconnectreply::kAccepted);
  for (auto& s : t.seats) EXPECT_TRUE(s->player.problems.empty()) << s->player.account;
  CheckLastHand(t.seats[0]->player, t.seats[1]->player, t.seats[2]->player);
}

// A cut on purpose on a real socket, at every client seat's 30th block (in the plays): the
// block's first bytes arrive, then the end of the stream; after the reconnection the block
// comes whole, and the hand is played out.
TEST(Sockets, ACutLeavesTheBlocksFirstBytesAndTheReconnectionGetsItWhole) {
  OnSockets t(2, 5, {{30, 100}});
  struct Cut {
    std::vector<std::uint8_t> start;
    std::size_t resumedAt = 0;
  };
  std::vector<Cut> cuts(3);
  ASSERT_TRUE(t.Pump([&] {
    for (int i = 0; i < 3; ++i) {
      Seat& s = *t.seats[i];
      if (s.socket.open()) continue;
      if (!cuts[i].start.empty()) return false;  // cut twice
      cuts[i].start = s.socket.partial();
      cuts[i].resumedAt = s.player.all.size();
      if (!s.socket.Connect(t.server().port())) return false;
      s.socket.Send(s.player.Reconnect());
    }
    return t.Settled(1);
  }));
  for (int i = 0; i < 3; ++i) {
    const TestPlayer& p = t.seats[i]->player;
    ASSERT_EQ(cuts[i].start.size(), 100u) << p.account;
    EXPECT_EQ(cuts[i].resumedAt, 29u) << p.account;
    EXPECT_EQ(p.reconnectResult, protocol::reconnectreply::kAccepted);
    ASSERT_GT(p.all.size(), cuts[i].resumedAt + 1);
    EXPECT_EQ(p.all[cuts[i].resumedAt].Type(), protocol::msgtype::kReconnectReplyMsg);
    const auto& whole = p.all[cuts[i].resumedAt + 1].bytes();
    EXPECT_TRUE(std::equal(cuts[i].start.begin(), cuts[i].start.end(), whole.begin()))
        << p.account;
    EXPECT_TRUE(p.problems.empty()) << p.account;
  }
  CheckLastHand(t.seats[0]->player, t.seats[1]->player, t.seats[2]->player);
}

// A seated player floods the table with 140 chat lines over the socket: the others get the
// server's allowance of them and go on being served.
TEST(Sockets, AChatFloodReachesTheOthersOnlyUpToTheAllowance) {
  OnSockets t(0);
  for (auto& s : t.seats) s->player.answer = false;
  ASSERT_TRUE(t.Pump([&] {
    return std::all_of(std::begin(t.seats), std::end(t.seats),
                       [](const auto& s) { return s->player.loggedIn; });
  }));
  Seat& ann = *t.seats[0];
  Seat& ben = *t.seats[1];
  auto chats = [](const Seat& s) {
    return std::count_if(s.player.all.begin(), s.player.all.end(),
                         [](const MessageBlock& m) { return m.Type() == protocol::msgtype::kChatMsg; });
  };
  const std::int64_t start = MonotonicMs();
  protocol::ChatMsg spam;
  spam.seatBit = ann.player.seatBit;
  spam.text = "spam";
  for (int k = 0; k < 140; ++k) ann.socket.Send(spam.Build());
  protocol::KeepAliveMsg ka;
  ka.seatBit = ben.player.seatBit;
  ben.socket.Send(ka.Build());
  ASSERT_TRUE(t.Pump([&] { return ben.player.all.back().Type() == protocol::msgtype::kKeepAliveMsg; }));
  t.Pump([] { return false; }, 200);
  const std::int64_t elapsedMs = MonotonicMs() - start;
  EXPECT_GE(chats(ben), Table::kChatBurst);
  EXPECT_LE(chats(ben), Table::kChatBurst + 1 + elapsedMs * Table::kChatPerSecond / 1000);
  EXPECT_TRUE(ann.socket.open());
  EXPECT_TRUE(ben.socket.open());
}

TEST(Sockets, MalformedMessagesAreDroppedAndTheConnectionSurvives) {
  OnSockets t(0);
  for (auto& s : t.seats) s->player.answer = false;
  Seat& ann = *t.seats[0];
  ASSERT_TRUE(t.Pump([&] { return ann.player.seatBit != 0 && ann.player.loggedIn; }));
  protocol::KeepAliveMsg ka;
  ka.seatBit = static_cast<std::uint8_t>(ann.player.seatBit == 1 ? 2 : 1);  // not her seat
  MessageBlock junk;
  junk.SetType(0xEE);
  junk.bytes().fill(0xEE);
  MessageBlock hugePlay = protocol::PlayMsg::Pass(ann.player.seatBit).Build();
  hugePlay.SetU8(protocol::play::kKind, protocol::play::kKindPlay);
  hugePlay.SetU8(protocol::play::kCount, 255);
  protocol::ChatMsg nowhere;
  nowhere.seatBit = ann.player.seatBit;
  nowhere.target = 3;  // two seats at once
  nowhere.text = "x";
  for (const MessageBlock& bad : {ka.Build(), junk, hugePlay, nowhere.Build()}) ann.socket.Send(bad);
  ka.seatBit = ann.player.seatBit;
  ann.socket.Send(ka.Build());
  std::size_t seen = ann.player.all.size();
  ASSERT_TRUE(t.Pump([&] {
    return ann.player.all.size() > seen && ann.player.all.back().Type() == protocol::msgtype::kKeepAliveMsg;
  }));
  EXPECT_TRUE(ann.socket.open());
  // Half a block, then the rest: the server waits for the whole block.
  const MessageBlock whole = ka.Build();
  std::string bytes(whole.bytes().begin(), whole.bytes().end());
  ann.socket.SendRaw(bytes.substr(0, 100));
  t.server().RunOnce(5);
  ann.socket.SendRaw(bytes.substr(100));
  seen = ann.player.all.size();
  ASSERT_TRUE(t.Pump([&] { return ann.player.all.size() > seen; }));
  EXPECT_EQ(ann.player.all.back().Type(), protocol::msgtype::kKeepAliveMsg);
}

}  // namespace
}  // namespace pelmark::server::testing

namespace pelmark::server::testing {
namespace {

TEST(Sockets, AConnectionThatNeverLogsInIsClosed) {
  std::int64_t now = 0;
  GameServer server(TableConfig{}, [&] { return now; });
  std::string error;
  ASSERT_TRUE(server.Listen("127.0.0.1", 0, &error)) << error;
  SocketClient idle;
  ASSERT_TRUE(idle.Connect(server.port()));
  for (int i = 0; i < 20; ++i) server.RunOnce(5);  // accepts it
  now += GameServer::kDefaultLoginTimeoutMs;
  for (int i = 0; i < 5; ++i) server.RunOnce(5);
  idle.Read();
  EXPECT_FALSE(idle.closedByPeer);
  now += 1;
  for (int i = 0; i < 20 && !idle.closedByPeer; ++i) {
    server.RunOnce(5);
    idle.Read();
  }
  EXPECT_TRUE(idle.closedByPeer);
}

}  // namespace
}  // namespace pelmark::server::testing

namespace pelmark::server::testing {
namespace {

// A stream of random bytes in random pieces: the server cuts it into blocks, drops them, puts
// the sender out, and still takes a proper player afterwards.
TEST(Sockets, RandomBytesDoNotHurtTheServer) {
  GameServer server(TableConfig{});
  std::string error;
  ASSERT_TRUE(server.Listen("127.0.0.1", 0, &error)) << error;
  SocketClient noise;
  ASSERT_TRUE(noise.Connect(server.port()));
  std::mt19937 rng(17);
  std::string bytes(272 * 40 + 100, '\0');
  for (char& b : bytes) b = static_cast<char>(rng());
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t n = std::min<std::size_t>(1 + rng() % 700, bytes.size() - at);
    noise.SendRaw(bytes.substr(at, n));
    at += n;
    server.RunOnce(1);
    noise.Read();
  }
  std::int64_t end = MonotonicMs() + kDeadlineMs;
  while (!noise.closedByPeer && MonotonicMs() < end) {
    server.RunOnce(5);
    noise.Read();
  }
  EXPECT_TRUE(noise.closedByPeer);

  SocketClient good;
  ASSERT_TRUE(good.Connect(server.port()));
  TestPlayer p("after");
  good.Send(p.Login());
  end = MonotonicMs() + kDeadlineMs;
  while (!p.loggedIn && MonotonicMs() < end) {
    server.RunOnce(5);
    for (const auto& m : good.Read()) p.Handle(m);
  }
  EXPECT_TRUE(p.loggedIn);
}

}  // namespace
}  // namespace pelmark::server::testing
