// Floods from another player end to end: pelmark-server as a child, the victim client in-process
// on a real clock, and an attacker on bare sockets. A seated player floods the table with props
// frames; someone logs in under fresh names and leaves again as fast as he can. The victim lives
// through it and plays a hand to its settlement afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "connection/command_line.h"
#include "fixture.h"
#include "process.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "session/session.h"
#include "socket_client.h"
#include "support/test_client.h"
#include "table.h"
#include "table/main_form.h"
#include "test_player.h"

namespace pelmark::e2e {
namespace {

namespace msgtype = protocol::msgtype;
using server::testing::SocketClient;
using server::testing::TestPlayer;

class Flood : public E2e {
 protected:
  // The server with props on and quick clocks, and the victim seated with its props off (the
  // frames reach its ring all the same).
  void Start() {
    server_ = std::make_unique<Process>(std::vector<std::string>{
        PELMARK_SERVER_EXE, "--port", "0", "--props", "--robot-delay", "0", "--turn-time", "3", "--seed", "2",
        "--verbose"});
    port_ = ServerPort(*server_);
    ASSERT_GT(port_, 0) << LogTail();
    t_ = std::make_unique<support::TestClient>(support::TestClientOptions{.realNetwork = true});
    session::Start(t_->c, connection::ParseCommandLine("victim$pw$127.0.0.1$" + std::to_string(port_) +
                                                       "$$0$$0$$$0$$$0$0$"));
    ASSERT_FALSE(t_->c.Ended());
    ASSERT_TRUE(Run([&] { return c().session.PlayerCount == 3; })) << LogTail();
  }

  Client& c() { return t_->c; }

  // The end of the server's log, for a failure's message (a flood logs a great deal).
  std::string LogTail() const {
    const std::string& log = server_->Log();
    return log.substr(log.size() > 8000 ? log.size() - 8000 : 0);
  }

  // The victim's player: bid and doubling turns answered by the clock at the next second, play
  // turns by clicks (a pass where one is allowed, else the hint's cards).
  void Act() {
    if (c().Ended()) return;
    table::MainForm& f = *c().MainForm;
    if (!c().hand.MyTurn) {
      HurryClocks(c());
      return;
    }
    const auto ready = [](const toolkit::Control& b) { return b.Visible() && b.Enabled(); };
    if (!ready(f.Operation[0])) return;
    if (ready(f.Operation[2])) {
      ClickAt(f, f.Operation[2]);
    } else {
      ClickAt(f, f.Operation[1]);
      if (c().hand.MyTurn) ClickAt(f, f.Operation[0]);
    }
  }

  // Runs the victim (and `also`, once a turn of its loop) until `done`, the deadline or its end.
  template <class Done, class Also>
  bool Run(Done done, Also also, int ms = kStepMs) {
    return RunUntil(*t_, [&] {
      Act();
      also();
      server_->Pump(0);
      return done();
    }, ms);
  }
  template <class Done>
  bool Run(Done done, int ms = kStepMs) {
    return Run(done, [] {}, ms);
  }

  // The victim plays a whole hand to its settlement, pressing Ready whenever it is up; `also`
  // runs once a turn of its loop.
  template <class Also>
  void PlaysAHand(Also also) {
    const int settled = c().table.GameCount;
    const toolkit::Image& ready = c().MainForm->AnNiu[2];
    EXPECT_TRUE(Run([&] {
      if (ready.Visible() && ready.Enabled() && !c().table.ButtonDone[2]) {
        ClickAt(*c().MainForm, ready, ready.Width() / 2, ready.Height() / 2);
      }
      return c().table.GameCount > settled;
    }, also, 150000)) << LogTail();
    EXPECT_FALSE(c().Ended());
  }

