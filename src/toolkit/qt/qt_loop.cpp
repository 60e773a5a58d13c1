#include "toolkit/qt/qt_loop.h"

#include <poll.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QTime>
#include <QTimerEvent>
#include <chrono>
#include <deque>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace pelmark::toolkit::qt {

namespace {

// What a descriptor is ready for right now. Qt only says which notifier fired; the socket code
// also needs to know about a hang-up, so ask poll(2) without waiting.
int ReadyEvents(int fd, int asked) {
  pollfd p{};
  p.fd = fd;
  p.events = static_cast<short>(((asked & kReadable) ? POLLIN : 0) | ((asked & kWritable) ? POLLOUT : 0));
  if (::poll(&p, 1, 0) <= 0) return 0;
  int ready = 0;
  if (p.revents & POLLIN) ready |= kReadable;
  if (p.revents & POLLOUT) ready |= kWritable;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) ready |= kHangup;
  return ready;
}

}  // namespace

// One QObject carries every timer of the loop (QObject::startTimer), so removing a timer is a
// killTimer and never deletes an object while Qt is delivering to it.
struct QtLoop::Impl : public QObject {
  struct Timer {
    int qtId = 0;
    int intervalMs = 1;
    std::shared_ptr<std::function<void()>> fn;
  };
  struct Watch {
    int fd = -1;
    int events = 0;
    std::shared_ptr<std::function<void(int)>> fn;
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
  };

  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Qt reuses its timer ids, so callers get ids of our own that are never reused: a stale
  // RemoveTimer must not stop a newer timer.
  std::unordered_map<TimerId, Timer> timers;
  std::unordered_map<int, TimerId> byQtId;
  TimerId nextTimer = 1;
  std::unordered_map<WatchId, Watch> watches;
  WatchId nextWatch = 1;
  std::deque<std::function<void()>> posted;
  bool drainScheduled = false;
  QEventLoop* running = nullptr;
  bool quitPending = false;

  void timerEvent(QTimerEvent* e) override {
    auto q = byQtId.find(e->timerId());
    if (q == byQtId.end()) return;  // a wake-up timer of RunOnce: it only ends the wait
    auto it = timers.find(q->second);
    if (it == timers.end()) return;
    Rearm(q->second, it->second);
    // The handler may remove its own timer; the copy keeps the function alive while it runs.
    auto fn = it->second.fn;
    (*fn)();
  }

  // Qt never delivers a timer again while its own event is running, but the platform's timers
  // do: a handler that waits without switching its timer off sees it fire inside the wait, as
  // on the PollLoop. So each tick hands the count on to a fresh Qt timer, which is not in
  // delivery.
  void Rearm(TimerId id, Timer& t) {
    const int fresh = startTimer(t.intervalMs, Qt::PreciseTimer);
    if (fresh == 0) return;  // keep the old one rather than lose the timer
    killTimer(t.qtId);
    byQtId.erase(t.qtId);
    t.qtId = fresh;
    byQtId[fresh] = id;
  }

  void OnNotifier(WatchId id) {
    auto it = watches.find(id);
    if (it == watches.end()) return;
    int ready = ReadyEvents(it->second.fd, it->second.events);
    // Hang-up is delivered whatever was asked for; other bits only when asked.
    ready &= (it->second.events | kHangup);
    if (ready == 0) return;
    auto fn = it->second.fn;
    (*fn)(ready);
  }

  void UpdateNotifiers(WatchId id, Watch& w) {
    auto ensure = [&](QSocketNotifier*& n, QSocketNotifier::Type type, bool on) {
      if (on && n == nullptr) {
        n = new QSocketNotifier(static_cast<qintptr>(w.fd), type, this);
        QObject::connect(n, &QSocketNotifier::activated, this, [this, id] { OnNotifier(id); });
      }
      if (n != nullptr) n->setEnabled(on);
    };
    ensure(w.read, QSocketNotifier::Read, (w.events & kReadable) != 0);
    ensure(w.write, QSocketNotifier::Write, (w.events & kWritable) != 0);
  }

