// A Client on the virtual clock with every service a fake: the loop runs seconds of the client in
// microseconds, and the fakes are there to script and to read.
//
//   support::TestClient t;            // 1024 x 768 x 32 screen
//   t.socket->Arrive(bytes);          // the server speaks
//   t.c.hall->Post(0x400);            // the client speaks to the hall
//   t.loop.RunFor(5000);
#pragma once

#include "client/client.h"
#include "platform/screen.h"
#include "platform/socket.h"
#include "platform/sound_device.h"
#include "platform/video.h"
#include "support/fake_hall.h"
#include "support/fake_props.h"
#include "support/fake_services.h"
#include "support/fake_socket.h"
#include "support/fake_sound.h"
#include "support/recording_message_box.h"
#include "toolkit/poll_loop.h"

namespace pelmark::support {

struct TestClientOptions {
  int screenWidth = 1024;
  int screenHeight = 768;
  int screenDepth = 32;
  // Where the screen lies on the desktop: away from 0,0 beside another monitor.
  int screenLeft = 0;
  int screenTop = 0;
  // The real clock and a real TcpSocket, for runs against a server over loopback.
  bool realNetwork = false;
  // With realNetwork: makes the game socket instead of a bare TcpSocket (a recording wrapper).
  std::function<std::unique_ptr<platform::Socket>(toolkit::EventLoop&)> makeSocket = nullptr;
  // The part of the screen the desktop's panels leave to windows, counted from the desktop's top
  // left as the screen's place is; empty for the whole screen.
  platform::Area workArea{};
};

class TestClient {
 public:
  explicit TestClient(TestClientOptions options = {}, Client::EndHandler onEnd = {});

  toolkit::PollLoop loop;

  // The fakes, owned by the Client. `socket` is null with realNetwork.
  FakeSocket* socket = nullptr;
  FakeHall* hall = nullptr;
  platform::FixedScreen* screen = nullptr;
  TempProgramFolder* home = nullptr;
  FakeSettings* settings = nullptr;
  ScriptedRandom* random = nullptr;
  RecordingSound* sound = nullptr;  // opened by the test or the start-up, like the real one
  RecordingWeb* web = nullptr;
  RecordingShell* shell = nullptr;
  FakePropsPlugin* props = nullptr;  // the library is missing until a test says otherwise
  RecordingMessageBox* msgBox = nullptr;

  Client c;

  // Forgets what the fakes recorded: a client kept for many runs (a fuzzing run, a series of
  // sequences) keeps a flat memory.
  void ForgetRecords() {
    if (socket != nullptr) {
      socket->connects.clear();
      socket->sent.clear();
    }
    hall->received.clear();
    sound->starts.clear();
    random->seeds.clear();
    web->navigations.clear();
    shell->opened.clear();
    msgBox->shown.clear();
    props->calls.clear();
    props->received.clear();
    props->users.clear();
    props->starts.clear();
  }

 private:
  client::Services MakeServices(const TestClientOptions& options);
};

}  // namespace pelmark::support
