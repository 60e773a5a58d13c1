/*
 * Builds and lays out the table window. The constructor gives each control its parent and its
 * Name. Controls under the window surface take `*this`, most others take `Pic1`, and the video
 * tool-bar buttons take the `PicLocal` bar they belong to. It then loads the array elements the
 * design touches and wires the title bar, the desktop close, `Unload`, `Timer1` and `TimerShuffle`
 * to table procedures that receive the client. `Design` sets the borderless window, all eleven
 * timers (left off), the pictures through `DesignPictures`, and then each control's place, size,
 * style and visibility. `Backdrop` fills the background holders on demand, and
 * `DecodeWindowPictures` runs `WindowPicture` over the same names `DesignPictures` uses.
 */
#include "table/main_form.h"

#include "resources/resource_table.h"
#include "table/internal.h"
#include "table/table.h"

namespace pelmark::table {

using toolkit::TwipsToPixels;

namespace {

// Sets a control's Name and returns the same control. The single controls get their names this
// way, while the arrays receive theirs as the constructor's second argument.
template <class T>
T& Named(T& control, const char* name) {
  control.Name = name;
  return control;
}

}  // namespace

// Members are built in declaration order, not in the order listed here. So `Pic1` exists before
// any table-area control takes it as parent, and `c_` is bound last. The handlers read `c_` only
// when an event fires, never during construction.
MainForm::MainForm(Client& c)
    : toolkit::Form(c.loop),
      Skin(*this),
      ImgIcon(*this),
      lcaption(*this),
      LbMove(*this),
      ImgMin(*this, "ImgMin"),
      ImgClose(*this, "ImgClose"),
      Pic2(*this),
      Pic3(*this),
      Pic4(*this),
      Pic5(*this),
      Pic6(*this),
      Pic7(*this),
      Pic1(*this),
      ImgKuang(Pic1, "ImgKuang"),
      tamlin1(Pic1, "tamlin1"),
      brisel1(Pic1),
      P2PSocket1(Pic1),
      PicLocal(Pic1, "PicLocal"),
      ImCmd(Pic1, "ImCmd"),
      ImgShow(Pic1, "ImgShow"),
      ImgReplace(Pic1, "ImgReplace"),
      Tiplbl(Pic1),
      imgAd2(Pic1),
      WebBrowser2(Pic1),
      Bird(Pic1),
      WebBrowser1(Pic1),
      Tou(Pic1, "Tou"),
      Nid(Pic1, "Nid"),
      Cash(Pic1, "Cash"),
      Level(Pic1, "Level"),
      OK(Pic1, "OK"),
      Speak(Pic1, "Speak"),
      Words(Pic1),
      shanImage(Pic1, "shanImage"),
      Location(Pic1),
      imgLocation(Pic1),
      QuenBy(Pic1),
      imgQuenby(Pic1, "imgQuenby"),
      imgBeishu_o(Pic1),
      lblBeishu(Pic1),
      imgDifen(Pic1),
      lblDifen_o(Pic1),
      Imgwealth(Pic1),
      lbwealth(Pic1),
      lbfont(Pic1, "lbfont"),
      imgDipai(Pic1, "imgDipai"),
      imgDipaiTask(Pic1),
      lblShow(Pic1),
      cardImage1(Pic1, "cardImage1"),
      cardImage2(Pic1, "cardImage2"),
      cardImage0(Pic1, "cardImage0"),
      imgQykuang(Pic1, "imgQykuang"),
      imgFaPai(Pic1),
      imgCardMove(Pic1),
      Operation(Pic1, "Operation"),
      btnJiaofen(Pic1, "btnJiaofen"),
      AnNiu(Pic1, "AnNiu"),
      imgword1(Pic1),
      imgword2(Pic1),
      Bank(Pic1),
      Sysmsg(Pic1, "Sysmsg"),
      sc_chat(Pic1, "sc_chat"),
      Lbchat(Pic1),
      Chat(Pic1),
      Time_Img(Pic1),
      Number(Pic1),
      UcDiZhu(Pic1),
      Waring(Pic1, "Waring"),
      ImgFont(Pic1),
      GifPlayer(Pic1),
      bombPlayer(Pic1),
      ImgShuffle(Pic1),
      LblShuffle(Pic1),
      Proponeself(Pic1),
      ImgProp(Pic1, "ImgProp"),
      LbProp(Pic1),
      TimerBong(*this),
      TimerKeepAlive(*this),
      Timer1(*this),
      TimerShuffle(*this),
      trmMovePai(*this),
      Timerformer(*this),
      TimerChat(*this),
      TimerProp(*this),
      Timer_Zoom(*this),
      Timer_Tamlin1(*this),
      Timer_Tamlin2(*this),
      c_(c) {
  Name = "MainForm";
  Named(Skin, "Skin");
  Named(ImgIcon, "ImgIcon");
  Named(lcaption, "lcaption");
  Named(LbMove, "LbMove");
  // Four elements per button: 0 is the live button and 1 to 3 are the holders of its normal, hover
  // and pressed pictures, which `DesignPictures` fills.
  for (int k = 0; k <= 3; ++k) {
    ImgMin.Add(k);
    ImgClose.Add(k);
  }
  Named(Pic1, "Pic1");
  Named(Pic2, "Pic2");
  Named(Pic3, "Pic3");
  Named(Pic4, "Pic4");
  Named(Pic5, "Pic5");
  Named(Pic6, "Pic6");
  Named(Pic7, "Pic7");

  // The remote video frames and views are numbered by position 1 and 2; neither array has an
  // element 0.
  for (int p = 1; p <= 2; ++p) {
    ImgKuang.Add(p);
    tamlin1.Add(p);
  }
  Named(brisel1, "brisel1");
  Named(P2PSocket1, "P2PSocket1");
  for (int p = 0; p <= 2; ++p) PicLocal.Add(p);
  // `PicLocal` must already hold its three bars, since each button is parented to bar `k / 4`. For
  // example, k = 9 gives 9 / 4 = 2, so button 9 sits on `PicLocal[2]`.
  for (int k = 0; k <= 11; ++k) ImCmd.Add(k, PicLocal[k / 4]);
  for (int p = 0; p <= 2; ++p) ImgShow.Add(p);
  ImgReplace.Add(0);
  ImgReplace.Add(1);
  Named(Tiplbl, "Tiplbl");
  Named(imgAd2, "imgAd2");
  Named(WebBrowser2, "WebBrowser2");
  Named(Bird, "Bird");
  Named(WebBrowser1, "WebBrowser1");

  // The design holds element 0 of the seat arrays; the seat layout loads the others.
  Tou.Add(0);
  Nid.Add(0);
  Cash.Add(0);
  Level.Add(0);
  OK.Add(0);
  // Unlike the other seat arrays, `Speak` gets all three bubbles here, one per seat.
  for (int p = 0; p <= 2; ++p) Speak.Add(p);
  Named(Words, "Words");
  shanImage.Add(0);
  shanImage.Add(1);
  Named(Location, "Location");
  Named(imgLocation, "imgLocation");

  Named(QuenBy, "QuenBy");
  imgQuenby.Add(0);
  Named(imgBeishu_o, "imgBeishu_o");
  Named(lblBeishu, "lblBeishu");
  Named(imgDifen, "imgDifen");
  Named(lblDifen_o, "lblDifen_o");
  Named(Imgwealth, "Imgwealth");
  Named(lbwealth, "lbwealth");
  for (int k = 0; k <= 2; ++k) lbfont.Add(k);

  imgDipai.Add(0);
  Named(imgDipaiTask, "imgDipaiTask");
  Named(lblShow, "lblShow");
  // Only element 0 of each card array and of the wild-card frames exists after construction;
  // `Design` sizes and hides it.
  cardImage1.Add(0);
  cardImage2.Add(0);
  cardImage0.Add(0);
  imgQykuang.Add(0);
  Named(imgFaPai, "imgFaPai");
  Named(imgCardMove, "imgCardMove");

  Operation.Add(0);
  btnJiaofen.Add(0);
  AnNiu.Add(0);
  Named(imgword1, "imgword1");
  Named(imgword2, "imgword2");
  Named(Bank, "Bank");

  Sysmsg.Add(0);
  Sysmsg.Add(1);
  sc_chat.Add(0);
  sc_chat.Add(1);
  Named(Lbchat, "Lbchat");
  Named(Chat, "Chat");

  Named(Time_Img, "Time_Img");
  Named(Number, "Number");
  Named(UcDiZhu, "UcDiZhu");
  Waring.Add(0);
  Named(ImgFont, "ImgFont");
  Named(GifPlayer, "GifPlayer");
  Named(bombPlayer, "bombPlayer");
  Named(ImgShuffle, "ImgShuffle");
  Named(LblShuffle, "LblShuffle");
  Named(Proponeself, "Proponeself");
  ImgProp.Add(0);
  Named(LbProp, "LbProp");

  // The table area lies over the title-bar controls: on a window without a frame it hides them.
  Pic1.BringToFront();

  // Unloading the table window ends the program.
  Unload = [this](int&) { c_.End(0); };

  // The title bar; only element 0 of each button acts.
  for (bool close : {false, true}) {
    // One loop wires both buttons: close false picks `ImgMin`, true picks `ImgClose`. Each lambda
    // captures `close` by value, so every array keeps its own flag for the shared title-button
    // procedures.
    Array<Image>& b = close ? ImgClose : ImgMin;
    b.MouseMove = [this, close](int k, int, int, double, double) {
      if (k == 0) TitleButtonMouseMove(c_, close);
    };
    b.MouseDown = [this, close](int k, int, int, double, double) {
      if (k == 0) TitleButtonMouseDown(c_, close);
    };
    b.MouseUp = [this, close](int k, int, int, double, double) {
      if (k == 0) TitleButtonMouseUp(c_, close);
    };
  }
  // A click on the close button goes to `TitleCloseClick`, the same procedure the desktop's close
  // request below uses.
  ImgClose.Click = [this](int k) {
    if (k == 0) TitleCloseClick(c_);
  };
  // The desktop's close (Alt+F4, a task bar, the window manager) is the title bar's: it asks
  // before a hand is thrown away, instead of ending the program under it.
  CloseRequest = [this] { TitleCloseClick(c_); };
  ImgMin.Click = [this](int k) {
    if (k == 0) TitleMinimizeClick(c_);
  };
  // The drag area forwards moves and presses; the press passes the mouse button, so the drag
  // procedure receives which button went down.
  LbMove.MouseMove = [this](int, int, double, double) { TitleDragMouseMove(c_); };
  LbMove.MouseDown = [this](int button, int, double, double) { TitleDragMouseDown(c_, button); };
  MouseMove = [this](int, int, double, double) { WindowSurfaceMouseMove(c_); };

  // `Timer1` and `TimerShuffle` are the only timers given a tick handler in this constructor;
  // `Design` leaves all timers disabled.
  Timer1.OnTimer = [this] { Timer1Tick(c_); };
  TimerShuffle.OnTimer = [this] { TimerShuffleTick(c_); };
}

// Sets the window's caption, border style 0 and the 1024 x 768 design size at the origin on the
// green felt. It then sets the timers and pictures, and finally every control's geometry and
// initial state.
void MainForm::Design() {
  SetCaption("pmkesh");
  SetBorderStyle(0);
  Move(0, 0, kWidth, kHeight);
  SetBackColor(kTableGreen);

  // Timers: all off until their starters switch them on.
  struct TimerDesign {
    Timer& timer;
    int interval;
  };
  // `TimerDesign` holds a reference, so taking each entry by value still sets the form's own
  // timer. The intervals are in the units the header lists, such as 50 for the main loop and 5000
  // for the keep-alive.
  for (TimerDesign t : {TimerDesign{TimerBong, 50}, {TimerKeepAlive, 5000}, {Timer1, 1},
                        {TimerShuffle, 1000}, {trmMovePai, 20}, {Timerformer, 3000},
                        {TimerChat, 800}, {TimerProp, 50}, {Timer_Zoom, 100},
                        {Timer_Tamlin1, 100}, {Timer_Tamlin2, 100}}) {
    t.timer.SetEnabled(false);
    t.timer.SetInterval(t.interval);
  }

  // Pictures are assigned before the layout below. This gives `ImgMin[0]` and `ImgClose[0]` their
  // normal picture and `Pic1` the full green background.
  DesignPictures();

  // The window surface.
  Skin.SetVisible(false);
  Skin.Move(0, 0, 46, 220);
  // Title-bar positions are written in twips and converted; the table-area positions below are
  // plain pixels of the 1024 x 768 table.
  ImgIcon.Move(TwipsToPixels(50), TwipsToPixels(50), 16, 16);
  lcaption.SetCaption("Pelmark");
  lcaption.SetFont(toolkit::Font{"宋体", 10.5, true});
  lcaption.SetBackStyle(toolkit::kTransparent);
  lcaption.SetAutoSize(true);
  lcaption.Move(TwipsToPixels(300), TwipsToPixels(25));
  LbMove.SetBackStyle(toolkit::kTransparent);
  LbMove.Move(TwipsToPixels(290), 0, 0, TwipsToPixels(290));
  // All four elements of each title button share one place. Only element 0 is shown and gets the
  // hand pointer, while 1 to 3 stay hidden as picture sources.
  for (Array<Image>* buttons : {&ImgMin, &ImgClose}) {
    for (int k = 0; k <= 3; ++k) {
      Image& b = (*buttons)[k];
      b.Move(0, TwipsToPixels(25), 16, 16);
      b.SetVisible(k == 0);
    }
    (*buttons)[0].SetMousePointer(kHandPointer);
  }
  ImgMin[0].SetToolTipText("最小化");
  ImgClose[0].SetToolTipText("关闭");
  // The six background holders stay hidden. AutoSize lets each take its picture's size once
  // `Backdrop` fills it.
  for (PictureBox* holder : {&Pic2, &Pic3, &Pic4, &Pic5, &Pic6, &Pic7}) {
    holder->SetVisible(false);
    holder->SetAutoSize(true);
    holder->SetBackColor(kTableGreen);
  }

  // The table area.
  Pic1.Move(0, 0, kWidth, kHeight);
  Pic1.SetBackColor(kTableGreen);

  for (int p = 1; p <= 2; ++p) {
    ImgKuang[p].SetStretch(true);
    ImgKuang[p].Move(0, 0, 126, 105);
    ImgKuang[p].SetVisible(false);
    tamlin1[p].Move(0, 0, 116, 95);
    tamlin1[p].SetVisible(false);
  }
  brisel1.SetVisible(false);
  P2PSocket1.SetVisible(false);
  for (int p = 0; p <= 2; ++p) {
    // Bar 0, the own camera's tool bar, is 87 pixels wide; bars 1 and 2 are 145.
    PicLocal[p].Move(0, 0, p == 0 ? 87 : 145, 17);
    PicLocal[p].SetVisible(false);
  }
  // For example, k = 6 lies on `PicLocal[1]` at x = 2 + 2 * 21 = 44. The four buttons of a bar sit
  // at x 2, 23, 44 and 65, each 15 wide.
  for (int k = 0; k <= 11; ++k) {
    // Four buttons on each tool bar, from its left end.
    ImCmd[k].Move(2 + (k % 4) * 21, 1, 15, 15);
    ImCmd[k].SetMousePointer(kHandPointer);
  }
  for (int p = 0; p <= 2; ++p) {
    ImgShow[p].SetStretch(true);
    ImgShow[p].Move(0, 0, 16, 14);
    ImgShow[p].SetToolTipText("打开视频");
    ImgShow[p].SetMousePointer(kHandPointer);
    ImgShow[p].SetVisible(false);
  }
  ImgReplace[0].SetVisible(false);
  ImgReplace[1].SetVisible(false);
  // The video tooltip is a locked text box, hidden until needed.
  Tiplbl.SetLocked(true);
  Tiplbl.SetVisible(false);
  imgAd2.SetStretch(true);
  imgAd2.Move(360, 8, 300, 75);
  imgAd2.SetVisible(false);
  WebBrowser2.SetVisible(false);
  WebBrowser1.SetVisible(false);
  Bird.SetStretch(true);
  Bird.Move(938, 682, 75, 74);

  Tou[0].SetStretch(true);
  Tou[0].Move(10, 666, 85, 90);
  // Only element 0 of the nickname, coin and level arrays is styled here: transparent, white and
  // sized to the text. Their positions are not set in this method.
  for (Array<Label>* labels : {&Nid, &Cash, &Level}) {
    Label& l = (*labels)[0];
    l.SetBackStyle(toolkit::kTransparent);
    l.SetForeColor(toolkit::kWhite);
    l.SetAutoSize(true);
  }
  OK[0].SetVisible(false);
  for (int p = 0; p <= 2; ++p) {
    Speak[p].SetStretch(true);
    Speak[p].Move(0, 0, 81, 81);
    Speak[p].SetVisible(false);
  }
  Words.SetVisible(false);
  shanImage[0].SetVisible(false);
  shanImage[1].SetVisible(false);
  Location.SetBackStyle(toolkit::kTransparent);
  Location.SetForeColor(toolkit::kWhite);
  Location.SetFontSize(12);
  Location.SetAutoSize(true);

  QuenBy.SetStretch(true);
  QuenBy.Move(920, 92, 97, 145);
  imgQuenby[0].SetStretch(true);
  imgQuenby[0].Move(0, 0, 50, 75);
  imgQuenby[0].SetVisible(false);
  imgBeishu_o.SetStretch(true);
  imgBeishu_o.Move(8, 608, 80, 40);
  imgDifen.SetStretch(true);
  imgDifen.Move(8, 566, 80, 40);
  // Multiple, base score and wealth multiple share one style: transparent, yellow, bold size 18,
  // centred and hidden. `lbwealth` then starts at "1" and sizes itself to its caption.
  for (Label* l : {&lblBeishu, &lblDifen_o, &lbwealth}) {
    l->SetBackStyle(toolkit::kTransparent);
    l->SetForeColor(toolkit::Rgb(255, 255, 0));
    l->SetFont(toolkit::Font{"宋体", 18, true});
    l->SetAlignment(toolkit::kAlignCenter);
    l->SetVisible(false);
  }
  lbwealth.SetCaption("1");
  lbwealth.SetAutoSize(true);
  Imgwealth.SetStretch(true);
  Imgwealth.SetVisible(false);
  for (int k = 0; k <= 2; ++k) {
    lbfont[k].SetBackStyle(toolkit::kTransparent);
    lbfont[k].SetForeColor(toolkit::Rgb(255, 255, 0));
    lbfont[k].SetAutoSize(true);
    lbfont[k].SetVisible(false);
  }

  imgDipai[0].SetStretch(true);
  imgDipai[0].Move(370, 105, 82, 108);
  imgDipai[0].SetVisible(false);
  imgDipaiTask.Move(480, 113, 90, 60);
  imgDipaiTask.SetVisible(false);
  lblShow.SetBackColor(toolkit::Rgb(255, 255, 225));
  lblShow.SetWordWrap(true);
  lblShow.SetVisible(false);
  // The own hand's model card is 90 x 120; the left and right players' model cards are 80 x 108.
  // Only the own hand gets the hand pointer.
  for (Array<Image>* cards : {&cardImage0, &cardImage1, &cardImage2}) {
    Image& card = (*cards)[0];
    card.SetStretch(true);
    card.Move(0, 0, cards == &cardImage0 ? 90 : 80, cards == &cardImage0 ? 120 : 108);
    card.SetVisible(false);
  }
  cardImage0[0].SetMousePointer(kHandPointer);
  imgQykuang[0].SetStretch(true);
  // The wild-card frame takes the same 80 x 108 as the left and right players' cards it is laid
  // over.
  imgQykuang[0].Move(0, 0, 80, 108);
  imgQykuang[0].SetVisible(false);
  imgFaPai.SetStretch(true);
  imgFaPai.Move(467, 280, 100, 140);
  imgFaPai.SetVisible(false);
  // The flying card starts 5 pixels inside the deck's corner (472 = 467 + 5, 285 = 280 + 5), at
  // the 80 x 108 card size.
  imgCardMove.Move(472, 285, 80, 108);
  imgCardMove.SetVisible(false);

  // The play button and the bid button start both disabled and hidden, so neither takes a click
  // before something enables and shows it.
  Operation[0].SetEnabled(false);
  Operation[0].SetVisible(false);
  Operation[0].SetMousePointer(kHandPointer);
  btnJiaofen[0].SetStretch(true);
  btnJiaofen[0].Move(360, 470, 60, 40);
  btnJiaofen[0].SetEnabled(false);
  btnJiaofen[0].SetVisible(false);
  btnJiaofen[0].SetMousePointer(kHandPointer);
  AnNiu[0].Move(570, 730, 50, 30);
  AnNiu[0].SetMousePointer(kHandPointer);
  // Both quick-phrase pictures take the same place and size, 57 x 13 at (636, 658).
  for (Image* b : {&imgword1, &imgword2}) {
    b->SetMousePointer(kHandPointer);
    b->Move(636, 658, 57, 13);
  }
  Bank.SetStretch(true);
  Bank.Move(690, 666, 60, 29);
  Bank.SetToolTipText("单击打开您的道具仓库");
  Bank.SetMousePointer(kHandPointer);

  // The two message lines are 11 pixels apart: k = 0 at y 693 and k = 1 at y 704. Both are
  // borderless on the felt with white size 9 text.
  for (int k = 0; k <= 1; ++k) {
    ListBox& line = Sysmsg[k];
    line.Move(312, 693 + 11 * k, 281, 12);
    line.SetBackColor(kTableGreen);
    line.SetForeColor(toolkit::kWhite);
    line.SetFont(toolkit::Font{"宋体", 9});
    line.SetBorderStyle(0);
  }
  Lbchat.SetBackStyle(toolkit::kTransparent);
  Lbchat.SetMousePointer(kHandPointer);
  // Chat input is limited to 100 characters.
  Chat.SetMaxLength(100);
  Chat.Move(312, 728, 250, 26);

  Time_Img.Move(920, 257, 62, 58);
  // The clock draws its face at its own size, as the seconds over it are placed for; it takes
  // no mouse, so a right click on the own clock reaches the table and plays.
  Time_Img.SetStretch(0);
  Time_Img.SetEnabled(false);
  Time_Img.SetVisible(false);
  Number.SetBackStyle(toolkit::kTransparent);
  Number.SetFont(toolkit::Font{"宋体", 14, true});
  Number.SetAlignment(toolkit::kAlignCenter);
  Number.Move(946, 283, 27, 24);
  Number.SetVisible(false);
  UcDiZhu.Move(0, 0, 49, 73);
  UcDiZhu.SetStretch(4);  // the landlord's head takes its picture's size
  UcDiZhu.SetVisible(false);
  Waring[0].Move(220, 150, 65, 65);
  Waring[0].SetVisible(false);
  ImgFont.SetVisible(false);
  // The task animation takes exactly the rectangle of web panel 2's placeholder, 300 x 75 at (360,
  // 8).
  GifPlayer.Move(360, 8, 300, 75);
  GifPlayer.SetVisible(false);
  bombPlayer.Move(400, 280, 225, 225);
  bombPlayer.SetVisible(false);
  ImgShuffle.SetVisible(false);
  LblShuffle.SetBackStyle(toolkit::kTransparent);
  LblShuffle.SetForeColor(toolkit::kWhite);
  LblShuffle.SetAutoSize(true);
  LblShuffle.SetVisible(false);

  Proponeself.SetBackStyle(toolkit::kTransparent);
  // The own pane's frame is transparent and disabled, so it takes no mouse input.
  Proponeself.SetEnabled(false);
  ImgProp[0].SetVisible(false);
  ImgProp[0].SetMousePointer(kHandPointer);
  LbProp.SetBackStyle(toolkit::kTransparent);
  LbProp.SetFont(toolkit::Font{"宋体", 15, true});
  LbProp.SetAutoSize(true);
  LbProp.SetVisible(false);
}

// The holder is its own cache: a picture is fetched only while `GetPicture` is empty, and later
// calls return the one already stored. A holder other than `Pic2` to `Pic7` maps to an empty name,
// gets no picture, and has its current picture returned.
const toolkit::Picture& MainForm::Backdrop(PictureBox& holder) {
  if (!holder.GetPicture()) {
    namespace layout = resources::layout;
    // The mapping follows the header's order, for example `Pic5` to the full green table and
    // `Pic4` to the reduced blue.
    const std::string_view name = &holder == &Pic2   ? layout::TableGreenSmall
                                  : &holder == &Pic3 ? layout::TableBlue
                                  : &holder == &Pic4 ? layout::TableBlueSmall
                                  : &holder == &Pic5 ? layout::TableGreen
                                  : &holder == &Pic6 ? layout::Table16Bit
                                  : &holder == &Pic7 ? layout::Table16BitSmall
                                                     : std::string_view{};
    if (!name.empty()) holder.SetPicture(detail::WindowPicture(name));
  }
  return holder.GetPicture();
}

namespace {

// The pictures DesignPictures gives the window, the background first (the largest by far).
constexpr std::string_view kWindowPictures[] = {
    resources::layout::TableGreen,       resources::layout::Skin,
    resources::layout::TitleMinNormal,   resources::layout::TitleCloseNormal,
    resources::layout::TitleMinHover,    resources::layout::TitleCloseHover,
    resources::layout::TitleMinPressed,  resources::layout::TitleClosePressed,
    resources::layout::VideoFrame,       resources::layout::VideoCover,
    resources::layout::VideoCoverSmall,  resources::layout::VideoBarLocal,
    resources::layout::VideoBarRemote,   resources::layout::VideoOpen,
    resources::layout::AdPanel,          resources::layout::Bird,
    resources::layout::AvatarEmpty,      resources::layout::ReadyMark,
    resources::layout::LocationBar,      resources::layout::WildRank,
    resources::layout::Multiple,         resources::layout::BaseScore,
    resources::layout::Wealth,           resources::layout::WildFrame,
    resources::layout::Deck,             resources::layout::CardMove,
};

}  // namespace

// Calls `WindowPicture` for every name in the list and discards the results; it touches no form.
// The list covers each name `DesignPictures` asks for, including `TableGreen`, which it reaches
// through `Backdrop(Pic5)`.
void DecodeWindowPictures() {
  for (const std::string_view name : kWindowPictures) detail::WindowPicture(name);
}

// Fills each control that has a fixed design picture. Title-button element k gets entry k - 1 of
// its list, so k = 2 takes the hover picture.
void MainForm::DesignPictures() {
  namespace layout = resources::layout;
  using detail::WindowPicture;
  Skin.SetPicture(WindowPicture(layout::Skin));
  const std::string_view minPictures[3] = {layout::TitleMinNormal, layout::TitleMinHover,
                                           layout::TitleMinPressed};
  const std::string_view closePictures[3] = {layout::TitleCloseNormal, layout::TitleCloseHover,
                                             layout::TitleClosePressed};
  for (int k = 1; k <= 3; ++k) {
    ImgMin[k].SetPicture(WindowPicture(minPictures[k - 1]));
    ImgClose[k].SetPicture(WindowPicture(closePictures[k - 1]));
  }
  // The live buttons start with the normal picture held by element 1.
  ImgMin[0].SetPicture(ImgMin[1].GetPicture());
  ImgClose[0].SetPicture(ImgClose[1].GetPicture());
  // This fills `Pic5` as a side effect and shows the full green table in `Pic1`; the other five
  // holders stay empty.
  Pic1.SetPicture(Backdrop(Pic5));

  for (int p = 1; p <= 2; ++p) ImgKuang[p].SetPicture(WindowPicture(layout::VideoFrame));
  ImgReplace[0].SetPicture(WindowPicture(layout::VideoCover));
  ImgReplace[1].SetPicture(WindowPicture(layout::VideoCoverSmall));
  PicLocal[0].SetPicture(WindowPicture(layout::VideoBarLocal));
  // Bar 0 takes the local tool-bar picture, while bars 1 and 2 share the remote one.
  for (int p = 1; p <= 2; ++p) PicLocal[p].SetPicture(WindowPicture(layout::VideoBarRemote));
  for (int p = 0; p <= 2; ++p) ImgShow[p].SetPicture(WindowPicture(layout::VideoOpen));
  imgAd2.SetPicture(WindowPicture(layout::AdPanel));
  Bird.SetPicture(WindowPicture(layout::Bird));
  Tou[0].SetPicture(WindowPicture(layout::AvatarEmpty));
  OK[0].SetPicture(WindowPicture(layout::ReadyMark));
  imgLocation.SetPicture(WindowPicture(layout::LocationBar));
  QuenBy.SetPicture(WindowPicture(layout::WildRank));
  imgBeishu_o.SetPicture(WindowPicture(layout::Multiple));
  imgDifen.SetPicture(WindowPicture(layout::BaseScore));
  Imgwealth.SetPicture(WindowPicture(layout::Wealth));
  imgQykuang[0].SetPicture(WindowPicture(layout::WildFrame));
  imgFaPai.SetPicture(WindowPicture(layout::Deck));
  imgCardMove.SetPicture(WindowPicture(layout::CardMove));
}

}  // namespace pelmark::table
