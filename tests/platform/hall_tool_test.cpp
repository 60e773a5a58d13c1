// pelmark-hall: its command line for the client, its handling of the client's messages, and
// the program itself run as a child process against the client's end of the link.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hall_app.h"
#include "env_var.h"
#include "hall_options.h"
#include "loop_fixture.h"
#include "platform/hall_link.h"

extern char** environ;

namespace pelmark::hall {
namespace {

// A bound on each wait for the hall or its client, far beyond what a busy machine needs.
constexpr int kDeadlineMs = 30000;
// Reading what an ended process left in its pipe: there already, or never coming.
constexpr int kDrainMs = 5000;

HallOptions Parse(std::vector<std::string> args) {
  ParseResult r = ParseHallOptions(args, "/bin/client");
  EXPECT_TRUE(r.options.has_value()) << r.message;
  return r.options.value_or(HallOptions{});
}

TEST(HallCommandLineTest, BuildsTheFifteenFieldsOrTheWatchingLine) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"--account", "alice", "--password", "pw", "--server", "10.0.0.1", "--port", "9000",
        "--location", "北京", "--props", "1"},
       "alice$pw$10.0.0.1$9000$北京$0$$0$$$0$Quenby山庄$$1$0$"},
      {{"--caption", "H", "--custom-titles", "--table-title", "T", "--port=9000",
        "--proxy-type", "5", "--proxy-host", "10.0.0.2", "--proxy-port", "1080",
        "--proxy-user", "u", "--proxy-password", "p", "--props-arg", "7"},
       "$$127.0.0.1$9000$$5$10.0.0.2$1080$u$p$1$H$T$0$7$"},
      // The hall's own caption and the one given to the client may differ on purpose.
      {{"--port", "1", "--hall-title", "Other"}, "$$127.0.0.1$1$$0$$0$$$0$Other$$0$0$"},
      {{"--account", "bob", "--port", "9000", "--location", "x", "--watch", "12345",
        "--props", "1"},
       "bob$$127.0.0.1$9000$x$12345"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildCommandLine(Parse(c.args)), c.line);
  }
}

// The password need not be on the hall's command line, which every local user can read: it
// comes from a file or the environment (standard input: see the hall process tests).
TEST(HallCommandLineTest, ThePasswordComesFromAFileOrTheEnvironment) {
  const std::string file = ::testing::TempDir() + "/hall_password";
  std::ofstream(file) << "from file\r\nsecond line\n";
  ::setenv(kPasswordVariable, "from env", 1);
  struct Case {
    std::vector<std::string> args;
    const char* password;
  };
  const Case cases[] = {
      {{"--password-file", file, "--port", "1"}, "from file"},
      {{"--password-file=" + file, "--port", "1"}, "from file"},
      {{"--port", "1"}, "from env"},
      {{"--password", "given", "--port", "1"}, "given"},  // the environment only without one
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.args).password, c.password);
  ::unsetenv(kPasswordVariable);
  EXPECT_EQ(Parse({"--port", "1"}).password, "");
  ParseResult missing = ParseHallOptions({"--password-file", file + ".none", "--port", "1"}, "/bin/client");
  EXPECT_FALSE(missing.options.has_value());
  EXPECT_NE(missing.message.find(file + ".none"), std::string::npos) << missing.message;
}

TEST(HallCommandLineTest, MasksBothPasswordsAndRefusesBadOptions) {
  HallOptions o = Parse({"--password", "secret1", "--proxy-password", "secret2", "--port", "1"});
  std::string masked = MaskedCommandLine(o);
  EXPECT_EQ(masked.find("secret"), std::string::npos);
  EXPECT_EQ(masked, "$***$127.0.0.1$1$$0$$0$$***$0$Quenby山庄$$0$0$");

  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case bad[] = {
      {{"--account", "a$b", "--port", "1"}, "--account"},  // would shift every later field
      {{"--password", "x$", "--port", "1"}, "--password"},
      {{"--port", "1", "--watch", "1$"}, "--watch"},
      {{"--account", "a"}, "--port"},  // nothing to connect the client to
      {{"--port"}, "needs a value"},
      {{"--frobnicate"}, "unknown option"},
      {{"--no-client=1"}, "takes no value"},
      {{"--no-client", "--caption", ""}, "caption"},
  };
  for (const Case& c : bad) {
    ParseResult r = ParseHallOptions(c.args, "/bin/client");
    EXPECT_FALSE(r.options.has_value()) << c.says;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find("x$"), std::string::npos) << "a password was echoed";
  }
  ParseResult help = ParseHallOptions({"--help"}, "");
  EXPECT_TRUE(help.help);
  EXPECT_NE(help.message.find("--exit-with-client"), std::string::npos);
}

