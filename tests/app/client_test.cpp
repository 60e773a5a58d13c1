/*
 * Tests how a Client ends. The first End records its code and calls the handler given at
 * construction once, with that code; later calls are ignored. A Client built without a handler
 * still records its code. The loop is a stub whose methods do nothing or return zero.
 */
#include "app/client.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelmark::app {
namespace {

// Client only keeps the loop's handle; these tests never run it.
class IdleLoop : public toolkit::EventLoop {
 public:
  std::int64_t NowMs() const override { return 0; }
  double SecondsSinceMidnight() const override { return 0; }
  toolkit::TimerId AddTimer(int, std::function<void()>) override { return 0; }
  void RemoveTimer(toolkit::TimerId) override {}
  toolkit::WatchId WatchFd(int, int, std::function<void(int)>) override { return 0; }
  void SetWatchEvents(toolkit::WatchId, int) override {}
  void RemoveWatch(toolkit::WatchId) override {}
  void Post(std::function<void()>) override {}
  void ProcessEvents() override {}
  void RunOnce(std::int64_t) override {}
  void Run() override {}
  void Quit() override {}
};

TEST(ClientEnd, RecordsTheFirstCodeAndCallsTheHandlerOnce) {
  IdleLoop loop;
  std::vector<int> calls;
  Client c(loop, [&](int code) { calls.push_back(code); });
  EXPECT_FALSE(c.Ended());
  EXPECT_FALSE(c.EndCode().has_value());

  c.End(3);
  c.End(0);  // the program is already gone: a later End changes nothing

  EXPECT_TRUE(c.Ended());
  EXPECT_EQ(c.EndCode(), 3);
  // The vector records every handler call, so a second call would show here.
  EXPECT_EQ(calls, std::vector<int>{3});
}

TEST(ClientEnd, WorksWithoutAHandler) {
  IdleLoop loop;
  // No handler is passed here.
  Client c(loop);
  c.End(0);
  EXPECT_EQ(c.EndCode(), 0);
}

}  // namespace
}  // namespace pelmark::app
