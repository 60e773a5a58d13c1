// The video furniture of the table: the tool bars' buttons with their pictures and tips, opening
// and blocking a view, the zoom windows, photos and the album, closing the own pane, the redraw
// timers; and the wiring of all of it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "chat/chat.h"
#include "pictures/loader.h"
#include "video/internal.h"
#include "video/video.h"

namespace pelmark::video {

using namespace detail;

namespace {

// Pushed to the ticker by ShowPhotoSavedMsg and by Photo on failure.
constexpr const char* kPhotoSaved = "照相成功,照片保存在本机相册中。";
constexpr const char* kPhotoFailed = "照片保存失败。";
// Both timers are one-shot: each handler disables its timer before drawing, so every enable gives
// one redraw after this delay.
constexpr int kZoomMs = 100;
constexpr int kRedrawMs = 30;

// Each button's normal and hover picture; all but the album's come from VideoBarPics.
struct ButtonPics {
  int normal, hover;
};
// Indexed by ImCmd: 0..3 the own bar, 4..7 remote 1, 8..11 remote 2, with the same four roles by i
// % 4.
constexpr ButtonPics kButtonPics[12] = {{533, 534}, {551, 555}, {552, 556}, {553, 557},
                                        {550, 554}, {551, 555}, {552, 556}, {558, 559},
                                        {550, 554}, {551, 555}, {552, 556}, {558, 559}};
constexpr const char* kOwnTips[4] = {"像册", "放大", "拍照", "关闭视频"};
constexpr const char* kRemoteTips[4] = {"屏蔽", "放大", "照相", "加为好友"};

// A picture number between 550 and 562 is looked up in VideoBarPics(number - 550), so 555 reads
// entry 5; any other number, such as 533, is used as the resource number itself.
void LoadButtonPicture(Client& c, int i, bool hover) {
  const int number = hover ? kButtonPics[i].hover : kButtonPics[i].normal;
  const int entry = number - 550;
  const std::string text =
      entry >= 0 && entry <= 12 ? c.pictures.VideoBarPics(entry) : std::to_string(number);
  pictures::LoadGifResource(std::atoi(text.c_str()), "GIF", c.MainForm->ImCmd[i]);
}

// Camera and link events run inside the table window's event handling; with no table window they
// run at once.
void RunAsTableEvent(Client& c, const std::function<void()>& event) {
  if (c.MainForm) {
    c.MainForm->RunAsEvent(event);
  } else {
    event();
  }
}

// Blocking twice does nothing, because show_flag stays set until ShowButton clears it; the props
// plug-in is told only when the view was showing.
void Block(Client& c, int p) {
  table::MainForm& f = *c.MainForm;
  const auto pi = static_cast<std::size_t>(p);
  if (c.vchat.show_flag[pi]) return;
  c.vchat.show_flag[pi] = true;
  f.PicLocal[p].SetVisible(false);
  if (f.tamlin1[p].Visible()) {
    if (p == 2) {
      f.ImgReplace[0].SetVisible(false);
      f.ImgReplace[1].SetVisible(false);
    }
    f.tamlin1[p].SetVisible(false);
    f.ImgKuang[p].SetVisible(false);
    if (p == 1) f.tamlin1[p].ClearView();
    TellProps(c, true, p);
  }
  HideWindow(c, p);
  f.ImgShow[p].SetVisible(true);
  f.ImgShow[p].BringToFront();
}

// A toggle: a zoom window already shown is unloaded, otherwise it is shown on top, centred rather
// than cornered, and the zoom timer draws its frame once.
void Zoom(Client& c, int p) {
  VideoWindow* w = Window(c, p);
  if (w == nullptr) return;
  if (w->Loaded() && w->Visible()) {
    w->UnloadForm();
    return;
  }
  w->Show();
  w->SetTopMost(true);
  PlaceVideoWindow(c, *w, false);
  c.vchat.ZoomView = static_cast<std::int16_t>(p);
  c.MainForm->Timer_Zoom.SetEnabled(true);
}

// A source with no frame yet is skipped without a message; only a failed save reports.
void Photo(Client& c, int p) {
  if (Frame(c, p).empty()) return;  // nothing to save yet
  if (SavePhoto(c, p).empty()) {
    chat::PushTicker(c, kPhotoFailed);
    return;
  }
  ShowPhotoSavedMsg(c);
}

void OpenAlbum(Client& c) {
  const std::string folder = PhotoFolder(c);
  std::error_code ec;
  // An error here is ignored; the shell is asked to open the folder either way.
  std::filesystem::create_directories(folder, ec);
  c.shell->Open(folder);
}

// Only while the camera captures and the own pane shows; the show button and avatar come back in
// its place, and with the props plug-in active the avatar stays hidden and the plug-in is told
// instead.
void CloseOwnPane(Client& c) {
  table::MainForm& f = *c.MainForm;
  if (!c.vchat.CaptureOn || !f.brisel1.Visible()) return;
  Camera(c).StopCapture();
  f.brisel1.SetVisible(false);
  f.PicLocal[0].SetVisible(false);
  f.Tiplbl.SetVisible(false);
  f.ImgShow[0].SetVisible(true);
  f.Tou[0].SetVisible(true);
  f.Tou[0].BringToFront();
  if (c.props.Prop_GameDllState > 0) {
    f.Tou[0].SetVisible(false);
    TellProps(c, true, 0);
  }
}

// Writes all of `bytes` to a new temporary file in `folder` and flushes it; its path, or
// empty (and nothing left behind) on failure.
std::string WriteTemporary(const std::string& folder, const platform::FrameBytes& bytes) {
  // mkstemp replaces the six X's with a unique name and creates the file, so two saves cannot
  // write into the same file.
  std::string path = folder + "/.photo-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return {};
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, otherwise the loop could spin forever.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Flushed before the move so the photo's bytes are on disk when its final name appears.
  ok = ok && fsync(fd) == 0;
  // close is called before testing ok, so the descriptor is closed even after a failed write.
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(path.c_str());
    return {};
  }
  return path;
}

// Moves `from` to `to` unless `to` exists; errno EEXIST when it does.
bool MoveInNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // errno is left as the rename set it, so SavePhoto can tell a taken name (EEXIST) from other
  // failures.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link never replaces either.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  // The link already holds the photo under its new name; removing the temporary name finishes the
  // move.
  unlink(from.c_str());
  return true;
}

}  // namespace

