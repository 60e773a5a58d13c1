// The link between the table client and the game hall that started it.
//
// The hall is found by its caption. It listens on a Unix-domain stream socket in a private
// per-user folder ($XDG_RUNTIME_DIR/pelmark-hall, else $HOME/.cache/pelmark-hall; mode 0700, ours),
// named by the hex digits of the caption's GBK bytes. "The hall window exists" means that a
// connection to that socket succeeds and the peer runs as our user (SO_PEERCRED, checked by
// both ends). The client keeps one connection open; window messages travel both ways on it as
// frames of three 32-bit little-endian words: message, wParam, lParam. The hall's first frame
// on a connection is a greeting (an answer to message 0); a client counts the hall as found
// only once it has it, so a hall that refuses the client is not found.
//
// Posting writes one frame and returns. Sending (SendMessage: restore and minimise) sets
// kSentFlag in the message word; the receiver handles the message and answers on the same
// connection with a frame (kReplyMessage, the message answered, the result). The sender waits
// for that answer reading only this connection, nothing else runs meanwhile, as SendMessage
// blocks; messages the hall posts during the wait are kept and delivered afterwards.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/event_loop.h"

namespace pelmark::platform {

// Window messages the link carries.
constexpr std::uint32_t kWmSysCommand = 0x0112;  // WM_SYSCOMMAND
constexpr std::uint32_t kScRestore = 0xF120;     // SC_RESTORE
constexpr std::uint32_t kScMinimize = 0xF020;    // SC_MINIMIZE
// Framing of the link itself: no window message uses the top bit.
constexpr std::uint32_t kSentFlag = 0x80000000u;
constexpr std::uint32_t kReplyMessage = 0xFFFFFFFFu;
constexpr std::size_t kHallFrameBytes = 12;

struct HallMessage {
  std::uint32_t message = 0;
  std::uint32_t wParam = 0;
  std::uint32_t lParam = 0;
  bool sent = false;  // the peer waits for an answer (SendMessage)
};

// How the two ends find and trust each other. Tests give a folder and a peer-user seam.
struct HallLinkOptions {
  // Folder of the hall sockets; empty: HallFolder().
  std::string folder;
  // The user id of the process at the other end of a connected socket; empty: SO_PEERCRED.
  std::function<std::optional<uid_t>(int fd)> peerUid;
  // How long Send waits for the answer before it gives up (the hall counts as present), and
  // how long a connect waits for the hall's greeting.
  int replyTimeoutMs = 5000;
};

// The per-user folder of the hall sockets: created with mode 0700 when missing; nullopt (with a
// reason in *error) when it cannot be made or is not a directory of ours with mode 0700.
std::optional<std::string> HallFolder(std::string* error = nullptr);
// Checks (or creates) a given folder the same way.
bool CheckHallFolder(const std::string& folder, std::string* error = nullptr);
// The socket's file name for a caption: the hex digits of its GBK bytes ("" for "").
std::string HallSocketName(const std::string& caption);

// The client's view of the game hall. HallLink is the real one; FakeHall (fake_hall.h) is a
// scripted one for tests.
class Hall {
 public:
  virtual ~Hall() = default;

  // The caption the hall is found by (UTF-8).
  virtual void SetCaption(const std::string& caption) = 0;
  virtual const std::string& Caption() const = 0;

  // FindWindow: true when the hall exists under the caption (an empty caption finds nothing).
  virtual bool Find() = 0;
  // SendMessage: the hall's answer once it has handled the message, or nullopt when the hall
  // is not found.
  virtual std::optional<std::uint32_t> Send(std::uint32_t message, std::uint32_t wParam = 0,
                                            std::uint32_t lParam = 0) = 0;
  // PostMessage: false when the hall is not found or takes no more messages.
  virtual bool Post(std::uint32_t message, std::uint32_t wParam = 0,
                    std::uint32_t lParam = 0) = 0;

  // SendMessage(WM_SYSCOMMAND, SC_RESTORE / SC_MINIMIZE): false when the hall is not found.
  bool Restore() { return Send(kWmSysCommand, kScRestore, 0).has_value(); }
  bool Minimize() { return Send(kWmSysCommand, kScMinimize, 0).has_value(); }

  // A message from the hall, on the loop. For a sent message the returned value is the answer.
  // While empty, the hall's messages are dropped (answered 0). This handler and OnGone may
  // destroy the link.
  std::function<std::uint32_t(const HallMessage&)> OnMessage;
  // The hall went away while no call was talking to it; a call that finds the hall gone says
  // so in its result instead.
  std::function<void()> OnGone;
};

// The client's end of the link. All calls are made on the loop's thread.
class HallLink final : public Hall {
 public:
  explicit HallLink(toolkit::EventLoop& loop, HallLinkOptions options = {});
  ~HallLink() override;
  HallLink(const HallLink&) = delete;
  HallLink& operator=(const HallLink&) = delete;

  // Changing the caption drops the current connection.
  void SetCaption(const std::string& caption) override;
  const std::string& Caption() const override;
  // Connects when not connected; a connection counts once the hall has greeted it.
  bool Find() override;
  bool Connected() const;
  // When the hall does not answer within replyTimeoutMs the result is 0.
  std::optional<std::uint32_t> Send(std::uint32_t message, std::uint32_t wParam = 0,
                                    std::uint32_t lParam = 0) override;
  // False also when the hall's queue is full.
  bool Post(std::uint32_t message, std::uint32_t wParam = 0, std::uint32_t lParam = 0) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The hall's end: owns the socket under its caption and talks to every client connected.
class HallHost {
 public:
  using ClientId = int;

  HallHost(toolkit::EventLoop& loop, std::string caption, HallLinkOptions options = {});
  ~HallHost();  // stops listening and removes the socket file
  HallHost(const HallHost&) = delete;
  HallHost& operator=(const HallHost&) = delete;

  // Starts listening. False with a reason when the folder is not safe, the name does not fit,
  // or another hall already listens under this caption.
  bool Listen(std::string* error = nullptr);
  const std::string& SocketPath() const;

  // Posts to every connected client; returns how many got it.
  int Post(std::uint32_t message, std::uint32_t wParam = 0, std::uint32_t lParam = 0);
  int ClientCount() const;

  // A client's message; for a sent one the returned value is the answer.
  std::function<std::uint32_t(ClientId, const HallMessage&)> OnMessage;
  std::function<void(ClientId)> OnClientJoined;
  std::function<void(ClientId)> OnClientLeft;
  // A connection refused because its peer is another user (or unknown).
  std::function<void()> OnPeerRefused;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelmark::platform
