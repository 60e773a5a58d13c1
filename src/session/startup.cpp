// Start-up and shutdown of the table window: its Load, Resize and Unload events.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

#include "client/phase.h"
#include "chat/chat.h"
#include "base/fatal_error.h"
#include "base/ini_file.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "platform/hall_link.h"
#include "pictures/tables.h"
#include "protocol/messages.h"
#include "props/props.h"
#include "session/player_info.h"
#include "session/session.h"
#include "session/table_view.h"
#include "sound/settings.h"
#include "sound/sound.h"
#include "table/exit_form.h"
#include "table/main_form.h"
#include "table/table.h"
#include "video/video.h"
#include "table/other_exit_form.h"
#include "table/reconnect_form.h"
#include "toolkit/message_box.h"

namespace pelmark::session {

namespace {

constexpr const char* kAlreadyRunning = "QuenbyPelmark已经运行！";
constexpr const char* kWarningTitle = "警告";
constexpr const char* kStartFromHall = "本游戏需从游戏大厅中启动！";
constexpr const char* kConnecting = "正在连接服务器...";
constexpr const char* kVideoFile = "vidiosetting.ini";

// The file test: the folder holds a file of exactly this name (the name compared with its case).
bool IsFileExist(const std::string& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().filename() == name && entry.is_regular_file(ec)) return true;
  }
  return false;
}

// The video setting: "0" switches video off; a value that is no number reads as on and is
// written back as "1", so a damaged file does not stop the client.
bool ReadVideoSetting(Client& c) {
  base::classIniFile ini;
  ini.INIFileName = c.home->File(kVideoFile);
  if (!IsFileExist(c.home->Path(), kVideoFile)) {
    ini.WriteIniKey("vidiosetting", "vidiovalue", "1");
    return true;
  }
  const std::string text = ini.GetIniKey("vidiosetting", "vidiovalue");
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  const bool number = !text.empty() && end != text.c_str() && *end == '\0' && errno == 0 && std::isfinite(v);
  if (!number) {
    ini.WriteIniKey("vidiosetting", "vidiovalue", "1");
    return true;
  }
  return v != 0;
}

// Takes what start-up needs of the command line; FatalError for a line that cannot be used.
void TakeCommandLine(Client& c, const connection::CommandLineResult& parsed) {
  SessionState& s = c.session;
  const connection::CommandLine& line = parsed.line;
  s.Line = line;
  s.IsWatching = line.IsWatching;
  c.custom[0].name = line.Account;
  // The hall's location text, in the strip at the bottom right; a long one in a smaller font.
  table::MainForm& f = *c.MainForm;
  f.Location.SetCaption(line.Location);
  f.Location.SetFontSize(LocationFontSize(line.Location, c.table.ScaleX));
  connection::TakeAddresses(c.conn, line);
  s.TableTitle = line.TableTitle;
  // Until the captions are set the hall is looked up by field 12 as given.
  s.HallTitle = line.HallTitle;
  c.hall->SetCaption(s.HallTitle);
  if (parsed.status != connection::CommandLineResult::Status::kOk) {
    throw FatalError("the command line's field " + std::to_string(parsed.failedField) + " cannot be read");
  }
  s.CustomTitles = line.CustomTitles;
}

