#include "toolkit/poll_loop.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

namespace pelmark::toolkit {

namespace {

constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();
constexpr double kSecondsPerDay = 86400.0;

// Timers live in a table of slots that are used again, so that a timer switched off and on (the
// main tick does it every 50 ms) allocates nothing. A timer's id is its slot in the low bits and
// the serial number of its start above them: ids grow in the order timers were added, and an id
// of a timer that is gone never names the slot's next timer.
constexpr int kSlotBits = 24;
constexpr TimerId kSlotMask = (TimerId{1} << kSlotBits) - 1;

struct TimerRec {
  TimerId id = 0;  // 0: the slot is free
  int interval = 1;
  std::int64_t due = 0;
  std::function<void()> fn;
  bool removed = false;
};

// Watch records are shared: a pass keeps its own references, so a callback that removes a watch
// (its own included) only marks it; the record is freed when the pass lets go of it.
struct WatchRec {
  int fd = -1;
  int events = 0;
  std::function<void(int)> fn;
  bool removed = false;
};

short PollBits(int events) {
  short bits = 0;
  if (events & kReadable) bits |= POLLIN;
  if (events & kWritable) bits |= POLLOUT;
  return bits;
}

int IoBits(short revents) {
  int ready = 0;
  if (revents & (POLLIN | POLLPRI)) ready |= kReadable;
  if (revents & POLLOUT) ready |= kWritable;
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) ready |= kHangup;
  return ready;
}

}  // namespace

struct PollLoop::Impl {
  bool isVirtual = false;
  std::int64_t virtualNow = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  double midnightBase = 0;        // virtual clock: seconds since midnight at midnightSetAt
  std::int64_t midnightSetAt = 0;

  // A deque, so that a slot never moves while its timer's function runs. A timer removed while
  // timers run (its own handler, or a wait inside one) keeps its slot, marked, until the
  // outermost run of due timers ends; only then is its function freed and the slot free again.
  std::deque<TimerRec> timerSlots;
  std::vector<std::size_t> freeSlots;
  std::vector<std::size_t> releasedInRun;
  std::size_t liveTimers = 0;
  std::map<WatchId, std::shared_ptr<WatchRec>> watches;
  std::deque<std::function<void()>> posted;
  TimerId nextTimer = 1;
  WatchId nextWatch = 1;
  bool quit = false;

  std::int64_t Now() const {
    if (isVirtual) return virtualNow;
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
  }

  std::int64_t NextDue() const {
    std::int64_t next = kForever;
    for (const TimerRec& t : timerSlots) {
      if (t.id != 0 && !t.removed) next = std::min(next, t.due);
    }
    return next;
  }

  TimerRec* FindTimer(TimerId id) {
    const std::size_t slot = static_cast<std::size_t>(id & kSlotMask);
    if (slot >= timerSlots.size()) return nullptr;
    TimerRec& rec = timerSlots[slot];
    return rec.id == id && !rec.removed ? &rec : nullptr;
  }

  void FreeSlot(std::size_t slot) {
    TimerRec& rec = timerSlots[slot];
    rec.id = 0;
    rec.removed = false;
    rec.fn = nullptr;
    freeSlots.push_back(slot);
  }

  // The lists of due timers and of watched descriptors that passes fill, one of each per depth
  // of nesting (a handler that waits runs a pass inside a pass); each keeps its capacity from
  // pass to pass, so that a pass allocates nothing once the loop has run a while.
  using DueList = std::vector<TimerRec*>;
  struct PollList {
    std::vector<std::shared_ptr<WatchRec>> recs;
    std::vector<pollfd> fds;
  };
  // Deques: a nested pass that adds a depth must not move the lists the outer passes are using.
  std::deque<DueList> dueLists;
  std::deque<PollList> pollLists;
  std::size_t timerDepth = 0;
  std::size_t pollDepth = 0;

  // Lends the list of the current depth for one pass, and empties it (letting go of the records
  // it holds) when the pass ends, however it ends.
  template <typename List>
  class Borrowed {
   public:
    Borrowed(std::deque<List>& lists, std::size_t& depth) : depth_(depth) {
      if (lists.size() <= depth) lists.resize(depth + 1);
      list_ = &lists[depth++];
    }
    ~Borrowed() {
      Clear(*list_);
      --depth_;
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    List& operator*() { return *list_; }

   private:
    static void Clear(DueList& l) { l.clear(); }
    static void Clear(PollList& l) {
      l.recs.clear();
      l.fds.clear();
    }
    List* list_;
    std::size_t& depth_;
  };

