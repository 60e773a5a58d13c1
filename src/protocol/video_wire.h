// The video relay's wire format, spoken by the client's video link and by pelmark-server's relay.
//
// A stream of messages, each a 32-bit little-endian length N (1 .. kMaxVideoMessage) followed by
// N bytes: one kind byte, then the kind's fields in order. A name is one length byte and at most
// kMaxVideoName bytes; a number is 32-bit little-endian; a frame, and a login's proof that it
// comes from the seated player (what the game server gave that seat only), are every byte left.
//
//   client -> relay                      relay -> client
//   kLogin     name, proof               kState      number (2 logged in, else not)
//   kLogout                              kLink       name, number (the link's state)
//   kAsk       name  (video, please)     kPeerFormat name, number
//   kDrop      name                      kPeerSetting name, number
//   kFormat    name, number              kPeerFrame  name, frame
//   kSetting   name, number
//   kFrame     name, frame
//
// The relay names the sender of what it passes on: a client never names itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelmark::protocol {

inline constexpr std::size_t kMaxVideoMessage = 1024 * 1024;
inline constexpr std::size_t kMaxVideoName = 64;

namespace video {
enum Kind : std::uint8_t {
  kLogin = 1,
  kLogout = 2,
  kAsk = 3,
  kDrop = 4,
  kFormat = 5,
  kSetting = 6,
  kFrame = 7,
  kState = 0x81,
  kLink = 0x82,
  kPeerFormat = 0x85,
  kPeerSetting = 0x86,
  kPeerFrame = 0x87,
};

// The states of a link as the relay reports them.
enum LinkStates : std::int32_t {
  kLinkGone = 0,       // the peer logged out or dropped the link
  kLinkAsked = 5,      // asked, the peer has not asked back yet
  kLinkCongested = 12, // frames pile up at the peer: send fewer
  kLinkFull = 15,      // both asked: frames pass
};

// The login states of kState.
enum LoginStates : std::int32_t { kLoggedOut = 0, kRefused = 1, kLoggedIn = 2 };
}  // namespace video

struct VideoMessage {
  std::uint8_t kind = 0;
  std::string name;           // kLogin, kAsk, kDrop, kFormat..kFrame, kLink, kPeer*
  std::int32_t value = 0;     // kState, kLink, kFormat, kSetting, kPeerFormat, kPeerSetting
  std::vector<std::uint8_t> frame;  // kFrame, kPeerFrame; kLogin: the proof

  bool operator==(const VideoMessage&) const = default;
};

// The message with its length prefix. A name longer than kMaxVideoName is cut.
std::vector<std::uint8_t> EncodeVideoMessage(const VideoMessage& m);

// Cuts a byte stream into messages. After a length over the cap or a malformed message the
// reader stays failed: the connection must be closed.
class VideoMessageReader {
 public:
  // Takes the bytes and returns the messages they complete; none once failed.
  std::vector<VideoMessage> Feed(std::span<const std::uint8_t> bytes);
  bool Failed() const { return failed_; }
  std::size_t Buffered() const { return buffer_.size(); }

 private:
  std::vector<std::uint8_t> buffer_;
  bool failed_ = false;
};

// One message body (without its length), or nothing when it is malformed.
std::optional<VideoMessage> DecodeVideoMessage(std::span<const std::uint8_t> body);

}  // namespace pelmark::protocol