void Steps(Client& c, const connection::CommandLineResult& parsed) {
  SessionState& s = c.session;
  connection::ConnState& conn = c.conn;
  // 1
  c.table.ShuffleOn = false;
  connection::ResetBuffers(conn);
  // 2: one client per program folder.
  std::string lockError;
  s.InstanceLock = TakeInstanceLock(c.home->Path(), &lockError);
  if (!s.InstanceLock && !lockError.empty()) {
    // Not another copy: a folder the client cannot trust or use, which the user must mend.
    c.msgBox->Show("pelmark: " + lockError, toolkit::kOkOnly, kWarningTitle);
    c.hall->Restore();
    c.End(client::kExitFailure);
    return;
  }
  if (!s.InstanceLock) {
    c.msgBox->Show(kAlreadyRunning, toolkit::kOkOnly, kWarningTitle);
    c.hall->Restore();
    c.End(client::kExitNotFromHall);
    return;
  }
  // 3
  s.BossKey = false;
  s.TurnSecs = 1;
  s.BossMode = false;
  // 4 to 8: the window fitted to the screen, the scale and the colour depth.
  table::FitWindowToScreen(c);
  // 9
  c.table.Web1Failed = false;
  c.table.Web2Failed = false;
  s.FirstGame = true;
  for (std::size_t k = 0; k < connection::kSoftSlots; ++k) conn.SoftTimers[k].Stop();
  conn.SoftTimers[connection::kDisconnectSlot].Count = 0;
  s.BidClockIsBid = false;
  c.chat.ChatAllowed = true;
  s.PlayAllowed = false;
  conn.Connected = false;
  c.table.BossHidden = false;
  // 10
  sound::StartSound(c);
  // 11
  s.RecvWatchdog = 0;
  s.TableReady = false;
  c.chat.BlinkSteps = 0;
  s.PlayerCount = 0;
  s.DealtSinceLogin = 0;
  s.ReadySent = false;
  // 12
  pictures::InitResourceTables(c.pictures, c.table.ScaleX);
  table::InitSeatLayout(c);
  // 13
  s.ReconnectOk = false;
  s.OtherNames[1].clear();
  s.OtherNames[2].clear();
  table::StopShuffle(c);
  // 14
  c.vchat.VideoFeature = true;
  c.vchat.VideoConnecting = false;
  c.vchat.CaptureTicks = 0;
  c.vchat.CaptureStart = false;
  // 15
  c.table.GameCount = 0;
  s.CustomTitles = false;
  // 16: the hall's command line.
  if (parsed.status == connection::CommandLineResult::Status::kEmpty) {
    c.msgBox->Show(kStartFromHall, toolkit::kOkOnly, kWarningTitle);
    c.End(client::kExitNotFromHall);
    return;
  }
  TakeCommandLine(c, parsed);
  // 17
  c.vchat.VideoOn = ReadVideoSetting(c);
  c.vchat.VideoLinkUp = c.vchat.VideoOn;
  // 18
  view::SysMsgClear(c, 1);
  view::SysMsgAdd(c, 1, kConnecting);
  // 19
  c.MainForm->TimerBong.SetEnabled(false);
  conn.RecvToRing = true;
  // 20: the login buffer; the password is not kept beside it.
  protocol::LoginMsg login;
  login.account = s.Line.Account;
  login.password = s.Line.Password;
  conn.check = login.Build();
  login.password.assign(login.password.size(), '\0');
  // The props plug-in is started with the password at every table that allows it; only then
  // is a copy kept, in memory alone.
  if (s.Line.Prop_swicth == 1) c.props.PropPass = s.Line.Password;
  s.Line.Password.assign(s.Line.Password.size(), '\0');
  s.Line.Password.clear();
  // 21
  if (conn.ProxyType == connection::kProxyDirect) {
    c.Winsock1->RemoteHost = conn.GameServer.Host;
    c.Winsock1->RemotePort = conn.GameServer.Port;
    c.Winsock1->Connect();
    StartMainLoop(c);
    conn.SoftTimers[connection::kLoginSlot].Start();
  } else if (conn.ProxyType == connection::kProxySocks5) {
    ConnectThroughProxy(c);
    if (c.Ended()) return;
  }
  // 22
  if (s.CustomTitles) {
    c.MainForm->SetCaption(s.TableTitle);
    s.TurnSecs = 1;
    s.BossKey = false;
  } else {
    s.HallTitle = std::string(connection::kDefaultHallTitle);
    c.hall->SetCaption(s.HallTitle);
  }
  // 23: the hall must be there.
  if (!connection::RestoreHall(c)) return;
  // 24: shown in its minimised state; the first player information brings it up.
  c.MainForm->SetWindowState(toolkit::kMinimized);
  c.MainForm->Show();
  table::InitCardLayout(c);
  // 25
  c.custom[0].SeatBit = 0;
  s.Reconnected = false;
  // 26: from now on the hall's messages are handled.
  s.WindowProcInstalled = true;
  client::SetPhase(c, Phase::Connecting);
}

std::string HexHash(const std::string& text) {
  // FNV-1a: only to give each program folder a short name of its own.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char ch : text) {
    h ^= ch;
    h *= 1099511628211ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 60; i >= 0; i -= 4) out += kHex[(h >> i) & 0xF];
  return out;
}

}  // namespace

std::shared_ptr<void> TakeInstanceLock(const std::string& programFolder, std::string* error) {
  // Not a name in the shared /tmp: another user could take it first and keep the client from
  // ever starting.
  const std::optional<std::string> dir = platform::HallFolder(error);
  if (!dir) return nullptr;
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(programFolder, ec);
  const std::string path = *dir + "/pelmark-" + HexHash(ec ? programFolder : canonical.string()) + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<void>(new int(fd), [](void* p) {
    int* fdp = static_cast<int*>(p);
    ::close(*fdp);
    delete fdp;
  });
}

void MainFormLoad(Client& c, const connection::CommandLineResult& line) {
  try {
    Steps(c, line);
  } catch (const FatalError&) {
    // Any step that fails: the hall comes back and the client ends, without a message.
    if (c.Ended()) return;
    c.hall->Restore();
    c.End(client::kExitFailure);
  }
}