  // Polls the watched descriptors for up to timeoutMs (-1: no limit) and runs the handlers of
  // the ready ones. Returns whether any was ready.
  bool PollAndDispatch(int timeoutMs) {
    // Nothing watched and no time to wait: the call would only cost a system call, which the
    // virtual clock otherwise makes at every pass, once per timer that falls due.
    if (watches.empty() && timeoutMs == 0) return false;
    Borrowed<PollList> list(pollLists, pollDepth);
    auto& recs = (*list).recs;
    auto& fds = (*list).fds;
    for (const auto& w : watches) {
      recs.push_back(w.second);
      pollfd p{};
      p.fd = w.second->fd;
      p.events = PollBits(w.second->events);
      fds.push_back(p);
    }
    int n = ::poll(fds.empty() ? nullptr : fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
    if (n <= 0) return false;  // timeout, or a signal (EINTR): the caller's loop goes round
    bool any = false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const auto& rec = recs[i];
      if (rec->removed) continue;
      // Hang-up is delivered whatever was asked for; other bits only when asked, and not when
      // the handler of an earlier descriptor changed what this one waits for.
      int ready = IoBits(fds[i].revents) & (rec->events | kHangup);
      if (ready == 0) continue;
      any = true;
      rec->fn(ready);
    }
    return any;
  }

  void RunDueTimers() {
    std::int64_t now = Now();
    {
      Borrowed<DueList> list(dueLists, timerDepth);
      DueList& due = *list;
      for (TimerRec& t : timerSlots) {
        if (t.id != 0 && !t.removed && t.due <= now) due.push_back(&t);
      }
      std::sort(due.begin(), due.end(), [](const TimerRec* a, const TimerRec* b) {
        return a->due != b->due ? a->due < b->due : a->id < b->id;
      });
      for (TimerRec* rec : due) {
        // A handler earlier in this pass may have run the loop (a wait) and fired this timer
        // already, or removed it.
        if (rec->removed || rec->due > Now()) continue;
        // Reschedule before the call, so a handler that runs the loop (a wait) sees the timer's
        // next deadline. A timer that fell behind does not fire in bursts to catch up.
        std::int64_t t = Now();
        rec->due += rec->interval;
        if (rec->due <= t) rec->due = t + rec->interval;
        rec->fn();
      }
    }
    if (timerDepth == 0) {
      for (const std::size_t slot : releasedInRun) FreeSlot(slot);
      releasedInRun.clear();
    }
  }

  // Runs the first n posted calls (those queued before the pass began).
  void RunPosted(std::size_t n) {
    for (std::size_t i = 0; i < n && !posted.empty(); ++i) {
      std::function<void()> fn = std::move(posted.front());
      posted.pop_front();
      if (fn) fn();
    }
  }

  int TimeoutUntil(std::int64_t wake) const {
    if (wake == kForever) return -1;
    std::int64_t left = wake - Now();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
  }

