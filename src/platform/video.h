// The video stand-ins: the own camera (brisel1 on the table) and the link to the video relay and
// the other players (P2PSocket1). Both run their events through the table window
// (SetEventRunner) and post them: no event fires inside one of their own member calls.
//
// Video is the Client's `video` slot: NoVideo (no camera, no relay), or VideoDevices holding the
// real GstCamera and the video part's RelayVideoLink (put in by main()), or the tests' fakes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/event_source.h"
#include "platform/frame.h"

namespace pelmark::platform {

// The own camera. The switches and the setting are recorded for the program to read back; our
// camera's pictures do not depend on them.
class Camera : public EventSource {
 public:
  virtual ~Camera() = default;

  // Made ready before the pane is placed; no effect of its own here.
  virtual void Prepare() {}
  bool CaptureSwitch1 = false;
  bool CaptureSwitch2 = false;
  bool CaptureSwitch4 = false;
  std::int32_t CaptureSetting = 0;
  // What the own view and the peers are told of our frames: 24-bit BMP, 160 x 120.
  std::int32_t VideoFormat = kFormatBmp160x120;
  static constexpr std::int32_t kFormatBmp160x120 = (kFrameWidth << 16) | (kFrameHeight << 4) | 3;

  // 0: running, frames follow; else no camera or the camera is in use. A running capture is
  // stopped and started again.
  virtual std::int16_t StartCapture() = 0;
  // No FrameCaptured after this returns, not even one already on its way.
  virtual void StopCapture() = 0;
  // At shutdown: the device goes.
  virtual void Release() { StopCapture(); }

  // One own frame, a whole BMP file.
  std::function<void(const FrameBytes& frame)> FrameCaptured;
};

// The link to the video relay and, through it, to UserCount other players, link k = 1..UserCount.
class VideoLink : public EventSource {
 public:
  static constexpr int kMaxLinks = 2;

  virtual ~VideoLink() = default;

  std::string ServerHost;
  std::int32_t ServerPort = 0;
  std::int16_t UserCount = 0;
  // Sent with the next Login: what shows the relay that the login is the seated player's own.
  std::vector<std::uint8_t> LoginProof;

  // The user on link k; empty for a free link or a k outside 1..UserCount.
  virtual std::string UserID(int k) const = 0;
  // Below 10 unusable (5 asked), 10 to 14 reduced (12 congested), 15 full; 0 free or gone.
  virtual std::int16_t UserState(int k) const = 0;

  // Logs in under the own account; the answer comes as ServerState (2 logged in, else not).
  virtual void Login(const std::string& user) = 0;
  virtual void Logout() = 0;
  // Asks `user` for video on link k: UserID(k) and UserState(k) = 5 at once; LinkState follows.
  virtual void ConnectUser(int k, const std::string& user) = 0;
  // Link k is free at once (UserID empty, UserState 0).
  virtual void DisconnectUser(int k) = 0;
  virtual void SendFormat(int k, std::int32_t format) = 0;
  virtual void SendSetting(int k, std::int32_t value) = 0;
  virtual void SendFrame(int k, std::span<const std::uint8_t> frame) = 0;

  std::function<void(int k, const FrameBytes& frame)> PeerFrame;
  std::function<void(int state)> ServerState;
  std::function<void(int k, int state)> LinkState;
};

// What the Client's video slot holds.
class Video {
 public:
  virtual ~Video() = default;
  // False: no video library; the table shows no video and makes no call.
  virtual bool Available() const = 0;
  virtual Camera& camera() = 0;
  virtual VideoLink& link() = 0;
};

// A camera that never starts and a link that never logs in.
class NoVideo final : public Video {
 public:
  bool Available() const override { return false; }
  Camera& camera() override { return camera_; }
  VideoLink& link() override { return link_; }

 private:
  class NoCamera final : public Camera {
   public:
    std::int16_t StartCapture() override { return 1; }
    void StopCapture() override {}
  };
  class NoLink final : public VideoLink {
   public:
    std::string UserID(int) const override { return {}; }
    std::int16_t UserState(int) const override { return 0; }
    void Login(const std::string&) override {}
    void Logout() override {}
    void ConnectUser(int, const std::string&) override {}
    void DisconnectUser(int) override {}
    void SendFormat(int, std::int32_t) override {}
    void SendSetting(int, std::int32_t) override {}
    void SendFrame(int, std::span<const std::uint8_t>) override {}
  };
  NoCamera camera_;
  NoLink link_;
};

// A camera and a link owned together.
class VideoDevices final : public Video {
 public:
  VideoDevices(std::unique_ptr<Camera> camera, std::unique_ptr<VideoLink> link)
      : camera_(std::move(camera)), link_(std::move(link)) {}
  bool Available() const override { return true; }
  Camera& camera() override { return *camera_; }
  VideoLink& link() override { return *link_; }

 private:
  std::unique_ptr<Camera> camera_;
  std::unique_ptr<VideoLink> link_;
};

}  // namespace pelmark::platform
