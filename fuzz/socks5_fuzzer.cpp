// libFuzzer target: a SOCKS5 proxy's replies, in arbitrary pieces, to the client's handshake on
// a Client of fakes. The first byte chooses whether the hall gave a proxy user name and whether
// the game server is an address or a host name; the rest is cut into pieces, each a length byte
// and that many bytes, which arrive one after the other.
//
// A small model of the handshake (RFC 1928 and 1929, each reply judged once it is whole, the
// bytes of an arrival after a reply dropped, those after the CONNECT reply the game's) says what
// must happen: the requests sent in order, at most one failure text or one success, the socket
// closed on a failure, and on success the game's bytes in the receive ring as they came.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "connection/connection.h"
#include "protocol/messages.h"
#include "support/test_client.h"

namespace {

using namespace pelmark;
using namespace pelmark::connection;
using Bytes = std::vector<std::uint8_t>;

void Require(bool ok) {
  if (!ok) std::abort();
}

// What the handshake should do with the replies so far.
struct Model {
  enum Step { kGreeting, kLogin, kConnect, kDone, kFailed, kOverflow } step = kGreeting;
  bool haveUser = false;
  Bytes loginRequest, connectRequest, loginBlock;
  Bytes buffer;                 // the reply awaited, as far as it has come
  std::vector<Bytes> sent;      // requests, in order
  std::vector<std::string> events;
  Bytes ring;                   // the game's bytes

  void Fail(const char* text) {
    events.push_back(std::string("box:") + text);
    step = kFailed;
  }
  void Send(const Bytes& b, Step next) {
    sent.push_back(b);
    buffer.clear();
    step = next;
  }
  void Arrive(const Bytes& piece) {
    if (step == kDone) {
      ring.insert(ring.end(), piece.begin(), piece.end());
      if (ring.size() >= static_cast<std::size_t>(kRingSize)) step = kOverflow;
      return;
    }
    if (buffer.size() + piece.size() >= static_cast<std::size_t>(kProxyBufSize)) {
      step = kOverflow;
      return;
    }
    buffer.insert(buffer.end(), piece.begin(), piece.end());
    const Bytes& b = buffer;
    switch (step) {
      case kGreeting:
        if (b.size() < 2) return;
        if (b[0] == 5 && b[1] == 0) return Send(connectRequest, kConnect);
        if (b[0] == 5 && b[1] == 2) {
          if (!haveUser) return Fail(kProxyLoginFailed);
          return Send(loginRequest, kLogin);
        }
        return Fail(kProxyGreetingFailed);
      case kLogin:
        if (b.size() < 2) return;
        if (b[0] == 1 && b[1] == 0) return Send(connectRequest, kConnect);
        return Fail(kProxyLoginFailed);
      case kConnect: {
        if (b.size() < 5) return;
        std::size_t length = 0;
        if (b[3] == 1) {
          length = 10;
        } else if (b[3] == 3) {
          length = 7u + b[4];
        } else if (b[3] == 4) {
          length = 22;
        } else {
          return Fail(kProxyConnectFailed);
        }
        if (b.size() < length) return;
        if (b[0] != 5 || b[1] != 0) return Fail(kProxyConnectFailed);
        ring.assign(b.begin() + static_cast<std::ptrdiff_t>(length), b.end());
        events = {"succeeded"};
        sent.push_back(loginBlock);
        events.push_back("main loop");
        step = kDone;
        return;
      }
      default:
        return;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto t = std::make_unique<support::TestClient>();
  ConnState& s = t->c.conn;
  support::FakeSocket& socket = *t->socket;
  const bool haveUser = (data[0] & 1) != 0;
  s.ProxyServer = {"192.168.1.5", 1080};
  s.GameServer = {(data[0] & 2) != 0 ? "game.example" : "10.0.0.1", 8888};
  if (haveUser) s.ProxyLogin = {"ab", "cde", 2, 3};
  protocol::LoginMsg login;
  login.account = "bob";
  login.password = "pw";
  s.check = login.Build();

  std::vector<std::string> events;
  bool overflow = false;
  socket.onConnect = [](support::FakeSocket& f) { f.FinishConnect(true); };
  socket.OnDataArrival = [&](std::int32_t) {
    if (!DataArrival(t->c)) overflow = true;
  };
  client::Hooks& h = t->c.hooks;
  h.showProxyFailure = [&](const std::string& text) { events.push_back("box:" + text); };
  h.proxySucceeded = [&] { events.push_back("succeeded"); };
  h.startMainLoop = [&] { events.push_back("main loop"); };
  h.ringOverflow = [] {};  // the model reads an overflow from DataArrival's answer

  Model model;
  model.haveUser = haveUser;
  model.loginRequest = *Sock5LoginRequest(s.ProxyLogin.User.empty() ? ProxyAuth{"x", "", 1, 0} : s.ProxyLogin);
  model.connectRequest = *Sock5ConnectRequest(s.GameServer);
  model.loginBlock.assign(s.check.bytes().begin(), s.check.bytes().end());
  const auto greeting = Sock5Greeting();
  model.sent.emplace_back(greeting.begin(), greeting.end());

  std::vector<Bytes> pieces;
  for (std::size_t i = 1; i + 1 < size;) {
    const std::size_t length = std::min<std::size_t>(data[i] % 64 + 1, size - i - 1);
    pieces.emplace_back(data + i + 1, data + i + 1 + length);
    i += 1 + length;
  }

  ConnectToSock5Server(t->c);
  for (const Bytes& piece : pieces) {
    // A closed socket delivers nothing more.
    if (overflow || socket.State() != platform::kSocketConnected) break;
    socket.Arrive(piece);
    model.Arrive(piece);
  }

  Require(overflow == (model.step == Model::kOverflow));
  if (overflow) return 0;
  Require(events == model.events);
  Require(socket.sent == model.sent);
  Require((socket.State() == platform::kSocketConnected) == (model.step != Model::kFailed));
  Require(s.RecvToRing == (model.step == Model::kDone));
  if (model.step == Model::kDone) {
    Require(RecvWaiting(s) == static_cast<std::int32_t>(model.ring.size()));
    for (std::size_t k = 0; k < model.ring.size(); ++k) {
      Require(s.RecvRing[(static_cast<std::size_t>(s.RecvRead) + k) % kRingSize] == model.ring[k]);
    }
  }
  return 0;
}