void Wire(Client& c) {
  if (!c.MainForm) return;
  table::MainForm& f = *c.MainForm;
  // Each window is made only once, so calling Wire again reuses the windows and only replaces
  // their handlers.
  if (!c.frm_Local) c.frm_Local = c.MakeForm<VideoWindow>(c, 0);
  if (!c.frm_Remote1) c.frm_Remote1 = c.MakeForm<VideoWindow>(c, 1);
  if (!c.frm_Remote2) c.frm_Remote2 = c.MakeForm<VideoWindow>(c, 2);
  for (int p = 0; p <= 2; ++p) {
    VideoWindow& w = *Window(c, p);
    // Handlers hold references to c and the window, which the Client keeps for as long as they can
    // fire.
    w.MouseDown = [&w](int button, int, double, double) {
      if (button == 1) w.BeginDrag();
    };
    w.ImgCmd.Click = [&c, &w](int index) { WindowButton(c, w, index); };
    w.CloseRequest = [&c, &w] { WindowButton(c, w, 0); };  // the window's own close mark
  }

  f.ImgShow.Click = [&c](int p) { ShowButton(c, p); };
  f.ImCmd.Click = [&c](int i) { ToolButton(c, i); };
  f.ImCmd.MouseMove = [&c](int i, int, int, double, double) { ToolButtonHover(c, i); };
  f.PicLocal.MouseMove = [&c](int, int, int, double, double) { ToolBarMove(c); };
  // The pointer over a view on the table goes to the props plug-in's overlay (view 0 the own
  // pane); the array's own mouse handler stands in for its views'.
  auto overlay = [&c](int index, int, int, double x, double y) { c.hooks.viewMouseMove(index, x, y); };
  for (int p = 1; p <= 2; ++p) f.tamlin1[p].MouseMoveOverlay = overlay;
  f.brisel1.MouseMoveOverlay = [&c](int, int, int, double x, double y) { c.hooks.viewMouseMove(0, x, y); };
  // The control array's mouse move is forwarded to the overlay of the view under the pointer, when
  // it has one.
  f.tamlin1.MouseMove = [&f](int index, int button, int shift, double x, double y) {
    VideoView& view = f.tamlin1[index];
    if (view.MouseMoveOverlay) view.MouseMoveOverlay(index, button, shift, x, y);
  };
  for (int i = 0; i < 12; ++i) {
    LoadButtonPicture(c, i, false);
    // Only remote buttons get tool tips; the own bar's buttons show Tiplbl on hover instead
    // (ToolButtonHover).
    if (i >= 4) f.ImCmd[i].SetToolTipText(kRemoteTips[i % 4]);
  }
  f.Timer_Zoom.SetInterval(kZoomMs);
  f.Timer_Zoom.SetEnabled(false);
  f.Timer_Zoom.OnTimer = [&c] { ZoomTimer(c); };
  f.Timer_Tamlin1.SetInterval(kRedrawMs);
  f.Timer_Tamlin1.SetEnabled(false);
  f.Timer_Tamlin1.OnTimer = [&c] { RemoteRedrawTimer(c, 1); };
  f.Timer_Tamlin2.SetInterval(kRedrawMs);
  f.Timer_Tamlin2.SetEnabled(false);
  f.Timer_Tamlin2.OnTimer = [&c] { RemoteRedrawTimer(c, 2); };


  platform::Camera& cam = c.video->camera();
  // Camera and link events are routed through RunAsTableEvent so they run as table-window events.
  cam.SetEventRunner([&c](const std::function<void()>& e) { RunAsTableEvent(c, e); });
  cam.FrameCaptured = [&c](const platform::FrameBytes& frame) { OnFrameCaptured(c, frame); };
  platform::VideoLink& l = c.video->link();
  l.SetEventRunner([&c](const std::function<void()>& e) { RunAsTableEvent(c, e); });
  l.ServerState = [&c](int state) { OnServerState(c, state); };
  l.LinkState = [&c](int k, int state) { OnLinkState(c, k, state); };
  l.PeerFrame = [&c](int k, const platform::FrameBytes& frame) { OnPeerFrame(c, k, frame); };
}

