// The table window. Every control of the table is declared here once, under the names the rest
// of the client knows it by; the table's procedures (src/table) lay them out and draw into them,
// and the subsystems above the table wire the events that start something of theirs (the
// session's start-up wires the buttons). The form itself holds one-line handlers or none.
//
// Containers: the title-bar controls and the hidden background holders Pic2 to Pic7 lie on the
// window surface; everything else lies inside the table area Pic1 (pixels of the table), the
// video tool-bar buttons inside their tool bars PicLocal. Declaration order is the starting
// z-order, back to front; the layouts bring forward what must lie on top.
#pragma once

#include "client/client.h"
#include "table/animated.h"
#include "table/view_place.h"
#include "toolkit/colour.h"
#include "toolkit/control_array.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/timer.h"
#include "table/video_view.h"

namespace pelmark::table {

// The felt shown where no table picture is loaded.
constexpr toolkit::Colour kTableGreen = toolkit::Rgb(0, 80, 40);

// The pointing-hand pointer of the clickable pictures (cards, title-bar buttons, chat log).
constexpr int kHandPointer = 16;

class MainForm : public toolkit::Form {
 public:
  // The design size: the 1024 x 768 table; the start-up fits the window to the screen.
  static constexpr double kWidth = 1024;
  static constexpr double kHeight = 768;

  using Image = toolkit::Image;
  using Label = toolkit::Label;
  using PictureBox = toolkit::PictureBox;
  using ListBox = toolkit::ListBox;
  using TextBox = toolkit::TextBox;
  using Timer = toolkit::Timer;
  template <class T>
  using Array = toolkit::ControlArray<T>;

  explicit MainForm(Client& c);

  // ---- The window surface: frame, title bar and the background holders ----
  Image Skin;                 // the frame's skin picture (46 x 220), hidden
  Image ImgIcon;              // the window icon
  Label lcaption;             // the caption
  Label LbMove;               // the drag area
  Array<Image> ImgMin;        // 0 the minimise button; 1, 2, 3 its normal, hover, pressed pictures
  Array<Image> ImgClose;      // 0 the close button; 1, 2, 3 likewise
  // Hidden holders of the table backgrounds: reduced green, full blue, reduced blue, full green,
  // 16-bit full, 16-bit reduced; each empty until Backdrop first asks for it.
  PictureBox Pic2, Pic3, Pic4, Pic5, Pic6, Pic7;

  // ---- The table area ----
  PictureBox Pic1;

  // Video furniture (placed by the table, shown by the video part).
  Array<Image> ImgKuang;      // 1, 2: frames around the remote views
  Array<VideoView> tamlin1;  // 1, 2: remote video views
  VideoView brisel1;   // the own camera pane
  ViewPlace P2PSocket1;       // the video link control (never shown)
  Array<PictureBox> PicLocal; // 0..2: video tool bars
  Array<Image> ImCmd;         // 0..3 on PicLocal(0), 4..7 on (1), 8..11 on (2)
  Array<Image> ImgShow;       // 0..2: open-video buttons
  Array<Image> ImgReplace;    // 0, 1: covers of the right player's view (full, reduced scale)
  TextBox Tiplbl;             // the video tool bar's tooltip

  // Web panels and the caption animation.
  Image imgAd2;               // placeholder of web panel 2
  ViewPlace WebBrowser2;
  Image Bird;                 // placeholder of web panel 1
  ViewPlace WebBrowser1;

  // Seats.
  Array<Image> Tou;           // 0..2: avatars
  Array<Label> Nid;           // 0..2: nicknames
  Array<Label> Cash;          // 0..2: coins
  Array<Label> Level;         // 0..2: levels
  Array<Image> OK;            // 0..2: ready marks
  Array<Image> Speak;         // 0..2: bid and pass bubbles
  Image Words;                // the quick-phrase bubble picture
  Array<Image> shanImage;     // 0, 1: cards-left indicators of positions 1 and 2
  Label Location;             // the location text
  Image imgLocation;          // the bottom-right panel

