// A client with its table laid out, the video wired on a fake camera and link (or on VideoHub),
// logged in at the own seat with two other players.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/phase.h"
#include "hand/hand.h"
#include "pictures/tables.h"
#include "platform/frame.h"
#include "support/fake_video.h"
#include "support/table_window.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "table/table.h"
#include "video/video.h"

namespace pelmark::video::testing {

// A 160 x 120 frame of one colour.
inline platform::FrameBytes SolidFrame(std::uint8_t b, std::uint8_t g = 0, std::uint8_t r = 0) {
  std::vector<std::uint8_t> bgr(platform::kFrameWidth * platform::kFrameHeight * 3);
  for (std::size_t i = 0; i < bgr.size(); i += 3) {
    bgr[i] = b;
    bgr[i + 1] = g;
    bgr[i + 2] = r;
  }
  return platform::WriteFrame(platform::kFrameWidth, platform::kFrameHeight, bgr.data(),
                              platform::kFrameWidth * 3);
}

struct VideoClient {
  explicit VideoClient(bool reduced = false, support::VideoHub* hub = nullptr)
      : t(std::make_unique<support::TestClient>(support::ScreenOfScale(reduced))), c(t->c) {
    support::FakeVideo v = support::MakeFakeVideo(t->loop, hub);
    camera = v.camera;
    fakeLink = dynamic_cast<support::FakeVideoLink*>(v.link);
    c.video = std::move(v.service);
    support::LayOutTableWindow(c);
    Wire(c);
    c.custom[0].SeatBit = 1;
    c.custom[0].name = "alice";
    c.custom[1].name = "bob";
    c.custom[2].name = "carol";
    c.session.Line.GameServer.Host = "127.0.0.1";
    c.vchat.VideoFeature = true;
    c.vchat.VideoOn = true;
    client::SetPhase(c, client::Phase::LoggedIn);
  }

  table::MainForm& f() { return *c.MainForm; }
  support::FakeVideoLink& link() { return *fakeLink; }
  void Run(int ms = 1) { t->loop.RunFor(ms); }

  std::unique_ptr<support::TestClient> t;
  Client& c;
  support::FakeCamera* camera = nullptr;
  support::FakeVideoLink* fakeLink = nullptr;  // null on the hub
};

}  // namespace pelmark::video::testing
