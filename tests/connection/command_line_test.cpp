/*
 * Tests ParseCommandLine, which splits a '$'-separated line into CommandLine fields and reports a
 * status, the 1-based number of the first bad field, and where the password and proxy password lie
 * in the text. A full line has at least fifteen fields: account, password, server, port, location,
 * proxy type, proxy server, proxy port, proxy user and password, the titles switch, two titles,
 * and two numbers. A watcher line stops after a numeric sixth field. JoinArguments joins argv from
 * its second entry on with spaces. HideSecretArguments then wipes the located secrets out of argv.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "connection/command_line.h"

namespace pelmark::connection {
namespace {

using Status = CommandLineResult::Status;

// Fields six to ten are the proxy type 0 with an empty proxy host, port 0 and empty login. The
// titles switch is 0, both titles are empty, and the last two numbers are 1 and 7.
const std::string kDirect = "bob$secret$10.0.0.1$9000$北京$0$$0$$$0$$$1$7$";

TEST(CommandLine, DirectConnectionLine) {
  const CommandLineResult r = ParseCommandLine(kDirect);
  ASSERT_EQ(r.status, Status::kOk);
  const CommandLine& c = r.line;
  EXPECT_EQ(c.Account, "bob");
  EXPECT_EQ(c.Password, "secret");
  EXPECT_EQ(c.GameServer.Host, "10.0.0.1");
  EXPECT_EQ(c.GameServer.Port, 9000);
  EXPECT_EQ(c.Location, "北京");
  EXPECT_EQ(c.ProxyType, kProxyDirect);
  EXPECT_FALSE(c.CustomTitles);
  EXPECT_EQ(c.Prop_swicth, 1);
  EXPECT_EQ(c.PropArg, 7);
  EXPECT_FALSE(c.IsWatching);
  // The offset and length locate the password inside the original text, which is what later lets
  // it be wiped from the arguments.
  EXPECT_EQ(kDirect.substr(r.password.offset, r.password.length), "secret");
}

TEST(CommandLine, ProxyTitlesAndExtraFields) {
  // Leading and trailing spaces are ignored, and so is a sixteenth field. Proxy type 5 is SOCKS5,
  // which brings in the proxy host, port and login.
  const std::string text =
      "  bob$pw$1.2.3.4$65535$loc$5$5.6.7.8$1080$用户$pass$1$H$T$0$-3$extra$  ";
  const CommandLineResult r = ParseCommandLine(text);
  ASSERT_EQ(r.status, Status::kOk);
  const CommandLine& c = r.line;
  EXPECT_EQ(c.GameServer.Port, 65535);  // the whole port range, not a signed 16-bit one
  EXPECT_EQ(c.ProxyType, kProxySocks5);
  EXPECT_EQ(c.ProxyServer.Host, "5.6.7.8");
  EXPECT_EQ(c.ProxyServer.Port, 1080);
  EXPECT_EQ(c.ProxyLogin.User, "用户");
  EXPECT_EQ(c.ProxyLogin.UserLen, 4);  // GBK bytes
  // pass is four bytes, the same in GBK as in ASCII.
  EXPECT_EQ(c.ProxyLogin.PassLen, 4);
  EXPECT_TRUE(c.CustomTitles);
  EXPECT_EQ(c.HallTitle, "H");
  EXPECT_EQ(c.TableTitle, "T");
  EXPECT_EQ(c.PropArg, -3);
  EXPECT_EQ(text.substr(r.proxyPassword.offset, r.proxyPassword.length), "pass");
}

TEST(CommandLine, WatchingMode) {
  // Six fields with a number in the sixth make a watcher line. The number becomes WatchNumber, and
  // the proxy and switch fields keep their defaults.
  const CommandLineResult r = ParseCommandLine("bob$pw$10.0.0.1$9000$看台$12345");
  ASSERT_EQ(r.status, Status::kOk);
  EXPECT_TRUE(r.line.IsWatching);
  EXPECT_EQ(r.line.Location, "看台");
  EXPECT_EQ(r.line.WatchNumber, 12345.0);
  EXPECT_EQ(r.line.ProxyType, kProxyDirect);
  EXPECT_EQ(r.line.Prop_swicth, 0);
}

TEST(CommandLine, TitlesSwitchIsTheTextsValue) {
  struct Case {
    const char* field;
    bool custom;
  };
  // The switch takes the leading numeric value of field 11, so " 1.0", "1abc" and "01" all read as
  // 1. "2" is not 1, and text without a leading number reads as 0.
  for (const Case& c : {Case{"1", true}, Case{" 1.0", true}, Case{"1abc", true}, Case{"01", true},
                        Case{"2", false}, Case{"abc", false}, Case{"", false}}) {
    const std::string text = std::string("a$b$h$1$l$0$$0$$$") + c.field + "$H$T$0$0$";
    const CommandLineResult r = ParseCommandLine(text);
    ASSERT_EQ(r.status, Status::kOk) << c.field;
    EXPECT_EQ(r.line.CustomTitles, c.custom) << c.field;
  }
}

TEST(CommandLine, Failures) {
  struct Case {
    std::string text;
    Status status;
    int field;
  };
  // A 256-byte name is over the limit for the proxy user (field 9) and proxy password (field 10).
  const std::string longName(256, 'u');
  for (const Case& c : {
           Case{"", Status::kEmpty, 0},
           Case{"    ", Status::kEmpty, 0},
           Case{"bob$pw$h$abc$l$0$$0$$$0$$$1$7$", Status::kBadField, 4},   // letters for a port
           Case{"bob$pw$h$0$l$0$$0$$$0$$$1$7$", Status::kBadField, 4},     // port 0
           Case{"bob$pw$h$65536$l$0$$0$$$0$$$1$7$", Status::kBadField, 4},
           Case{"bob$pw$h$9000$l$x$$0$$$0$$$1$7$", Status::kBadField, 6},
           Case{"bob$pw$h$9000$l$5$p$0$$$0$$$1$7$", Status::kBadField, 8},  // SOCKS5 needs a port
           Case{"bob$pw$h$9000$l$0$$0$" + longName + "$$0$$$1$7$", Status::kBadField, 9},
           Case{"bob$pw$h$9000$l$0$$0$$" + longName + "$0$$$1$7$", Status::kBadField, 10},
           Case{"bob$pw$h$9000$l$0$$0$$$0$$$32768$7$", Status::kBadField, 14},
           Case{"bob$pw$h$9000$l$0$$0$$$0$$$1$$", Status::kBadField, 15},   // empty number
           Case{"bob$pw$h$9000$l$0$$0$$$0$$$1$", Status::kBadField, 15},    // fourteen fields
           Case{"bob$pw$h$9000$l$abc", Status::kBadField, 6},               // watcher, no number
           Case{"bob$pw$h", Status::kBadField, 3},                          // watcher, too short
       }) {
    const CommandLineResult r = ParseCommandLine(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.failedField, c.field) << c.text;
  }
  // A failure keeps what was read before it: the hall is found by the title known so far.
  const CommandLineResult late = ParseCommandLine("bob$pw$h$9000$l$0$$0$$$1$Hall$T$x$7$");
  EXPECT_EQ(late.failedField, 14);
  EXPECT_EQ(late.line.HallTitle, "Hall");
}

// The process's arguments lie in one block, as the system hands them over; the secrets leave
// it entirely, and what the system shows (the block up to its first 0, as its last byte is no
// longer 0) tells not even their length.
TEST(CommandLine, SecretsLeaveTheArgumentBlockWithoutShowingTheirLength) {
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  const Case cases[] = {
      {{"pelmark", "bob$pass", "word$h$9000$l$5$p$1080$u$prox$1$H$T$0$0$"},
       "pelmark bob$*$h$9000$l$5$p$1080$u$*$1$H$T$0$0$"},
      {{"pelmark", "bob$secretpassword$h$9000$l$0$$0$$$0$$$0$0$"},
       "pelmark bob$*$h$9000$l$0$$0$$$0$$$0$0$"},
  };
  for (const Case& c : cases) {
    std::string block;
    // The arguments are laid out back to back, each ended by a 0, with argv pointing into that one
    // block.
    for (const std::string& a : c.args) block += a + '\0';
    std::vector<char*> argv;
    std::size_t at = 0;
    for (const std::string& a : c.args) {
      argv.push_back(block.data() + at);
      at += a.size() + 1;
    }
    const CommandLineResult r = ParseCommandLine(JoinArguments(static_cast<int>(argv.size()), argv.data()));
    ASSERT_EQ(r.status, Status::kOk);
    HideSecretArguments(static_cast<int>(argv.size()), argv.data(), r);
    // Each secret shows as a single '*', with no hint of its size. The password in the first case
    // spans two arguments, "pass" and "word", yet still becomes one '*'.
    EXPECT_EQ(std::string(block.c_str()), c.shown);
    EXPECT_NE(block.back(), '\0');
    // No piece of any secret survives anywhere in the block, not even past the first 0.
    for (const char* secret : {"pass", "word", "prox", "secret"}) {
      EXPECT_EQ(block.find(secret), std::string::npos) << secret;
    }
  }
}

TEST(CommandLine, SecretsAreWipedFromTheArguments) {
  // The arguments here are separate strings, not one block, so each secret is overwritten in place
  // with as many '*' as it had bytes.
  std::vector<std::string> storage = {"pelmark", "bob$pass", "word$h$9000$l$5$p$1080$u$prox$1$H$T$0$0$"};
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  const std::string joined = JoinArguments(static_cast<int>(argv.size()), argv.data());
  // The first argument is dropped and the rest are joined with single spaces.
  EXPECT_EQ(joined, "bob$pass word$h$9000$l$5$p$1080$u$prox$1$H$T$0$0$");
  const CommandLineResult r = ParseCommandLine(joined);
  ASSERT_EQ(r.status, Status::kOk);
  // The password runs across two arguments and keeps the joining space: "pass word".
  EXPECT_EQ(r.line.Password, "pass word");
  HideSecretArguments(static_cast<int>(argv.size()), argv.data(), r);
  EXPECT_STREQ(argv[1], "bob$****");
  EXPECT_STREQ(argv[2], "****$h$9000$l$5$p$1080$u$****$1$H$T$0$0$");
}

}  // namespace
}  // namespace pelmark::connection
