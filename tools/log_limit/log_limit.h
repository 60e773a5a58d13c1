// A log that outside peers cannot flood: at most a set number of entries go through in each
// second of the clock; the rest are only counted, and the count is written as one line once
// that second is over. Whatever arrives, the log grows by a bounded amount a second.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace pelmark::tools {

class LogLimit {
 public:
  static constexpr std::int64_t kWindowMs = 1000;

  // `write` takes one entry (it may hold several lines) or, with summary set, the count of
  // what was held back, which names the entries by `what` ("812 more frames in the last
  // second not shown ...").
  using WriteFn = std::function<void(const std::string& text, bool summary)>;
  LogLimit(int perSecond, std::string what, WriteFn write)
      : perSecond_(perSecond), what_(std::move(what)), write_(std::move(write)) {}

  void Write(std::int64_t nowMs, const std::string& entry) {
    Flush(nowMs);
    if (windowStart_ < 0) windowStart_ = nowMs;
    if (shown_ < perSecond_) {
      ++shown_;
      write_(entry, false);
    } else {
      ++held_;
    }
  }

  // Ends the current second once it is over, writing the count of what it held back. Call it
  // now and then (a timer, each pass of a loop) so the summary comes even when all goes quiet.
  void Flush(std::int64_t nowMs) {
    if (windowStart_ < 0 || nowMs - windowStart_ < kWindowMs) return;
    if (held_ > 0) {
      write_(std::to_string(held_) + " more " + what_ +
                 " in the last second not shown (more than " + std::to_string(perSecond_) +
                 " a second)",
             true);
    }
    windowStart_ = -1;
    shown_ = 0;
    held_ = 0;
  }

  // Writes the count held back so far at once (when the program ends).
  void End() {
    if (windowStart_ >= 0) Flush(windowStart_ + kWindowMs);
  }

  std::uint64_t held() const { return held_; }

 private:
  int perSecond_;
  std::string what_;
  WriteFn write_;
  std::int64_t windowStart_ = -1;
  int shown_ = 0;
  std::uint64_t held_ = 0;
};

}  // namespace pelmark::tools
