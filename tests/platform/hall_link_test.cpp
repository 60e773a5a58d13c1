// The hall link end to end: the client's end on the test's loop, the hall's end on its own
// thread (see hall_thread.h). Real sockets, so the real clock; every wait has a deadline.
#include "platform/hall_link.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "env_var.h"
#include "hall_thread.h"
#include "loop_fixture.h"

namespace pelmark::platform {
namespace {

using testing::HallThread;

constexpr int kDeadlineMs = 30000;  // far beyond what a busy machine needs
const std::string kCaption = "Quenby山庄";

class HallLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelmark-hall-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    options_.folder = root_ + "/halls";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  bool RunUntil(const std::function<bool()>& done) {
    return testing::RunUntil(loop_, done, kDeadlineMs);
  }

  std::string root_;
  HallLinkOptions options_;
  testing::RealLoop loop_;
};

bool SameMessage(const HallMessage& m, std::uint32_t message, std::uint32_t w, std::uint32_t l,
                 bool sent) {
  return m.message == message && m.wParam == w && m.lParam == l && m.sent == sent;
}

TEST(HallSocketNameTest, IsTheHexOfTheGbkCaption) {
  EXPECT_EQ(HallSocketName("Quenby山庄"), "5175656e6279c9bdd7af");
  EXPECT_EQ(HallSocketName(""), "");
}

TEST_F(HallLinkTest, FindsTheHallOnlyByItsCaption) {
  HallLink link(loop_, options_);
  link.SetCaption(kCaption);
  EXPECT_FALSE(link.Find());  // no hall yet: gone
  EXPECT_FALSE(link.Restore());
  EXPECT_FALSE(link.Post(0x16));

  HallThread hall(kCaption, options_);
  ASSERT_TRUE(hall.listening()) << hall.error();
  EXPECT_TRUE(link.Find());
  EXPECT_TRUE(link.Connected());

  HallLink other(loop_, options_);
  other.SetCaption("Quenby");
  EXPECT_FALSE(other.Find());
  other.SetCaption("");  // an empty caption finds no window
  EXPECT_FALSE(other.Find());

  // A second hall cannot take a caption that is in use.
  HallThread second(kCaption, options_);
  EXPECT_FALSE(second.listening());
  EXPECT_NE(second.error().find("already"), std::string::npos) << second.error();
}

TEST_F(HallLinkTest, RestoreMinimiseAndPostsReachTheHallInOrder) {
  HallThread hall(kCaption, options_);
  ASSERT_TRUE(hall.listening()) << hall.error();
  hall.SetAnswer([](HallHost&, const HallMessage& m) { return m.wParam == kScRestore ? 1u : 2u; });
  HallLink link(loop_, options_);
  link.SetCaption(kCaption);

  EXPECT_TRUE(link.Restore());
  EXPECT_TRUE(link.Post(0x16));
  EXPECT_TRUE(link.Post(0x303, 7, 9));
  EXPECT_EQ(link.Send(kWmSysCommand, kScMinimize, 0), std::optional<std::uint32_t>(2));

  // A send returns only once the hall has handled it, so everything before it has arrived.
  std::vector<HallMessage> seen = hall.Seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(SameMessage(seen[0], kWmSysCommand, kScRestore, 0, true));
  EXPECT_TRUE(SameMessage(seen[1], 0x16, 0, 0, false));
  EXPECT_TRUE(SameMessage(seen[2], 0x303, 7, 9, false));
  EXPECT_TRUE(SameMessage(seen[3], kWmSysCommand, kScMinimize, 0, true));
}

TEST_F(HallLinkTest, HallMessagesArriveOnTheLoopAndTheClientReplies) {
  HallThread hall(kCaption, options_);
  ASSERT_TRUE(hall.listening()) << hall.error();
  // While handling the restore the hall posts a status question; it must reach the client after
  // its send has returned, on the loop, never inside the send.
  hall.SetAnswer([](HallHost& host, const HallMessage& m) {
    if (m.message == kWmSysCommand) host.Post(0x465);
    return 0u;
  });
  HallLink link(loop_, options_);
  link.SetCaption(kCaption);
  bool inSend = false;
  std::vector<HallMessage> got;
  link.OnMessage = [&](const HallMessage& m) {
    EXPECT_FALSE(inSend);
    got.push_back(m);
    link.Post(0x400);  // the client's answer: idle
    return 0u;
  };
  inSend = true;
  ASSERT_TRUE(link.Restore());
  inSend = false;
  ASSERT_TRUE(RunUntil([&] { return !got.empty(); }));
  EXPECT_TRUE(SameMessage(got[0], 0x465, 0, 0, false));

  hall.Run([](HallHost& host) { EXPECT_EQ(host.Post(0x303), 1); });
  ASSERT_TRUE(RunUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got[1].message, 0x303u);

  ASSERT_TRUE(RunUntil([&] { return hall.Seen().size() == 3; }));
  EXPECT_EQ(hall.Seen()[1].message, 0x400u);
  EXPECT_EQ(hall.Seen()[2].message, 0x400u);
}

TEST_F(HallLinkTest, TheHallEndingIsSeenAsGone) {
  auto hall = std::make_unique<HallThread>(kCaption, options_);
  ASSERT_TRUE(hall->listening()) << hall->error();
  HallLink link(loop_, options_);
  link.SetCaption(kCaption);
  int gone = 0;
  link.OnGone = [&] { ++gone; };
  ASSERT_TRUE(link.Find());

  hall.reset();
  ASSERT_TRUE(RunUntil([&] { return gone > 0; }));
  EXPECT_EQ(gone, 1);
  EXPECT_FALSE(link.Connected());
  EXPECT_FALSE(link.Find());
  EXPECT_FALSE(link.Minimize());

  // A hall that comes back under the caption is found again.
  HallThread again(kCaption, options_);
  ASSERT_TRUE(again.listening()) << again.error();
  EXPECT_TRUE(link.Restore());
}

TEST_F(HallLinkTest, AStaleSocketFileIsNotAHall) {
  ASSERT_TRUE(CheckHallFolder(options_.folder));
  const std::string path = options_.folder + "/" + HallSocketName(kCaption);
  {
    // Left behind by a hall that ended without cleaning up: bound, never listening.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  HallLink link(loop_, options_);
  link.SetCaption(kCaption);
  EXPECT_FALSE(link.Find());
  HallThread hall(kCaption, options_);
  ASSERT_TRUE(hall.listening()) << hall.error();
  EXPECT_TRUE(link.Find());
}

TEST_F(HallLinkTest, APeerOfAnotherUserIsRefusedByBothEnds) {
  int checks = 0;
  HallLinkOptions stranger = options_;
  stranger.peerUid = [&](int fd) -> std::optional<uid_t> {
    ++checks;
    EXPECT_GE(fd, 0);
    return ::geteuid() + 1;
  };
  {
    // The client's check: a hall of another user is not found.
    HallThread hall(kCaption, options_);
    ASSERT_TRUE(hall.listening()) << hall.error();
    HallLink link(loop_, stranger);
    link.SetCaption(kCaption);
    EXPECT_FALSE(link.Find());
    EXPECT_FALSE(link.Restore());
    EXPECT_GE(checks, 1);
  }
  {
    // The hall's check: the client is closed without a greeting, so the hall is not found and
    // nothing the client writes reaches the hall.
    HallLinkOptions unknown = options_;
    unknown.peerUid = [](int) -> std::optional<uid_t> { return std::nullopt; };
    HallThread hall(kCaption, unknown);
    ASSERT_TRUE(hall.listening()) << hall.error();
    HallLink link(loop_, options_);
    link.SetCaption(kCaption);
    EXPECT_FALSE(link.Find());
    EXPECT_FALSE(link.Post(0x16));
    EXPECT_GE(hall.Refused(), 1);
    EXPECT_TRUE(hall.Seen().empty());
  }
}

TEST_F(HallLinkTest, TheFolderMustBeAPrivateDirectoryOfOurs) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    bool ok;
  };
  const Case cases[] = {
      {"missing: created", [](const std::string&) {}, true},
      {"private", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, true},
      {"readable by others",
       [](const std::string& p) {
         ::mkdir(p.c_str(), 0700);
         ::chmod(p.c_str(), 0755);
       },
       false},
      {"group-writable",
       [](const std::string& p) {
         ::mkdir(p.c_str(), 0700);
         ::chmod(p.c_str(), 0770);
       },
       false},
      {"a symbolic link to a private folder",
       [this](const std::string& p) {
         std::string target = root_ + "/target";
         ::mkdir(target.c_str(), 0700);
         ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0);
       },
       false},
      {"a plain file",
       [](const std::string& p) {
         FILE* f = std::fopen(p.c_str(), "w");
         std::fclose(f);
       },
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string folder = root_ + "/case" + std::to_string(n++);
    c.prepare(folder);
    std::string error;
    EXPECT_EQ(CheckHallFolder(folder, &error), c.ok) << c.name << ": " << error;
    if (c.ok) {
      struct stat st {};
      ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
    }
  }

