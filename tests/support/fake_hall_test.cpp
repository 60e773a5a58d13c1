/*
 * The fake is driven through the Hall interface: it is found only under its caption and only until
 * it ends, it delivers messages to a handler and returns that handler's answer, and a handler may
 * destroy it midway.
 */
#include "support/fake_hall.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelmark::support {
namespace {

using namespace platform;  // the fakes stand in for these interfaces

TEST(FakeHallTest, IsFoundOnlyUnderItsCaptionUntilItEnds) {
  FakeHall hall;
  Hall& link = hall;  // used the way the client uses the real link
  EXPECT_FALSE(link.Find());  // no caption yet
  link.SetCaption("Other");
  // Under the wrong caption Restore fails and nothing is recorded.
  EXPECT_FALSE(link.Restore());
  link.SetCaption("Quenby山庄");
  EXPECT_TRUE(link.Minimize());
  EXPECT_EQ(hall.windowState, "minimised");
  EXPECT_TRUE(link.Restore());
  EXPECT_EQ(hall.windowState, "normal");
  EXPECT_TRUE(link.Post(0x303));

  int gone = 0;
  link.OnGone = [&] { ++gone; };
  hall.End();
  EXPECT_EQ(gone, 1);
  EXPECT_FALSE(link.Post(0x400));
  EXPECT_EQ(hall.Posted(), (std::vector<std::uint32_t>{0x303}));
  // Three entries are recorded: the minimise and restore sends and one post. The failed Restore
  // and the post after End never passed Find.
  ASSERT_EQ(hall.received.size(), 3u);
  EXPECT_TRUE(hall.received[0].sent);
  EXPECT_EQ(hall.received[0].wParam, kScMinimize);
}

TEST(FakeHallTest, DeliversTheHallsMessagesToTheClient) {
  FakeHall hall;
  EXPECT_EQ(hall.Deliver(0x465), 0u);  // nobody listens yet: dropped
  hall.OnMessage = [&](const HallMessage& m) {
    hall.Post(m.message == 0x465 ? 0x400 : 0);  // the client's reply goes back to the hall
    return m.sent ? 7u : 0u;
  };
  // The caption is set here so that the handler's replies pass Find and are recorded.
  hall.SetCaption("Quenby山庄");
  EXPECT_EQ(hall.Deliver(0x465), 0u);
  // Only a sent delivery gets the handler's 7; a posted one returns the handler's 0.
  EXPECT_EQ(hall.Deliver(0x465, 0, 0, true), 7u);
  EXPECT_EQ(hall.Posted(), (std::vector<std::uint32_t>{0x400, 0x400}));
}

TEST(FakeHallTest, AHandlerMayGoOnAfterDestroyingTheFake) {
  for (bool gone : {false, true}) {
    auto hall = std::make_unique<FakeHall>();
    int after = 0;
    // destroy resets the owning pointer, so the fake dies while its own handler is still running.
    auto destroy = [&hall, &after] {
      hall.reset();
      ++after;
    };
    hall->OnMessage = [destroy](const HallMessage&) {
      destroy();
      return 0u;
    };
    hall->OnGone = destroy;
    std::vector<std::string> wrapped;  // the runner's captures outlive the fake too
    // The runner records its tag after the event returns, so its captures must outlive the fake it
    // was set on.
    hall->SetEventRunner([&wrapped, tag = std::string(40, 'e')](const std::function<void()>& e) {
      e();
      wrapped.push_back(tag);
    });
    if (gone) {
      hall->End();
    } else {
      hall->Deliver(0x400);
    }
    // In both paths, the End path and the Deliver path, the handler ran exactly once and the fake
    // is gone.
    EXPECT_EQ(hall, nullptr) << gone;
    EXPECT_EQ(after, 1) << gone;
    EXPECT_EQ(wrapped, std::vector<std::string>{std::string(40, 'e')}) << gone;
  }
}

}  // namespace
}  // namespace pelmark::support
