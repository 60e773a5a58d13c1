#include "base/lifetime.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace pelmark::base {
namespace {

// Keeps posted calls until the test runs them, as a loop's later pass would.
struct Queue {
  std::vector<std::function<void()>> calls;
  void Post(std::function<void()> fn) { calls.push_back(std::move(fn)); }
  void RunAll() {
    auto now = std::move(calls);
    calls.clear();
    for (auto& fn : now) fn();
  }
};

TEST(Lifetime, TokensReadDeadAfterARenewOrTheOwnersEnd) {
  auto owner = std::make_unique<Liveness>();
  AliveToken before = owner->Token();
  EXPECT_TRUE(before);
  owner->Renew();  // a reset: what waited on the old session is gone
  EXPECT_FALSE(before);
  AliveToken after = owner->Token();
  EXPECT_TRUE(after);
  owner.reset();
  EXPECT_FALSE(after);
  EXPECT_FALSE(AliveToken());  // a token of nothing
}

TEST(Lifetime, APostedCallRunsOnlyWhileItsOwnerLives) {
  Queue queue;
  auto owner = std::make_unique<Liveness>();
  std::vector<int> ran;
  PostUnlessGone(queue, owner->Token(), [&ran] { ran.push_back(1); });
  queue.RunAll();
  PostUnlessGone(queue, owner->Token(), [&ran] { ran.push_back(2); });
  owner->Renew();
  PostUnlessGone(queue, owner->Token(), [&ran] { ran.push_back(3); });
  owner.reset();  // gone before the loop came round: dropped unrun
  queue.RunAll();
  Liveness other;
  PostUnlessGone(queue, other.Token(), [&ran] { ran.push_back(4); });
  queue.RunAll();
  EXPECT_EQ(ran, (std::vector<int>{1, 4}));
}

}  // namespace
}  // namespace pelmark::base
