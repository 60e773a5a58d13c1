/*
 * Builds the services of a test client. Every service is a fake whose address the TestClient
 * keeps, except the video service. The socket is a fake on the virtual clock unless real
 * networking is asked for.
 */
#include "support/test_client.h"

#include <memory>

#include "session/session.h"

namespace pelmark::support {

namespace {

// Hands ownership to the caller and keeps the raw address in `keep`, so a test can script and read
// the object after the Client takes it.
template <class T, class... Args>
std::unique_ptr<T> Make(T*& keep, Args&&... args) {
  auto p = std::make_unique<T>(std::forward<Args>(args)...);
  keep = p.get();
  return p;
}

}  // namespace

// `c` is declared after `loop` and the fake pointers. Otherwise their nullptr initialisers would
// run after MakeServices has set them.
TestClient::TestClient(TestClientOptions options, Client::EndHandler onEnd)
    : loop(options.realNetwork ? toolkit::PollLoop::Clock::kReal : toolkit::PollLoop::Clock::kVirtual),
      c(loop, MakeServices(options), std::move(onEnd)) {
  session::WireHooks(c);
}

client::Services TestClient::MakeServices(const TestClientOptions& o) {
  client::Services s;
  if (o.realNetwork) {
    s.Winsock1 = o.makeSocket ? o.makeSocket(loop) : std::make_unique<platform::TcpSocket>(loop);
  } else {
    s.Winsock1 = Make(socket, &loop);
  }
  s.hall = Make(hall);
  const platform::Area whole{o.screenLeft, o.screenTop, o.screenWidth, o.screenHeight};
  // A work area of zero width stands for the whole screen.
  s.screen = Make(screen, whole, o.screenDepth, o.workArea.width > 0 ? o.workArea : whole);
  s.home = Make(home);
  s.settings = Make(settings);
  s.random = Make(random);
  s.sound = Make(sound);
  s.web = Make(web);
  s.shell = Make(shell);
  s.video = std::make_unique<platform::NoVideo>();
  s.PropPlugin = Make(props);
  s.msgBox = Make(msgBox);
  return s;
}

}  // namespace pelmark::support