  // Wild rank, clock, multiple, base score, wealth.
  Image QuenBy;               // the wild-rank picture
  Array<Image> imgQuenby;     // 0..3: wild-rank markers
  Image imgBeishu_o;          // multiple sign
  Label lblBeishu;            // the multiple
  Image imgDifen;             // base-score sign
  Label lblDifen_o;           // the base score
  Image Imgwealth;            // wealth-multiple sign
  Label lbwealth;             // the wealth multiple
  Array<Label> lbfont;        // 0..2: rule captions

  // Cards.
  Array<Image> imgDipai;      // 0..2: the hole cards
  Image imgDipaiTask;         // the hole-card task marker
  Label lblShow;              // its tooltip
  Array<Image> cardImage1;    // 0..19: the left player's cards on the table
  Array<Image> cardImage2;    // 0..19: the right player's cards on the table
  Array<Image> cardImage0;    // 0..19: the own hand
  Array<Image> imgQykuang;    // 0..4: frames laid over played wild cards
  Image imgFaPai;             // the deck of the deal animation
  Image imgCardMove;          // the flying card of the deal animation

  // Buttons.
  Array<Image> Operation;     // 0 play, 1 hint, 2 pass, 3 sort, 4 previous trick, 5 lower all
  Array<Image> btnJiaofen;    // 0..3 bids 1, 2, 3, none; 4..6 doubling answers
  Array<Image> AnNiu;         // 0 send, 1 chat log, 2 ready, 3 settings, 4 boss key,
                              // 5 score board, 6 hero board, 7 rules page, 8 exit
  Image imgword1;             // quick phrases, list 1
  Image imgword2;             // quick phrases, list 2
  Image Bank;                 // the props store

  // Messages and chat.
  Array<ListBox> Sysmsg;      // 0, 1: the two lines of the system-message area
  Array<Image> sc_chat;       // 0, 1: the two small pictures beside it
  Label Lbchat;               // the click area over them
  TextBox Chat;               // the chat input

  // Animations and notices.
  Animated Time_Img;          // the turn clock
  Label Number;               // its seconds
  Animated UcDiZhu;           // the landlord mark
  Array<Animated> Waring;     // 0, 1: warning lamps of positions 1 and 2
  Image ImgFont;              // the task banner
  AnimatedCaption GifPlayer;  // the last-play task animation with its typed caption
  Animated bombPlayer;        // bomb and rocket animation
  Image ImgShuffle;           // the seat-shuffle notice
  Label LblShuffle;           // its caption

  // Props and the own camera pane.
  Label Proponeself;          // frame around the own camera pane
  Array<Image> ImgProp;       // 0: the model of the chest images
  Label LbProp;               // prop notices

  // ---- Timers ----
  Timer TimerBong;            // the main loop, 50 ms
  Timer TimerKeepAlive;       // keep-alive, 5 s
  Timer Timer1;               // loads the clock picture once the bidding starts, 1 ms
  Timer TimerShuffle;         // seat-shuffle captions
  Timer trmMovePai;           // the deal mover, 20 ms
  Timer Timerformer;          // the previous-trick view, 3 s
  Timer TimerChat;            // the chat gate, 800 ms
  Timer TimerProp;            // prop animations, 50 ms
  Timer Timer_Zoom;           // video zoom, 100 ms
  Timer Timer_Tamlin1;        // video redraw of position 1
  Timer Timer_Tamlin2;        // video redraw of position 2

 protected:
  void Design() override;

 public:
  // The table background a holder (Pic2 to Pic7) stands for, decoded the first time it is asked
  // for: a client shows one of the six for most of its life, and each is megabytes of pixels.
  const toolkit::Picture& Backdrop(PictureBox& holder);

 private:
  void DesignPictures();

  Client& c_;
};

}  // namespace pelmark::table
