// The video link hand by hand: the login at the deal, the requests, the pacing of own frames,
// the frames of the other players into their views, closing at the settlement, players going,
// leaving, shutdown and the settings' switch.
#include <charconv>

#include "chat/chat.h"
#include "video/internal.h"
#include "video/video.h"

namespace pelmark::video {

using namespace detail;

namespace {

// rec_state's kind for a video view coming or going.
constexpr int kRecVideo = 2;
// Pushed to the chat ticker by StartLocalVideo when the camera does not start.
constexpr const char* kNoCamera = "您没有视频设备或您的视频源正在使用。";
// VideoPort falls back on this when the setting is not a whole number in 1..65535.
constexpr int kDefaultVideoPort = 8888;
// A link below the full state gets the first kPacedFirst own frames, then one in kPacedEvery.
constexpr int kPacedFirst = 3;
// Traced through OnFrameCaptured: counts 0, 1 and 2 send a frame and step up. Counts 3 to 22 only
// step up, so 20 frames are dropped. At 23 the count goes back to 3 and the frame is sent, so
// after the first three, one frame in 21 goes.
constexpr int kPacedLast = 23;

// Walk A: the link that carries the name, else the last free one; link 1 when neither.
int WalkA(platform::VideoLink& l, const std::string& name) {
  // k starts at 1, so with UserCount 0, or with no matching and no free link, the walk lands on
  // link 1. For example, with links alice (state 12) and a free one, and name bob, j=1 leaves k at
  // 1 and j=2 is free, so k=2.
  int k = 1;
  for (int j = 1; j <= l.UserCount; ++j) {
    if (Matches(l.UserID(j), name)) {
      k = j;
    } else if (!Matches(l.UserID(k), name) && l.UserState(j) <= 0) {
      k = j;
    }
  }
  return k;
}

// Walk B: from the position's own link, the first link that carries the name or is free.
int WalkB(platform::VideoLink& l, int p, const std::string& name) {
  // Only links 1 and 2 are walked, whatever UserCount is. The position's own link p is the answer
  // only when neither link carries the name nor is free.
  int k = p;
  for (int j = 1; j <= 2; ++j) {
    if (Matches(l.UserID(j), name)) return j;
    if (!Matches(l.UserID(k), name) && l.UserState(j) <= 0) return j;
  }
  return k;
}

void LogIn(Client& c) {
  platform::VideoLink& l = Link(c);
  l.ServerHost = c.session.Line.GameServer.Host;
  l.ServerPort = VideoPort(c);
  // Two peer links, one for each remote position.
  l.UserCount = 2;
  // The relay takes a login only with the seat's secrets from the game server, so that no one
  // else can log in under the player's name and close the player's video link.
  l.LoginProof.clear();
  // The proof is the four bytes of ReconnectId, lowest first (0x01020304 gives 04 03 02 01),
  // followed by EchoToken as it stands.
  for (int i = 0; i < 4; ++i) l.LoginProof.push_back(static_cast<std::uint8_t>(c.conn.ReconnectId >> (8 * i)));
  l.LoginProof.insert(l.LoginProof.end(), c.conn.EchoToken.begin(), c.conn.EchoToken.end());
  // The login goes under the own seat's name.
  l.Login(c.custom[0].name);
}

// An exact comparison: any scale but precisely 1.0 counts as scaled.
bool FullScale(const Client& c) { return c.table.ScaleX == 1.0f; }

// The backdrop behind the right player's labels, of the screen scale, in front.
void ShowBackdrop(Client& c) {
  table::MainForm& f = *c.MainForm;
  // ImgReplace[0] serves the full scale and ImgReplace[1] any other; the unused one is hidden so
  // that only one backdrop shows.
  const int shown = FullScale(c) ? 0 : 1;
  f.ImgReplace[shown].SetVisible(true);
  f.ImgReplace[shown].BringToFront();
  f.ImgReplace[1 - shown].SetVisible(false);
  // Index 2 of each label array goes in front of the backdrop, where it exists.
  for (auto* labels : {&f.Nid, &f.Cash, &f.Level}) {
    if (labels->Exists(2)) (*labels)[2].BringToFront();
  }
}

void DropLinksOf(Client& c, const std::string& name) {
  platform::VideoLink& l = Link(c);
  // Only links 1 and 2 are checked; an empty name drops nothing, as Matches never matches it.
  for (int j = 1; j <= 2; ++j) {
    if (Matches(l.UserID(j), name)) l.DisconnectUser(j);
  }
}

}  // namespace

platform::FrameBytes& detail::Frame(Client& c, int p) {
  switch (p) {
    case 1: return c.vchat.Remote1Frame;
    case 2: return c.vchat.Remote2Frame;
    // Any p other than 1 or 2 gives the own frame.
    default: return c.vchat.OwnFrame;
  }
}

void detail::TellProps(Client& c, bool closed, int p) {
  // Nothing is told while Prop_GameDllState is 0 or below.
  if (c.props.Prop_GameDllState > 0) c.hooks.recState(kRecVideo, closed, p);
}

std::int32_t detail::VideoPort(const Client& c) {
  const std::string v = c.settings->VideoPort();
  int port = 0;
  // from_chars must consume the whole string: "8080" gives 8080, while "8080x", "", "0" or "70000"
  // all give 8888.
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
  if (ec != std::errc() || end != v.data() + v.size() || port < 1 || port > 65535) return kDefaultVideoPort;
  return port;
}

VideoWindow* Window(const Client& c, int p) {
  switch (p) {
    case 0: return c.frm_Local.get();
    case 1: return c.frm_Remote1.get();
    case 2: return c.frm_Remote2.get();
    default: return nullptr;
  }
}

void detail::HideWindow(Client& c, int p) {
  if (VideoWindow* w = Window(c, p); w != nullptr && w->Visible()) w->SetVisible(false);
}

bool detail::WindowShown(const Client& c, int p) {
  const VideoWindow* w = Window(c, p);
  // Shown means loaded and visible; a visible flag on an unloaded window does not count.
  return w != nullptr && w->Loaded() && w->Visible();
}

void LoginVideoServer(Client& c) {
  if (!HasTable(c) || !c.vchat.VideoFeature || !c.vchat.VideoOn) return;
  // Both flags are cleared so that the next state 2 in OnServerState asks for the peer links
  // again.
  c.vchat.VideoLoginSeen = false;
  c.vchat.LinksRequested = false;
  LogIn(c);
  // Cleared so that RequestVideo can run again after this login.
  c.vchat.VideoConnecting = false;
}

void OnServerState(Client& c, int state) {
  if (!HasTable(c)) return;
  VideoChatState& v = c.vchat;
  // Any state other than 2 clears VideoLoginSeen, so the next state 2 counts as a fresh one.
  if (state != 2) {
    v.VideoLoginSeen = false;
    return;
  }
  // Links are asked for once per login. LinksRequested stays true after the first state 2 until
  // LoginVideoServer clears it, and OnHandOver and the off switch set it, which stops the asking
  // until then.
  if (!v.VideoLoginSeen && !v.LinksRequested) {
    v.LinksRequested = true;
    platform::VideoLink& l = Link(c);
    for (int p = 1; p <= 2; ++p) {
      const std::string name = c.custom[static_cast<std::size_t>(p)].name;
      // An empty seat has no one to link to.
      if (name.empty()) continue;
      const int k = WalkA(l, name);
      // A link already at kUsable or beyond is left as it is; the UserCount check drops the
      // fallback link 1 when UserCount is 0.
      if (l.UserState(k) < kUsable && k <= l.UserCount) l.ConnectUser(k, name);
    }
  }
  v.VideoLoginSeen = true;
}

void RequestVideo(Client& c) {
  VideoChatState& s = c.vchat;
  // VideoConnecting makes this one-shot: a second call before LoginVideoServer clears it does
  // nothing.
  if (!HasTable(c) || !s.VideoFeature || s.VideoConnecting) return;
  s.VideoConnecting = true;
  // With video off, the request is only marked as made.
  if (!s.VideoOn) return;
  platform::VideoLink& l = Link(c);
  for (int p = 1; p <= 2; ++p) {
    const std::string name = c.custom[static_cast<std::size_t>(p)].name;
    if (name.empty()) continue;
    const int k = WalkB(l, p, name);
    // Same rule as in OnServerState, with WalkB choosing the link.
    if (l.UserState(k) < kUsable && l.UserCount >= k) l.ConnectUser(k, name);
  }
}

void OnLinkState(Client& c, int k, int state) {
  // Only these two states answer. The peer then gets the camera's format and capture setting, then
  // the latest own frame.
  if (!HasTable(c) || (state != 14 && state != kFull)) return;
  platform::VideoLink& l = Link(c);
  platform::Camera& cam = Camera(c);
  l.SendFormat(k, cam.VideoFormat);
  l.SendSetting(k, cam.CaptureSetting);
  // An empty own frame is nothing to send.
  if (!c.vchat.OwnFrame.empty()) l.SendFrame(k, c.vchat.OwnFrame);
}

void OnFrameCaptured(Client& c, const platform::FrameBytes& frame) {
  if (!HasTable(c)) return;
  VideoChatState& v = c.vchat;
  // The frame is kept before sending, so OnLinkState can hand it to a link that comes up later.
  v.OwnFrame = frame;
  platform::VideoLink& l = Link(c);
  // Links beyond kMaxLinks are never walked, whatever UserCount says.
  const int n = std::min<int>(l.UserCount, platform::VideoLink::kMaxLinks);
  for (int k = 1; k <= n; ++k) {
    const int s = l.UserState(k);
    // Links below kUsable get nothing and keep their pacing count.
    if (s < kUsable) continue;
    // A full link gets every frame and bypasses the pacing.
    if (s >= kFull) {
      l.SendFrame(k, v.OwnFrame);
      continue;
    }
    std::int16_t& count = v.LinkFrameCount[static_cast<std::size_t>(k)];
    if (count < kPacedFirst) {
      l.SendFrame(k, v.OwnFrame);
      ++count;
    } else if (count < kPacedLast) {
      ++count;
    } else {
      count = kPacedFirst;
      l.SendFrame(k, v.OwnFrame);
    }
  }
  // The own pane is the camera's preview: nothing else draws into it.
  table::MainForm& f = *c.MainForm;
  // The own pane on the table and, when shown, the own window's view get the frame.
  if (f.brisel1.Visible()) f.brisel1.ShowFrame(v.OwnFrame);
  if (WindowShown(c, 0)) {
    VideoView& view = c.frm_Local->tamlin1;
    view.ShowFrame(v.OwnFrame);
    view.SetVisible(true);
    view.BringToFront();
  }
}

void OnPeerFrame(Client& c, int k, const platform::FrameBytes& frame) {
  if (!HasTable(c)) return;
  platform::VideoLink& l = Link(c);
  // A frame for a link outside 1..UserCount is dropped.
  if (k < 1 || l.UserCount < k) return;
  table::MainForm& f = *c.MainForm;
  VideoChatState& v = c.vchat;
  const std::string u = l.UserID(k);
  int p = 0;
  // The link's user decides the position; a sender at neither remote seat hides both backdrops and
  // nothing is drawn.
  if (Matches(u, c.custom[1].name)) {
    p = 1;
  } else if (Matches(u, c.custom[2].name)) {
    p = 2;
  } else {
    f.ImgReplace[0].SetVisible(false);
    f.ImgReplace[1].SetVisible(false);
    return;
  }
  // Another player's bytes: what is no frame is not drawn, stored or saved.
  toolkit::Picture picture = platform::ReadFrame(frame);
  // ReadFrame gives an empty picture for bytes that are no frame.
  if (!picture) return;
  const bool usable = l.UserState(k) >= kUsable;
  const auto pi = static_cast<std::size_t>(p);
  // Position 1 stores the frame only when it will be drawn. Position 2 stores it before the
  // checks, so an unusable link or a set show_flag still updates Remote2Frame.
  if (p == 1) {
    if (!usable || v.show_flag[1]) return;
    v.Remote1Frame = frame;
  } else {
    v.Remote2Frame = frame;
    if (!usable || v.show_flag[2]) return;
  }
  VideoView& view = f.tamlin1[p];
  // Once the view is visible or has had its first frame, later frames only repaint it.
  if (view.Visible() || v.Data_first_arrive[pi]) {
    view.ShowPicture(picture);
  } else {
    // The first frame at a position builds the view. The plug-in is told, position 2 also gets its
    // backdrop, ImgKuang, PicLocal and the position's timer come on, and the view comes to front.
    TellProps(c, false, p);
    if (p == 2) ShowBackdrop(c);
    f.ImgKuang[p].SetVisible(true);
    f.ImgKuang[p].BringToFront();
    f.PicLocal[p].SetVisible(true);
    (p == 1 ? f.Timer_Tamlin1 : f.Timer_Tamlin2).SetEnabled(true);
    view.SetVisible(true);
    view.BringToFront();
    view.ShowPicture(picture);
    // Set last, so later frames take the repaint branch even while the view is hidden.
    v.Data_first_arrive[pi] = true;
  }
  if (WindowShown(c, p)) {
    VideoView& zoom = Window(c, p)->tamlin1;
    zoom.ShowPicture(picture);
    zoom.SetVisible(true);
    zoom.BringToFront();
  }
}

std::int16_t detail::StartCamera(Client& c) {
  // Marks the capture as wanted; FitCaptureToUse compares this flag with its own verdict.
  c.vchat.CaptureIdle = false;
  // The camera's result is passed through; StartLocalVideo takes 0 as a started capture.
  return Camera(c).StartCapture();
}

void FitCaptureToUse(Client& c) {
  const VideoChatState& s = c.vchat;
  if (!HasTable(c) || !s.VideoOn || !s.CaptureOn) return;
  const table::MainForm& f = *c.MainForm;
  // In use: during the pending show, while the own window is shown, or while the table is visible,
  // not minimised and shows the own pane. Failing these, any link at kUsable or beyond counts.
  bool used = s.CaptureStart || WindowShown(c, 0) ||
              (f.Visible() && f.GetWindowState() != toolkit::kMinimized && f.brisel1.Visible());
  platform::VideoLink& l = Link(c);
  const int n = std::min<int>(l.UserCount, platform::VideoLink::kMaxLinks);
  for (int k = 1; k <= n && !used; ++k) used = l.UserState(k) >= kUsable;
  // When used equals !CaptureIdle the camera already matches; for example, used true with
  // CaptureIdle false returns at once.
  if (used == !c.vchat.CaptureIdle) return;
  if (used) {
    StartCamera(c);
  } else {
    Camera(c).StopCapture();
    c.vchat.CaptureIdle = true;
  }
}

void StartLocalVideo(Client& c) {
  VideoChatState& s = c.vchat;
  if (!HasTable(c) || !s.VideoFeature || !s.VideoOn) return;
  table::MainForm& f = *c.MainForm;
  // Hidden first, even when a capture already runs and the function returns next.
  f.PicLocal[0].SetVisible(false);
  f.brisel1.SetVisible(false);
  if (s.CaptureOn) return;
  platform::Camera& cam = Camera(c);
  cam.Prepare();
  const toolkit::Image& own = f.Tou[0];
  // The pane covers the own avatar, 7 scaled pixels shorter: at ScaleX 1.0, an avatar 100 high
  // gives a pane 93 high.
  f.brisel1.Move(own.Left(), own.Top(), own.Width(), own.Height() - 7 * static_cast<double>(c.table.ScaleX));
  const VideoView& pane = f.brisel1;
  // The frame extends 10 left and above, 5 beyond the right and 25 below, from width +15 and
  // height +35.
  f.Proponeself.Move(pane.Left() - 10, pane.Top() - 10, pane.Width() + 15, pane.Height() + 35);
  f.Proponeself.SetEnabled(true);
  f.Proponeself.BringToFront();
  // These four camera settings are set before every start; SwitchVideo repeats them.
  cam.CaptureSwitch4 = true;
  cam.CaptureSwitch2 = true;
  cam.CaptureSetting = 2;
  cam.CaptureSwitch1 = false;
  f.brisel1.SetVisible(false);
  if (StartCamera(c) == 0) {
    s.CaptureOn = true;
    // The own tool bar goes just below the pane.
    f.PicLocal[0].SetTop(pane.Top() + pane.Height());
    // With CaptureTicks at 0, CaptureStep shows the pane after four calls.
    s.CaptureStart = true;
    s.CaptureTicks = 0;
  } else {
    s.CaptureOn = false;
    // CaptureOn stays false, so a later call tries again.
    chat::PushTicker(c, kNoCamera);
  }
}

void CaptureStep(Client& c) {
  VideoChatState& s = c.vchat;
  if (!s.CaptureStart) return;
  ++s.CaptureTicks;
  // On the fourth call the pending show ends and the pane appears if the capture still runs.
  if (s.CaptureTicks >= 4) {
    s.CaptureStart = false;
    s.CaptureTicks = 0;
    ShowLocalVideo(c, s.CaptureOn);
  }
}

void ShowLocalVideo(Client& c, bool show) {
  // A false show does nothing; hiding is done elsewhere.
  if (!HasTable(c) || !show || !c.vchat.VideoOn) return;
  table::MainForm& f = *c.MainForm;
  f.Tou[0].SetVisible(true);
  TellProps(c, false, 0);
  f.brisel1.SetVisible(true);
  f.PicLocal[0].SetVisible(true);
  f.brisel1.BringToFront();
}

// The own pane goes and the avatar comes back; with the plug-in running the avatar stays hidden
// under the plug-in's own picture.
namespace {
void HideOwnPane(Client& c, bool pluginHidesAvatar) {
  table::MainForm& f = *c.MainForm;
  f.brisel1.SetVisible(false);
  f.PicLocal[0].SetVisible(false);
  f.Tiplbl.SetVisible(false);
  f.Tou[0].SetVisible(true);
  f.Tou[0].BringToFront();
  // Asked for and with the plug-in running, the avatar just brought to front is hidden again.
  if (pluginHidesAvatar && c.props.Prop_GameDllState > 0) f.Tou[0].SetVisible(false);
  TellProps(c, true, 0);
}
// Position p's view, frame and tool bar hidden, its flags and pacing cleared, its window hidden
// and its stored frame emptied.
void ClearPosition(Client& c, int p) {
  table::MainForm& f = *c.MainForm;
  f.tamlin1[p].SetVisible(false);
  f.PicLocal[p].SetVisible(false);
  f.ImgKuang[p].SetVisible(false);
  f.ImgShow[p].SetVisible(false);
  const auto pi = static_cast<std::size_t>(p);
  // Cleared so that the next frame at p builds the view again in OnPeerFrame.
  c.vchat.Data_first_arrive[pi] = false;
  c.vchat.show_flag[pi] = false;
  // The pacing count restarts at 0, so the first three frames go again.
  c.vchat.LinkFrameCount[pi] = 0;
  HideWindow(c, p);
  Frame(c, p).clear();
}

}  // namespace

// The message is not read: every call ends both remote views and the own capture.
void OnHandOver(Client& c, const protocol::HandOverMsg& /*m*/) {
  VideoChatState& s = c.vchat;
  if (!HasTable(c) || !s.VideoFeature || !s.VideoOn) return;
  table::MainForm& f = *c.MainForm;
  for (int p = 1; p <= 2; ++p) {
    ClearPosition(c, p);
    // Index p-1, so over the loop both backdrops are hidden.
    f.ImgReplace[p - 1].SetVisible(false);
    f.Tou[p].SetVisible(true);
    f.Tou[p].BringToFront();
    const std::string& name = c.custom[static_cast<std::size_t>(p)].name;
    if (!name.empty()) TellProps(c, true, p);
    DropLinksOf(c, name);
  }
  if (s.CaptureOn) {
    Camera(c).StopCapture();
    f.ImgShow[0].SetVisible(false);
    // false: the avatar shows even while the plug-in runs.
    HideOwnPane(c, false);
  }
  Link(c).Logout();
  // Set after the logout, so OnServerState asks for no links until LoginVideoServer clears it.
  c.vchat.LinksRequested = true;
  s.VideoLinkUp = false;
  s.CaptureOn = false;
}

void ResetPosition(Client& c, int p) {
  // Only remote positions 1 and 2 are reset.
  if (!HasTable(c) || (p != 1 && p != 2)) return;
  ClearPosition(c, p);
  // Resetting position 2 also hides both backdrops.
  if (p == 2) {
    c.MainForm->ImgReplace[0].SetVisible(false);
    c.MainForm->ImgReplace[1].SetVisible(false);
  }
}

void OnPlayerLeft(Client& c, const protocol::PlayerLeftMsg& m) {
  const std::string& name = m.name;
  // The own name and an empty name are ignored.
  if (!HasTable(c) || !c.vchat.VideoOn || name.empty() || name == c.custom[0].name) return;
  for (int p = 1; p <= 2; ++p) {
    if (Matches(c.custom[static_cast<std::size_t>(p)].name, name)) ResetPosition(c, p);
  }
  DropLinksOf(c, name);
}

void OnSeatEmptied(Client& c, int p, const std::string& name) {
  if (!HasTable(c) || !c.vchat.VideoOn) return;
  ResetPosition(c, p);
  DropLinksOf(c, name);
}

void LeaveTable(Client& c) {
  if (!HasTable(c) || !c.vchat.VideoOn) return;
  table::MainForm& f = *c.MainForm;
  // The capture flags are left as they are; ClearCapture clears them.
  Camera(c).StopCapture();
  f.brisel1.SetVisible(false);
  f.PicLocal[0].SetVisible(false);
  f.Tiplbl.SetVisible(false);
  platform::VideoLink& l = Link(c);
  for (int k = 1; k <= 2; ++k) {
    const auto ki = static_cast<std::size_t>(k);
    c.vchat.LinkFrameCount[ki] = 0;
    c.vchat.show_flag[ki] = false;
    c.vchat.Data_first_arrive[ki] = false;
    f.PicLocal[k].SetVisible(false);
    f.ImgShow[k].SetVisible(false);
    f.ImgKuang[k].SetVisible(false);
    f.tamlin1[k].SetVisible(false);
    // Links 1 and 2 are dropped whoever they carry, and the windows are unloaded, not only hidden.
    l.DisconnectUser(k);
    if (VideoWindow* w = Window(c, k)) {
      w->SetVisible(false);
      w->UnloadForm();
    }
  }
  c.vchat.Remote1Frame.clear();
  c.vchat.Remote2Frame.clear();
  l.Logout();
}

void ClearCapture(Client& c) {
  VideoChatState& s = c.vchat;
  // Only the flags; the camera is not stopped here.
  s.CaptureOn = false;
  s.CaptureTicks = 0;
  s.CaptureStart = false;
}

void OnTableMinimised(Client& c) {
  for (int p = 0; p <= 2; ++p) {
    // A window that is loaded but hidden stays loaded.
    if (WindowShown(c, p)) Window(c, p)->UnloadForm();
  }
}

void Shutdown(Client& c) {
  // Needs no table window, only the video service.
  if (!c.video->Available()) return;
  Link(c).Logout();
  // The camera is released only when a capture was on.
  if (c.vchat.CaptureOn) {
    Camera(c).StopCapture();
    Camera(c).Release();
  }
  for (int p = 0; p <= 2; ++p) {
    // Every loaded window, shown or not, is unloaded, the own one included.
    if (VideoWindow* w = Window(c, p); w != nullptr && w->Loaded()) w->UnloadForm();
  }
}

namespace {

// The settings' switch on a remote view: its view, frame and tool bar come or go, the avatar
// goes or comes (off with the plug-in running, its picture stands in for the avatar).
void SwitchRemoteView(Client& c, int p, bool on, bool pluginRuns) {
  table::MainForm& f = *c.MainForm;
  f.tamlin1[p].SetVisible(on);
  f.ImgKuang[p].SetVisible(on);
  f.PicLocal[p].SetVisible(on);
  f.ImgShow[p].SetVisible(false);
  f.Tou[p].SetVisible(!on);
  if (!on) f.Tou[p].BringToFront();
  // Nothing more for an empty seat or while the plug-in does not run.
  if (c.custom[static_cast<std::size_t>(p)].name.empty() || !pluginRuns) return;
  if (!on) f.Tou[p].SetVisible(false);
  TellProps(c, !on, p);
}

}  // namespace

void SwitchVideo(Client& c, bool on) {
  if (!HasTable(c)) return;
  VideoChatState& s = c.vchat;
  table::MainForm& f = *c.MainForm;
  // The same test as TellProps makes.
  const bool pluginRuns = c.props.Prop_GameDllState >= 1;
  if (!on) {
    // Off stops a running capture even when its pane is hidden, and a pending show of the pane.
    if (s.CaptureOn) {
      Camera(c).StopCapture();
      if (f.brisel1.Visible()) {
        f.ImgShow[0].SetVisible(false);
        HideOwnPane(c, true);
      }
    }
    // The pending show is dropped whether or not a capture ran.
    s.CaptureStart = false;
    s.CaptureTicks = 0;
    for (int p = 1; p <= 2; ++p) {
      // Only visible views switch off and give back their avatar.
      if (f.tamlin1[p].Visible()) SwitchRemoteView(c, p, false, pluginRuns);
    }
    for (int p = 0; p <= 2; ++p) f.ImgShow[p].SetVisible(false);
    for (int p = 0; p <= 2; ++p) HideWindow(c, p);
    // Logged out with LinksRequested set and VideoLinkUp cleared, so switching on logs in again.
    Link(c).Logout();
    c.vchat.LinksRequested = true;
    s.VideoLinkUp = false;
    f.ImgReplace[0].SetVisible(false);
    f.ImgReplace[1].SetVisible(false);
    return;
  }
  // VideoLinkUp keeps a second switch-on from logging in twice; no login without an own name.
  if (!c.custom[0].name.empty() && !s.VideoLinkUp) {
    s.VideoLinkUp = true;
    LogIn(c);
  }
  // A capture that was on restarts with the settings StartLocalVideo uses, its pane shown at once
  // without the four-step wait, and the avatar hidden and disabled.
  if (s.CaptureOn) {
    platform::Camera& cam = Camera(c);
    cam.Prepare();
    cam.CaptureSwitch4 = true;
    cam.CaptureSwitch2 = true;
    cam.CaptureSetting = 2;
    cam.CaptureSwitch1 = false;
    f.brisel1.SetVisible(false);
    StartCamera(c);
    f.brisel1.SetVisible(true);
    f.PicLocal[0].SetVisible(true);
    f.ImgShow[0].SetVisible(false);
    f.Tou[0].SetVisible(false);
    f.Tou[0].SetEnabled(false);
    if (pluginRuns) TellProps(c, false, 0);
  } else if (c.custom[0].SeatBit != 0) {
    // The camera was never started while video was off: start it now that the seat is known.
    StartLocalVideo(c);
  }
  for (int p = 1; p <= 2; ++p) {
    // Only positions whose ImgShow is visible get their view back.
    if (f.ImgShow[p].Visible()) SwitchRemoteView(c, p, true, pluginRuns);
  }
}

}  // namespace pelmark::video
