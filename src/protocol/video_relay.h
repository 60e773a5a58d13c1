// The rules of the video relay, without sockets: who may log in, when two players' frames pass,
// who is told what, and how much may wait for a slow receiver. pelmark-server runs it on its
// sockets; the tests' VideoHub runs the same rules in-process.
//
// - A login is taken only for an account seated at the table whose game connection comes from
//   the same address, with the proof that the game server gave that seat; one login per
//   account, the newest wins (the older connection is closed). Leaving the table or losing the
//   game connection ends it (Unseat).
// - A link between A and B is "asked" (5) until both have asked, then "full" (15) for both.
//   Format, setting and frames pass only on a full link; the relay stamps the sender's name.
// - At most kMaxQueuedFrames frames wait per receiver, the oldest dropped first. A sender with
//   more than kCongestedAbove frames waiting at one receiver is told 12 (congested) for that
//   link, and 15 again once they have gone out.
// - A frame that may not pass (no login, no consent) is logged at a connection's 1st, 10th,
//   100th... refused frame, so a sender that keeps trying cannot flood the log.
// - Dropping a link, logging out or going tells the other side 0 (gone).
// - At most kMaxUnlogged connections wait to log in, each for kLoginWindowMs (counted again
//   from a logout); past that a newcomer takes the place of the oldest waiting connection of
//   the address that holds the most of them, so a crowd pushes out its own first. One address
//   holds at most kMaxPerAddress waiting connections; a newcomer past that takes the place of
//   its address's oldest. A connection waiting less than kLoginGraceMs makes room only for
//   being one of a crowd from another address; otherwise the newcomer is closed instead, so a
//   client that logs in promptly is never pushed out before it could. A logged-in connection
//   never makes room or counts: no crowd from a player's address shuts him out.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "protocol/video_wire.h"

namespace pelmark::protocol {

class VideoRelay {
 public:
  static constexpr std::size_t kMaxQueuedFrames = 8;
  static constexpr int kCongestedAbove = 4;
  static constexpr std::size_t kMaxUnlogged = 16;
  static constexpr std::int64_t kLoginWindowMs = 10000;
  static constexpr std::size_t kMaxPerAddress = 8;
  // The client sends its login at its first look at the connection, a tenth of a second after
  // it began to connect, so its login comes within about that of the relay taking the
  // connection; the rest is margin for a busy machine.
  static constexpr std::int64_t kLoginGraceMs = 250;

  struct Hooks {
    // Whether the account sits at the table with its game connection from `peer`, and
    // `proof` is what the game server gave that seat.
    std::function<bool(const std::string& name, std::uint32_t peer,
                       std::span<const std::uint8_t> proof)>
        seatedFrom;
    // Closes a connection; the owner calls Closed(conn) once it has.
    std::function<void(int conn)> close;
    // Something happened that --verbose shows.
    std::function<void(const std::string& line)> log;
    // A connection has something new to send (TakeOutgoing).
    std::function<void(int conn)> wake;
  };

  explicit VideoRelay(Hooks hooks) : hooks_(std::move(hooks)) {}

  void Opened(int conn, std::uint32_t peer, std::int64_t nowMs);
  void Received(int conn, const VideoMessage& m);
  void Closed(int conn);
  // The account left the table or its game connection went: its login ends.
  void Unseat(const std::string& name);
  // Closes connections that did not log in within the window.
  void Tick(std::int64_t nowMs);

  bool HasOutgoing(int conn) const;
  // The next message for the connection, with its length prefix; empty when none waits.
  std::vector<std::uint8_t> TakeOutgoing(int conn);

  // The account logged in on a connection, empty when none.
  std::string LoginOf(int conn) const;
  std::size_t FramesWaiting(int conn) const;

 private:
  struct Out {
    std::vector<std::uint8_t> bytes;
    std::string from;  // a frame's sender; empty for the relay's own messages
  };
  struct Conn {
    std::uint32_t peer = 0;
    std::int64_t openedMs = 0;
    std::string name;  // logged in as; empty before and after
    std::deque<Out> out;
    std::size_t frames = 0;
    std::uint64_t refusedFrames = 0;
    bool closing = false;  // the owner was asked to close it: it no longer counts
  };

  void Send(int conn, const VideoMessage& m);
  void Close(int conn, const char* why);
  bool Waiting(const Conn& c) const { return c.name.empty() && !c.closing; }
  void Log(const std::string& line) const;
  int ConnOf(const std::string& name) const;  // -1 when not logged in
  bool Full(const std::string& a, const std::string& b) const;
  void EndLogin(int conn, bool tellOwner);
  void Pass(int from, const VideoMessage& m);
  void FrameLeft(const std::string& from, int receiver);
  void Refuse(int conn, const std::string& name, const std::string& why);
  void RefuseFrame(int conn, const std::string& to, const char* why);

  Hooks hooks_;
  std::int64_t now_ = 0;  // the latest time Opened or Tick was given
  std::map<int, Conn> conns_;
  std::map<std::string, std::set<std::string>> asked_;  // who asked whom, by account
  std::set<std::pair<std::string, std::string>> congested_;  // (sender, receiver)
  std::map<std::pair<std::string, std::string>, int> waiting_;  // frames queued per pair
  std::map<std::pair<std::string, std::string>, std::uint64_t> passed_;  // frames passed per pair
};

}  // namespace pelmark::protocol