void ShowButton(Client& c, int p) {
  if (!HasTable(c)) return;
  table::MainForm& f = *c.MainForm;
  // The own pane opens only while capturing; the avatar is hidden and disabled under it and the
  // props plug-in is told.
  if (p == 0) {
    if (!c.vchat.CaptureOn) return;
    StartCamera(c);
    f.brisel1.SetVisible(true);
    f.PicLocal[0].SetVisible(true);
    f.brisel1.BringToFront();
    f.ImgShow[0].SetVisible(false);
    f.Tou[0].SetVisible(false);
    f.Tou[0].SetEnabled(false);
    TellProps(c, false, 0);
    return;
  }
  if (p != 1 && p != 2) return;
  // Clearing show_flag lifts a block that Block set on this view.
  c.vchat.show_flag[static_cast<std::size_t>(p)] = false;
  TellProps(c, false, p);
  if (p == 2) {
    // Seat 2 shows one of two replacement pictures, 0 at the full scale and 1 at any other; the
    // name, cash and level labels of seat 2 are raised above it.
    const int shown = c.table.ScaleX == 1.0f ? 0 : 1;
    f.ImgReplace[shown].SetVisible(true);
    for (auto* labels : {&f.Nid, &f.Cash, &f.Level}) {
      if (labels->Exists(2)) (*labels)[2].BringToFront();
    }
  }
  f.ImgKuang[p].SetVisible(true);
  f.PicLocal[p].SetVisible(true);
  VideoView& view = f.tamlin1[p];
  // The view takes the format the own camera uses.
  view.SetFormat(Camera(c).VideoFormat);
  view.SetVisible(true);
  view.BringToFront();
  (p == 1 ? f.Timer_Tamlin1 : f.Timer_Tamlin2).SetEnabled(true);
  f.ImgShow[p].SetVisible(false);
}

void ToolButton(Client& c, int i) {
  if (!HasTable(c)) return;
  switch (i) {
    case 0: OpenAlbum(c); break;
    case 1: Zoom(c, 0); break;
    case 2: Photo(c, 0); break;
    case 3: CloseOwnPane(c); break;
    case 4: Block(c, 1); break;
    case 5: Zoom(c, 1); break;
    case 6: Photo(c, 1); break;
    case 8: Block(c, 2); break;
    case 9: Zoom(c, 2); break;
    case 10: Photo(c, 2); break;
    default: break;  // 7 and 11 (add a friend) do nothing
  }
}