  static void Discard(QSocketNotifier* n) {
    if (n == nullptr) return;
    n->setEnabled(false);
    n->deleteLater();  // it may be the one whose signal is being delivered
  }

  void SchedulePostedDrain() {
    if (drainScheduled) return;
    drainScheduled = true;
    QMetaObject::invokeMethod(this, [this] { DrainPosted(); }, Qt::QueuedConnection);
  }

  // Runs the calls posted before this pass; calls they post wait for the next pass.
  void DrainPosted() {
    drainScheduled = false;
    std::deque<std::function<void()>> batch;
    batch.swap(posted);
    while (!batch.empty()) {
      auto fn = std::move(batch.front());
      batch.pop_front();
      fn();
    }
  }
};

QtLoop::QtLoop() : impl_(std::make_unique<Impl>()) {
  if (QCoreApplication::instance() == nullptr) {
    throw std::logic_error("QtLoop needs a QApplication");
  }
}

QtLoop::~QtLoop() = default;

std::int64_t QtLoop::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               impl_->start)
      .count();
}

double QtLoop::SecondsSinceMidnight() const {
  return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

TimerId QtLoop::AddTimer(int intervalMs, std::function<void()> fn) {
  const int ms = intervalMs < 1 ? 1 : intervalMs;
  const int qtId = impl_->startTimer(ms, Qt::PreciseTimer);
  if (qtId == 0) return 0;
  const TimerId id = impl_->nextTimer++;
  impl_->timers[id] =
      Impl::Timer{qtId, ms, std::make_shared<std::function<void()>>(std::move(fn))};
  impl_->byQtId[qtId] = id;
  return id;
}

void QtLoop::RemoveTimer(TimerId id) {
  auto it = impl_->timers.find(id);
  if (it == impl_->timers.end()) return;
  impl_->killTimer(it->second.qtId);
  impl_->byQtId.erase(it->second.qtId);
  impl_->timers.erase(it);
}

WatchId QtLoop::WatchFd(int fd, int events, std::function<void(int events)> fn) {
  const WatchId id = impl_->nextWatch++;
  Impl::Watch w;
  w.fd = fd;
  w.events = events;
  w.fn = std::make_shared<std::function<void(int)>>(std::move(fn));
  auto& stored = impl_->watches[id] = std::move(w);
  impl_->UpdateNotifiers(id, stored);
  return id;
}

void QtLoop::SetWatchEvents(WatchId id, int events) {
  auto it = impl_->watches.find(id);
  if (it == impl_->watches.end() || it->second.events == events) return;
  it->second.events = events;
  impl_->UpdateNotifiers(id, it->second);
}

void QtLoop::RemoveWatch(WatchId id) {
  auto it = impl_->watches.find(id);
  if (it == impl_->watches.end()) return;
  Impl::Discard(it->second.read);
  Impl::Discard(it->second.write);
  impl_->watches.erase(it);
}

void QtLoop::Post(std::function<void()> fn) {
  impl_->posted.push_back(std::move(fn));
  impl_->SchedulePostedDrain();
}

void QtLoop::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtLoop::RunOnce(std::int64_t deadlineMs) {
  const std::int64_t left = deadlineMs - NowMs();
  if (left <= 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // A one-off timer bounds the wait; Qt returns after the first batch of events either way.
  const int wait = left > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                           : static_cast<int>(left);
  const int wake = impl_->startTimer(wait, Qt::PreciseTimer);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if (wake != 0) impl_->killTimer(wake);
}

void QtLoop::Run() {
  if (impl_->quitPending) {
    impl_->quitPending = false;
    return;
  }
  QEventLoop loop;
  QEventLoop* outer = impl_->running;
  impl_->running = &loop;
  loop.exec();
  impl_->running = outer;
}

void QtLoop::Quit() {
  if (impl_->running != nullptr) {
    impl_->running->exit(0);
  } else {
    impl_->quitPending = true;
  }
}

}  // namespace pelmark::toolkit::qt
