/*
 * Turns video relay messages into length-prefixed bytes and back. HasName, HasValue and HasFrame
 * decide which fields each kind carries, in the order name, value, frame, and both the encoder and
 * the decoder follow them. DecodeVideoMessage checks one body, and VideoMessageReader cuts a byte
 * stream into bodies for it. The reader buffers partial input and stops for good at the first bad
 * length or malformed body.
 */
#include "protocol/video_wire.h"

#include <algorithm>

namespace pelmark::protocol {

namespace {

using namespace video;

bool HasName(std::uint8_t kind) {
  switch (kind) {
    case kLogin: case kAsk: case kDrop: case kFormat: case kSetting: case kFrame:
    case kLink: case kPeerFormat: case kPeerSetting: case kPeerFrame:
      return true;
    default:
      return false;
  }
}

bool HasValue(std::uint8_t kind) {
  switch (kind) {
    case kFormat: case kSetting: case kState: case kLink: case kPeerFormat: case kPeerSetting:
      return true;
    default:
      return false;
  }
}

// A frame field takes every byte left, so it is always the last field; for kLogin it carries the
// proof.
bool HasFrame(std::uint8_t kind) { return kind == kFrame || kind == kPeerFrame || kind == kLogin; }

// kLogout is the one known kind with no fields, so it is listed on its own.
bool Known(std::uint8_t kind) { return kind == kLogout || HasName(kind) || HasValue(kind); }

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t v = 0;
  // Reads from the highest byte down, so b[at] ends lowest: bytes 04 03 02 01 give 0x01020304. The
  // caller must ensure four bytes remain.
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

}  // namespace

std::vector<std::uint8_t> EncodeVideoMessage(const VideoMessage& m) {
  std::vector<std::uint8_t> out;
  const std::size_t nameLen = std::min(m.name.size(), kMaxVideoName);
  out.reserve(4 + 1 + 1 + nameLen + 4 + m.frame.size());
  // A placeholder length, overwritten once the body's size is known.
  PutU32(out, 0);
  out.push_back(m.kind);
  if (HasName(m.kind)) {
    out.push_back(static_cast<std::uint8_t>(nameLen));
    out.insert(out.end(), m.name.begin(), m.name.begin() + static_cast<std::ptrdiff_t>(nameLen));
  }
  if (HasValue(m.kind)) PutU32(out, static_cast<std::uint32_t>(m.value));
  if (HasFrame(m.kind)) out.insert(out.end(), m.frame.begin(), m.frame.end());
  // The length counts from the kind byte on: a kLogout body is one byte.
  const auto len = static_cast<std::uint32_t>(out.size() - 4);
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(len >> (8 * i));
  return out;
}

std::optional<VideoMessage> DecodeVideoMessage(std::span<const std::uint8_t> body) {
  if (body.empty() || body.size() > kMaxVideoMessage) return std::nullopt;
  VideoMessage m;
  m.kind = body[0];
  if (!Known(m.kind)) return std::nullopt;
  std::size_t at = 1;
  if (HasName(m.kind)) {
    if (at >= body.size()) return std::nullopt;
    const std::size_t len = body[at++];
    // Compares against the remaining bytes rather than at + len, so the check cannot overflow.
    if (len > kMaxVideoName || body.size() - at < len) return std::nullopt;
    m.name.assign(reinterpret_cast<const char*>(body.data() + at), len);
    at += len;
  }
  if (HasValue(m.kind)) {
    if (body.size() - at < 4) return std::nullopt;
    m.value = static_cast<std::int32_t>(GetU32(body, at));
    at += 4;
  }
  if (HasFrame(m.kind)) {
    m.frame.assign(body.begin() + static_cast<std::ptrdiff_t>(at), body.end());
    at = body.size();
  }
  // Without a frame field, a body must end right after its fields; extra bytes make it malformed.
  if (at != body.size()) return std::nullopt;
  return m;
}

std::vector<VideoMessage> VideoMessageReader::Feed(std::span<const std::uint8_t> bytes) {
  std::vector<VideoMessage> out;
  if (failed_) return out;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  std::size_t at = 0;
  while (buffer_.size() - at >= 4) {
    const std::uint32_t len = GetU32(buffer_, at);
    // A zero length is refused because every body needs at least a kind byte.
    if (len == 0 || len > kMaxVideoMessage) {
      failed_ = true;
      break;
    }
    // An incomplete body stays buffered until a later Feed completes it.
    if (buffer_.size() - at - 4 < len) break;
    auto m = DecodeVideoMessage(std::span(buffer_).subspan(at + 4, len));
    if (!m) {
      failed_ = true;
      break;
    }
    out.push_back(std::move(*m));
    at += 4 + len;
  }
  // Messages decoded before the failure in this same call are still returned.
  if (failed_) {
    buffer_.clear();
    buffer_.shrink_to_fit();
  } else {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return out;
}

}  // namespace pelmark::protocol
