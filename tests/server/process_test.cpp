// The pelmark-server program itself: --help, and the script mode driving a short exchange with
// a bare-socket client, passing and failing. The program runs as a child process; every wait
// is bounded.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "child.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "server.h"
#include "socket_client.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "test_player.h"

namespace pelmark::server::testing {
namespace {

// Writes `text` to a file called `name` in the temporary folder and returns its path. The unnamed
// ofstream is destroyed at the end of the statement, so the file is flushed and closed before any
// child process reads it.
std::string WriteScript(const support::TempFolder& dir, const std::string& name,
                        const std::string& text) {
  std::string path = dir / name;
  std::ofstream(path) << text;
  return path;
}

// The help goes to stdout, starts with the usage line and exits with 0. The text from Usage() must
// also contain figures built from the same constants the server and the table use, so changing one
// of those constants without changing the help fails here.
TEST(Program, HelpSaysHowToUseIt) {
  Child c({"--help"});
  ASSERT_TRUE(c.started());
  EXPECT_EQ(c.Line(5000), "Usage: pelmark-server [options]");
  EXPECT_EQ(c.Wait(5000), 0);
  // What it tells a newcomer holds: the figures are the ones the server works with.
  std::string help;
  // Newlines become spaces, runs of spaces shrink to one and leading spaces are dropped. A phrase
  // wrapped across lines in Usage() then matches as one line: "a\n   b" becomes "a b".
  for (char ch : Usage()) {
    if (ch == '\n') ch = ' ';
    if (ch != ' ' || (!help.empty() && help.back() != ' ')) help += ch;
  }
  TableConfig table;
  // Integer division: 1500 ms would give "1", so a window that is not a whole number of seconds
  // would be expected in the help rounded down.
  auto secs = [](int ms) { return std::to_string(ms / 1000); };
  const std::vector<std::string> facts = {
      "keeps the seat for " + secs(table.reconnectWindowMs) + " s",
      "1 accepted",
      "2 no seat",
      "a login with that account gets 2 meanwhile",
      "3 verification failed: an empty account, an account with characters outside ASCII",
      "After " + std::to_string(table.maxFailedReconnects) + " failed attempts from one address within " +
          secs(table.reconnectLockMs) + " s",
      "is taken at once and never refused",
      "failed requests are answered one a second",
      "chat, " + std::to_string(Table::kChatBurst) + " lines at once, then " +
          std::to_string(Table::kChatPerSecond) + " a second",
      "frames (types 44 and 45), " + std::to_string(Table::kPropsBurst) + " at once, then " +
          std::to_string(Table::kPropsPerSecond) + " a second",
      "one address may take a seat " + std::to_string(Table::kJoinBurst) + " times at once, then once every " +
          std::to_string(Table::kJoinEverySecs) + " s, and all addresses together " +
          std::to_string(Table::kTableJoinBurst) + " times at once, then once every " +
          std::to_string(Table::kTableJoinEverySecs) + " s",
      "at most " + std::to_string(NetServer::kMaxConnections) + " at once",
      "the oldest from the address with the most of them, whatever that address",
      "1 to 3600 (default " + secs(GameServer::kDefaultLoginTimeoutMs) + ")",
      "--drop-after N[/B]",
      "B bytes (0-" + std::to_string(protocol::kMessageSize - 1) + ", default 0)",
      "1-" + std::to_string(protocol::deal::kCardCount) + " different card ids",
      "a play and its echo up to the last card, any other message its first 24 bytes",
  };
  for (const std::string& fact : facts) {
    EXPECT_NE(help.find(fact), std::string::npos) << fact;
  }
  // An unknown option makes the program exit with 2, and stderr names the option.
  Child bad({"--wild", "5"});
  EXPECT_EQ(bad.Wait(5000), 2);
  EXPECT_NE(bad.Stderr().find("--wild"), std::string::npos);
}

// The client side of the exchange the script below expects.
void LogIn(SocketClient& s, std::uint8_t& seat) {
  protocol::LoginMsg login;
  login.account = "alice";
  login.password = "pw";
  s.Send(login.Build());
  MessageBlock m;
  // On a timeout the ASSERT returns at once, so `seat` keeps whatever value the caller gave it.
  ASSERT_TRUE(s.WaitFor(m, 5000));
  auto reply = protocol::LoginReplyMsg::Read(m);
  EXPECT_EQ(reply.result, 1);
  EXPECT_EQ(reply.turnSecs, 25);
  ASSERT_TRUE(s.WaitFor(m, 5000));
  auto info = protocol::PlayerInfoMsg::Read(m);
  EXPECT_EQ(info.nick, "Alice");
  seat = info.ownSeat;
}

// Connects to a scripted server, logs in and sends one keep-alive; returns the seat given.
std::uint8_t LogInAndKeepAlive(Child& c, SocketClient& s) {
  // Port() waits up to 15 s for the child's "port N" line and gives 0 if the line is missing or
  // malformed.
  std::uint16_t port = c.Port();
  EXPECT_NE(port, 0);
  std::uint8_t seat = 0;
  // A failure is recorded, but the function still returns seat 0, so the caller can go on to check
  // the child's exit status and log.
  if (port == 0 || !s.Connect(port)) {
    ADD_FAILURE() << "cannot reach the scripted server";
    return seat;
  }
  LogIn(s, seat);
  protocol::KeepAliveMsg ka;
  ka.seatBit = seat;
  s.Send(ka.Build());
  return seat;
}

// The script answers the login with the values LogIn checks, including seat 2. It then expects a
// keep-alive (type 24) naming seat 2 within 3 s, writes two raw bytes that are not a whole block,
// and closes. The client sees the close and the script exits with 0.
TEST(Program, ScriptModeDrivesAShortExchange) {
  support::TempFolder dir;
  std::string path = WriteScript(dir, "ok.script",
                                      "# a login and a keep-alive\n"
                                      "expect 18 6=0 14=1 16=\"alice\" 32=\"pw\"\n"
                                      "send 18 15=1 11=25\n"
                                      "send 20 6=2 226=2 16=\"Alice\" 168=\"alice\"\n"
                                      "expect 24 6=2 timeout=3000\n"
                                      "sendraw 00ff\n"
                                      "close\n");
  Child c({"--script", path});
  SocketClient s;
  EXPECT_EQ(LogInAndKeepAlive(c, s), 2);
  EXPECT_TRUE(s.WaitClosed(5000));
  EXPECT_EQ(c.Wait(5000), 0) << c.Stderr();
}

// After a close the script goes on with the client's next connection: a reconnection.
TEST(Program, ScriptModeTalksToTheReconnectionAfterAClose) {
  support::TempFolder dir;
  // After the close the script waits up to 5 s for a type 28 block carrying "alice", then answers
  // it with type 29 and result 0.
  std::string path = WriteScript(dir, "again.script",
                                 "expect 18\n"
                                 "send 18 15=1 11=25\n"
                                 "send 20 6=2 226=2 16=\"Alice\" 168=\"alice\"\n"
                                 "close\n"
                                 "expect 28 16=\"alice\" timeout=5000\n"
                                 "send 29 15=0\n");
  Child c({"--script", path});
  SocketClient s;
  std::uint16_t port = c.Port();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(s.Connect(port));
  std::uint8_t seat = 0;
  LogIn(s, seat);
  ASSERT_TRUE(s.WaitClosed(5000));
  ASSERT_TRUE(s.Connect(port));
  protocol::LoginMsg again;
  again.account = "alice";
  again.password = "pw";
  MessageBlock m = again.Build();
  // The reconnection reuses the login layout with only the type changed, so the account sits at
  // offset 16, where the script's 16="alice" looks for it.
  m.SetType(protocol::msgtype::kReconnectMsg);
  s.Send(m);
  ASSERT_TRUE(s.WaitFor(m, 5000));
  EXPECT_EQ(m.Type(), protocol::msgtype::kReconnectReplyMsg);
  EXPECT_EQ(protocol::ReconnectReplyMsg::Read(m).result, 0);
  EXPECT_EQ(c.Wait(5000), 0) << c.Stderr();
}

// The keep-alive carries seat 2 at byte 6 but the script expects 4. The child exits with 1, and
// stderr names the step's line and both values.
TEST(Program, ScriptModeReportsTheFirstStepThatFails) {
  support::TempFolder dir;
  std::string path = WriteScript(dir, "bad.script",
                                      "expect 18\n"
                                      "send 18 15=1 11=25\n"
                                      "send 20 6=2 226=2 16=\"Alice\" 168=\"alice\"\n"
                                      "expect 24 6=4\n");
  Child c({"--script", path});
  SocketClient s;
  LogInAndKeepAlive(c, s);
  EXPECT_EQ(c.Wait(5000), 1);
  EXPECT_NE(c.Stderr().find("line 4: byte 6 is 2, expected 4"), std::string::npos);
}

// With after=2000 the block must not arrive sooner than 2000 ms into the step. The keep-alive is
// sent at once, so the step fails with exit status 1.
TEST(Program, ScriptModeRefusesAnAnswerThatCameTooSoon) {
  support::TempFolder dir;
  std::string path = WriteScript(dir, "soon.script",
                                      "expect 18\n"
                                      "send 18 15=1 11=25\n"
                                      "send 20 6=2 226=2 16=\"Alice\" 168=\"alice\"\n"
                                      "expect 24 after=2000 timeout=3000\n");
  Child c({"--script", path});
  SocketClient s;
  LogInAndKeepAlive(c, s);  // the keep-alive goes out at once
  EXPECT_EQ(c.Wait(5000), 1);
  EXPECT_NE(c.Stderr().find("line 4: a message of type 24 came after"), std::string::npos) << c.Stderr();
}

// The quiet step passes a client that sends only keep-alives and fails one that sends anything
// else or connects again, naming what came.
TEST(Program, ScriptModeQuietStepFailsOnAnyBlockButAKeepAliveOrANewConnection) {
  // The same "quiet 1500" script is used in each case. It passes when only the keep-alive came,
  // and fails when a ready seat block (type 16) arrives or a second connection is opened.
  enum class Then { kNothing, kBlock, kConnect };
  const struct {
    Then then;
    int status;
    const char* says;
  } cases[] = {
      {Then::kNothing, 0, ""},
      {Then::kBlock, 1, "line 4: a message of type 16 came while the client was to keep quiet"},
      {Then::kConnect, 1, "line 4: the client connected again"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.says);
    support::TempFolder dir;
    std::string path = WriteScript(dir, "quiet.script",
                                   "expect 18\n"
                                   "send 18 15=1 11=25\n"
                                   "send 20 6=2 226=2 16=\"Alice\" 168=\"alice\"\n"
                                   "quiet 1500\n");
    Child c({"--script", path});
    const std::uint16_t port = c.Port();
    ASSERT_NE(port, 0);
    SocketClient s;
    ASSERT_TRUE(s.Connect(port));
    std::uint8_t seat = 0;
    LogIn(s, seat);
    protocol::KeepAliveMsg ka;
    ka.seatBit = seat;
    s.Send(ka.Build());
    // `again` is declared outside the branch so the second connection stays open until the child
    // has exited and written its report.
    SocketClient again;
    if (k.then == Then::kBlock) {
      protocol::SeatMsg ready;
      ready.seatBit = seat;
      ready.ready = true;
      s.Send(ready.Build());
    } else if (k.then == Then::kConnect) {
      ASSERT_TRUE(again.Connect(port));
    }
    EXPECT_EQ(c.Wait(5000), k.status) << c.Stderr();
    // An empty expected text means only the exit status is checked.
    if (k.says[0] != '\0') {
      EXPECT_NE(c.Stderr().find(k.says), std::string::npos) << c.Stderr();
    }
  }
}

// TERM and INT end the script mode at once, as they end the table: before a client comes and in
// a long step. A script cut short has not passed, and the log says where it stopped.
TEST(Program, ScriptModeEndsOnTermAndInt) {
  // With no step, the fourth line is still "wait 600000", but no client ever connects, so the
  // signal arrives while the mode is waiting for one.
  const struct {
    int sig;
    const char* step;  // after the login's exchange; none: no client comes
    const char* says;
  } cases[] = {
      {SIGTERM, nullptr, "script: stopped before a client came"},
      {SIGINT, nullptr, "script: stopped before a client came"},
      {SIGTERM, "wait 600000", "script: stopped at line 4"},
      {SIGINT, "expect 16 timeout=600000", "script: stopped at line 4"},
  };
  for (const auto& k : cases) {
    // The signal's name and the step label each failure within the loop.
    SCOPED_TRACE(std::string(strsignal(k.sig)) + " " + (k.step ? k.step : "before the client"));
    support::TempFolder dir;
    std::string path = WriteScript(dir, "long.script",
                                   "expect 18\n"
                                   "send 18 15=1 11=25\n"
                                   "send 20 6=2 226=2 16=\"Alice\" 168=\"alice\"\n" +
                                       std::string(k.step ? k.step : "wait 600000") + "\n");
    Child c({"--script", path});
    SocketClient s;
    if (k.step != nullptr) {
      LogInAndKeepAlive(c, s);
    } else {
      // Reading the port line makes sure the child is up and listening before the signal is sent.
      ASSERT_NE(c.Port(), 0);
    }
    c.Signal(k.sig);
    // Far sooner than the 30 s the mode waits for a client, and than the step.
    const int status = c.Wait(15000);
    const std::string log = c.Stderr();
    // A script cut short by a signal counts as not passed, so the status is 1 rather than 0.
    EXPECT_EQ(status, 1) << log;
    EXPECT_NE(log.find(k.says), std::string::npos) << log;
  }
}

TEST(Program, PlaysAHandWithOneClientAndStopsOnSigterm) {
  support::TempFolder dir;
  std::string pwFile = WriteScript(dir, "password", "sesame\n");
  // The password is read from a file with its trailing newline. --wild 4 sets the count the player
  // later sees, and --robot-delay 0 takes out the robot delay so the hand runs quickly.
  Child c({"--port", "0", "--wild", "4", "--seed", "3", "--robot-delay", "0", "--password-file",
           pwFile});
  std::uint16_t port = c.Port();
  ASSERT_NE(port, 0);
  SocketClient s;
  ASSERT_TRUE(s.Connect(port));
  TestPlayer me("solo", "sesame");
  me.bidWith = 3;
  s.Send(me.Login());
  MessageBlock m;
  // The loop ends at the first settlement or after 5 s without a block. The ASSERT below tells the
  // two apart.
  while (me.settlements.empty() && s.WaitFor(m, 5000)) {
    for (const auto& answer : me.Handle(m)) s.Send(answer);
  }
  ASSERT_EQ(me.settlements.size(), 1u);
  EXPECT_TRUE(me.problems.empty());
  EXPECT_EQ(me.wildCount, 4);
  // Outside script mode, SIGTERM ends the table and the program exits with 0.
  c.Signal(SIGTERM);
  EXPECT_EQ(c.Wait(5000), 0);
}

TEST(Options, ReadsTheCommandLine) {
  support::TempFolder dir;
  // The trailing "\r\n" is stripped from the password file's line, while the inner space is kept
  // in the password.
  std::string pwFile = WriteScript(dir, "pw2", "two words\r\n");
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--host", "0.0.0.0", "--port", "9000", "--wild", "random",
                            "--turn-time", "30", "--seed", "42", "--password-file", pwFile},
                           o, &error))
      << error;
  EXPECT_EQ(o.host, "0.0.0.0");
  EXPECT_EQ(o.port, 9000);
  // "random" is stored as a wild count of -1. The robot delay, not given, keeps its default of 800
  // ms.
  EXPECT_EQ(o.table.wildCount, -1);
  EXPECT_EQ(o.table.turnSecs, 30);
  EXPECT_EQ(o.table.seed, 42u);
  EXPECT_TRUE(o.table.checkPassword);
  EXPECT_EQ(o.table.password, "two words");
  EXPECT_EQ(o.table.robotDelayMs, 800);
  EXPECT_EQ(o.loginTimeoutMs, GameServer::kDefaultLoginTimeoutMs);
  // `o` is reused, so each ParseOptions call changes only the fields its own arguments name.
  ASSERT_TRUE(ParseOptions({"--login-timeout", "7"}, o, &error)) << error;
  EXPECT_EQ(o.loginTimeoutMs, 7000);
  EXPECT_FALSE(o.table.ignoreReconnects);
  ASSERT_TRUE(ParseOptions({"--ignore-reconnects"}, o, &error)) << error;
  EXPECT_TRUE(o.table.ignoreReconnects);
  // Each --drop-after adds a cut. "N" alone gives 0 bytes, "40/100" gives n 40 and 100 bytes, and
  // 271 is the largest byte count accepted, since 272 is refused below.
  ASSERT_TRUE(ParseOptions({"--drop-after", "25", "--drop-after", "40/100", "--drop-after", "3/271"},
                           o, &error))
      << error;
  ASSERT_EQ(o.table.cuts.size(), 3u);
  EXPECT_EQ(o.table.cuts[0].n, 25);
  EXPECT_EQ(o.table.cuts[0].bytes, 0);
  EXPECT_EQ(o.table.cuts[1].n, 40);
  EXPECT_EQ(o.table.cuts[1].bytes, 100);
  EXPECT_EQ(o.table.cuts[2].bytes, 271);
  // Card ids run from 0 to 53: 53 is accepted and 54 is refused below.
  ASSERT_TRUE(ParseOptions({"--wild-rank", "15", "--hand", "53,0,24"}, o, &error)) << error;
  EXPECT_EQ(o.table.wildRank, 15);
  EXPECT_EQ(o.table.clientHand, (std::vector<int>{53, 0, 24}));
  // The longest hand accepted has 17 ids; appending an 18th is refused below.
  const std::string hand17 = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
  ASSERT_TRUE(ParseOptions({"--hand", hand17}, o, &error)) << error;
  EXPECT_EQ(o.table.clientHand.size(), 17u);
  // The bad inputs are out-of-range values, missing values, malformed N/B forms, duplicate or
  // out-of-range card ids, empty hand items and unknown options.
  for (std::vector<std::string> bad :
       std::vector<std::vector<std::string>>{{"--port", "70000"}, {"--wild", "-1"},
                                             {"--turn-time", "1"}, {"--seed"},
                                             {"--password-file", "/no/such/file"},
                                             {"--robot-delay", "x"}, {"--login-timeout", "0"},
                                             {"--drop-after", "0"}, {"--drop-after", "5/272"},
                                             {"--drop-after", "5/"}, {"--drop-after", "/5"},
                                             {"--drop-after", "x"}, {"--drop-after"},
                                             {"--wild-rank", "2"}, {"--wild-rank", "16"},
                                             {"--hand", ""}, {"--hand", "54"}, {"--hand", "3,3"},
                                             {"--hand", "3,"}, {"--hand", ",3"}, {"--hand", "-1"},
                                             {"--hand", hand17 + ",17"},
                                             {"--bogus"}}) {
    // Each bad input gets a fresh Options, so none relies on what an earlier parse left behind.
    Options x;
    EXPECT_FALSE(ParseOptions(bad, x, &error)) << bad[0];
  }
}

