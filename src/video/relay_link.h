// The video link over the relay's wire format (protocol/video_wire.h). WireVideoLink keeps the
// link table and turns the relay's messages into posted events; RelayVideoLink carries it on a
// TCP socket to ServerHost:ServerPort, one connection per login. The tests' fake link carries
// the same messages to an in-process relay instead.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/lifetime.h"
#include "platform/gst_camera.h"
#include "platform/home.h"
#include "platform/socket.h"
#include "platform/video.h"
#include "protocol/video_wire.h"
#include "toolkit/event_loop.h"

namespace pelmark::video {

class WireVideoLink : public platform::VideoLink {
 public:
  explicit WireVideoLink(toolkit::EventLoop& loop) : loop_(loop) {}

  std::string UserID(int k) const override;
  std::int16_t UserState(int k) const override;
  void Login(const std::string& user) override;
  void Logout() override;
  void ConnectUser(int k, const std::string& user) override;
  void DisconnectUser(int k) override;
  void SendFormat(int k, std::int32_t format) override;
  void SendSetting(int k, std::int32_t value) override;
  void SendFrame(int k, std::span<const std::uint8_t> frame) override;

  bool LoggedIn() const { return loggedIn_; }

 protected:
  // The transport: Open connects to ServerHost:ServerPort (false when it cannot even start),
  // Shut drops the connection, Transmit queues one encoded message. The transport reports back
  // with Arrived (bytes from the relay) and Lost (the connection failed or closed).
  virtual bool Open() = 0;
  virtual void Shut() = 0;
  virtual void Transmit(std::vector<std::uint8_t> bytes) = 0;
  void Arrived(std::span<const std::uint8_t> bytes);
  void Lost();

  toolkit::EventLoop& loop_;

 private:
  struct Link {
    std::string user;
    std::int16_t state = 0;
  };
  bool Valid(int k) const { return k >= 1 && k <= UserCount && k <= kMaxLinks; }
  void Send(protocol::VideoMessage m);
  void Take(protocol::VideoMessage m);
  void PostServerState(int state);

  std::array<Link, kMaxLinks + 1> links_{};
  bool open_ = false;
  bool loggedIn_ = false;
  protocol::VideoMessageReader reader_;
  base::Liveness life_;
};

class RelayVideoLink final : public WireVideoLink {
 public:
  explicit RelayVideoLink(toolkit::EventLoop& loop);
  ~RelayVideoLink() override;

 private:
  bool Open() override;
  void Shut() override;
  void Transmit(std::vector<std::uint8_t> bytes) override;
  void Flush();

  std::unique_ptr<platform::TcpSocket> socket_;
  std::vector<std::uint8_t> pending_;  // sent before the connection was made
  toolkit::TimerId watch_ = 0;         // while connecting: whether the connection failed
};

// The real camera and the relay link, as the settings name the camera: "test" when empty. The
// camera's module is the one beside the program unless named.
std::unique_ptr<platform::Video> MakeVideoDevices(toolkit::EventLoop& loop, const platform::Settings& settings,
                                                  const std::string& cameraModule = platform::DefaultCameraModule());

}  // namespace pelmark::video
