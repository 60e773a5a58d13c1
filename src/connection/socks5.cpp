// The SOCKS5 client: RFC 1928 with the user-name and password method of RFC 1929, CONNECT only.
#include <arpa/inet.h>

#include <algorithm>

#include "base/gbk.h"
#include "connection/connection.h"
#include "toolkit/wait.h"

namespace pelmark::connection {

namespace {

constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kMethodNone = 0;
constexpr std::uint8_t kMethodUserPass = 2;
constexpr std::uint8_t kUserPassVersion = 1;
constexpr std::uint8_t kCommandConnect = 1;
constexpr std::uint8_t kAddrIpv4 = 1;
constexpr std::uint8_t kAddrDomain = 3;
constexpr std::uint8_t kAddrIpv6 = 4;
constexpr std::uint8_t kSucceeded = 0;
// How often the connect wait looks at the socket.
constexpr int kConnectPollMs = 20;

void ResetProxyBuffer(ConnState& s) {
  s.ProxyRead = 0;
  s.ProxyWrite = 0;
}

}  // namespace

std::array<std::uint8_t, 4> Sock5Greeting() {
  return {kVersion, 2, kMethodNone, kMethodUserPass};
}

std::optional<std::vector<std::uint8_t>> Sock5LoginRequest(const connection::ProxyAuth& login) {
  const std::string user = base::ToGbk(login.User);
  const std::string pass = base::ToGbk(login.Pass);
  if (user.size() > 255 || pass.size() > 255) return std::nullopt;
  std::vector<std::uint8_t> r;
  r.push_back(kUserPassVersion);
  r.push_back(static_cast<std::uint8_t>(user.size()));
  r.insert(r.end(), user.begin(), user.end());
  r.push_back(static_cast<std::uint8_t>(pass.size()));
  r.insert(r.end(), pass.begin(), pass.end());
  return r;
}

std::optional<std::vector<std::uint8_t>> Sock5ConnectRequest(const connection::HostPort& server) {
  std::vector<std::uint8_t> r = {kVersion, kCommandConnect, 0};
  in_addr addr{};
  if (inet_pton(AF_INET, server.Host.c_str(), &addr) == 1) {
    r.push_back(kAddrIpv4);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&addr.s_addr);
    r.insert(r.end(), b, b + 4);
  } else {
    // A host name goes to the proxy to resolve, rather than as the address 0.0.0.0.
    const std::string host = base::ToGbk(server.Host);
    if (host.empty() || host.size() > 255) return std::nullopt;
    r.push_back(kAddrDomain);
    r.push_back(static_cast<std::uint8_t>(host.size()));
    r.insert(r.end(), host.begin(), host.end());
  }
  r.push_back(static_cast<std::uint8_t>(server.Port >> 8));
  r.push_back(static_cast<std::uint8_t>(server.Port & 0xFF));
  return r;
}

namespace {

void SendSock5Request(Client& c);

void Fail(Client& c, const char* text) {
  // The box runs the loop; nothing may judge the buffer again meanwhile.
  c.conn.Sock5Step = kSock5Idle;
  c.hooks.showProxyFailure(text);
  CloseSocket(c);
}

void Succeed(Client& c, std::int32_t replyBytes) {
  ConnState& s = c.conn;
  const std::int32_t n = (s.ProxyWrite - s.ProxyRead + kProxyBufSize) % kProxyBufSize;
  s.Sock5Step = kSock5Idle;
  s.RecvToRing = true;
  // Whatever came after the reply is the game server's first bytes.
  const bool stored =
      n <= replyBytes ||
      StoreArrival(s, std::span<const std::uint8_t>(s.ProxyBuf.data() + s.ProxyRead + replyBytes,
                                                    static_cast<std::size_t>(n - replyBytes)));
  ResetProxyBuffer(s);
  if (!stored) {
    // More game bytes than the ring holds came with the reply: the same end as any overflow.
    c.hooks.ringOverflow();
    return;
  }
  c.hooks.proxySucceeded();
  c.Winsock1->SendData(std::span<const std::uint8_t>(s.check.data(), protocol::kMessageSize));
  s.LoginSent = true;
  c.hooks.startMainLoop();
}

void SendSock5Request(Client& c) {
  ConnState& s = c.conn;
  std::vector<std::uint8_t> request;
  switch (s.Sock5Step) {
    case kSock5Greeting: {
      const auto g = Sock5Greeting();
      request.assign(g.begin(), g.end());
      s.Sock5Step = kSock5AwaitGreeting;
      break;
    }
    case kSock5Login: {
      auto r = Sock5LoginRequest(s.ProxyLogin);
      if (!r) return Fail(c, kProxyLoginFailed);
      request = std::move(*r);
      s.Sock5Step = kSock5AwaitLogin;
      break;
    }
    case kSock5Connect: {
      auto r = Sock5ConnectRequest(s.GameServer);
      if (!r) return Fail(c, kProxyConnectFailed);
      request = std::move(*r);
      s.Sock5Step = kSock5AwaitConnect;
      break;
    }
    default:
      return;
  }
  ResetProxyBuffer(s);
  c.Winsock1->SendData(request);
}

}  // namespace