  void Pass(std::int64_t deadline) {
    const std::size_t postedBefore = posted.size();
    if (postedBefore != 0) {
      PollAndDispatch(0);
    } else if (!isVirtual) {
      std::int64_t wake = std::min(NextDue(), deadline);
      if (wake == kForever && watches.empty()) return;  // nothing could ever wake us
      PollAndDispatch(TimeoutUntil(wake));
    } else {
      bool ready = PollAndDispatch(0);
      if (!ready && posted.empty()) {
        std::int64_t wake = std::min(NextDue(), deadline);
        if (wake == kForever) {
          // Nothing timed is left: only real input can come, so wait for it in real time.
          if (!watches.empty()) PollAndDispatch(-1);
        } else if (wake > virtualNow) {
          virtualNow = wake;
        }
      }
    }
    RunDueTimers();
    RunPosted(std::min(postedBefore, posted.size()));
  }
};

PollLoop::PollLoop(Clock clock, std::int64_t startMs) : impl_(std::make_unique<Impl>()) {
  impl_->isVirtual = clock == Clock::kVirtual;
  impl_->virtualNow = startMs;
  impl_->midnightSetAt = startMs;
}

PollLoop::~PollLoop() = default;

bool PollLoop::IsVirtual() const { return impl_->isVirtual; }

std::int64_t PollLoop::NowMs() const { return impl_->Now(); }

double PollLoop::SecondsSinceMidnight() const {
  if (impl_->isVirtual) {
    double s = impl_->midnightBase +
               static_cast<double>(impl_->virtualNow - impl_->midnightSetAt) / 1000.0;
    s = std::fmod(s, kSecondsPerDay);
    return s < 0 ? s + kSecondsPerDay : s;
  }
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  time_t secs = ts.tv_sec;
  ::localtime_r(&secs, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(ts.tv_nsec) / 1e9;
}

void PollLoop::SetSecondsSinceMidnight(double seconds) {
  impl_->midnightBase = seconds;
  impl_->midnightSetAt = impl_->virtualNow;
}

TimerId PollLoop::AddTimer(int intervalMs, std::function<void()> fn) {
  Impl& m = *impl_;
  std::size_t slot = 0;
  if (!m.freeSlots.empty()) {
    slot = m.freeSlots.back();
    m.freeSlots.pop_back();
  } else {
    slot = m.timerSlots.size();
    if (slot > kSlotMask) throw std::length_error("too many timers");
    m.timerSlots.emplace_back();
  }
  TimerRec& rec = m.timerSlots[slot];
  rec.id = (m.nextTimer++ << kSlotBits) | slot;
  rec.interval = std::max(1, intervalMs);
  rec.due = m.Now() + rec.interval;
  rec.fn = std::move(fn);
  rec.removed = false;
  ++m.liveTimers;
  return rec.id;
}

void PollLoop::RemoveTimer(TimerId id) {
  Impl& m = *impl_;
  TimerRec* rec = m.FindTimer(id);
  if (rec == nullptr) return;
  rec->removed = true;
  --m.liveTimers;
  const std::size_t slot = static_cast<std::size_t>(id & kSlotMask);
  if (m.timerDepth > 0) {
    m.releasedInRun.push_back(slot);
  } else {
    m.FreeSlot(slot);
  }
}

WatchId PollLoop::WatchFd(int fd, int events, std::function<void(int events)> fn) {
  auto rec = std::make_shared<WatchRec>();
  rec->fd = fd;
  rec->events = events;
  rec->fn = std::move(fn);
  WatchId id = impl_->nextWatch++;
  impl_->watches.emplace(id, std::move(rec));
  return id;
}

void PollLoop::SetWatchEvents(WatchId id, int events) {
  auto it = impl_->watches.find(id);
  if (it != impl_->watches.end()) it->second->events = events;
}

void PollLoop::RemoveWatch(WatchId id) {
  auto it = impl_->watches.find(id);
  if (it == impl_->watches.end()) return;
  it->second->removed = true;
  impl_->watches.erase(it);
}

void PollLoop::Post(std::function<void()> fn) { impl_->posted.push_back(std::move(fn)); }

void PollLoop::ProcessEvents() {
  const std::size_t postedBefore = impl_->posted.size();
  impl_->PollAndDispatch(0);
  impl_->RunDueTimers();
  impl_->RunPosted(std::min(postedBefore, impl_->posted.size()));
}

void PollLoop::RunOnce(std::int64_t deadlineMs) { impl_->Pass(deadlineMs); }

void PollLoop::Run() {
  while (!impl_->quit) {
    if (impl_->liveTimers == 0 && impl_->posted.empty() && impl_->watches.empty()) return;
    impl_->Pass(kForever);
  }
  impl_->quit = false;
}

void PollLoop::Quit() { impl_->quit = true; }

void PollLoop::Block(std::int64_t ms) {
  if (ms <= 0) return;
  if (impl_->isVirtual) {
    impl_->virtualNow += ms;
  } else {
    EventLoop::Block(ms);
  }
}

void PollLoop::RunFor(std::int64_t ms) { AdvanceTo(impl_->Now() + std::max<std::int64_t>(0, ms)); }

void PollLoop::AdvanceTo(std::int64_t ms) {
  while (impl_->Now() < ms) {
    if (impl_->quit) {
      impl_->quit = false;
      return;
    }
    impl_->Pass(ms);
  }
}

int PollLoop::TimerCount() const { return static_cast<int>(impl_->liveTimers); }
int PollLoop::WatchCount() const { return static_cast<int>(impl_->watches.size()); }

}  // namespace pelmark::toolkit
