// The stand-in game hall: owns the hall link, starts the client, answers and logs the client's
// window messages, and sends the hall's own messages when told to on standard input.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "hall_options.h"
#include "log_limit.h"
#include "platform/hall_link.h"
#include "toolkit/event_loop.h"

namespace pelmark::hall {

// The hall's messages and the client's, by number.
inline constexpr std::uint32_t kHallConnectMsg = 0x16;
inline constexpr std::uint32_t kHallOnlineMsg = 0x303;
inline constexpr std::uint32_t kHallIdleMsg = 0x400;
inline constexpr std::uint32_t kHallInGameMsg = 0x465;
inline constexpr std::uint32_t kHallConnectedMsg = 0x466;
inline constexpr std::uint32_t kHallGameStartMsg = 0x467;

class HallApp {
 public:
  HallApp(toolkit::EventLoop& loop, HallOptions options, std::ostream& out,
          platform::HallLinkOptions link = {});
  ~HallApp();

  // Listens under the caption and starts the client. False (with the reason logged) when the
  // hall cannot run.
  bool Start();
  // Runs until quit; returns the exit code. Watches standard input and the signals (which the
  // caller must have blocked before any thread started, see BlockedSignals). The end of
  // standard input ends the hall too, unless it runs as a daemon.
  int Run();

  // One command line from standard input; false when it asks to quit.
  bool HandleCommand(const std::string& line);
  // A message from a client; the value answers a sent one.
  std::uint32_t HandleMessage(int client, const platform::HallMessage& m);
  // The client process ended with this wait status.
  void HandleClientExit(int status);

  const std::string& WindowState() const { return windowState_; }
  const std::string& ClientState() const { return clientState_; }
  std::optional<pid_t> ClientPid() const { return clientPid_; }
  std::optional<int> ExitCode() const { return exitCode_; }

 private:
  void Log(const std::string& line);
  // What a client causes (its frames, its coming and going) is logged at most kPeerLinesPerSecond
  // times a second; the rest is counted and summarised, so no client can flood the log.
  // With countRepeats, a line equal to the one before is only counted; the count is written
  // before the next different line, every kRepeatSummaryMs while the repeats go on, and at the end.
  void LogPeer(const std::string& entry, bool countRepeats = true);
  void WriteRepeats();
  void WriteLimited(const std::string& entry);
  // --end-when-idle: the client is back in the hall; ends it, then the hall.
  void EndClientAndHall();
  bool SpawnClient();
  void Quit(int code);

  toolkit::EventLoop& loop_;
  HallOptions options_;
  std::ostream& out_;
  std::unique_ptr<platform::HallHost> host_;
  std::string windowState_ = "normal";
  std::string clientState_ = "not connected";
  std::optional<pid_t> clientPid_;
  std::optional<int> exitCode_;
  std::string stdinBuffer_;
  tools::LogLimit peerLog_;
  toolkit::TimerId summaryTimer_ = 0;
  std::string lastPeerEntry_;
  std::uint64_t peerRepeats_ = 0;
  toolkit::TimerId repeatTimer_ = 0;
  bool clientWasOnline_ = false;
  bool ending_ = false;
  toolkit::TimerId killTimer_ = 0;
  int sentSignal_ = 0;  // the last signal the hall sent the client to end it, 0 for none
};

inline constexpr int kRepeatSummaryMs = 10000;
inline constexpr int kClientEndGraceMs = 3000;

inline constexpr int kPeerLinesPerSecond = 50;

// The signals Run() handles (SIGINT, SIGTERM, SIGCHLD); main blocks them first so that they
// arrive through the loop.
void BlockHallSignals();

}  // namespace pelmark::hall
