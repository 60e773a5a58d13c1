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

Socks5Client::Socks5Client(ConnState& s, platform::Socket& socket, toolkit::EventLoop& loop, Hooks hooks)
    : s_(s), socket_(socket), loop_(loop), hooks_(std::move(hooks)) {}

void Socks5Client::ConnectToSock5Server(const std::function<bool()>& stillValid) {
  ResetBuffers(s_);
  s_.RecvToRing = false;
  s_.Sock5Step = kSock5Idle;
  socket_.RemoteHost = s_.ProxyServer.Host;
  socket_.RemotePort = s_.ProxyServer.Port;
  socket_.Connect();

  // Wait for the proxy, processing events, but not for ever: a proxy that cannot be reached
  // or refuses is reported like a refused greeting.
  const std::int64_t deadline = loop_.NowMs() + kProxyConnectTimeoutMs;
  while (socket_.State() == platform::kSocketConnecting) {
    const std::int64_t left = deadline - loop_.NowMs();
    if (left <= 0) break;
    if (!toolkit::WaitMs(loop_, static_cast<int>(std::min<std::int64_t>(left, kConnectPollMs)),
                         stillValid)) {
      return;
    }
  }
  if (stillValid && !stillValid()) return;
  if (socket_.State() != platform::kSocketConnected) {
    Fail(kProxyGreetingFailed);
    return;
  }

  s_.Connected = true;
  ResetProxyBuffer(s_);
  s_.Sock5Step = kSock5Greeting;
  SendSock5Request();
  s_.SoftTimers[kDisconnectSlot].Start();
}

void Socks5Client::SendSock5Request() {
  std::vector<std::uint8_t> request;
  switch (s_.Sock5Step) {
    case kSock5Greeting: {
      const auto g = Sock5Greeting();
      request.assign(g.begin(), g.end());
      s_.Sock5Step = kSock5AwaitGreeting;
      break;
    }
    case kSock5Login: {
      auto r = Sock5LoginRequest(s_.ProxyLogin);
      if (!r) return Fail(kProxyLoginFailed);
      request = std::move(*r);
      s_.Sock5Step = kSock5AwaitLogin;
      break;
    }
    case kSock5Connect: {
      auto r = Sock5ConnectRequest(s_.GameServer);
      if (!r) return Fail(kProxyConnectFailed);
      request = std::move(*r);
      s_.Sock5Step = kSock5AwaitConnect;
      break;
    }
    default:
      return;
  }
  ResetProxyBuffer(s_);
  socket_.SendData(request);
}

void Socks5Client::HandleSock5Reply() {
  const std::int32_t n = (s_.ProxyWrite - s_.ProxyRead + kProxyBufSize) % kProxyBufSize;
  const auto at = [this](std::int32_t i) { return s_.ProxyBuf[static_cast<std::size_t>(s_.ProxyRead + i)]; };
  switch (s_.Sock5Step) {
    case kSock5AwaitGreeting:
      if (n < 2) return;  // judged once whole
      if (at(0) == kVersion && at(1) == kMethodNone) {
        s_.Sock5Step = kSock5Connect;
        SendSock5Request();
      } else if (at(0) == kVersion && at(1) == kMethodUserPass) {
        if (s_.ProxyLogin.User.empty()) return Fail(kProxyLoginFailed);
        s_.Sock5Step = kSock5Login;
        SendSock5Request();
      } else {
        Fail(kProxyGreetingFailed);
      }
      return;
    case kSock5AwaitLogin:
      if (n < 2) return;
      if (at(0) == kUserPassVersion && at(1) == kSucceeded) {
        s_.Sock5Step = kSock5Connect;
        SendSock5Request();
      } else {
        Fail(kProxyLoginFailed);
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
        default: return Fail(kProxyConnectFailed);
      }
      if (n < length) return;
      if (at(0) == kVersion && at(1) == kSucceeded) {
        Succeed(length);
      } else {
        Fail(kProxyConnectFailed);
      }
      return;
    }
    default:
      return;
  }
}

void Socks5Client::Fail(const char* text) {
  // The box runs the loop; nothing may judge the buffer again meanwhile.
  s_.Sock5Step = kSock5Idle;
  if (hooks_.showFailure) hooks_.showFailure(text);
  socket_.Close();
}

void Socks5Client::Succeed(std::int32_t replyBytes) {
  const std::int32_t n = (s_.ProxyWrite - s_.ProxyRead + kProxyBufSize) % kProxyBufSize;
  s_.Sock5Step = kSock5Idle;
  s_.RecvToRing = true;
  // Whatever came after the reply is the game server's first bytes.
  if (n > replyBytes) {
    StoreArrival(s_, std::span<const std::uint8_t>(s_.ProxyBuf.data() + s_.ProxyRead + replyBytes,
                                                   static_cast<std::size_t>(n - replyBytes)));
  }
  ResetProxyBuffer(s_);
  if (hooks_.succeeded) hooks_.succeeded();
  socket_.SendData(std::span<const std::uint8_t>(s_.check.data(), protocol::kMessageSize));
  if (hooks_.startMainLoop) hooks_.startMainLoop();
}

}  // namespace pelmark::connection