TEST(Script, ParsesStepsAndRefusesBadLines) {
  // ParseScript replaces the contents of `steps` on each call, which is why steps[0] is checked
  // again after every parse.
  std::vector<ScriptStep> steps;
  std::string error;
  // "15=2" sets one byte, "20:0a0b" writes raw bytes from hex, and a quoted value keeps its
  // spaces. The text after # is ignored.
  ASSERT_TRUE(ParseScript("send 7 15=2 20:0a0b 16=\"a b\"  # comment\nwait 10\n", steps, &error));
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].type, 7);
  ASSERT_EQ(steps[0].bytes.size(), 3u);
  EXPECT_EQ(steps[0].bytes[1].first, 20u);
  EXPECT_EQ(steps[0].bytes[1].second, std::string("\x0a\x0b"));
  EXPECT_EQ(steps[0].bytes[2].second, "a b");
  ASSERT_TRUE(ParseScript("quiet 10000\n", steps, &error));
  EXPECT_EQ(steps[0].kind, ScriptStep::Kind::kQuiet);
  EXPECT_EQ(steps[0].ms, 10000);
  ASSERT_TRUE(ParseScript("expect 3 11=0 after=18500 timeout=21500\n", steps, &error));
  EXPECT_EQ(steps[0].afterMs, 18500);
  EXPECT_EQ(steps[0].ms, 21500);
  EXPECT_EQ(steps[0].bytes.size(), 1u);
  // A bare "hold" waits 120000 ms by default; timeout= overrides that.
  ASSERT_TRUE(ParseScript("hold\nhold timeout=500\n", steps, &error));
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].kind, ScriptStep::Kind::kHold);
  EXPECT_EQ(steps[0].ms, 120000);
  EXPECT_EQ(steps[1].ms, 500);
  // The refused lines include an offset past the block, hex that runs past the end, a byte value
  // over 255, an odd number of hex digits, after= on a send, zero or negative times, extra words,
  // unknown steps and an unclosed quote.
  for (const char* bad : {"send", "send 300", "send 7 272=1", "send 7 270:aabbcc", "send 7 5=256",
                          "sendraw abc", "expect 7 timeout=0", "expect 7 after=-1", "send 7 after=5", "wait -1", "quiet", "quiet -5", "close now", "jump 3",
                          "hold 5", "hold timeout=0", "hold timeout=5 now",
                          "send 7 16=\"open"}) {
    EXPECT_FALSE(ParseScript(bad, steps, &error)) << bad;
    // Every error starts with the line number of the failing line.
    EXPECT_EQ(error.rfind("line 1:", 0), 0u) << bad;
  }
}

}  // namespace
}  // namespace pelmark::server::testing
