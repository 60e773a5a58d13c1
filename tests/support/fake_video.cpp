/*
 * Drives the video fakes through the event loop, so that their events arrive on a later pass.
 * FakeCamera posts each frame and drops it if the capture stopped or restarted meanwhile.
 * FakeVideoLink records its calls as text and posts the events a test fires. VideoHub runs a
 * protocol::VideoRelay in-process. Its hooks post link losses and deliveries back to the loop, and
 * HubVideoLinks attach to it for connection numbers and feed it parsed messages.
 */
#include "support/fake_video.h"

#include <memory>

namespace pelmark::support {

// StartCapture and StopCapture both bump generation_. So a frame captured at generation 1 and
// followed by a stop (2) and a restart (3) is still dropped, because 1 differs from 3.
void FakeCamera::Capture(platform::FrameBytes frame) {
  const std::uint64_t generation = generation_;
  loop_.Post([this, generation, frame = std::move(frame)] {
    if (!running || generation != generation_) return;
    RunEvent([this, frame] {
      if (FrameCaptured) FrameCaptured(frame);
    });
  });
}

// The call is recorded even for a slot outside 1..kMaxLinks; slot 0 of the arrays is never
// written.
void FakeVideoLink::ConnectUser(int k, const std::string& user) {
  calls.push_back("connect " + std::to_string(k) + " " + user);
  if (k < 1 || k > kMaxLinks) return;
  ids[k] = user;
  states[k] = 5;
}

void FakeVideoLink::DisconnectUser(int k) {
  calls.push_back("disconnect " + std::to_string(k));
  if (k < 1 || k > kMaxLinks) return;
  ids[k].clear();
  states[k] = 0;
}

void FakeVideoLink::SendFrame(int k, std::span<const std::uint8_t> frame) {
  framesSent.emplace_back(frame.begin(), frame.end());
  calls.push_back("frame " + std::to_string(k));
}

void FakeVideoLink::FireServerState(int state) {
  loop_.Post([this, state] {
    RunEvent([this, state] {
      if (ServerState) ServerState(state);
    });
  });
}

// The state is stored before the handler runs, so UserState(k) inside LinkState already answers
// the new state.
void FakeVideoLink::FireLinkState(int k, int state) {
  loop_.Post([this, k, state] {
    if (k >= 1 && k <= kMaxLinks) states[k] = static_cast<std::int16_t>(state);
    RunEvent([this, k, state] {
      if (LinkState) LinkState(k, state);
    });
  });
}

void FakeVideoLink::FirePeerFrame(int k, platform::FrameBytes frame) {
  loop_.Post([this, k, frame = std::move(frame)] {
    RunEvent([this, k, frame] {
      if (PeerFrame) PeerFrame(k, frame);
    });
  });
}

// Matches by prefix: kind "connect" finds "connect 1 bob" but not "disconnect 1".
std::vector<std::string> FakeVideoLink::Calls(const std::string& kind) const {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    if (c.rfind(kind, 0) == 0) out.push_back(c);
  }
  return out;
}

VideoHub::VideoHub(toolkit::EventLoop& loop)
    : loop_(loop),
      relay_(protocol::VideoRelay::Hooks{
          [this](const std::string& name, std::uint32_t, std::span<const std::uint8_t>) {
            return seated.count(name) != 0;
          },
          [this](int conn) {
            // The loss is handled on a later pass, and only if conn is still attached then.
            // Zeroing conn_ first keeps a later Shut from detaching a second time.
            auto it = links_.find(conn);
            if (it == links_.end()) return;
            HubVideoLink* link = it->second;
            loop_.Post([this, conn, link] {
              if (links_.count(conn) == 0) return;
              link->conn_ = 0;
              Detach(conn);
              link->Lost();
            });
          },
          [this](const std::string& line) { log.push_back(line); },
          [this](int conn) { loop_.Post([this, conn] { Deliver(conn); }); }}) {}

int VideoHub::Attach(HubVideoLink* link) {
  const int conn = next_++;
  links_[conn] = link;
  relay_.Opened(conn, 0x0100007F, loop_.NowMs());
  return conn;
}

// Closed reaches the relay only for an attached connection, so a second Detach does nothing.
void VideoHub::Detach(int conn) {
  if (links_.erase(conn) != 0) relay_.Closed(conn);
}

void VideoHub::Deliver(int conn) {
  auto it = links_.find(conn);
  if (it == links_.end()) return;
  if (stalled.count(relay_.LoginOf(conn)) != 0) return;
  while (relay_.HasOutgoing(conn)) {
    std::vector<std::uint8_t> bytes = relay_.TakeOutgoing(conn);
    // Arrived may shut the link and erase its entry, so the iterator is looked up again after each
    // delivery.
    it->second->Arrived(bytes);
    it = links_.find(conn);
    if (it == links_.end()) return;
  }
}

void VideoHub::Resume(const std::string& name) {
  stalled.erase(name);
  for (const auto& [conn, link] : links_) {
    // Deliveries are posted rather than run here, so Resume never calls into a link directly.
    if (relay_.LoginOf(conn) == name) loop_.Post([this, conn = conn] { Deliver(conn); });
  }
}

bool HubVideoLink::Open() {
  if (!reachable) return false;
  conn_ = hub_.Attach(this);
  return true;
}

void HubVideoLink::Shut() {
  if (conn_ == 0) return;
  hub_.Detach(conn_);
  conn_ = 0;
}

void HubVideoLink::Transmit(std::vector<std::uint8_t> bytes) {
  if (conn_ == 0) return;
  // Whole messages only: the link sends one at a time.
  protocol::VideoMessageReader reader;
  for (const protocol::VideoMessage& m : reader.Feed(bytes)) hub_.relay_.Received(conn_, m);
}

// The raw pointers are taken before ownership moves into the service. They stay valid as long as
// v.service lives.
FakeVideo MakeFakeVideo(toolkit::EventLoop& loop, VideoHub* hub) {
  FakeVideo v;
  auto camera = std::make_unique<FakeCamera>(loop);
  v.camera = camera.get();
  std::unique_ptr<platform::VideoLink> link;
  if (hub != nullptr) {
    link = std::make_unique<HubVideoLink>(loop, *hub);
  } else {
    link = std::make_unique<FakeVideoLink>(loop);
  }
  v.link = link.get();
  v.service = std::make_unique<platform::VideoDevices>(std::move(camera), std::move(link));
  return v;
}

}  // namespace pelmark::support