void MainFormResize(Client& c) {
  SessionState& s = c.session;
  // The start-up fits the window to the screen while it is still hidden: that is neither a
  // minimise nor the player bringing the table back, and the hall is not even known yet.
  if (!c.MainForm->Visible()) return;
  if (c.MainForm->GetWindowState() == toolkit::kMinimized) {
    chat::HideSpeakBoxes(c);
    c.MainForm->bombPlayer.SetVisible(false);
    video::OnTableMinimised(c);
    sound::StopMainSound(c);
    return;
  }
  // Brought to the front: the hall goes down, the boss key is off.
  c.MainForm->SetTopMost(true);
  c.MainForm->SetTopMost(false);
  if (!connection::MinimizeHall(c)) return;
  s.BossKey = false;
  s.TurnSecs = 20;
  s.BossMode = false;
  c.table.BossHidden = false;
  props::FixBuffPos(c);
  s.TimeoutCount = 0;
  chat::ResetSpeakBoxes(c);
}

void MainFormUnload(Client& c) {
  SessionState& s = c.session;
  s.WindowProcInstalled = false;
  video::Shutdown(c);
  sound::StopSound(c);
  props::UnloadPropPlugin(c);
  if (c.frmOtherExit) c.frmOtherExit->UnloadForm();
  StopReconnection(c);
  sound::UnloadSoundPopups(c);
  if (c.huifu) c.huifu->UnloadForm();
  if (c.Talk) c.Talk->UnloadForm();
  if (c.Score) c.Score->UnloadForm();
  if (c.Hero) c.Hero->UnloadForm();
  chat::UnloadSpeakBoxes(c);
  c.End(client::kExitNormal);
}

void Start(Client& c, const connection::CommandLineResult& line) {
  WireHooks(c);
  if (!c.MainForm) c.MainForm = c.MakeForm<table::MainForm>(c);
  if (!c.frmOtherExit) c.frmOtherExit = c.MakeForm<table::OtherExitForm>(c.loop);
  if (!c.frmReconnect) c.frmReconnect = c.MakeForm<table::ReconnectForm>(c.loop);
  table::MainForm& f = *c.MainForm;

  f.TimerBong.OnTimer = [&c] { TimerBong(c); };
  f.TimerKeepAlive.OnTimer = [&c] { TimerKeepAlive(c); };

  f.Load = [&c, line] { MainFormLoad(c, line); };
  f.Resize = [&c] { MainFormResize(c); };
  f.Unload = [&c](int&) { MainFormUnload(c); };
  c.frmOtherExit->imgOK.Click = [&c] { OtherExitOk(c); };
  c.frmOtherExit->imgCancel.Click = [&c] { OtherExitCancel(c); };
  // The desktop's close stays at the table, as the notice's own stay button does, with the
  // table brought back and marked closed.
  c.frmOtherExit->CloseRequest = [&c] { OtherExitCancel(c); };
  f.AnNiu.Click = [&c](int k) {
    if (k == 2) {
      hand::ReadyClick(c, [&c] { ResetSession(c); });
    } else {
      hand::ToolButtonClick(c, k);
    }
  };
  hand::WireEvents(c);
  hand::WireTools(c);
  table::ExitForm& exit = hand::ExitDialog(c);
  exit.pbCloseMe.Click = [&c] { ExitConfirmClick(c); };
  exit.pbCancel.Click = [&c] { ExitCancelClick(c); };
  // The desktop's close answers the question as its cancel does: not while a leave runs.
  exit.CloseRequest = [&c] { ExitCancelClick(c); };
  // Unloading an exit dialog ends the leave it started.
  exit.Unload = [&c](int&) { c.session.ExitRunning = false; };
  c.frmOtherExit->Unload = [&c](int&) { c.session.ExitRunning = false; };
  table::WireWebPanels(c);
  table::ReconnectForm& r = *c.frmReconnect;
  r.Load = [&c] { ReconnectFormLoad(c); };
  r.TimerReconnect.OnTimer = [&c] { ReconnectCountdownTick(c); };
  r.TimerCount.OnTimer = [&c] { ReconnectAttemptTick(c); };
  r.pbReconnect.Click = [&c] { ReconnectNowClick(c); };
  r.pbCancel.Click = [&c] { ReconnectCancelClick(c); };

  connection::WireSocketEvents(c);
  c.hall->OnMessage = [&c](const platform::HallMessage& m) { return WindowProc(c, m); };
  c.hall->OnGone = [&c] { c.End(client::kExitHallGone); };
  // The socket's and the hall's events are the table window's own: what one of them unloads,
  // even inside a wait, is freed only after it returns.
  const auto asTableEvent = [form = std::weak_ptr<table::MainForm>(c.MainForm)](
                                const std::function<void()>& event) {
    if (const auto f = form.lock()) {
      f->RunAsEvent(event);
    } else {
      event();
    }
  };
  c.Winsock1->SetEventRunner(asTableEvent);
  c.hall->SetEventRunner(asTableEvent);

  f.LoadForm();
  chat::Wire(c);
  props::Wire(c);
  video::Wire(c);
}

}  // namespace pelmark::session
