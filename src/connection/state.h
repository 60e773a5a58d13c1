// The connection's share of the client's state (c.conn): the receive and send rings, the SOCKS5
// handshake buffer, the addresses from the command line, the login buffer and the soft timers of
// the main loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/message.h"

namespace pelmark::connection {

// ---- The hall's command line as read (connection/command_line.h parses it) ----

struct HostPort {
  std::string Host;
  std::uint16_t Port = 0;
};

struct ProxyAuth {
  std::string User;
  std::string Pass;
  std::uint8_t UserLen = 0;  // lengths in GBK bytes, as the proxy login sends them
  std::uint8_t PassLen = 0;
};

// The hall's caption when the line names none.
inline constexpr std::string_view kDefaultHallTitle = "Quenby山庄";

inline constexpr int kProxyDirect = 0;
inline constexpr int kProxySocks5 = 5;

struct CommandLine {
  std::string Account;        // field 1: custom(0).name and the props plug-in's user
  std::string Password;       // field 2: the login message and the props plug-in
  HostPort GameServer;        // fields 3, 4
  std::string Location;       // field 5: the table's location label
  std::int16_t ProxyType = kProxyDirect;  // field 6: 0 direct, 5 SOCKS5
  HostPort ProxyServer;       // fields 7, 8
  ProxyAuth ProxyLogin;       // fields 9, 10
  bool CustomTitles = false;  // field 11 is exactly 1
  std::string HallTitle;      // field 12 (start-up uses kDefaultHallTitle without CustomTitles)
  std::string TableTitle;     // field 13
  std::int16_t Prop_swicth = 0;  // field 14: 1 allows the props plug-in
  std::int16_t PropArg = 0;      // field 15: handed to the plug-in
  bool IsWatching = false;
  double WatchNumber = 0;     // watching mode: the number after field 5, not used further
};

// Both rings hold exactly 128 messages; a full ring would read as empty, so at most 127 wait.
inline constexpr std::int32_t kRingSize = 34816;
inline constexpr std::int32_t kMessageBytes = static_cast<std::int32_t>(protocol::kMessageSize);
inline constexpr std::int32_t kMaxWaitingMessages = kRingSize / kMessageBytes - 1;
// The SOCKS5 replies are gathered in a buffer of their own.
inline constexpr std::int32_t kProxyBufSize = 1024;

// One slot of the main loop's soft timers: started = flag set and counter 0.
struct SoftTimer {
  bool Flag = false;
  std::int16_t Count = 0;
  void Start() {
    Flag = true;
    Count = 0;
  }
  void Stop() { Flag = false; }
};

enum SoftSlot : std::size_t {
  kSendSlot = 0,
  kRecvSlot = 1,
  kLoginSlot = 2,
  kBlinkSlot = 3,
  kDisconnectSlot = 5,  // the connection watch
  kPlayClockSlot = 6,
  kBidClockSlot = 7,
  kBubbleSlot = 9,
  kSoftSlots = 10,
};

// SOCKS5 handshake steps: odd numbers name the request to send, even ones the reply awaited.
enum Sock5Steps : std::uint8_t {
  kSock5Idle = 0,
  kSock5Greeting = 1,
  kSock5AwaitGreeting = 2,
  kSock5Login = 3,
  kSock5AwaitLogin = 4,
  kSock5Connect = 5,
  kSock5AwaitConnect = 6,
};

struct ConnState {
  // ---- Rings: positions advance one byte at a time modulo kRingSize ----
  std::array<std::uint8_t, kRingSize> RecvRing{};
  std::int32_t RecvRead = 0;
  std::int32_t RecvWrite = 0;
  std::array<std::uint8_t, kRingSize> SendRing{};
  std::int32_t SendRead = 0;
  std::int32_t SendWrite = 0;
  // True: arriving bytes go to the receive ring; false during a SOCKS5 handshake.
  bool RecvToRing = true;

  // ---- SOCKS5 handshake ----
  std::array<std::uint8_t, kProxyBufSize> ProxyBuf{};
  std::int32_t ProxyRead = 0;
  std::int32_t ProxyWrite = 0;
  std::uint8_t Sock5Step = kSock5Idle;

  // ---- Addresses from the command line ----
  connection::HostPort GameServer;
  std::int16_t ProxyType = connection::kProxyDirect;
  connection::HostPort ProxyServer;
  connection::ProxyAuth ProxyLogin;

  // ---- Messages ----
  // The login buffer, also the reconnect request; sent straight on the socket.
  protocol::MessageBlock check;
  // Bytes 260 and 261 of the last received message other than a reconnect reply.
  std::array<std::uint8_t, 2> EchoToken{};
  // From the last deal; returned by the reconnect request.
  std::uint32_t ReconnectId = 0;
  // The text of the next chat message, written and cleared by SendMsg.
  std::string ChatText;
  // The queued chat message is a dialect announcement: SendMsg keeps its bytes.
  bool DialectSent = false;

  // The socket reached the server (or the proxy): reported to the hall.
  bool Connected = false;
  // The login buffer went out on the present connection: until then the main loop sends nothing
  // queued, so that the login or the reconnect request is always the first block the server (or
  // the proxy, after its handshake) gets. Cleared whenever the socket closes or reconnects.
  bool LoginSent = false;

  std::array<SoftTimer, kSoftSlots> SoftTimers{};
};

}  // namespace pelmark::connection