void ToolButtonHover(Client& c, int i) {
  if (!HasTable(c) || i < 0 || i > 11) return;
  table::MainForm& f = *c.MainForm;
  // The hover picture is loaded once; ToolBarMove restores the normal one and clears the mark.
  auto& hover = c.vchat.ImCmdHover[static_cast<std::size_t>(i)];
  if (!hover) {
    hover = true;
    LoadButtonPicture(c, i, true);
  }
  if (i > 3) return;
  const toolkit::Image& b = f.ImCmd[i];
  f.Tiplbl.SetText(kOwnTips[i]);
  // The tip of button 3 is given 54 scaled pixels, the other tips 28; the label sits just right of
  // the button, 10 scaled pixels below the bar's top.
  f.Tiplbl.SetWidth((i == 3 ? 54 : 28) * static_cast<double>(c.table.ScaleX));
  f.Tiplbl.SetLeft(f.PicLocal[0].Left() + b.Left() + b.Width());
  f.Tiplbl.SetTop(f.PicLocal[0].Top() + 10 * static_cast<double>(c.table.ScaleY));
  f.Tiplbl.SetVisible(true);
  f.Tiplbl.BringToFront();
}

void ToolBarMove(Client& c) {
  if (!HasTable(c)) return;
  table::MainForm& f = *c.MainForm;
  if (f.Tiplbl.Visible()) f.Tiplbl.SetVisible(false);
  for (int i = 0; i < 12; ++i) {
    auto& hover = c.vchat.ImCmdHover[static_cast<std::size_t>(i)];
    if (!hover) continue;
    LoadButtonPicture(c, i, false);
    hover = false;
  }
}

void ZoomTimer(Client& c) {
  if (!HasTable(c)) return;
  c.MainForm->Timer_Zoom.SetEnabled(false);
  // ZoomView is the source last set by Zoom or ChangeWindowSize; values outside 0..2 draw nothing.
  const int p = c.vchat.ZoomView;
  // A window closed meanwhile is not drawn into, nor loaded again.
  if (p < 0 || p > 2 || !WindowShown(c, p)) return;
  Window(c, p)->tamlin1.ShowFrame(Frame(c, p));
}

void RemoteRedrawTimer(Client& c, int p) {
  if (!HasTable(c) || (p != 1 && p != 2)) return;
  table::MainForm& f = *c.MainForm;
  (p == 1 ? f.Timer_Tamlin1 : f.Timer_Tamlin2).SetEnabled(false);
  // Nothing is drawn while the view's pane is hidden, as after Block or ResetPosition.
  if (!f.PicLocal[p].Visible()) return;
  const toolkit::Picture picture = platform::ReadFrame(Frame(c, p));
  f.tamlin1[p].ShowPicture(picture);
  f.tamlin1[p].ShowPicture(picture);
}

void ShowPhotoSavedMsg(Client& c) { chat::PushTicker(c, kPhotoSaved); }

// An empty setting gives the program folder's "photo"; a setting starting with '/' is used as it
// is; any other, such as "pics", is taken inside the program folder.
std::string PhotoFolder(const Client& c) {
  const std::string setting = c.settings->PhotoFolder();
  if (setting.empty()) return c.home->File("photo");
  if (setting[0] == '/') return setting;
  return c.home->File(setting);
}

std::string PhotoName(const std::tm& t) {
  // tm counts years from 1900 and months from 0, hence the additions; each field is written
  // without padding.
  return std::to_string(t.tm_year + 1900) + std::to_string(t.tm_mon + 1) + std::to_string(t.tm_mday) +
         std::to_string(t.tm_hour) + std::to_string(t.tm_min) + std::to_string(t.tm_sec) + ".bmp";
}

std::string SavePhoto(Client& c, int p) {
  const platform::FrameBytes& frame = Frame(c, p);
  if (frame.empty()) return {};
  const std::string folder = PhotoFolder(c);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string stem = PhotoName(local);
  // The extension is cut off so a number suffix can go before it.
  stem.resize(stem.size() - 4);  // without ".bmp"
  // The file is written once under a temporary name; the loop below only moves it into a free
  // name.
  const std::string temporary = WriteTemporary(folder, frame);
  if (temporary.empty()) return {};
  // The first try is the bare stem, then "stem-2.bmp", "stem-3.bmp" and so on up to 1000; any
  // failure other than a taken name ends the loop.
  for (int n = 1; n <= 1000; ++n) {
    const std::string path = folder + "/" + stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".bmp";
    if (MoveInNoReplace(temporary, path)) return path;
    if (errno != EEXIST) break;
  }
  // The temporary file is removed when no name could be used.
  unlink(temporary.c_str());
  return {};
}

}  // namespace pelmark::video
