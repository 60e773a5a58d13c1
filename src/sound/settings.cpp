// The settings dialog, the dialect chooser with its hint, the table colour switch and the
// bubbles' pictures.
#include "sound/settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/ini_file.h"
#include "connection/connection.h"
#include "pictures/loader.h"
#include "pictures/popup.h"
#include "pictures/tables.h"
#include "platform/screen.h"
#include "protocol/messages.h"
#include "resources/resource_table.h"
#include "sound/sound.h"
#include "table/main_form.h"

namespace pelmark::sound {

namespace {

// The dialogs and the chooser are translucent.
constexpr int kPopupAlpha = 200;
constexpr double kTwips = toolkit::kTwipsPerPixel;
// How far above the table's bottom edge the settings dialog stands (the tool buttons' rows).
constexpr double kToolRowsTwips = 1700;

// The screen's scale and colour depth, fixed at start-up.
double ScaleX(const Client& c) { return c.table.ScaleX; }
double ScaleY(const Client& c) { return c.table.ScaleY; }
bool FullScale(const Client& c) { return c.table.ScaleX == 1.0f; }
int ColorBits(const Client& c) { return c.screen->ColourDepth(); }

void LoadPicture(const std::string& entry, toolkit::Image& target) {
  pictures::LoadGifResource(pictures::PictureNumber(entry), "GIF", target);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// A whole number from an INI value, or `fallback` when it is not one.
int Number(const std::string& text, int fallback) {
  try {
    std::size_t used = 0;
    const long v = std::stol(text, &used);
    if (used != text.size() || v < -1000000 || v > 1000000) return fallback;
    return static_cast<int>(v);
  } catch (...) {
    return fallback;
  }
}

// A dialect code as the announcement carries it: a whole number of the frame's 32 bits, leading
// zeros allowed ("0021" is 21). Anything else is no code.
std::optional<std::uint32_t> DialectCodeNumber(const std::string& text) {
  std::uint32_t v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (text.empty() || r.ec != std::errc{} || r.ptr != end) return std::nullopt;
  return v;
}

// The labels the chooser's load made, one a name of the shipped list, also those beyond the
// count in use.
int LabelsMade(const Client& c) { return c.FrmDialect ? static_cast<int>(c.audio.DialectNames.size()) : 0; }

void ShowPage(Client& c, int page);

}  // namespace

// ---- Windows ----

VosSet::VosSet(Client& c) : toolkit::Form(c.loop), Command1(*this, "Command1"),
                            Command2(*this, "Command2"), c_(c) {
  Name = "VosSet";
  Command1.Add(0);
  Command1.Add(1);
  Command2.Add(0);
  Command1.Click = [this](int i) { SettingsOkCancel(c_, i); };
  Command2.Click = [this](int i) { SettingsRowClick(c_, i); };
  // Closed from the desktop, the dialog undoes what Cancel undoes: an unload would forget
  // which rows were switched, and the music row would then offer the music's opposite.
  CloseRequest = [this] { SettingsOkCancel(c_, 1); };
  Load = [this] {
    const auto& pics = c_.pictures.DialogPics;
    Command1[0].Move(34, 280, 65, 30);
    LoadPicture(pics(0), Command1[0]);
    Command1[1].Move(34 + 1.4 * 65, 280, 65, 30);
    LoadPicture(pics(2), Command1[1]);
    for (int i = 1; i <= 4; ++i) {
      if (!Command2.Exists(i)) Command2.Load(i);
      Command2[i].SetVisible(true);
    }
    c_.audio.RowChanged = {};
    for (int i = 0; i <= 4; ++i) {
      Command2[i].Move(136, 56 + 48 * i - (i > 0 ? 3 : 0), 65, 30);
    }
    pictures::LoadGifResource(pictures::kDialectChoosePic, "GIF", Command2[kRowDialect]);
    LoadPicture(pics(4), Command2[kRowMusic]);
    LoadPicture(pics(4), Command2[kRowSysSound]);
    LoadPicture(pics(6), Command2[kRowColour]);
    LoadPicture(pics(c_.vchat.VideoOn ? 4 : 5), Command2[kRowVideo]);
  };
}

void VosSet::Design() {
  pictures::DesignPopup(*this, {.caption = "音效设置",
                                .width = 207,
                                .height = 314,
                                .backColour = 0xC0C000,
                                .background = resources::layout::Settings,
                                .alpha = kPopupAlpha});
  for (int i : Command1.Indexes()) Command1[i].SetStretch(true);
  Command2[0].SetStretch(true);
}

FrmDialect::FrmDialect(Client& c) : toolkit::Form(c.loop), Img_scr(*this, "Img_scr"),
                                    Lbl_dialect(*this, "Lbl_dialect"), c_(c) {
  Name = "FrmDialect";
  Img_scr.Add(0);
  Img_scr.Add(1);
  Lbl_dialect.Add(0);
  Img_scr.Click = [this](int i) { DialectPage(c_, i); };
  Lbl_dialect.Click = [this](int i) { DialectHighlight(c_, i); };
  Lbl_dialect.DblClick = [this](int i) { DialectChoose(c_, i); };
  Lbl_dialect.MouseMove = [this](int i, int, int, double, double) { DialectShowHint(c_, i); };
  MouseMove = [this](int, int, double, double) { DialectChooserMouseMove(c_); };
  // The chooser's own close is the dialect row pressed again, which puts it away.
  CloseRequest = [this] { HideDialectChooser(c_); };
  Load = [this] {
    SoundState& s = c_.audio;
    s.DialectCount = 0;
    s.DialectNames.clear();
    s.DialectCodes.clear();
    base::classIniFile ini;
    ini.INIFileName = c_.home->File("dialect.ini");
    if (!FileExists(ini.INIFileName)) return;
    const int n = Number(ini.GetIniKey("dialect1", "num"), 0);
    const int count = n < 1 ? 0 : (n > kMaxDialects ? kMaxDialects : n);
    const toolkit::Label& first = Lbl_dialect[0];
    const double step = first.Height() + 5.5 * ScaleY(c_);
    for (int i = 0; i < count; ++i) {
      toolkit::Label& label = i == 0 ? Lbl_dialect[0] : Lbl_dialect.Load(i);
      label.SetTop(Lbl_dialect[0].Top() + step * (i % kDialectsPerPage));
      label.SetVisible(false);
      s.DialectNames.push_back(ini.GetIniKey("dialect1", std::to_string(i + 1)));
      label.SetCaption(s.DialectNames.back());
      label.SetForeColor(kDialectYellow);
    }
    s.DialectCount = static_cast<std::int16_t>(count);
    const int codes = Number(ini.GetIniKey("dialect2", "num"), 0);
    for (int i = 1; i <= codes && i <= count; ++i) {
      s.DialectCodes.push_back(ini.GetIniKey("dialect2", std::to_string(i)));
    }
    // A list whose own default lies beyond it still opens on its first page.
    if (!DialectShowDefault(c_, Number(ini.GetIniKey("default", "num"), 0))) ShowPage(c_, 0);
  };
}

void FrmDialect::Design() {
  pictures::DesignPopup(*this, {.width = 2340 / kTwips,
                                .height = 4980 / kTwips,
                                .background = resources::layout::Dialect,
                                .alpha = kPopupAlpha});
  Img_scr[0].Move(1920 / kTwips, 240 / kTwips, 255 / kTwips, 255 / kTwips);
  Img_scr[1].Move(1920 / kTwips, 4560 / kTwips, 255 / kTwips, 255 / kTwips);
  toolkit::Label& label = Lbl_dialect[0];
  label.Move(240 / kTwips, 480 / kTwips, 1455 / kTwips, 375 / kTwips);
  label.SetBackStyle(toolkit::kTransparent);
  toolkit::Font font;
  font.Name = "华文新魏";
  font.Size = 14.25;
  label.SetFont(font);
  label.SetVisible(false);
}

frmTiShi::frmTiShi(Client& c) : toolkit::Form(c.loop), c_(c) {
  Name = "frmTiShi";
  MouseMove = [this](int, int, double, double) { DialectHintMouseMove(c_); };
  CloseRequest = [this] { ResetDialectHint(c_); };
}

void frmTiShi::Design() {
  pictures::DesignPopup(*this, {.width = 1725 / kTwips,
                                .height = 390 / kTwips,
                                .background = resources::layout::DialectHint,
                                .alpha = kPopupAlpha});
}

VosSet& SettingsDialog(Client& c) {
  if (!c.VosSet) c.VosSet = c.MakeForm<VosSet>(c);
  c.VosSet->LoadForm();
  return *c.VosSet;
}

FrmDialect& DialectChooser(Client& c) {
  if (!c.FrmDialect) c.FrmDialect = c.MakeForm<FrmDialect>(c);
  // The chooser belongs to the settings it is opened from, the window the player clicked last:
  // mutter marks a window that does not take the focus as it maps as wanting attention, and
  // puts it beneath the focused window, unless the focused window is one it belongs to.
  if (c.VosSet) c.FrmDialect->SetOwner(c.VosSet.get());
  c.FrmDialect->LoadForm();
  return *c.FrmDialect;
}

frmTiShi& DialectHintWindow(Client& c) {
  if (!c.frmTiShi) c.frmTiShi = c.MakeForm<frmTiShi>(c);
  // The hint belongs to the chooser it stands beside: every window manager keeps a window above
  // the one it belongs to, whichever window has the focus (mutter puts a window that does not
  // take the focus as it maps beneath the focused one, in its band of always-on-top windows
  // beneath the chooser).
  if (c.FrmDialect) c.frmTiShi->SetOwner(c.FrmDialect.get());
  c.frmTiShi->LoadForm();
  return *c.frmTiShi;
}

// ---- Settings dialog ----

void ToggleSettings(Client& c) {
  VosSet& dlg = SettingsDialog(c);
  if (dlg.Visible()) {
    dlg.Hide();
    return;
  }
  // At the bottom right of the table, clear of the tool buttons' rows.
  double left = 1024 - dlg.Width() - 16, top = 768 - dlg.Height() - 48;
  if (c.MainForm) {
    const toolkit::PictureBox& table = c.MainForm->Pic1;
    left = c.MainForm->Left() + table.Left() + table.Width() - dlg.Width();
    top = c.MainForm->Top() + table.Top() + table.Height() - dlg.Height() -
          kToolRowsTwips / kTwips * ScaleX(c);
  }
  dlg.Move(left, top);
  dlg.Show();
}

void HideSoundPopups(Client& c) {
  HideDialectChooser(c);
  if (c.VosSet) c.VosSet->Hide();
}

void UnloadSoundPopups(Client& c) {
  if (c.FrmDialect) c.FrmDialect->UnloadForm();
  if (c.frmTiShi) c.frmTiShi->UnloadForm();
  if (c.VosSet) c.VosSet->UnloadForm();
  c.table.DialectHover = -1;
}

namespace {

void RowPicture(Client& c, int row, int dialogPic) {
  LoadPicture(c.pictures.DialogPics(dialogPic), SettingsDialog(c).Command2[row]);
}

void OpenChooser(Client& c) {
  FrmDialect& chooser = DialectChooser(c);
  if (chooser.Visible()) {
    HideDialectChooser(c);
    return;
  }
  chooser.SetTopMost(true);
  // Beside the table's right third, measured from the table itself (inside the window's frame
  // on a screen wider than the table), wherever the table stands: a table dragged down a tall
  // screen, or below a desktop's top panel, has the chooser beside it, not at the screen's
  // height above it. The places are given in twips of the screen.
  const double height = c.MainForm ? c.MainForm->Height() : 768;
  const double width = c.MainForm ? c.MainForm->Width() : 1024;
  const double left = c.MainForm ? c.MainForm->Left() + c.MainForm->Pic1.Left() : 0;
  const double top = c.MainForm ? c.MainForm->Top() : 0;
  const bool full = FullScale(c);
  const double topTwips = top * kTwips + (full ? 0.298 : 0.14) * height * kTwips;
  const double leftTwips = left * kTwips +
                           static_cast<double>(static_cast<long>(std::nearbyint(2 * width * kTwips)) / 3) +
                           (full ? 1750 : 780) * ScaleX(c);
  chooser.Move(leftTwips / kTwips, topTwips / kTwips);
  if (FileExists(c.session.DialectIni)) {
    // The user's own list says how many dialects he has; it never reaches past the labels the
    // shipped list made, and a file that gives no count keeps them all.
    base::classIniFile ini;
    ini.INIFileName = c.session.DialectIni;
    SoundState& s = c.audio;
    const int made = LabelsMade(c);
    const int count = Number(ini.GetIniKey("dialect1", "num"), 0);
    s.DialectCount = static_cast<std::int16_t>(count >= 1 ? std::min(count, made) : made);
    // A default on a page the list does not reach leaves the chooser closed.
    if (!DialectShowDefault(c, Number(ini.GetIniKey("default", "num"), 0))) return;
  }
  chooser.Show();
}

void SwitchMusic(Client& c) {
  HideDialectChooser(c);
  SoundState& s = c.audio;
  if (s.MusicOn) {
    s.MusicOn = false;
    StopMainSound(c);
    RowPicture(c, kRowMusic, 5);
  } else {
    s.MusicOn = true;
    PlayMusic(c);
    RowPicture(c, kRowMusic, 4);
  }
}

void SwitchSysSound(Client& c) {
  HideDialectChooser(c);
  SoundState& s = c.audio;
  s.SysSoundOn = !s.SysSoundOn;
  RowPicture(c, kRowSysSound, s.SysSoundOn ? 4 : 5);
  // The plug-in gets the value, never the switch itself.
  const bool copy = s.SysSoundOn;
  if (c.props.Prop_GameDllState >= 1) c.hooks.recState(1, copy, -1);
}

void SwitchVideoRow(Client& c) {
  base::classIniFile ini;
  ini.INIFileName = c.home->File(kVideoSettingFile);
  if (!FileExists(ini.INIFileName)) {
    ini.WriteIniKey("vidiosetting", "vidiovalue", "1");
    return;
  }
  c.vchat.VideoOn = !c.vchat.VideoOn;
  ini.WriteIniKey("vidiosetting", "vidiovalue", c.vchat.VideoOn ? "1" : "0");
  c.hooks.switchVideo(c.vchat.VideoOn);
  RowPicture(c, kRowVideo, c.vchat.VideoOn ? 4 : 5);
}

}  // namespace

void SettingsRowClick(Client& c, int row) {
  SoundState& s = c.audio;
  SettingsDialog(c);  // the rows are the dialog's: it is loaded before they act
  if (row == kRowColour && ColorBits(c) == 16) return;
  if (row >= kRowMusic && row <= kRowColour) {
    s.RowChanged[static_cast<std::size_t>(row)] = !s.RowChanged[static_cast<std::size_t>(row)];
  }
  switch (row) {
    case kRowDialect: OpenChooser(c); break;
    case kRowMusic: SwitchMusic(c); break;
    case kRowSysSound: SwitchSysSound(c); break;
    case kRowColour: SwitchTableColour(c); break;
    case kRowVideo: SwitchVideoRow(c); break;
    default: break;
  }
}

void SettingsOkCancel(Client& c, int button) {
  SoundState& s = c.audio;
  SettingsDialog(c).Hide();
  HideDialectChooser(c);
  if (button == 1) {
    if (s.RowChanged[kRowMusic]) SwitchMusic(c);
    if (s.RowChanged[kRowSysSound]) SwitchSysSound(c);
    if (s.RowChanged[kRowColour]) SwitchTableColour(c);
  }
  s.RowChanged = {};
}

// ---- Dialect chooser ----

namespace {

bool LabelMade(const Client& c, int index) {
  return index >= 0 && index < c.audio.DialectCount && c.FrmDialect &&
         c.FrmDialect->Lbl_dialect.Exists(index);
}

// Shows page `page` (labels 9 x page to the page's last within the count) and hides every other
// label made.
void ShowPage(Client& c, int page) {
  SoundState& s = c.audio;
  FrmDialect& chooser = *c.FrmDialect;
  const int first = page * kDialectsPerPage;
  int last = first + kDialectsPerPage - 1;
  if (last > s.DialectCount - 1) last = s.DialectCount - 1;
  for (int i = 0, made = LabelsMade(c); i < made; ++i) {
    chooser.Lbl_dialect[i].SetVisible(i >= first && i <= last);
  }
  s.DialectPageFirst = static_cast<std::int16_t>(first);
  s.DialectPageLast = static_cast<std::int16_t>(last);
}

}  // namespace

bool DialectShowDefault(Client& c, int d) {
  SoundState& s = c.audio;
  DialectChooser(c);
  for (int i = 0, made = LabelsMade(c); i < made; ++i) {
    c.FrmDialect->Lbl_dialect[i].SetForeColor(i == d - 1 ? kDialectRed : kDialectYellow);
  }
  if (s.DialectCount == 0) return true;  // no list: the chooser opens empty
  const int page = d >= 1 ? (d - 1) / kDialectsPerPage : 0;
  if (page > 0 && page * kDialectsPerPage >= s.DialectCount) return false;
  ShowPage(c, page);
  return true;
}

void DialectPage(Client& c, int arrow) {
  SoundState& s = c.audio;
  if (s.DialectCount <= kDialectsPerPage) return;
  const int page = s.DialectPageFirst / kDialectsPerPage;
  if (arrow == 1) {
    if (s.DialectPageLast >= s.DialectCount - 1) return;
    ShowPage(c, page + 1);
  } else if (arrow == 0) {
    if (s.DialectPageFirst == 0) return;
    ShowPage(c, page - 1);
  }
}

void DialectHighlight(Client& c, int index) {
  if (!LabelMade(c, index)) return;
  for (int i = 0; i < c.audio.DialectCount; ++i) {
    c.FrmDialect->Lbl_dialect[i].SetForeColor(i == index ? kDialectRed : kDialectYellow);
  }
  if (c.frmTiShi && c.frmTiShi->Visible()) c.frmTiShi->SetFocus();
}

void DialectChoose(Client& c, int index) {
  SoundState& s = c.audio;
  if (!LabelMade(c, index)) return;
  if (static_cast<std::size_t>(index) >= s.DialectCodes.size()) return;
  // Every code is announced, also one the tables do not voice (1000 and more): they pass
  // over it themselves.
  const auto code = DialectCodeNumber(s.DialectCodes[static_cast<std::size_t>(index)]);
  if (!code) return;
  protocol::ChatMsg chat;
  chat.seatBit = c.custom[0].SeatBit;
  chat.subtype = protocol::chat::kSubtypeDialect;
  chat.dialectCode = *code;
  protocol::MessageBlock frame = chat.Build();
  c.conn.DialectSent = true;
  connection::SendMsg(c, frame);
  if (FileExists(c.session.DialectIni)) {
    base::classIniFile ini;
    ini.INIFileName = c.session.DialectIni;
    ini.WriteIniKey("default", "num", std::to_string(index + 1));
  }
  c.FrmDialect->Hide();
  if (c.frmTiShi) c.frmTiShi->Hide();
}

void DialectShowHint(Client& c, int index) {
  if (!LabelMade(c, index) || c.table.DialectHover == index) return;
  frmTiShi& hint = DialectHintWindow(c);
  hint.SetTopMost(true);
  // From one row to the next the hint moves as it stands, instead of being hidden and shown
  // again at once: the player sees the same, but a window withdrawn and mapped again in one
  // breath reaches the window manager while it still handles the withdrawal, which then drops
  // the window's always-on-top state (openbox, mutter, xfwm4) or puts it back where it was
  // (KWin).
  const FrmDialect& chooser = *c.FrmDialect;
  // Beside the label, but never past the edge of the part of the screen the table is fitted to:
  // at 1024 x 768 the chooser stands so far right that the hint's place would reach beyond the
  // screen, or under a panel at its side. That part lies where the screen does on the desktop,
  // which need not start at 0,0 (a screen right of or below another one).
  const double left = chooser.Left() + 1700 * ScaleX(c) / kTwips;
  const double top = chooser.Top() + (350 + 450 * (index % kDialectsPerPage)) * ScaleY(c) / kTwips;
  const platform::Area work = c.screen->WorkArea();
  const double minLeft = work.left;
  const double minTop = work.top;
  const double maxLeft = std::max(minLeft, work.left + work.width - hint.Width());
  const double maxTop = std::max(minTop, work.top + work.height - hint.Height());
  hint.Move(std::clamp(left, minLeft, maxLeft), std::clamp(top, minTop, maxTop));
  hint.Show();
  c.table.DialectHover = static_cast<std::int16_t>(index);
}

void HideDialectChooser(Client& c) {
  if (c.FrmDialect) c.FrmDialect->Hide();
  ResetDialectHint(c);
}

void DialectChooserMouseMove(Client& c) {
  if (c.frmTiShi && c.frmTiShi->Visible()) ResetDialectHint(c);
}

void DialectHintMouseMove(Client& c) { ResetDialectHint(c); }

void ResetDialectHint(Client& c) {
  if (c.frmTiShi) c.frmTiShi->Hide();
  c.table.DialectHover = -1;
}

// ---- Table colour and bubbles ----

int WarnLampPicture(int lamp, bool blue, bool fullScale) {
  const int base = fullScale ? kLampGreenLeft : kLampGreenLeftReduced;
  return base + (blue ? 2 : 0) + (lamp == 0 ? 0 : 1);
}

std::int16_t BubbleIndexInColour(BubbleTable table, std::int16_t index, bool blue) {
  if (table == BubbleTable::kBid) {
    if (blue && index >= 0 && index <= 7) return static_cast<std::int16_t>(index + 8);
    if (blue && index >= 16 && index <= 19) return static_cast<std::int16_t>(index + 4);
    if (!blue && index >= 8 && index <= 15) return static_cast<std::int16_t>(index - 8);
    if (!blue && index >= 20 && index <= 23) return static_cast<std::int16_t>(index - 4);
  } else if (table == BubbleTable::kPass) {
    if (blue && index >= 0 && index <= 7) return static_cast<std::int16_t>(index + 8);
    if (!blue && index >= 8 && index <= 15) return static_cast<std::int16_t>(index - 8);
  }
  return index;
}

int BubblePicture(const Client& c, const SpeakPicRec& pic) {
  if (pic.table == BubbleTable::kBid && pic.index >= 0 && pic.index <= 23) {
    return pictures::PictureNumber(c.pictures.BidBubblePics(pic.index));
  }
  if (pic.table == BubbleTable::kPass && pic.index >= 0 && pic.index <= 15) {
    return pictures::PictureNumber(c.pictures.PassBubblePics(pic.index));
  }
  return 0;
}

void SetSpeakPic(Client& c, int p, BubbleTable table, std::int16_t index) {
  if (p < 0 || p > 2) return;
  SpeakPicRec& pic = c.audio.SpeakPic[static_cast<std::size_t>(p)];
  pic = {table, index};
  c.table.BubbleSeat = static_cast<std::int16_t>(p);
  c.table.BubblePic = index;
  if (!c.MainForm || !c.MainForm->Speak.Exists(p)) return;
  toolkit::Image& speak = c.MainForm->Speak[p];
  speak.SetPicture(nullptr);
  const int number = BubblePicture(c, pic);
  if (number > 0) pictures::LoadGifResource(number, "GIF", speak);
}

void SwitchTableColour(Client& c) {
  SoundState& s = c.audio;
  if (ColorBits(c) == 16) return;
  HideDialectChooser(c);
  const bool full = FullScale(c);
  s.BlueTable = !s.BlueTable;
  const bool blue = s.BlueTable;
  if (table::MainForm* form = c.MainForm.get()) {
    // The strip was laid one pixel higher at start-up; every switch puts it at 654.
    if (full) form->imgLocation.SetTop(654 * ScaleY(c));
    toolkit::PictureBox& holder = full ? (blue ? form->Pic3 : form->Pic5)
                                       : (blue ? form->Pic4 : form->Pic2);
    form->Pic1.SetPicture(nullptr);
    form->Pic1.SetPicture(form->Backdrop(holder));
    form->Pic1.SendToBack();
    const bool inGame = c.hand.InGame;
    // Every visible bubble moves once, by its own table, to the same bubble in the new colour.
    for (int p = 0; p <= 2 && inGame; ++p) {
      const SpeakPicRec pic = s.SpeakPic[static_cast<std::size_t>(p)];
      if (!form->Speak.Exists(p) || !form->Speak[p].Visible() || pic.table == BubbleTable::kNone) {
        continue;
      }
      SetSpeakPic(c, p, pic.table, BubbleIndexInColour(pic.table, pic.index, blue));
    }
    // The lamps' backgrounds carry the table colour: restart them from the first frame.
    for (int lamp = 0; lamp <= 1 && inGame && !c.table.BidPhase; ++lamp) {
      if (!form->Waring.Exists(lamp) || !form->Waring[lamp].Visible()) continue;
      auto& waring = form->Waring[lamp];
      waring.SetVisible(false);
      waring.SetAnimatedGIF(nullptr);
      s.WarnGifData = pictures::LoadResData(WarnLampPicture(lamp, blue, full), "GIF");
      waring.SetVisible(true);
      waring.BringToFront();
      waring.LoadAnimatedGIF_Array(s.WarnGifData);
      waring.SetLoops(0);
    }
  }
  if (c.VosSet) RowPicture(c, kRowColour, blue ? 7 : 6);
}

}  // namespace pelmark::sound
