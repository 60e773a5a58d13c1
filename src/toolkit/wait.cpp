#include "toolkit/wait.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pelmark::toolkit {

namespace {

// The platform's millisecond counters are 32 bits wide; elapsed time is their difference
// modulo 2^32, which stays right across the wrap.
std::uint32_t Elapsed32(std::int64_t from, std::int64_t to) {
  return static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from);
}

}  // namespace

bool WaitMs(EventLoop& loop, int ms, const std::function<bool()>& stillValid) {
  if (ms <= 0) return true;
  const std::int64_t start = loop.NowMs();
  const auto wanted = static_cast<std::uint32_t>(ms);
  while (Elapsed32(start, loop.NowMs()) < wanted) {
    if (stillValid && !stillValid()) return false;
    loop.RunOnce(start + ms);
  }
  return true;
}

bool WaitMs(EventLoop& loop, int ms, const base::AliveToken& token) {
  return WaitMs(loop, ms, [&token] { return token.Alive(); });
}

bool WaitSeconds(EventLoop& loop, double seconds, const std::function<bool()>& stillValid) {
  // "More than s seconds": with a millisecond clock that is the first reading past s * 1000.
  double limitMs = seconds * 1000.0;
  if (std::isnan(limitMs)) limitMs = 0;
  limitMs = std::clamp(limitMs, -1.0, 1e12);  // negative: one pass, the loop runs at least once
  const std::int64_t start = loop.NowMs();
  const auto endMs =
      start + (limitMs < 0 ? 0 : static_cast<std::int64_t>(std::floor(limitMs)) + 1);
  do {
    if (stillValid && !stillValid()) return false;
    loop.RunOnce(endMs);
  } while (static_cast<double>(loop.NowMs() - start) <= limitMs);
  return true;
}

bool WaitSeconds(EventLoop& loop, double seconds, const base::AliveToken& token) {
  return WaitSeconds(loop, seconds, [&token] { return token.Alive(); });
}

void SleepSeconds(EventLoop& loop, double seconds) {
  double ms = seconds * 1000.0;
  if (!(ms > 0)) return;
  if (ms > 1e12) ms = 1e12;
  loop.Block(static_cast<std::int64_t>(std::llround(ms)));
}

}  // namespace pelmark::toolkit
