// The waits inside a hand: what ends one early, and that a hand already over is not waited in.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fixture.h"
#include "session/table_view.h"
#include "table/hand_wait.h"

namespace pelmark::table {
namespace {

using testing::TableClient;

constexpr int kWaitMs = 100;
constexpr int kEventAtMs = 30;

// Runs `fn` once, `ms` from now, as an event of the loop.
void After(TableClient& t, int ms, std::function<void()> fn) {
  auto id = std::make_shared<toolkit::TimerId>();
  *id = t.t->loop.AddTimer(ms, [&t, id, fn] {
    t.t->loop.RemoveTimer(*id);
    fn();
  });
}

TEST(HandWait, WhatComesDuringTheWait) {
  struct Case {
    std::string what;
    std::function<void(TableClient&, base::Liveness& phase, bool& done)> event;
    bool result;
    std::int64_t endsAt;
  };
  const Case cases[] = {
      {"nothing", [](TableClient&, base::Liveness&, bool&) {}, true, kWaitMs},
      {"what it waited for", [](TableClient&, base::Liveness&, bool& done) { done = true; }, true, kEventAtMs},
      {"a table reset", [](TableClient& t, base::Liveness&, bool&) { session::view::ResetTableView(t.c); }, false, kEventAtMs},
      {"the window's unload", [](TableClient& t, base::Liveness&, bool&) { t.f().UnloadForm(); }, false, kEventAtMs},
      {"the client's end", [](TableClient& t, base::Liveness&, bool&) { t.c.End(0); }, false, kEventAtMs},
      {"the end of a phase inside the hand", [](TableClient&, base::Liveness& phase, bool&) { phase.Renew(); },
       false, kEventAtMs},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TableClient t;
    base::Liveness phase;
    bool done = false;
    const HandWatch watch = HandWatch(t.c).And(phase.Token());
    After(t, kEventAtMs, [&] { k.event(t, phase, done); });
    const std::int64_t start = t.t->loop.NowMs();
    EXPECT_EQ(WaitInHand(t.c, watch, kWaitMs, [&] { return done; }), k.result);
    EXPECT_EQ(t.t->loop.NowMs() - start, k.endsAt);
    EXPECT_EQ(watch.Alive(), k.result);
  }
}

// A handler that learns only after its events ran that its hand is over (a reset in a wait of
// the code it called) waits no more: not for a time, not for one pass of what is ready.
TEST(HandWait, AHandAlreadyOverIsNotWaitedIn) {
  for (std::int64_t ms : {0, 50, -1}) {
    SCOPED_TRACE(ms);
    TableClient t;
    const HandWatch watch(t.c);
    session::view::ResetTableView(t.c);
    bool ran = false;
    t.t->loop.Post([&] { ran = true; });
    const std::int64_t start = t.t->loop.NowMs();
    // Bounded, so that a wait that does not end fails here instead of hanging.
    const auto late = [&] { return t.t->loop.NowMs() - start >= 1000; };
    EXPECT_FALSE(WaitInHand(t.c, watch, ms, ms == 0 ? std::function<bool()>{} : late));
    EXPECT_EQ(t.t->loop.NowMs(), start);
    EXPECT_FALSE(ran);
    // The next hand's watch waits.
    EXPECT_TRUE(WaitInHand(t.c, ms == -1 ? 0 : ms));
    EXPECT_TRUE(ran);
  }
}

// With the table window unloaded there is no hand to wait in.
TEST(HandWait, NoWaitWithoutTheTableWindow) {
  TableClient t;
  t.f().UnloadForm();
  EXPECT_FALSE(HandWatch(t.c));
  EXPECT_FALSE(WaitInHand(t.c, 10));
}

}  // namespace
}  // namespace pelmark::table
