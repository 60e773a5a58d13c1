// Fakes of the video stand-ins: a camera whose frames the test hands in, a link whose states the
// test sets and whose calls it reads, and VideoHub, the relay's own rules run in-process with
// HubVideoLinks speaking the real wire format to it.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/video.h"
#include "protocol/video_relay.h"
#include "toolkit/event_loop.h"
#include "video/relay_link.h"

namespace pelmark::support {

class FakeCamera final : public platform::Camera {
 public:
  explicit FakeCamera(toolkit::EventLoop& loop) : loop_(loop) {}
  std::int16_t startResult = 0;  // what StartCapture answers
  std::vector<std::string> calls;
  bool running = false;

  void Prepare() override { calls.push_back("Prepare"); }
  std::int16_t StartCapture() override {
    calls.push_back("StartCapture");
    running = startResult == 0;
    ++generation_;
    return startResult;
  }
  void StopCapture() override {
    calls.push_back("StopCapture");
    running = false;
    ++generation_;
  }
  void Release() override { calls.push_back("Release"); }

  // A frame from the camera, delivered on a later pass while the capture runs (a stop before
  // then drops it).
  void Capture(platform::FrameBytes frame);

 private:
  toolkit::EventLoop& loop_;
  std::uint64_t generation_ = 0;
};

// A link under the test's hand: states set directly, events fired (posted) by the test, every
// call recorded as text ("connect 1 bob", "frame 2 #3" with the frame's ordinal...).
class FakeVideoLink final : public platform::VideoLink {
 public:
  explicit FakeVideoLink(toolkit::EventLoop& loop) : loop_(loop) {}
  std::string ids[kMaxLinks + 1];
  std::int16_t states[kMaxLinks + 1] = {};
  std::vector<std::string> calls;
  std::vector<platform::FrameBytes> framesSent;

  std::string UserID(int k) const override { return k >= 1 && k <= kMaxLinks ? ids[k] : std::string(); }
  std::int16_t UserState(int k) const override { return k >= 1 && k <= kMaxLinks ? states[k] : 0; }
  void Login(const std::string& user) override { calls.push_back("login " + user); }
  void Logout() override { calls.push_back("logout"); }
  void ConnectUser(int k, const std::string& user) override;
  void DisconnectUser(int k) override;
  void SendFormat(int k, std::int32_t) override { calls.push_back("format " + std::to_string(k)); }
  void SendSetting(int k, std::int32_t) override { calls.push_back("setting " + std::to_string(k)); }
  void SendFrame(int k, std::span<const std::uint8_t> frame) override;

  // The link's events, run on a later pass as the real link does.
  void FireServerState(int state);
  void FireLinkState(int k, int state);
  void FirePeerFrame(int k, platform::FrameBytes frame);

  // The calls of one kind ("frame", "connect"...), in order.
  std::vector<std::string> Calls(const std::string& kind) const;

 private:
  toolkit::EventLoop& loop_;
};

class HubVideoLink;

// The relay in-process: the same rules as pelmark-server's relay, delivering on later passes.
class VideoHub {
 public:
  explicit VideoHub(toolkit::EventLoop& loop);
  // The accounts the hub takes as seated at the table.
  std::set<std::string> seated;
  std::vector<std::string> log;
  // A receiver that stops reading: what the relay queues for it stays queued.
  std::set<std::string> stalled;

  protocol::VideoRelay& relay() { return relay_; }
  // Delivers what waits for a connection that reads again.
  void Resume(const std::string& name);

 private:
  friend class HubVideoLink;
  int Attach(HubVideoLink* link);
  void Detach(int conn);
  void Deliver(int conn);

  toolkit::EventLoop& loop_;
  protocol::VideoRelay relay_;
  std::map<int, HubVideoLink*> links_;
  int next_ = 1;
};

class HubVideoLink final : public video::WireVideoLink {
 public:
  HubVideoLink(toolkit::EventLoop& loop, VideoHub& hub) : WireVideoLink(loop), hub_(hub) {}
  ~HubVideoLink() override { Shut(); }
  bool reachable = true;  // false: the relay cannot be reached

 private:
  friend class VideoHub;
  bool Open() override;
  void Shut() override;
  void Transmit(std::vector<std::uint8_t> bytes) override;

  VideoHub& hub_;
  int conn_ = 0;
};

// The Video service holding a fake camera and a fake or hub link, with pointers for the test.
struct FakeVideo {
  FakeCamera* camera = nullptr;
  platform::VideoLink* link = nullptr;
  std::unique_ptr<platform::Video> service;
};
FakeVideo MakeFakeVideo(toolkit::EventLoop& loop, VideoHub* hub = nullptr);

}  // namespace pelmark::support