void ConnectToSock5Server(Client& c, const std::function<bool()>& stillValid, bool keepWaiting) {
  ConnState& s = c.conn;
  platform::Socket& socket = *c.Winsock1;
  toolkit::EventLoop& loop = c.loop;
  const auto valid = [&c, &stillValid] { return !c.Ended() && (!stillValid || stillValid()); };
  // A reconnection goes on where the loss left the table: what came whole before it is still
  // to be handled (a player-left held behind a settlement among it), and what the table queued
  // goes after the reconnect request.
  if (keepWaiting) {
    DropPartialMessage(s);
  } else {
    ResetBuffers(s);
  }
  s.RecvToRing = false;
  s.Sock5Step = kSock5Idle;
  socket.RemoteHost = s.ProxyServer.Host;
  socket.RemotePort = s.ProxyServer.Port;
  socket.Connect();

  // Wait for the proxy, processing events, but not for ever: a proxy that cannot be reached
  // or refuses is reported like a refused greeting.
  const std::int64_t deadline = loop.NowMs() + kProxyConnectTimeoutMs;
  while (socket.State() == platform::kSocketConnecting) {
    const std::int64_t left = deadline - loop.NowMs();
    if (left <= 0) break;
    if (!toolkit::WaitMs(loop, static_cast<int>(std::min<std::int64_t>(left, kConnectPollMs)),
                         valid)) {
      return;
    }
  }
  if (!valid()) return;
  if (socket.State() != platform::kSocketConnected) {
    Fail(c, kProxyGreetingFailed);
    return;
  }

  s.Connected = true;
  ResetProxyBuffer(s);
  s.Sock5Step = kSock5Greeting;
  SendSock5Request(c);
  s.SoftTimers[kDisconnectSlot].Start();
}

void HandleSock5Reply(Client& c) {
  ConnState& s = c.conn;
  const std::int32_t n = (s.ProxyWrite - s.ProxyRead + kProxyBufSize) % kProxyBufSize;
  const auto at = [&s](std::int32_t i) {
    return s.ProxyBuf[static_cast<std::size_t>((s.ProxyRead + i) % kProxyBufSize)];
  };
  switch (s.Sock5Step) {
    case kSock5AwaitGreeting:
      if (n < 2) return;  // judged once whole
      if (at(0) == kVersion && at(1) == kMethodNone) {
        s.Sock5Step = kSock5Connect;
        SendSock5Request(c);
      } else if (at(0) == kVersion && at(1) == kMethodUserPass) {
        if (s.ProxyLogin.User.empty()) return Fail(c, kProxyLoginFailed);
        s.Sock5Step = kSock5Login;
        SendSock5Request(c);
      } else {
        Fail(c, kProxyGreetingFailed);
      }
      return;
    case kSock5AwaitLogin:
      if (n < 2) return;
      if (at(0) == kUserPassVersion && at(1) == kSucceeded) {
        s.Sock5Step = kSock5Connect;
        SendSock5Request(c);
      } else {
        Fail(c, kProxyLoginFailed);
      }
      return;
    case kSock5AwaitConnect: {
      // The reply's length depends on the address type of the bound address it carries.
      if (n < 5) return;
      std::int32_t length = 0;
      switch (at(3)) {
        case kAddrIpv4: length = 4 + 4 + 2; break;
        case kAddrDomain: length = 4 + 1 + at(4) + 2; break;
        case kAddrIpv6: length = 4 + 16 + 2; break;
        default: return Fail(c, kProxyConnectFailed);
      }
      if (n < length) return;
      if (at(0) == kVersion && at(1) == kSucceeded) {
        Succeed(c, length);
      } else {
        Fail(c, kProxyConnectFailed);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace pelmark::connection