  std::unique_ptr<Process> server_;
  int port_ = 0;
  std::unique_ptr<support::TestClient> t_;
};

// A seated player sends 130 frames of the props plug-in at once, then 30 a second: more than
// the victim's receive ring holds, faster than it takes them. The server passes on its
// allowance, the victim's ring drops frames rather than end the client, and the victim plays
// on with the flooder at the table.
TEST_F(Flood, APropsFrameFloodDoesNotEndTheOtherClient) {
  Start();
  TestPlayer mallory("mallory");
  mallory.readyAfterSettlement = true;
  SocketClient socket;
  ASSERT_TRUE(socket.Connect(static_cast<std::uint16_t>(port_)));  // the server is another process
  socket.Send(mallory.Login());
  const auto pumpMallory = [&] {
    for (const auto& m : socket.Read()) {
      for (const auto& answer : mallory.Handle(m)) socket.Send(answer);
    }
  };
  ASSERT_TRUE(Run([&] { return mallory.loggedIn && mallory.seatBit != 0; }, pumpMallory)) << LogTail();

  protocol::MessageBlock frame;
  frame.SetType(msgtype::kPropMsg44);
  frame.SetU8(protocol::header::kSeat.offset, mallory.seatBit);
  const std::string one(frame.bytes().begin(), frame.bytes().end());
  std::string burst;
  for (int k = 0; k < 130; ++k) burst += one;
  socket.SendRaw(burst);
  // 30 a second for the flood's time, and on through the hand after it.
  const std::int64_t start = NowMs();
  int sent = 130;
  const auto flood = [&] {
    pumpMallory();
    for (; sent - 130 < (NowMs() - start) * 30 / 1000; ++sent) socket.SendRaw(one);
  };
  EXPECT_FALSE(Run([&] { return c().Ended(); }, flood, 5000)) << LogTail();
  ASSERT_FALSE(c().Ended());
  PlaysAHand(flood);
  // The flood reached the victim as far as the server's allowance lets it.
  server_->Pump(200);
  const std::int64_t floodMs = NowMs() - start;
  const int passedOn = BlocksLogged(server_->Log(), "out ", msgtype::kPropMsg44);
  EXPECT_GE(passedOn, server::Table::kPropsBurst);
  EXPECT_LE(passedOn, server::Table::kPropsBurst + 1 + floodMs * server::Table::kPropsPerSecond / 1000);
  std::printf("%d props frames sent in %lld ms, %d passed on to the victim\n", sent,
              static_cast<long long>(floodMs), passedOn);
}

// Between hands someone logs in under a fresh name and leaves at once, again and again as fast
// as he can, on a thread of his own, from 40 addresses in turn (none of them the victim's). Each
// round that gets a seat sends the victim some five messages of the table's; the server lets an
// address, and all of them together, join a few times at once, then once every few seconds,
// and the victim lives and plays a hand afterwards.
TEST_F(Flood, JoiningAndLeavingAgainAndAgainDoesNotEndTheOtherClient) {
  Start();
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::atomic<int> joined{0};
  std::thread attacker([&] {
    for (int k = 0; !stop; ++k) {
      TestPlayer p("j" + std::to_string(k));
      p.answer = false;
      SocketClient s;
      const std::string from = "127.0.0." + std::to_string(2 + k % 40);
      if (!s.Connect(static_cast<std::uint16_t>(port_), from.c_str())) continue;
      s.Send(p.Login());
      protocol::MessageBlock m;
      while (!(p.loginResult != 0 && (!p.loggedIn || p.seatBit != 0)) && s.WaitFor(m, 2000)) p.Handle(m);
      if (p.loggedIn) {
        protocol::SeatMsg leave;
        leave.seatBit = p.seatBit;
        s.Send(leave.Build());
        s.WaitClosed(2000);  // the leave taken: the server closes the connection
        ++joined;
      }
      ++rounds;
    }
  });
  struct Joined {  // the attacker stops with the test, a failed assertion included
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Joined() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } join{stop, attacker};
  EXPECT_FALSE(Run([&] { return c().Ended(); }, 5000)) << LogTail();
  stop = true;
  attacker.join();
  ASSERT_FALSE(c().Ended());
  std::printf("%d rounds of join and leave, %d of them seated\n", rounds.load(), joined.load());
  EXPECT_GT(rounds.load(), 20);
  PlaysAHand([] {});
}

}  // namespace
}  // namespace pelmark::e2e