  // Neither end uses an unsafe folder: the hall does not listen and the client finds nothing.
  HallLinkOptions open = options_;
  open.folder = root_ + "/open";
  ::mkdir(open.folder.c_str(), 0755);
  ::chmod(open.folder.c_str(), 0755);
  HallThread hall(kCaption, open);
  EXPECT_FALSE(hall.listening());
  EXPECT_NE(hall.error().find("0700"), std::string::npos) << hall.error();
}

TEST_F(HallLinkTest, TheDefaultFolderLivesInTheRuntimeFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string savedValue = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  std::optional<std::string> folder = HallFolder();
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, root_ + "/pelmark-hall");
}

// Without a runtime folder (unset, or named but missing) the link lives in the home's cache,
// which no other user can have made first; both ends find the same folder there.
TEST_F(HallLinkTest, WithoutARuntimeFolderTheLinkLivesInTheHomeCache) {
  const std::string home = root_ + "/home";
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  testing::EnvVar homeVar("HOME", home.c_str());
  const std::string missing = root_ + "/no-such-runtime";
  for (const char* xdg : {static_cast<const char*>(nullptr), missing.c_str()}) {
    testing::EnvVar xdgVar("XDG_RUNTIME_DIR", xdg);
    std::string error;
    std::optional<std::string> folder = HallFolder(&error);
    ASSERT_TRUE(folder.has_value()) << error;
    EXPECT_EQ(*folder, home + "/.cache/pelmark-hall");
    struct stat st {};
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  testing::EnvVar xdgVar("XDG_RUNTIME_DIR", nullptr);
  HallThread hall(kCaption, HallLinkOptions{});
  ASSERT_TRUE(hall.listening()) << hall.error();
  HallLink link(loop_, HallLinkOptions{});
  link.SetCaption(kCaption);
  EXPECT_TRUE(link.Find());
}

// A socket path the system cannot take is refused with a way out: a shorter runtime folder.
TEST_F(HallLinkTest, ASocketPathTooLongNamesTheRuntimeFolder) {
  HallLinkOptions deep = options_;
  deep.folder = root_ + "/" + std::string(100, 'd');
  HallThread hall(kCaption, deep);
  EXPECT_FALSE(hall.listening());
  EXPECT_NE(hall.error().find("too long"), std::string::npos) << hall.error();
  EXPECT_NE(hall.error().find("XDG_RUNTIME_DIR"), std::string::npos) << hall.error();
}

TEST_F(HallLinkTest, AHandlerMayGoOnAfterDestroyingTheLink) {
  HallThread hall(kCaption, options_);
  ASSERT_TRUE(hall.listening()) << hall.error();
  auto link = std::make_unique<HallLink>(loop_, options_);
  link->SetCaption(kCaption);
  ASSERT_TRUE(link->Find());
  int after = 0;
  link->OnMessage = [&link, &after](const HallMessage&) {
    link.reset();  // leaving for good, say
    ++after;
    return 0u;
  };
  std::vector<std::string> wrapped;  // the event runner's captures outlive the link too
  link->SetEventRunner([&wrapped, tag = std::string(40, 'e')](const std::function<void()>& e) {
    e();
    wrapped.push_back(tag);
  });
  hall.Run([](HallHost& host) { host.Post(0x400); });
  ASSERT_TRUE(RunUntil([&] { return link == nullptr; }));
  EXPECT_EQ(after, 1);
  EXPECT_EQ(wrapped, std::vector<std::string>{std::string(40, 'e')});
}

}  // namespace
}  // namespace pelmark::platform
