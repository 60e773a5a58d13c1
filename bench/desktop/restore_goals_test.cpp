// The restore benchmark's judgement: a build that misses a goal makes the benchmark fail, one
// within its bounds or within the noise does not, and a goal without figures is never met; and
// when a state the player waits for counts as reached: at its last rise, once it has held.
#include "restore_goals.h"
#include "settle.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pelmark::bench {
namespace {

// A build that did everything right in 3 runs of 4 cycles: the windows above the table at
// `above` ms every time, minimised in `minimise` ms.
Tally Clean(double above, double minimise = 10) {
  Tally t;
  t.above.assign(12, above);
  t.minimise.assign(12, minimise);
  t.runs = 3;
  t.cycles = 12;
  t.orderKept = 12;
  return t;
}

// Whether the goal named `name` was met; fails the test when there is none.
bool Met(const std::vector<Goal>& goals, const std::string& name) {
  for (const Goal& g : goals) {
    if (g.name == name) return g.met;
  }
  ADD_FAILURE() << "no goal \"" << name << "\"";
  return false;
}

TEST(RestoreGoals, EveryWindowAboveTheTableWithinItsBoundOfTheBaselineAndOfTheFloor) {
  struct Case {
    const char* wm;
    double build, baseline, floor;
    bool againstBaseline, againstFloor;
  };
  const Case cases[] = {
      {"mutter", 12.0, 10.0, 10.0, true, true},     // 1.2x both: the bounds themselves
      {"openbox", 12.5, 10.0, 10.0, false, true},   // over 1.2x the baseline
      {"kwin_x11", 12.5, 10.0, 10.0, false, true},  //
      {"kwin_x11_composited", 12.0, 10.0, 10.0, true, true},   // composited KWin held as kwin_x11
      {"kwin_x11_composited", 12.5, 10.0, 10.0, false, true},  //
      {"xfwm4", 14.5, 10.0, 10.0, true, true},      // xfwm4 allows 1.5x the baseline
      {"xfwm4", 15.5, 10.0, 10.0, false, false},    // but no more, and the floor's 1.5x holds too
      {"mutter", 16.0, 20.0, 10.0, true, false},    // faster than the baseline, far above the floor
  };
  for (const Case& c : cases) {
    const Tally build = Clean(c.build), baseline = Clean(c.baseline), floor = Clean(c.floor);
    const auto goals = Goals(c.wm, 4, build, {"8c5e6bf", &baseline}, floor, nullptr);
    EXPECT_EQ(Met(goals, "above the baseline"), c.againstBaseline)
        << c.wm << " " << c.build << " against " << c.baseline;
    EXPECT_EQ(Met(goals, "above the floor"), c.againstFloor) << c.wm << " " << c.build << " against " << c.floor;
  }
}

TEST(RestoreGoals, WhatTheWindowsDidOnTheWayCounts) {
  const Tally baseline = [] {
    Tally t = Clean(10);
    t.seenUnder = 3;  // of 12
    return t;
  }();
  const Tally floor = Clean(10);
  struct Case {
    const char* what;
    void (*change)(Tally&);
    const char* goal;
    bool met;
  };
  const Case cases[] = {
      {"as clean as can be", [](Tally&) {}, "order", true},
      {"the order lost once", [](Tally& t) { t.orderKept = 11; }, "order", false},
      {"a run ended after one cycle, the others kept",
       [](Tally& t) {
         t.cycles = 9;
         t.orderKept = 9;
         t.endedEarly = 1;
       },
       "order", false},
      {"seen under as often as the baseline", [](Tally& t) { t.seenUnder = 3; }, "under", true},
      {"seen under more often", [](Tally& t) { t.seenUnder = 4; }, "under", false},
      {"a window left over the minimised table", [](Tally& t) { t.leftUp = 1; }, "left", false},
      {"a run ended early", [](Tally& t) { t.endedEarly = 1; }, "left", false},
      {"no restore got there", [](Tally& t) { t.above.clear(); }, "above the baseline", false},
      {"no run at all", [](Tally& t) { t = Tally{}; }, "under", false},
  };
  for (const Case& c : cases) {
    Tally build = Clean(10);
    c.change(build);
    EXPECT_EQ(Met(Goals("openbox", 4, build, {"8c5e6bf", &baseline}, floor, nullptr), c.goal), c.met) << c.what;
  }
  // A baseline that never ran leaves nothing to hold the build to.
  const Tally none;
  EXPECT_FALSE(Met(Goals("openbox", 4, Clean(10), {"8c5e6bf", &none}, floor, nullptr), "under"));
  EXPECT_FALSE(Met(Goals("openbox", 4, Clean(10), {"8c5e6bf", &none}, floor, nullptr), "above the baseline"));
}

TEST(RestoreGoals, TheMinimiseIsSlowerOnlyWhenLaterBeyondTheNoise) {
  const Tally baseline = Clean(10), floor = Clean(10);
  // The reference's minimises spread as a loaded machine spreads them, or steady and slow.
  const std::vector<double> spread = {8, 9, 9.5, 10, 10, 10.5, 11, 11, 12, 13, 15, 20};
  const std::vector<double> slow = {40, 40.2, 40.4, 40.6, 40.8, 41, 41.2, 41.4, 41.6, 41.8, 42, 42.2};
  struct Case {
    const char* what;
    std::vector<double> reference, minimise;
    bool met;
  };
  const Case cases[] = {
      {"the same figures", spread, spread, true},
      {"every one later, by half", spread, {12, 13.5, 14, 15, 15, 16, 16.5, 16.5, 18, 19.5, 22.5, 30}, false},
      {"later within the noise: one slow round", spread, {8, 9, 9, 10, 10, 10, 11, 11, 12, 30, 31, 32}, true},
      // Its median 1.28x and 3 ms later, but as many early as late: chance.
      {"a median later by chance", spread, {5, 6, 7, 8, 13, 13.5, 14, 14.5, 15, 16, 17, 40}, true},
      // Surely later, by 7% and 3 ms of 41: too little to feel.
      {"every one later by 3 ms of 41", slow, {43, 43.2, 43.4, 43.6, 43.8, 44, 44.2, 44.4, 44.6, 44.8, 45, 45.2}, true},
      // Surely later, by 25%, but by a millisecond: within what two runs of one build differ by.
      {"every one later by 1 ms of 4",
       {3.5, 3.6, 3.7, 3.8, 3.9, 4.0, 4.0, 4.1, 4.2, 4.3, 4.4, 4.5},
       {4.5, 4.6, 4.7, 4.8, 4.9, 5.0, 5.0, 5.1, 5.2, 5.3, 5.4, 5.5},
       true},
      {"no minimise got there", spread, {}, false},
  };
  for (const Case& c : cases) {
    Tally build = Clean(10);
    build.minimise = c.minimise;
    Tally main = Clean(10);
    main.minimise = c.reference;
    const Named current{"current", &main};
    EXPECT_EQ(Met(Goals("mutter", 4, build, {"8c5e6bf", &baseline}, floor, &current), "minimise"), c.met) << c.what;
  }
  // Held to a build that is not there: never met. The build held to itself has no such goal.
  const Named missing{"current", nullptr};
  EXPECT_FALSE(Met(Goals("mutter", 4, Clean(10), {"8c5e6bf", &baseline}, floor, &missing), "minimise"));
  for (const Goal& g : Goals("mutter", 4, Clean(10), {"8c5e6bf", &baseline}, floor, nullptr)) {
    EXPECT_NE(std::string(g.name), "minimise") << g.what;
  }
}

TEST(RestoreGoals, TheMinimiseIsJudgedByWhatTheScreenShowsNotByTheServersState) {
  const Tally baseline = Clean(10), floor = Clean(10);
  const std::vector<double> early = {8, 9, 9.5, 10, 10, 10.5, 11, 11, 12, 13, 15, 20};
  const std::vector<double> late = {30, 31, 31, 32, 32, 33, 33, 34, 35, 36, 38, 45};
  struct Case {
    const char* what;
    std::vector<double> pixels, state;  // the build's; the reference's are `early` by both
    bool met;
  };
  const Case cases[] = {
      // A window manager that paints first and writes the states after: the player saw it gone.
      {"the pixels as early, the states written late", early, late, true},
      // A program that unmaps its windows at once while their pixels stay until the next frame.
      {"the states at once, the pixels late", late, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, false},
  };
  for (const Case& c : cases) {
    Tally build = Clean(10), main = Clean(10);
    build.minimise = c.pixels;
    build.minimiseByState = c.state;
    main.minimise = early;
    main.minimiseByState = early;
    const Named current{"current", &main};
    EXPECT_EQ(Met(Goals("mutter", 4, build, {"8c5e6bf", &baseline}, floor, &current), "minimise"), c.met) << c.what;
  }
}

TEST(RestoreGoals, LaterByChanceReadsWhichSideIsLater) {
  const std::vector<double> early = {1, 2, 3, 4, 5, 6, 7, 8}, late = {11, 12, 13, 14, 15, 16, 17, 18};
  EXPECT_LT(LaterByChance(late, early), 0.001);
  EXPECT_GT(LaterByChance(early, late), 0.999);
  EXPECT_NEAR(LaterByChance(early, early), 0.5, 0.1);
  // All tied: nothing to tell them apart.
  EXPECT_EQ(LaterByChance({5, 5, 5}, {5, 5, 5}), 1);
  EXPECT_EQ(LaterByChance({}, early), 1);
}

TEST(SettledState, CountsAtItsLastRiseOnceItHasHeld) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, bool>> seen;  // each reading: when, and whether the state held
    double end;                                 // when the watch ended
    double at;                                  // when it counts as reached; -1 for never
  };
  const Case cases[] = {
      {"up at once and held", {{0, false}, {40, true}}, 900, 40},
      {"read again while it holds: still its first rise", {{40, true}, {60, true}, {300, true}}, 900, 40},
      {"above, under the table, above again", {{40, true}, {90, false}, {300, true}}, 1200, 300},
      // Held long the first time, yet it sank: the player saw it go, and waits for the last.
      {"held a second, sank, rose again", {{40, true}, {1100, false}, {1150, true}}, 2000, 1150},
      {"risen last too late to have held", {{40, true}, {90, false}, {300, true}}, 1099, -1},
      {"held exactly the settle period", {{40, true}}, 40 + kHoldMs, 40},
      {"sank and never came back", {{40, true}, {1500, false}}, 3000, -1},
      {"never", {{40, false}, {90, false}}, 3000, -1},
  };
  for (const Case& c : cases) {
    Reached r;
    for (const auto& [at, holds] : c.seen) r.See(holds, at);
    EXPECT_EQ(r.At(c.end), c.at) << c.what;
  }
  Reached twice;
  for (const auto& [at, holds] : std::vector<std::pair<double, bool>>{{40, true}, {90, false}, {300, true}}) {
    twice.See(holds, at);
  }
  EXPECT_EQ(twice.Rises(), 2);
}

}  // namespace
}  // namespace pelmark::bench
