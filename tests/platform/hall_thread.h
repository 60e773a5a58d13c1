// A hall side for the link tests, run on a thread with its own loop. The client's send blocks
// reading its own connection, as SendMessage does, so the hall that answers it cannot share the
// client's thread.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loop_fixture.h"
#include "platform/hall_link.h"

namespace pelmark::platform::testing {

class HallThread {
 public:
  // Starts the thread, builds the host there and calls Listen; listening() tells the outcome.
  HallThread(std::string caption, HallLinkOptions options) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::promise<bool> ready;
    std::future<bool> started = ready.get_future();
    thread_ = std::thread([this, caption, options, &ready] {
      RealLoop loop;
      auto host = std::make_unique<HallHost>(loop, caption, options);
      host->OnMessage = [this](HallHost::ClientId, const HallMessage& m) {
        std::function<std::uint32_t(HallHost&, const HallMessage&)> answer;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          seen_.push_back(m);
          answer = answer_;
        }
        return answer ? answer(*host_, m) : 0u;
      };
      host->OnPeerRefused = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        ++refused_;
      };
      bool ok = host->Listen(&error_);
      ready.set_value(ok);
      if (!ok) return;
      host_ = host.get();
      loop.WatchFd(wake_, toolkit::kReadable, [&](int) {
        std::uint64_t v;
        [[maybe_unused]] ssize_t n = ::read(wake_, &v, sizeof v);
        std::vector<std::function<void(HallHost&)>> jobs;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          jobs.swap(jobs_);
        }
        for (auto& job : jobs) job(*host);
      });
      while (!stop_) loop.RunOnce(loop.NowMs() + 1000);
      host_ = nullptr;
      host.reset();  // closes every client connection and removes the socket file
    });
    listening_ = started.get();
  }

  ~HallThread() { Stop(); ::close(wake_); }

  bool listening() const { return listening_; }
  const std::string& error() const { return error_; }

  // Runs fn on the hall's thread and waits for it.
  void Run(std::function<void(HallHost&)> fn) {
    if (!listening_ || stopped_) return;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back([fn = std::move(fn), done](HallHost& h) {
        fn(h);
        done->set_value();
      });
    }
    Wake();
    finished.get();
  }

  // Ends the hall: the host is destroyed on its thread and the thread joined.
  void Stop() {
    if (stopped_) return;
    if (thread_.joinable()) {
      if (listening_) {
        Run([this](HallHost&) { stop_ = true; });
      }
      thread_.join();
    }
    stopped_ = true;
  }

  // What the hall answers a sent message with.
  void SetAnswer(std::function<std::uint32_t(HallHost&, const HallMessage&)> answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
  }
  std::vector<HallMessage> Seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  int Refused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
  }

 private:
  void Wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  }

  std::thread thread_;
  int wake_ = -1;
  bool listening_ = false;
  bool stopped_ = false;
  bool stop_ = false;  // written and read on the hall's thread only
  std::string error_;
  HallHost* host_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::function<void(HallHost&)>> jobs_;
  std::vector<HallMessage> seen_;
  std::function<std::uint32_t(HallHost&, const HallMessage&)> answer_;
  int refused_ = 0;
};

}  // namespace pelmark::platform::testing
