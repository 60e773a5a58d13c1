// The connection to the game server: the receive and send rings of 272-byte messages, the
// sender SendMsg, the socket's data-arrival path, the login buffer, the soft timers of the 50 ms
// main loop and the SOCKS5 client (Mod_Proxy). The state lives in ConnState (c.conn).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/client.h"
#include "connection/state.h"
#include "protocol/message.h"
#include "platform/socket.h"
#include "toolkit/event_loop.h"

namespace pelmark::connection {

// ---- Rings ----

// Empties both rings: unread and unsent bytes are dropped.
void ResetBuffers(ConnState& s);
// A lost connection: the bytes of a received message cut by the loss go (they would shift every
// later message); whole messages waiting in either ring stay.
void DropPartialMessage(ConnState& s);
// Bytes waiting in the receive or send ring.
std::int32_t RecvWaiting(const ConnState& s);
std::int32_t SendWaiting(const ConnState& s);

// Stores arrived bytes: in the receive ring (then the receive slot starts), or during a SOCKS5
// handshake in the proxy buffer. When the ring is full, the waiting messages that came from
// other players (chat, props frames) are dropped to make room, the game's own kept in order.
// False when a byte would fill the ring all the same, or the buffer: the bytes after it are not
// stored and the caller restores the hall and ends the program.
bool StoreArrival(ConnState& s, std::span<const std::uint8_t> bytes);

// The next whole message of the receive ring, without taking it (nullopt while fewer than 272
// bytes wait), and taking it.
std::optional<protocol::MessageBlock> PeekMessage(const ConnState& s);
std::optional<protocol::MessageBlock> TakeMessage(ConnState& s);

// The sender: queues a complete message in the send ring and starts the send slot. A chat
// message that is no plug-in frame gets ChatText (at most 100 characters) written from byte 16
// and is dropped when there is neither text nor a dialect announcement. Afterwards the caller's
// block carries EchoToken in bytes 260 and 261 (the queued copy does not). When 127 messages
// already wait, the new one is dropped rather than overwrite them. True when queued.
bool SendMsg(Client& c, protocol::MessageBlock& msg);

// The next whole message of the send ring for the main loop to send, taken out of the ring.
std::optional<protocol::MessageBlock> TakeSendMessage(ConnState& s);

// The dispatcher's first step for every received message: keeps its echo token, except from a
// reconnect reply (type 29).
void KeepEchoToken(ConnState& s, const protocol::MessageBlock& msg);

// ---- The socket's connections ----

// The game server's and the proxy's addresses and the proxy login, as the command line gives them.
void TakeAddresses(ConnState& s, const CommandLine& line);
// A connection is about to be made (a connect or a reconnection): arrivals go to the receive
// ring, and nothing queued goes out before its login.
void BeginConnection(ConnState& s);
// Closes the socket; nothing queued goes out before the next connection's login.
void CloseSocket(Client& c);

// ---- SOCKS5 client (Mod_Proxy) ----

// The failure texts shown in a message box, by the reply awaited.
inline constexpr const char* kProxyGreetingFailed = "请求代理失败！";
inline constexpr const char* kProxyLoginFailed = "代理服务器用户验证失败！";
inline constexpr const char* kProxyConnectFailed = "通过代理连接主站失败！";
inline constexpr const char* kProxyConnectedLine = "连接代理服务器成功！";
// The TCP connect to the proxy gives up after this long.
inline constexpr int kProxyConnectTimeoutMs = 10000;

// The handshake of RFC 1928 with the user-name method of RFC 1929 through the socket: greeting,
// user name and password when the proxy asks for them, CONNECT to the game server, then the
// login message. Each reply is judged once it has arrived whole; bytes after the CONNECT reply
// already belong to the game and go to the receive ring. Failures go to c.hooks.showProxyFailure
// (else c.msgBox) and close the socket.

// ConnectToSock5Server: empties the rings (a reconnection, `keepWaiting`, only drops a received
// message cut by the loss), connects to the proxy and waits (processing events)
// until connected, then sends the greeting and starts the connection watch. A proxy that cannot
// be reached within kProxyConnectTimeoutMs, or refuses, gives the greeting's failure text. The
// wait also ends, without a text, when stillValid turns false or the program ends.
void ConnectToSock5Server(Client& c, const std::function<bool()>& stillValid = {}, bool keepWaiting = false);

// HandleSock5Reply: judges what the proxy buffer holds for the awaited reply; called after every
// arrival while RecvToRing is false.
void HandleSock5Reply(Client& c);

// The socket's DataArrival event: takes every waiting byte and stores it (StoreArrival); during a
// handshake the proxy's reply is then judged. False on an overflow: the caller restores the hall
// and ends the program.
bool DataArrival(Client& c);

// Connects the socket's two events: DataArrival as above, calling c.hooks.ringOverflow when the
// ring or the proxy buffer would fill; Close (the server closed the connection) closes the
// socket, so the main loop's connection watch finds it gone.
void WireSocketEvents(Client& c);

// The SOCKS5 requests, byte for byte. The user name and password go as their GBK bytes; a game
// host that is not a dotted IPv4 address goes as a domain name (nullopt when it is longer than
// 255 bytes).
std::array<std::uint8_t, 4> Sock5Greeting();
std::optional<std::vector<std::uint8_t>> Sock5LoginRequest(const connection::ProxyAuth& login);
std::optional<std::vector<std::uint8_t>> Sock5ConnectRequest(const connection::HostPort& server);

}  // namespace pelmark::connection

namespace pelmark::connection {

// ---- The game hall's window ----

// The hall's messages, both ways (wParam and lParam 0).
inline constexpr std::uint32_t kHallConnectMsg = 0x16;     // connect / a connect is under way
inline constexpr std::uint32_t kHallOnlineMsg = 0x303;     // status question / connected
inline constexpr std::uint32_t kHallIdleMsg = 0x400;       // leave the table / not in a hand
inline constexpr std::uint32_t kHallInGameMsg = 0x465;     // status question / in a hand
inline constexpr std::uint32_t kHallConnectedMsg = 0x466;  // connected, not logged in yet
inline constexpr std::uint32_t kHallGameStartMsg = 0x467;  // a hand was dealt

// Restores (or minimises) the hall window and waits for it to be handled; when the hall is not
// found the program ends (kExitHallGone) and the result is false: the caller returns.
bool RestoreHall(Client& c);
bool MinimizeHall(Client& c);
// Posts a message to the hall and returns at once; nothing when the hall is not found.
void PostToHall(Client& c, std::uint32_t message);

}  // namespace pelmark::connection