TEST(HallCommandLineTest, SplittingAtSpacesSurvivesTheClientsJoin) {
  for (std::string line : {"a$b$", "a  b$c d$", " lead$trail $", "北京 海淀$$"}) {
    std::vector<std::string> pieces = SplitAtSpaces(line);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) joined += (i ? " " : "") + pieces[i];
    EXPECT_EQ(joined, line);
  }
  EXPECT_EQ(SplitAtSpaces("a b").size(), 2u);
}

TEST(HallAppTest, TracksTheWindowAndTheClientFromItsMessages) {
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
  std::ostringstream out;
  HallApp app(loop, Parse({"--no-client", "--trace"}), out);
  using platform::HallMessage;
  struct Step {
    HallMessage m;
    std::string window;
    std::string client;
  };
  const Step steps[] = {
      {{platform::kWmSysCommand, platform::kScRestore, 0, true}, "normal", "not connected"},
      {{kHallConnectMsg, 0, 0, false}, "normal", "connecting"},
      {{kHallOnlineMsg, 0, 0, false}, "normal", "online"},
      {{platform::kWmSysCommand, platform::kScMinimize, 0, true}, "minimised", "online"},
      {{kHallGameStartMsg, 0, 0, false}, "minimised", "in a hand"},
      {{kHallIdleMsg, 0, 0, false}, "minimised", "idle"},
      {{kHallConnectedMsg, 0, 0, false}, "minimised", "connected, not logged in"},
      {{0x1234, 5, 6, false}, "minimised", "connected, not logged in"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(app.HandleMessage(1, s.m), 0u);
    EXPECT_EQ(app.WindowState(), s.window) << s.m.message;
    EXPECT_EQ(app.ClientState(), s.client) << s.m.message;
  }
  std::string log = out.str();
  EXPECT_NE(log.find("client 1 -> hall: 0x112 WM_SYSCOMMAND SC_MINIMIZE (sent)\n"
                     "hall window: minimised\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("0x1234 unknown wParam=0x5 lParam=0x6"), std::string::npos) << log;

  EXPECT_TRUE(app.HandleCommand("send 0x303"));
  EXPECT_TRUE(app.HandleCommand("send bogus"));
  EXPECT_TRUE(app.HandleCommand("send 0x467"));  // the client's message, not the hall's
  EXPECT_FALSE(app.HandleCommand("quit"));
  log = out.str();
  EXPECT_NE(log.find("hall -> client: 0x303 HallOnlineMsg (no client on the link)"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("hall -> client: 0x467"), std::string::npos) << log;
}

// How often `text` occurs in `in`.
std::size_t Count(const std::string& in, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++n;
  return n;
}

// How many messages holding `text` the log shows: one for each line that shows one, N for each
// "hall: N more time(s): ..." line that counts the repeats of one.
std::uint64_t Shown(const std::string& log, const std::string& text) {
  std::uint64_t sum = 0;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(text) == std::string::npos) continue;
    const std::size_t more = line.find(" more time");
    sum += more != std::string::npos && line.rfind("hall: ", 0) == 0 ? std::stoull(line.substr(6, more - 6)) : 1;
  }
  return sum;
}

TEST(HallAppTest, RepeatedLinesAreCountedNotWritten) {
  toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
  std::ostringstream out;
  HallApp app(loop, Parse({"--no-client", "--trace"}), out);
  const platform::HallMessage connecting{kHallConnectMsg, 0, 0, false};
  const std::string line = "client 1 -> hall: 0x16 HallConnectMsg: client connecting";
  // A reconnection: five a second for a minute, then the client is online.
  for (int i = 0; i < 300; ++i) {
    app.HandleMessage(1, connecting);
    loop.RunFor(200);
  }
  app.HandleMessage(1, {kHallOnlineMsg, 0, 0, false});
  const std::string log = out.str();
  EXPECT_EQ(Count("\n" + log, "\n" + line + "\n"), 1u) << log;
  // Every ten seconds the count so far, and the rest before the next different line.
  EXPECT_GE(Count(log, "more times: " + line), 5u) << log;
  EXPECT_EQ(Shown(log, line), 300u) << log;
  EXPECT_LT(log.find("more times: " + line), log.find("HallOnlineMsg")) << log;
  EXPECT_LT(Count(log, "\n"), 12u) << log;

  // What the client does to the hall's window is written every time.
  const platform::HallMessage minimise{platform::kWmSysCommand, platform::kScMinimize, 0, true};
  app.HandleMessage(1, minimise);
  app.HandleMessage(1, minimise);
  EXPECT_EQ(Count(out.str(), "hall window: minimised\n"), 2u) << out.str();
}

// With --end-when-idle the hall ends once the client, having been online, hands the player
// back; the restore at the client's start and a hall without the option end nothing.
TEST(HallAppTest, EndsWhenTheClientIsBackInTheHall) {
  using platform::HallMessage;
  const HallMessage restore{platform::kWmSysCommand, platform::kScRestore, 0, true};
  const HallMessage online{kHallOnlineMsg, 0, 0, false};
  const HallMessage idle{kHallIdleMsg, 0, 0, false};
  struct Case {
    std::vector<std::string> args;
    std::vector<HallMessage> messages;
    bool ends;
  };
  const Case cases[] = {
      {{"--no-client", "--end-when-idle"}, {restore, {kHallConnectMsg, 0, 0, false}, restore}, false},
      {{"--no-client", "--end-when-idle"}, {restore, online, restore}, true},
      {{"--no-client", "--end-when-idle"}, {online, {kHallGameStartMsg, 0, 0, false}, idle}, true},
      {{"--no-client"}, {restore, online, idle, restore}, false},
  };
  for (const Case& k : cases) {
    toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
    std::ostringstream out;
    HallApp app(loop, Parse(k.args), out);
    for (const HallMessage& m : k.messages) app.HandleMessage(1, m);
    EXPECT_EQ(app.ExitCode(), k.ends ? std::optional<int>(0) : std::nullopt) << out.str();
    EXPECT_EQ(out.str().find("back in the hall") != std::string::npos, k.ends) << out.str();
  }
}

// A player running the demo reads the hall's terminal: by default it holds what the hall does
// and is asked, not a line for each of the client's messages and each minimise and restore of
// the hall's window (dozens in a few hands), which --trace or -v adds for those who read it.
TEST(HallAppTest, TheClientsMessagesAreLoggedOnlyWithTheTrace) {
  using platform::HallMessage;
  const HallMessage messages[] = {{platform::kWmSysCommand, platform::kScRestore, 0, true},
                                  {kHallOnlineMsg, 0, 0, false},
                                  {platform::kWmSysCommand, platform::kScMinimize, 0, true},
                                  {kHallGameStartMsg, 0, 0, false}};
  for (const char* flag : {"", "--trace", "-v"}) {
    SCOPED_TRACE(flag);
    const bool trace = *flag != '\0';
    toolkit::PollLoop loop(toolkit::PollLoop::Clock::kVirtual);
    std::ostringstream out;
    std::vector<std::string> args = {"--no-client"};
    if (trace) args.emplace_back(flag);
    HallApp app(loop, Parse(args), out);
    for (const HallMessage& m : messages) app.HandleMessage(1, m);
    loop.RunFor(2 * kRepeatSummaryMs);
    // The state is kept all the same, and told when asked for.
    EXPECT_EQ(app.WindowState(), "minimised");
    EXPECT_EQ(app.ClientState(), "in a hand");
    EXPECT_TRUE(app.HandleCommand("state"));
    const std::string log = out.str();
    EXPECT_NE(log.find("hall window: minimised; client in a hand"), std::string::npos) << log;
    for (const char* traced : {"SC_MINIMIZE (sent)", "SC_RESTORE (sent)", "hall window: minimised\n",
                               "hall window: normal\n", "0x303 HallOnlineMsg", "0x467 HallGameStartMsg"}) {
      EXPECT_EQ(log.find(traced) != std::string::npos, trace) << traced << "\n" << log;
    }
    if (!trace) {
      EXPECT_EQ(Count(log, "\n"), 1u) << log;
    }
  }
  const std::string usage = ParseHallOptions({"--help"}, "").message;
  EXPECT_NE(usage.find("--trace, -v"), std::string::npos) << usage;
}

// ---- The program ----

// pelmark-hall as a child process with pipes on its standard input and output.
class HallProcess {
 public:
  HallProcess(const std::vector<std::string>& args, const std::string& runtimeDir)
      : HallProcess(args, std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtimeDir}) {}
  // With exactly this environment (and a PATH).
  HallProcess(const std::vector<std::string>& args, std::vector<std::string> env) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    std::vector<std::string> all = {PELMARK_HALL_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    env.push_back("PATH=/usr/bin:/bin");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, all[0].c_str(), &files, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~HallProcess() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(stdout_);
  }

  void CloseInput() {
    ::close(stdin_);
    stdin_ = -1;
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  // Reads what the hall has written so far without waiting.
  void Drain() {
    char buf[65536];
    for (;;) {
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return;
      ssize_t n = ::read(stdout_, buf, sizeof buf);
      if (n <= 0) return;
      output_.append(buf, static_cast<std::size_t>(n));
    }
  }

  void Command(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(::write(stdin_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }

  // Reads the output until it holds `text` after its first `from` bytes (true) or the
  // deadline passes.
  bool WaitFor(const std::string& text, std::size_t from = 0, int timeoutMs = kDeadlineMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output_.find(text, from) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(stdout_, buf, sizeof buf);
      if (n <= 0) return output_.find(text, from) != std::string::npos;
      output_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Waits for the process to end (bounded) and returns its exit code, -1 on a timeout.
  int Wait() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        WaitFor("\x01", 0, kDrainMs);  // drain what it wrote before it ended
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char buf[4096];
        ssize_t n = ::read(stdout_, buf, sizeof buf);
        if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
      }
    }
  }

  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string output_;
};

class HallProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelmark-hall-tool-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string root_;
};

TEST_F(HallProgramTest, AnswersTheClientsEndAndIsSeenGoneWhenItQuits) {
  HallProcess hall({"--no-client", "--trace", "--caption", "Test山庄"}, root_);
  ASSERT_TRUE(hall.WaitFor("hall window: normal\n")) << hall.output();

  platform::testing::RealLoop loop;
  platform::HallLinkOptions options;
  options.folder = root_ + "/pelmark-hall";
  platform::HallLink link(loop, options);
  link.SetCaption("Test山庄");
  std::vector<std::uint32_t> got;
  int gone = 0;
  link.OnMessage = [&](const platform::HallMessage& m) {
    got.push_back(m.message);
    return 0u;
  };
  link.OnGone = [&] { ++gone; };

  ASSERT_TRUE(link.Minimize());
  EXPECT_TRUE(hall.WaitFor("hall window: minimised\n")) << hall.output();
  ASSERT_TRUE(link.Restore());
  EXPECT_TRUE(hall.WaitFor("SC_RESTORE (sent)\nhall window: normal\n")) << hall.output();
  ASSERT_TRUE(link.Post(kHallGameStartMsg));
  EXPECT_TRUE(hall.WaitFor("0x467 HallGameStartMsg: client in a hand")) << hall.output();

  hall.Command("send ingame");
  ASSERT_TRUE(platform::testing::RunUntil(loop, [&] { return !got.empty(); }, kDeadlineMs));
  EXPECT_EQ(got[0], kHallInGameMsg);
  ASSERT_TRUE(link.Post(kHallInGameMsg));  // the client's reply
  EXPECT_TRUE(hall.WaitFor("0x465 HallInGameMsg: client in a hand")) << hall.output();

  hall.Command("quit");
  EXPECT_EQ(hall.Wait(), 0);
  ASSERT_TRUE(platform::testing::RunUntil(loop, [&] { return gone > 0; }, kDeadlineMs));
  EXPECT_FALSE(link.Restore());
  const std::string socketFile = options.folder + "/" + platform::HallSocketName("Test山庄");
  EXPECT_FALSE(std::filesystem::exists(socketFile));  // removed by the hall on its way out
}

TEST_F(HallProgramTest, StartsTheClientWithTheLineSplitIntoArguments) {
  const std::string script = root_ + "/client.sh";
  const std::string argsFile = root_ + "/args";
  {
    std::ofstream s(script);
    // Joins its arguments with single spaces, as the client does, and ends with code 3.
    s << "#!/bin/sh\nprintf '%s' \"$*\" > '" << argsFile << "'\nexit 3\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  HallOptions o = Parse({"--client", script, "--port", "9000", "--account", "a  b",
                         "--password", "s3cret", "--location", "北京 海淀"});
  HallProcess hall({"--client", script, "--port", "9000", "--account", "a  b", "--password",
                    "s3cret", "--location", "北京 海淀", "--exit-with-client"},
                   root_);
  EXPECT_EQ(hall.Wait(), 3);
  std::ifstream in(argsFile);
  std::string joined((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(joined, BuildCommandLine(o));
  EXPECT_NE(hall.output().find("the client ended with code 3"), std::string::npos)
      << hall.output();
  EXPECT_EQ(hall.output().find("s3cret"), std::string::npos) << hall.output();
}

// The hall ignores SIGPIPE (its log may go to a pipe nobody reads any more), as whoever started
// it may have; the client it starts has SIGPIPE at its default all the same, as a program expects.
TEST_F(HallProgramTest, TheClientStartsWithSigpipeAtItsDefault) {
  const std::string script = root_ + "/client.sh";
  const std::string status = root_ + "/status";
  {
    std::ofstream s(script);
    s << "#!/bin/sh\ngrep SigIgn /proc/self/status > '" << status << "'\nexit 3\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before = {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
  HallProcess hall({"--client", script, "--port", "9000", "--account", "amy", "--exit-with-client"}, root_);
  ::sigaction(SIGPIPE, &before, nullptr);
  EXPECT_EQ(hall.Wait(), 3) << hall.output();
  std::ifstream in(status);
  std::string name, mask;
  in >> name >> mask;
  ASSERT_EQ(name, "SigIgn:");
  EXPECT_EQ(std::stoull(mask, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << mask;
}

// A password from the environment is taken once: neither the client the hall starts nor anyone
// reading the hall's own environment finds it there afterwards.
TEST_F(HallProgramTest, ThePasswordVariableIsClearedOnceRead) {
  const std::string script = root_ + "/client.sh";
  const std::string argsFile = root_ + "/args";
  const std::string clientEnv = root_ + "/client-env";
  const std::string hallEnv = root_ + "/hall-env";
  {
    std::ofstream s(script);
    // The client's parent is the hall.
    s << "#!/bin/sh\nprintf '%s' \"$*\" > '" << argsFile << "'\nenv > '" << clientEnv
      << "'\ntr '\\000' '\\n' < /proc/$PPID/environ > '" << hallEnv << "'\nexit 3\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  HallProcess hall({"--client", script, "--port", "9000", "--account", "amy", "--exit-with-client"},
                   std::vector<std::string>{"XDG_RUNTIME_DIR=" + root_, std::string(kPasswordVariable) + "=pw-from-env"});
  EXPECT_EQ(hall.Wait(), 3) << hall.output();
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_NE(read(argsFile).find("amy$pw-from-env$"), std::string::npos) << read(argsFile);
  for (const std::string& file : {clientEnv, hallEnv}) {
    const std::string env = read(file);
    EXPECT_NE(env.find("PATH="), std::string::npos) << file;  // the environment was read
    EXPECT_EQ(env.find("pw-from-env"), std::string::npos) << file;
    EXPECT_EQ(env.find(kPasswordVariable), std::string::npos) << file;
  }
}

// The player back in the hall ends the client and the hall: the hall asks the client to go, and
// makes it go where it does not; either way the hall says it ended the client, in words, and
// ends cleanly. A signal is named only where someone else ended the client, and the hall then
// ends with the client's code.
TEST_F(HallProgramTest, BackInTheHallEndsTheClientAndTheHall) {
  struct Case {
    const char* what;
    bool ignoresTerm;  // the client: one that would stay, and here one that ignores SIGTERM too
    bool backInHall;   // the player goes back to the hall; else someone else sends SIGTERM
    std::string says;
    int code;
  };
  const Case cases[] = {
      {"a client that goes when asked", false, true, "hall: ended the client\n", 0},
      {"a client that does not go when asked", true, true,
       "hall: ended the client by force: it did not end within 3 s of being asked\n", 0},
      {"a client someone else ends", false, false, "hall: the client was ended by signal 15\n", 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    const std::string script = root_ + "/client.sh";
    const std::string ready = root_ + "/ready";  // made once the client has set its signals up
    std::filesystem::remove(ready);
    {
      std::ofstream s(script);
      s << "#!/bin/sh\n" << (c.ignoresTerm ? "trap '' TERM\n" : "") << ": > '" << ready
        << "'\nwhile :; do sleep 1; done\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    HallProcess hall({"--client", script, "--port", "9000", "--caption", "Idle山庄", "--exit-with-client",
                      "--end-when-idle", "--trace"},
                     root_);
    ASSERT_TRUE(hall.WaitFor("client started, pid ")) << c.what << ": " << hall.output();
    ASSERT_TRUE(hall.WaitFor("\n", hall.output().find("client started, pid "))) << c.what;
    const pid_t client = std::stoi(hall.output().substr(hall.output().find("client started, pid ") + 20));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(ready)) << c.what << ": the client never started";
    if (c.backInHall) {
      platform::testing::RealLoop loop;
      platform::HallLinkOptions options;
      options.folder = root_ + "/pelmark-hall";
      platform::HallLink link(loop, options);
      link.SetCaption("Idle山庄");
      ASSERT_TRUE(link.Post(kHallOnlineMsg)) << c.what;
      ASSERT_TRUE(hall.WaitFor("client online")) << c.what << ": " << hall.output();
      ASSERT_TRUE(link.Restore()) << c.what << ": " << hall.output();
      EXPECT_EQ(hall.Wait(), c.code) << c.what << ": " << hall.output();
      EXPECT_NE(hall.output().find("the client is back in the hall; ending the client and the hall"),
                std::string::npos)
          << c.what << ": " << hall.output();
    } else {
      ASSERT_EQ(::kill(client, SIGTERM), 0) << c.what;
      EXPECT_EQ(hall.Wait(), c.code) << c.what << ": " << hall.output();
    }
    const std::string& log = hall.output();
    EXPECT_NE(log.find(c.says), std::string::npos) << c.what << ": " << log;
    if (c.backInHall) {
      EXPECT_EQ(log.find("signal"), std::string::npos) << c.what << ": " << log;
    }
    EXPECT_NE(::kill(client, 0), 0) << c.what << ": the client is left running";
  }
}

}  // namespace
}  // namespace pelmark::hall

namespace pelmark::hall {
namespace {

// The folder name the hall link once used in the shared /tmp, taken by another user (when the
// test may give it away) as anyone could. Removed afterwards if the test made it.
class TakenTmpFolder {
 public:
  TakenTmpFolder() : path_("/tmp/pelmark-hall-" + std::to_string(::geteuid())) {
    if (::mkdir(path_.c_str(), 0700) != 0) return;
    made_ = true;
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0) {
      EXPECT_EQ(::chown(path_.c_str(), kNobody, kNobody), 0);
    }
  }
  ~TakenTmpFolder() {
    if (made_) ::rmdir(path_.c_str());
  }
  TakenTmpFolder(const TakenTmpFolder&) = delete;
  TakenTmpFolder& operator=(const TakenTmpFolder&) = delete;

 private:
  std::string path_;
  bool made_ = false;
};

// The words of a frame, little-endian, as many times as asked.
std::string Frames(std::uint32_t message, int count) {
  std::string one(platform::kHallFrameBytes, '\0');
  for (std::size_t i = 0; i < 4; ++i) one[i] = static_cast<char>(message >> (8 * i));
  std::string all;
  all.reserve(one.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) all += one;
  return all;
}

// The numbers of the hall's "N more client messages" lines, added up.
std::uint64_t HeldBack(const std::string& log) {
  std::uint64_t sum = 0;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("more client messages in the last second not shown") == std::string::npos) {
      continue;
    }
    sum += std::stoull(line.substr(line.find(' ') + 1));
  }
  return sum;
}

TEST_F(HallProgramTest, WithoutARuntimeFolderTheHallLivesInTheHomeAndHoldsAFlood) {
  TakenTmpFolder taken;
  const std::string home = root_ + "/home";
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  const std::string caption = "Flood山庄";
  HallProcess hall({"--no-client", "--trace", "--caption", caption}, std::vector<std::string>{"HOME=" + home});
  ASSERT_TRUE(hall.WaitFor("hall window: normal\n")) << hall.output();
  const std::string socketPath =
      home + "/.cache/pelmark-hall/" + platform::HallSocketName(caption);
  EXPECT_NE(hall.output().find(socketPath), std::string::npos) << hall.output();

  // The client's end, with the same environment, finds it.
  platform::testing::EnvVar homeVar("HOME", home.c_str());
  platform::testing::EnvVar xdgVar("XDG_RUNTIME_DIR", nullptr);
  platform::testing::RealLoop loop;
  platform::HallLink link(loop);
  link.SetCaption(caption);
  ASSERT_TRUE(link.Find());

  // A process of the same user floods the link.
  constexpr int kFlood = 100000;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string flood = Frames(kHallIdleMsg, kFlood);
  std::size_t sent = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sent < flood.size() && std::chrono::steady_clock::now() < deadline) {
    ssize_t n = ::send(fd, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
    hall.Drain();  // a hall that writes without limit must not stall on a full pipe here
  }
  ASSERT_EQ(sent, flood.size());
  ::close(fd);
  // The hall has read it all once it sees the flooding connection gone.
  std::size_t mark = hall.output().size();
  bool drained = false;
  const auto drainedBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
  while (!drained && std::chrono::steady_clock::now() < drainedBy) {
    hall.Command("state");
    drained = hall.WaitFor("; 1 on the link", mark, 100);
  }
  ASSERT_TRUE(drained) << hall.output().substr(mark);

  // The end of its standard input ends it, and it cleans up after itself.
  hall.CloseInput();
  EXPECT_EQ(hall.Wait(), 0);
  EXPECT_NE(hall.output().find("standard input closed"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(socketPath));

  // A bounded log, and every frame accounted for: shown or counted (the flooding connection's
  // coming and going may be counted too).
  const std::string& log = hall.output();
  EXPECT_LT(log.size(), 1u << 20);
  std::uint64_t frames = Shown(log, "0x400 HallIdleMsg") + HeldBack(log);
  EXPECT_GE(frames, static_cast<std::uint64_t>(kFlood));
  EXPECT_LE(frames, static_cast<std::uint64_t>(kFlood) + 2);
  std::cout << "flood of " << kFlood << " frames: " << log.size() << " bytes of log\n";
}

TEST_F(HallProgramTest, AsADaemonTheHallOutlivesItsStandardInput) {
  HallProcess hall({"--no-client", "--daemon", "--caption", "Daemon"}, root_);
  ASSERT_TRUE(hall.WaitFor("listening as")) << hall.output();
  hall.CloseInput();
  platform::testing::RealLoop loop;
  platform::HallLinkOptions options;
  options.folder = root_ + "/pelmark-hall";
  platform::HallLink link(loop, options);
  link.SetCaption("Daemon");
  EXPECT_TRUE(link.Restore());  // answered after its input has ended
  hall.Signal(SIGTERM);
  EXPECT_EQ(hall.Wait(), 0);
  EXPECT_EQ(hall.output().find("standard input closed"), std::string::npos);
}

}  // namespace
}  // namespace pelmark::hall
