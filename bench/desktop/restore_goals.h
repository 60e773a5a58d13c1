// The restore benchmark's goals, judged from what each build did under one window manager: every
// window above the table no later than 1.2x the baseline (1.5x under xfwm4, where the baseline
// left its topmost windows up over the minimised table and so had less to bring back) and no
// later than 1.5x the bare family; the order kept in every cycle; no window seen under the table on its way
// back in more of its cycles than the baseline; nothing left on the screen over the minimised
// table and no run ended early; the minimise as fast as the build named for it. A goal without the
// figures to judge it is missed: a benchmark that could not measure says so.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace pelmark::bench {

// The median of `xs` (the mean of the middle two of an even count); -1 for none.
inline double Median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  const std::size_t n = xs.size();
  return n == 0 ? -1 : n % 2 == 1 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
}

// How likely `xs` would come out this much later than `ys` if both came from one build: the
// one-sided Mann-Whitney test, by its normal approximation with ties (fair from about eight each);
// 1 when either is empty.
inline double LaterByChance(const std::vector<double>& xs, const std::vector<double>& ys) {
  if (xs.empty() || ys.empty()) return 1;
  const double n1 = static_cast<double>(xs.size()), n2 = static_cast<double>(ys.size()), n = n1 + n2;
  std::vector<std::pair<double, bool>> all;
  for (const double x : xs) all.emplace_back(x, true);
  for (const double y : ys) all.emplace_back(y, false);
  std::sort(all.begin(), all.end());
  double rankSum = 0, ties = 0;
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    while (j < all.size() && all[j].first == all[i].first) ++j;
    const double rank = (static_cast<double>(i + j) + 1) / 2, t = static_cast<double>(j - i);
    for (std::size_t k = i; k < j; ++k) rankSum += all[k].second ? rank : 0;
    ties += t * t * t - t;
    i = j;
  }
  const double u = rankSum - n1 * (n1 + 1) / 2;
  const double variance = n1 * n2 / 12 * ((n + 1) - ties / (n * (n - 1)));
  if (variance <= 0) return 1;
  const double z = (u - n1 * n2 / 2 - 0.5) / std::sqrt(variance);
  return 0.5 * std::erfc(z / std::sqrt(2.0));
}

// What one build did under one window manager, over all its runs.
struct Tally {
  std::vector<double> above;     // ms to every window above the table, each restore that got there
  std::vector<double> minimise;  // ms to every window off the screen, each minimise that got there
  int runs = 0, endedEarly = 0;
  int cycles = 0;     // cycles begun
  int leftUp = 0;     // minimises that left a window on the screen over the table
  int orderKept = 0;  // restores after which the windows stood in the order they stood before
  int seenUnder = 0;  // restores during which a window was seen under the table, the table up
};

// Another build's tally under its name; no tally when no build has that name.
struct Named {
  std::string name;
  const Tally* tally = nullptr;
};

struct Goal {
  const char* name;  // which goal: "above the baseline", "above the floor", "order", "under", "left", "minimise"
  std::string what;  // the goal with the figures it was judged on
  bool met = false;
};

// The goals of `build` under the window manager `wm`, its runs of `cyclesPerRun` cycles each:
// beside the baseline, the bare family's floor, and the build whose minimise it must match (none
// when it is that build itself). The minimise is slower only when its cycles are later by a
// one-sided Mann-Whitney test (p < 0.05) and its median more than 10% and more than 2 ms later: a
// few percent of a minimise is not felt, and on a loaded machine two runs of one build differ by
// a millisecond or so (each change is seen a round trip after its event, longer under load).
inline std::vector<Goal> Goals(const std::string& wm, int cyclesPerRun, const Tally& build, const Named& baseline,
                               const Tally& floor, const Named* minimiseAs) {
  constexpr double kNoticed = 2;  // ms
  const auto format = [](const char* f, double a, double b = 0) {
    char out[160];
    std::snprintf(out, sizeof out, f, a, b);
    return std::string(out);
  };
  const auto share = [](const Tally& t) { return t.cycles == 0 ? 1.0 : static_cast<double>(t.seenUnder) / t.cycles; };
  std::vector<Goal> goals;
  const double above = Median(build.above), floorAbove = Median(floor.above);
  const double allowed = wm == "xfwm4" ? 1.5 : 1.2;
  const Tally* base = baseline.tally;
  const double baseAbove = base != nullptr ? Median(base->above) : -1;
  goals.push_back(
      {"above the baseline",
       format("every window above the table %.1f ms, %.2fx ", above, baseAbove > 0 ? above / baseAbove : 0) +
           baseline.name + format("'s (at most %.1fx)", allowed),
       above >= 0 && baseAbove > 0 && above <= allowed * baseAbove});
  goals.push_back({"above the floor",
                   format("every window above the table %.2fx the bare family's %.1f ms (at most 1.5x)",
                          floorAbove > 0 ? above / floorAbove : 0, floorAbove),
                   above >= 0 && floorAbove > 0 && above <= 1.5 * floorAbove});
  const int wanted = build.runs * cyclesPerRun;
  goals.push_back({"order",
                   "the order kept in " + std::to_string(build.orderKept) + " of " + std::to_string(wanted) + " cycles",
                   wanted > 0 && build.orderKept == wanted});
  goals.push_back(
      {"under",
       "a window seen under the table on its way back in " + std::to_string(build.seenUnder) + " of " +
           std::to_string(build.cycles) + " cycles (" + baseline.name + " " +
           (base != nullptr ? std::to_string(base->seenUnder) + " of " + std::to_string(base->cycles) : "none") + ")",
       build.cycles > 0 && base != nullptr && base->cycles > 0 && share(build) <= share(*base)});
  goals.push_back({"left",
                   "windows left on the screen over the minimised table in " + std::to_string(build.leftUp) +
                       " cycles, runs ended early " + std::to_string(build.endedEarly),
                   build.runs > 0 && build.leftUp == 0 && build.endedEarly == 0});
  if (minimiseAs != nullptr && minimiseAs->tally == nullptr) {
    goals.push_back({"minimise", "the minimise as fast as " + minimiseAs->name + "'s (no such build)", false});
  } else if (minimiseAs != nullptr) {
    const std::vector<double>& ys = minimiseAs->tally->minimise;
    const double p = LaterByChance(build.minimise, ys);
    const double ratio = Median(ys) > 0 ? Median(build.minimise) / Median(ys) : 0;
    const double later = Median(build.minimise) - Median(ys);
    goals.push_back(
        {"minimise",
         format("the minimise %.1f ms, %.2fx ", Median(build.minimise), ratio) + minimiseAs->name +
             format("'s, later by chance p=%.3f (slower: p < 0.05, over 1.1x and %.1f ms later)", p, kNoticed),
         !build.minimise.empty() && !ys.empty() && !(p < 0.05 && ratio > 1.1 && later > kNoticed)});
  }
  return goals;
}

}  // namespace pelmark::bench
