/*
 * Exercises FakeSocket, the scripted socket that other tests drive. Hooks such as onConnect and
 * onSend let a test decide each connect's outcome and answer each send. Fields such as connects,
 * sent, refusedSends and closeCalls record what was asked of the fake. Given a virtual-clock
 * PollLoop, the *After steps wait until RunFor moves time past them.
 */
#include "support/fake_socket.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/poll_loop.h"

namespace pelmark::support {
namespace {

using namespace platform;  // the fakes stand in for these interfaces

using Bytes = std::vector<std::uint8_t>;

// The hook runs once per Connect. The first call makes attempt 1 and fails the connect
// (kSocketError); the second makes it 2 and succeeds. Both targets are recorded in connects.
TEST(FakeSocketTest, ScriptsAConnectThatFailsThenSucceeds) {
  FakeSocket sock;
  int attempt = 0;
  sock.onConnect = [&](FakeSocket& s) { s.FinishConnect(++attempt == 2); };
  sock.RemoteHost = "10.0.0.1";
  sock.RemotePort = 9000;
  sock.Connect();
  EXPECT_EQ(sock.State(), kSocketError);
  sock.Connect();
  EXPECT_EQ(sock.State(), kSocketConnected);
  ASSERT_EQ(sock.connects.size(), 2u);
  EXPECT_EQ(sock.connects[1], std::make_pair(std::string("10.0.0.1"), 9000));

  // Without a hook the connect stays pending until the test finishes it.
  FakeSocket pending;
  pending.Connect();
  EXPECT_EQ(pending.State(), kSocketConnecting);
}

// Before FinishConnect(true), a send is refused and only counted. Afterwards, onSend answers the
// four-byte request starting with 5 by Arrive({5, 0}), so OnDataArrival runs within SendData and
// sees 2. The one-byte send matches nothing and gets no reply.
TEST(FakeSocketTest, RecordsSendsOnlyWhileConnectedAndCanAnswerThem) {
  FakeSocket sock;
  const Bytes greeting = {5, 2, 0, 2};
  EXPECT_FALSE(sock.SendData(greeting));
  EXPECT_EQ(sock.refusedSends, 1);
  EXPECT_TRUE(sock.sent.empty());

  sock.FinishConnect(true);
  Bytes arrived;
  sock.OnDataArrival = [&](std::int32_t total) {
    EXPECT_EQ(total, 2);
    arrived = sock.GetData();
  };
  sock.onSend = [](FakeSocket& s, std::span<const std::uint8_t> req) {
    if (req.size() == 4 && req[0] == 5) s.Arrive({5, 0});
  };
  EXPECT_TRUE(sock.SendData(greeting));
  EXPECT_TRUE(sock.SendData(Bytes{9}));
  EXPECT_EQ(arrived, (Bytes{5, 0}));
  ASSERT_EQ(sock.sent.size(), 2u);
  EXPECT_EQ(sock.SentBytes(), (Bytes{5, 2, 0, 2, 9}));
}

TEST(FakeSocketTest, ArrivalsAccumulateUntilReadAndPeerCloseFiresClose) {
  FakeSocket sock;
  sock.FinishConnect(true);
  std::vector<std::int32_t> totals;
  // The handler is given the count now waiting, not the size of one arrival: 3, then 3 + 1 = 4.
  // GetData takes all four bytes.
  sock.OnDataArrival = [&](std::int32_t total) { totals.push_back(total); };
  sock.Arrive({1, 2, 3});
  sock.Arrive({4});
  EXPECT_EQ(totals, (std::vector<std::int32_t>{3, 4}));
  EXPECT_EQ(sock.GetData(), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(sock.Waiting(), 0u);

  int closes = 0;
  // PeerClose moves the state to kSocketClosing before OnClose runs, and the handler's Close ends
  // it at kSocketClosed.
  sock.OnClose = [&] {
    ++closes;
    EXPECT_EQ(sock.State(), kSocketClosing);
    sock.Close();
  };
  sock.PeerClose();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(sock.State(), kSocketClosed);
  EXPECT_EQ(sock.closeCalls, 1);
}

// Times count from 0. The connect finishes at 300, so it is still pending after 299 ms and
// connected after 301. The data arrives at 500 and the close at 900. No handler calls Close, so
// the state stays kSocketClosing.
TEST(FakeSocketTest, ScriptedStepsRunOnTheLoopsClock) {
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
  FakeSocket sock(&loop);
  std::vector<std::string> events;
  sock.onConnect = [](FakeSocket& s) { s.FinishConnectAfter(300, true); };
  sock.OnDataArrival = [&](std::int32_t n) { events.push_back("data " + std::to_string(n)); };
  sock.OnClose = [&] { events.push_back("close"); };
  sock.Connect();
  sock.ArriveAfter(500, Bytes(272, 1));
  sock.PeerCloseAfter(900);

  loop.RunFor(299);
  EXPECT_EQ(sock.State(), kSocketConnecting);
  loop.RunFor(2);
  EXPECT_EQ(sock.State(), kSocketConnected);
  loop.RunFor(250);
  EXPECT_EQ(events, (std::vector<std::string>{"data 272"}));
  loop.RunFor(500);
  EXPECT_EQ(events, (std::vector<std::string>{"data 272", "close"}));
  EXPECT_EQ(sock.State(), kSocketClosing);
  loop.RunFor(5000);  // each step ran once
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(loop.TimerCount(), 0);
}

TEST(FakeSocketTest, StepsOfADestroyedFakeNeverRun) {
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
  auto sock = std::make_unique<FakeSocket>(&loop);
  sock->ArriveAfter(10, Bytes{1});
  sock.reset();
  loop.RunFor(100);
  EXPECT_EQ(loop.TimerCount(), 0);
}

// Each case destroys the fake from inside its own event. The rest of the handler and the event
// runner must still finish after the destroy.
TEST(FakeSocketTest, AHandlerMayGoOnAfterDestroyingTheFake) {
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
  for (bool inClose : {false, true}) {
    auto sock = std::make_unique<FakeSocket>(&loop);
    int after = 0;
    auto destroy = [&sock, &after] {
      sock.reset();
      ++after;
    };
    if (inClose) {
      sock->OnClose = destroy;
      sock->PeerCloseAfter(10);
    } else {
      sock->OnDataArrival = [destroy](std::int32_t) { destroy(); };
      sock->ArriveAfter(10, Bytes{1});
    }
    std::vector<std::string> wrapped;  // the runner's captures outlive the fake too
    sock->SetEventRunner([&wrapped, tag = std::string(40, 'e')](const std::function<void()>& e) {
      e();
      wrapped.push_back(tag);
    });
    loop.RunFor(100);
    EXPECT_EQ(sock, nullptr) << inClose;
    EXPECT_EQ(after, 1) << inClose;
    EXPECT_EQ(wrapped, std::vector<std::string>{std::string(40, 'e')}) << inClose;
  }
}

}  // namespace
}  // namespace pelmark::support
