// The 50 ms main loop: one tick sends at most one queued message, takes at most one received
// message to the dispatcher, drives the login, blinks the chat button, runs the clocks, watches
// the connection and hides the bid bubbles, as the soft-timer table paces them.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "client/phase.h"
#include "chat/chat.h"
#include "base/ini_file.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "props/props.h"
#include "session/session.h"
#include "session/table_view.h"
#include "table/main_form.h"
#include "table/table.h"
#include "video/video.h"

namespace pelmark::session {

namespace {

using connection::SoftTimer;

constexpr int kSendEvery = 1;
constexpr int kRecvEvery = 2;
constexpr int kLoginEvery = 4;
constexpr int kBlinkEvery = 8;
constexpr int kWatchEvery = 1;
constexpr int kClockEvery = 20;
constexpr int kBubbleEvery = 40;
// Receive steps during a hand without a message before the player is sent back to the hall.
constexpr std::int32_t kWatchdogLimit = 5000;
constexpr std::uint32_t kDefaultDialectNumber = 10;

// Counters of the soft timers never wrap: slot 4 is advanced every tick and never reset.
void Advance(SoftTimer& t) {
  if (t.Count < std::numeric_limits<std::int16_t>::max()) ++t.Count;
}

bool Fires(const SoftTimer& t, int every) { return t.Flag && t.Count >= every; }

void ResetReached(SoftTimer& t, int every) {
  if (t.Count >= every) t.Count = 0;
}

bool SocketConnected(const Client& c) { return c.Winsock1->State() == platform::kSocketConnected; }

// Step 2: send one queued message, holding back the plug-in's smoke frames while asked to.
void SendStep(Client& c) {
  connection::ConnState& s = c.conn;
  if (connection::SendWaiting(s) < connection::kMessageBytes) {
    s.SoftTimers[connection::kSendSlot].Stop();
  } else if (SocketConnected(c) && s.LoginSent) {
    const protocol::MessageBlock m = *connection::TakeSendMessage(s);
    if (!props::HoldBack(c, m)) {
      c.Winsock1->SendData(std::span<const std::uint8_t>(m.data(), protocol::kMessageSize));
      // A leave frame (the plug-in's too) hands the player back to the hall.
      if (m.Type() == protocol::msgtype::kSeatMsg &&
          m.U8(protocol::seat::kReady) == protocol::seat::kLeaveValue) {
        if (!BackToHall(c)) return;
      }
    }
  }
  s.SoftTimers[connection::kSendSlot].Count = 0;
}

// Takes the next whole received message to the dispatcher; false when there is none, or only a
// player-left message waiting behind a pending settlement (it waits, with everything after it).
bool DispatchNext(Client& c) {
  const auto m = connection::PeekMessage(c.conn);
  if (!m || (m->Type() == protocol::msgtype::kPlayerLeftMsg && c.session.HandClosed)) return false;
  connection::TakeMessage(c.conn);
  // The server's first message on a new connection answers it: the reconnect reply, or the
  // login reply when the hall's connect logged in afresh in the reconnection's place (a new
  // table, not one to go back to).
  if (!In(c, Phase::Reconnecting) || m->Type() == protocol::msgtype::kReconnectReplyMsg ||
      m->Type() == protocol::msgtype::kLoginReplyMsg) {
    HandleRecvMessage(c, *m);
    return true;
  }
  // Before that answer only what came whole before the loss can be read here: what waited
  // behind a player-left held for the settlement. The server sent it to the table as it stood,
  // so it is handled there, and the reconnection goes on from where it leaves the table (a
  // leave or a reset ends it instead).
  client::SetPhase(c, c.session.PhaseBeforeLoss);
  HandleRecvMessage(c, *m);
  if (!c.Ended() && c.session.ReconnectOk && AtLeast(c, Phase::LoggedIn)) {
    client::SetPhase(c, Phase::Reconnecting);
  }
  return true;
}

// Step 3: take one received message to the dispatcher.
void ReceiveStep(Client& c) {
  connection::ConnState& s = c.conn;
  SessionState& ss = c.session;
  if (c.hand.InGame) {
    ++ss.RecvWatchdog;
    if (ss.RecvWatchdog >= kWatchdogLimit) {
      if (!BackToHall(c)) return;
      ss.TableReady = false;
      ResetSession(c);
      hand::ClearGameData(c);
      view::ResetTableView(c);
      ss.RecvWatchdog = 0;
    }
  }
  if (connection::PeekMessage(s)) {
    DispatchNext(c);
    if (c.Ended()) return;
    if (c.hand.InGame) ss.RecvWatchdog = 0;
  }
  s.SoftTimers[connection::kRecvSlot].Count =
      connection::RecvWaiting(s) >= connection::kMessageBytes ? 1 : 0;
}

// Step 4: while a connection is being made, tell the hall; once connected, log in.
void LoginStep(Client& c) {
  connection::ConnState& s = c.conn;
  connection::PostToHall(c, connection::kHallConnectMsg);
  if (SocketConnected(c)) {
    s.Connected = true;
    connection::PostToHall(c, connection::kHallOnlineMsg);
    protocol::SetLoginDialect(s.check, LoginDialect(c));
    c.Winsock1->SendData(std::span<const std::uint8_t>(s.check.data(), protocol::kMessageSize));
    s.LoginSent = true;
    AwaitReply(c);
    s.SoftTimers[connection::kDisconnectSlot].Start();
    s.SoftTimers[connection::kLoginSlot].Stop();
    props::RecState(c, 3, true);
  }
  s.SoftTimers[connection::kLoginSlot].Count = 0;
}

// Step 7: the connection watch. A lost connection ends the program when the hall is gone, and
// once a login was accepted hands over to the automatic reconnection.
void WatchStep(Client& c) {
  connection::ConnState& s = c.conn;
  if (!SocketConnected(c)) {
    s.LoginSent = false;
    props::RecState(c, 3, false);
    if (!c.hall->Find()) {
      c.End(client::kExitHallGone);
      return;
    }
    if (c.session.ReconnectOk) {
      // What arrived whole before the loss is handled as if the loss had come after it: the
      // server will not send it again, and the reconnection goes on from where it leaves the
      // table.
      while (DispatchNext(c)) {
        if (c.Ended()) return;
      }
    }
    // A kick or a leave among them ends the table instead.
    if (c.session.ReconnectOk) {
      client::SetPhase(c, Phase::Reconnecting);
      s.SoftTimers[connection::kDisconnectSlot].Stop();
      StartReconnection(c);
    }
  }
  s.SoftTimers[connection::kDisconnectSlot].Count = 0;
}

}  // namespace

void TimerBong(Client& c) {
  auto& t = c.conn.SoftTimers;
  c.MainForm->TimerBong.SetEnabled(false);
  for (std::size_t k = 0; k <= 7; ++k) Advance(t[k]);
  Advance(t[connection::kBubbleSlot]);
  if (LoginOverdue(c)) {
    EndUnansweredLogin(c);
    return;
  }
  if (ReconnectOverdue(c)) {
    EndUnansweredReconnect(c);
    return;
  }

  const auto ended = [&c] { return c.Ended(); };
  if (Fires(t[connection::kSendSlot], kSendEvery)) SendStep(c);
  if (ended()) return;
  ResetReached(t[connection::kSendSlot], kSendEvery);

  if (Fires(t[connection::kRecvSlot], kRecvEvery)) ReceiveStep(c);
  if (ended()) return;
  ResetReached(t[connection::kRecvSlot], kRecvEvery);

  if (Fires(t[connection::kLoginSlot], kLoginEvery)) LoginStep(c);
  if (ended()) return;
  ResetReached(t[connection::kLoginSlot], kLoginEvery);

  // Step 5: blink the chat-log button while a line from another player is unread.
  if (Fires(t[connection::kBlinkSlot], kBlinkEvery)) chat::BlinkStep(c);
  ResetReached(t[connection::kBlinkSlot], kBlinkEvery);

  // The two count-down clocks run once a second by the wall clock.
  hand::ClockStep(c);
  if (ended()) return;
  ResetReached(t[connection::kPlayClockSlot], kClockEvery);
  ResetReached(t[connection::kBidClockSlot], kClockEvery);

  if (Fires(t[connection::kDisconnectSlot], kWatchEvery)) WatchStep(c);
  if (ended()) return;
  ResetReached(t[connection::kDisconnectSlot], kWatchEvery);

  if (Fires(t[connection::kBubbleSlot], kBubbleEvery)) {
    view::HideBidBubble(c);
    t[connection::kBubbleSlot].Count = 0;
  }
  ResetReached(t[connection::kBubbleSlot], kBubbleEvery);

  // The props pump may end the tick early; the capture step is then skipped.
  bool pumped = true;
  if (c.props.PropPoll) pumped = props::PumpPropPlugin(c);
  if (ended()) return;
  // Step 10: the own video view, four ticks after the capture was asked for.
  if (pumped) video::CaptureStep(c);
  if (pumped) video::FitCaptureToUse(c);

  // Every tick switches the loop on again at its end, also after a step that stopped it (a kick
  // inside a dispatch): what was started meanwhile finishes.
  c.MainForm->TimerBong.SetEnabled(true);
}

void TimerKeepAlive(Client& c) {
  protocol::KeepAliveMsg k;
  k.seatBit = c.custom[0].SeatBit;
  protocol::MessageBlock m = k.Build();
  connection::SendMsg(c, m);
}

void StartMainLoop(Client& c) { c.MainForm->TimerBong.SetEnabled(true); }

void ConnectThroughProxy(Client& c) {
  c.conn.SoftTimers[connection::kLoginSlot].Stop();
  c.session.Connecting = true;
  // The wait ends too when the table window goes.
  const base::AliveToken token = c.MainForm->Token();
  connection::ConnectToSock5Server(c, [token] { return token.Alive(); });
  c.session.Connecting = false;
}

namespace {

// A whole number from an INI value: the value rounded, nullopt when it is not a number that
// fits (a damaged file).
std::optional<long> IniNumber(const std::string& text) {
  try {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0) return std::nullopt;
    return static_cast<long>(std::nearbyint(v));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

constexpr const char* kDialectFileBroken = "文件出错，方言使用普通话";
constexpr const char* kNoRightToWrite = "电脑用户没有权限建立文件保存信息！";
constexpr const char* kDialectListMissing = "文件丢失，无法读取用户信息。";

// The dialect number of a user's file: the default entry's code, or 10 with the broken-file line.
std::uint32_t DialectOfFile(Client& c, const std::string& path, bool remember) {
  base::classIniFile ini;
  ini.INIFileName = path;
  const auto d = IniNumber(ini.GetIniKey("default", "num"));
  const auto n = IniNumber(ini.GetIniKey("dialect2", "num"));
  if (d && n && *d >= 1 && *d <= *n) {
    const auto code = IniNumber(ini.GetIniKey("dialect2", std::to_string(*d)));
    if (code && *code >= 0) {
      view::MarkDialect(c, static_cast<int>(*d - 1));
      if (remember) c.session.DialectIni = path;
      return static_cast<std::uint32_t>(*code);
    }
  }
  view::SysMsgClear(c, 0);
  view::SysMsgAdd(c, 0, kDialectFileBroken);
  return kDefaultDialectNumber;
}

}  // namespace

std::string SafeFileComponent(const std::string& name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : name) {
    if (ch < 0x20 || ch == 0x7F || ch == '/' || ch == '\\' || ch == '%') {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 0x0F];
    } else {
      out += static_cast<char>(ch);
    }
  }
  // "." and ".." would name a folder; their dots are encoded too.
  if (out == ".") out = "%2E";
  if (out == "..") out = "%2E%2E";
  return out;
}

std::uint32_t LoginDialect(Client& c) {
  const std::string& account = c.custom[0].name;
  if (account.empty()) {
    if (!c.session.DialectIni.empty() && FileExists(c.session.DialectIni)) {
      return DialectOfFile(c, c.session.DialectIni, false);
    }
    return kDefaultDialectNumber;
  }
  const std::string userFile = c.home->File(SafeFileComponent(account) + "_dialect.ini");
  if (FileExists(userFile)) return DialectOfFile(c, userFile, true);

  // First login of this account here: the user's file starts as a copy of the shipped list.
  const std::string probe = c.home->File("test.ini");
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  { std::ofstream(probe, std::ios::binary); }
  if (!FileExists(probe)) {
    view::SysMsgClear(c, 0);
    view::SysMsgAdd(c, 0, kNoRightToWrite);
    return kDefaultDialectNumber;
  }
  std::filesystem::remove(probe, ec);
  const std::string list = c.home->File("dialect.ini");
  if (FileExists(list) &&
      std::filesystem::copy_file(list, userFile, std::filesystem::copy_options::overwrite_existing, ec)) {
    c.session.DialectIni = userFile;
  } else {
    view::SysMsgClear(c, 0);
    view::SysMsgAdd(c, 0, kDialectListMissing);
  }
  return kDefaultDialectNumber;
}

}  // namespace pelmark::session
