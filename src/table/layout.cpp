// The start-up layouts of the table: the seats and the bottom strip, then the cards, buttons,
// chat strip, panels and corners. Every value is a pixel of the 1024 x 768 design times the
// scale unless it is marked unscaled; later steps read what earlier ones placed.
#include "pictures/tables.h"
#include "table/internal.h"
#include "table/table.h"

namespace pelmark::table {

using detail::FullScale;
using detail::LoadEntry;
using detail::LoadPicture;

namespace {

// Quick-phrase button pictures at the full and the reduced scale.
constexpr int kWord1Full = 516, kWord2Full = 517, kWord1Reduced = 520, kWord2Reduced = 521;
// Pictures of the chat-log strip beside the system-message lines.
constexpr int kChatStripFull[2] = {201, 202};
constexpr int kChatStripReduced[2] = {203, 204};

}  // namespace

void InitSeatLayout(Client& c) {
  MainForm& f = *c.MainForm;
  auto X = [&](double v) { return detail::X(c, v); };
  auto Y = [&](double v) { return detail::Y(c, v); };
  const bool full = FullScale(c);
  const auto& pics = c.pictures;

  // 1-2. Video covers; the second warning lamp.
  for (int k = 0; k <= 1; ++k) {
    f.ImgReplace[k].SetVisible(false);
    f.ImgReplace[k].Move(X(690), 0);
  }
  f.Waring.Load(1);

  // 3. The wild-rank picture, at its design size times the factor.
  f.QuenBy.SetWidth(X(97));
  f.QuenBy.SetHeight(Y(145));
  f.QuenBy.Move(X(920), Y(92));

  // 4. Avatars.
  f.Tou[0].Move(X(10), Y(666), X(85), Y(90));
  f.Tou[0].BringToFront();
  for (int p = 1; p <= 2; ++p) {
    toolkit::Image& t = f.Tou.Load(p);
    t.SetWidth(X(70));
    t.SetHeight(Y(62));
    t.SetVisible(true);
    t.BringToFront();
  }
  f.Tou[1].Move(X(7), Y(13));
  f.Tou[2].Move(X(945), Y(13));

  // 5. Remote video frames; the right one against the right edge of the table area.
  f.ImgKuang[1].Move(-3, 3, X(126), Y(105));
  f.ImgKuang[2].SetWidth(X(126));
  f.ImgKuang[2].SetHeight(Y(105));
  f.ImgKuang[2].Move(f.Pic1.Width() - f.ImgKuang[2].Width(), 3);
  f.ImgKuang[1].SetVisible(false);
  f.ImgKuang[2].SetVisible(false);

  // 6. Video tool bars.
  f.PicLocal[0].SetWidth(X(87));
  f.PicLocal[0].SetHeight(Y(17));
  for (int p = 1; p <= 2; ++p) {
    f.PicLocal[p].SetWidth(X(145));
    f.PicLocal[p].SetHeight(Y(17));
  }
  f.PicLocal[0].Move(X(9), Y(742));
  f.PicLocal[1].Move(f.ImgKuang[1].Left() + f.ImgKuang[1].Width(), Y(88));
  f.PicLocal[2].Move(f.ImgKuang[2].Left() - f.PicLocal[2].Width() - X(1), Y(88));
  for (int p = 0; p <= 2; ++p) f.PicLocal[p].SetVisible(false);

  // 7-8. Remote views inside their frames; both take the first frame's height.
  f.ImgShow[1].SetVisible(false);
  f.ImgShow[2].SetVisible(false);
  for (int p = 1; p <= 2; ++p) {
    VideoView& v = f.tamlin1[p];
    v.ViewSwitch1 = true;
    v.Move(f.ImgKuang[p].Left() + X(5), f.ImgKuang[p].Top() + Y(5), f.ImgKuang[p].Width() - X(10),
           f.ImgKuang[1].Height() - X(10));
    v.SetVisible(false);
  }

  // 9. Open-video buttons; ImgShow(0)'s size and visibility stay.
  for (int p = 1; p <= 2; ++p) {
    f.ImgShow[p].SetWidth(X(16));
    f.ImgShow[p].SetHeight(Y(14));
  }
  f.ImgShow[1].Move(X(32), Y(80));
  f.ImgShow[2].Move(X(972), Y(80));
  f.ImgShow[0].Move(X(104), Y(688));

  // 10. Tool-bar buttons: the pointer of the first; shrunk with the factor on the reduced scale.
  for (int k = 1; k <= 11; ++k) {
    f.ImCmd[k].SetMouseIcon(f.ImCmd[0].MouseIcon());
    f.ImCmd[k].SetMousePointer(f.ImCmd[0].MousePointer());
  }
  if (!full) {
    for (int k = 0; k <= 11; ++k) {
      toolkit::Image& b = f.ImCmd[k];
      b.SetStretch(true);
      b.Move(X(b.Left()), Y(b.Top()), X(b.Width()), Y(b.Height()));
    }
  }

  // 11. The task tooltip.
  f.lblShow.SetVisible(false);

  // 12. Table tool buttons: sized, then the picture gives each its size.
  for (int k = 1; k <= 8; ++k) {
    toolkit::Image& b = f.AnNiu.Load(k);
    b.SetVisible(true);
    b.BringToFront();
  }
  for (int k = 0; k <= 8; ++k) f.AnNiu[k].SetStretch(false);
  for (int k = 0; k <= 8; ++k) {
    c.table.ButtonDone[k] = false;
    c.table.AnNiuHover[k] = false;
    toolkit::Image& b = f.AnNiu[k];
    b.SetWidth(X(k == 0 ? 50 : 60));
    b.SetHeight(Y(30));
    LoadEntry(pics.AnNiuPics(k <= 2 ? 2 * k : 2 * k + 2), b);
  }
  c.table.ButtonDone[2] = true;  // the Ready button counts as pressed until a table is joined
  auto& a = f.AnNiu;
  a[0].Move(X(570), Y(full ? 730 : 735));
  a[1].Move(X(648), Y(706));
  a[2].Move(a[1].Left() + X(68), a[1].Top() - Y(0.5));
  a[3].Move(a[2].Left() + X(66), a[1].Top() - Y(2));
  a[4].Move(a[3].Left() + X(65), a[1].Top() - Y(2));
  a[5].Move(a[1].Left() - X(1), a[1].Top() + Y(31));
  a[6].Move(a[5].Left() + X(68), a[5].Top());
  a[7].Move(a[6].Left() + X(66), a[6].Top() - Y(2));
  a[8].Move(a[7].Left() + X(66), a[7].Top() + Y(1));

  // 13. Seat labels.
  for (int p = 1; p <= 2; ++p) {
    for (auto* labels : {&f.Nid, &f.Cash, &f.Level}) labels->Load(p).SetVisible(true);
    if (!full) {
      f.Cash[p].SetFontSize(8);
      f.Level[p].SetFontSize(8);
      f.Level[0].SetFontSize(8);
    }
  }
  const double seatLeft[3] = {181, 165, 698};
  const double seatTop[3][3] = {{698, 722, 745}, {13, 38, 62}, {13, 38, 62}};
  for (int p = 0; p <= 2; ++p) {
    f.Nid[p].Move(X(seatLeft[p]), Y(seatTop[p][0]));
    f.Cash[p].Move(X(seatLeft[p]), Y(seatTop[p][1]));
    f.Level[p].Move(X(seatLeft[p]), Y(seatTop[p][2]));
  }

  // 14. The location text.
  f.Location.Move(X(760), Y(669));
  f.Location.BringToFront();

  // 15. Quick-phrase buttons; their pictures (step 20) give them their size.
  f.imgword1.SetStretch(false);
  f.imgword2.SetStretch(false);
  f.imgword1.Move(X(635.5), Y(658));
  f.imgword2.Move(X(636), Y(681));
  for (toolkit::Image* w : {&f.imgword1, &f.imgword2}) {
    w->SetWidth(X(full ? 57 : 60));
    w->SetHeight(Y(full ? 13 : 20));
  }

  // 16. The bottom-right panel; the reduced scale has a picture of its own.
  f.imgLocation.Move(X(626), Y(653));
  if (!full) {
    f.imgLocation.Move(X(625), Y(654));
    LoadPicture(pictures::kLocationBarPic, f.imgLocation);
  }

  // 17. Ready marks.
  f.OK.Load(1);
  f.OK.Load(2);
  f.OK[0].Move(X(460), Y(610));
  f.OK[1].Move(X(60), Y(280));
  f.OK[2].Move(X(910), Y(280));

  // 18. The turn clock below the wild-rank picture; the card layout sizes it.
  f.Time_Img.Move(f.QuenBy.Left(), f.QuenBy.Top() + f.QuenBy.Height() + Y(20));
  f.Time_Img.SetAnimatedGIF(nullptr);
  f.Time_Img.BringToFront();
  f.Number.Move(f.Time_Img.Left() + X(full ? 26 : 33), f.Time_Img.Top() + Y(full ? 26 : 31));
  f.Number.BringToFront();
  f.Time_Img.SetVisible(false);

  // 19. Bid bubbles: their picture's size on the full scale, the design size on the reduced.
  if (full) {
    f.Speak[1].SetStretch(false);
    f.Speak[2].SetStretch(false);
    f.Speak[1].Move(70, 330);
    f.Speak[2].Move(760, 330);
  } else {
    f.Speak[1].Move(X(110) + 4.5, Y(330), 81, 81);
    f.Speak[2].Move(X(790) - 10, Y(330), 81, 81);
  }
  f.Speak[1].SetVisible(false);
  f.Speak[2].SetVisible(false);

  // 20. Quick-phrase pictures.
  if (c.table.ScaleX == 1.0f) {
    LoadPicture(kWord1Full, f.imgword1);
    LoadPicture(kWord2Full, f.imgword2);
  } else if (c.table.ScaleX < 1.0f) {
    LoadPicture(kWord1Reduced, f.imgword1);
    LoadPicture(kWord2Reduced, f.imgword2);
  }
  f.imgword1.BringToFront();
  f.imgword2.BringToFront();

  // 21. The settlement held for the props plug-in starts clear.
  c.table.SettleDeferred = 0;
  c.table.LeftDuringSettle = false;

  // 22. The props store button.
  if (!full) {
    f.Bank.SetWidth(X(60));
    f.Bank.SetHeight(Y(29));
  }
  f.Bank.Move(X(690), Y(666));
  f.Bank.SetVisible(true);
  f.Bank.BringToFront();

  // 23. Animations stay hidden until a hand shows them.
  f.bombPlayer.SetVisible(false);
  f.UcDiZhu.SetVisible(false);
  f.Waring[0].SetVisible(false);
}

void InitCardLayout(Client& c) {
  MainForm& f = *c.MainForm;
  auto X = [&](double v) { return detail::X(c, v); };
  auto Y = [&](double v) { return detail::Y(c, v); };
  const bool full = FullScale(c);
  const auto& pics = c.pictures;

  // 1. The flying card of the deal animation.
  f.imgCardMove.SetStretch(!full);
  f.imgCardMove.SetWidth(X(80));
  f.imgCardMove.SetHeight(Y(108));
  f.imgCardMove.SetVisible(false);

  // 2. Wild-rank markers, overlapping a quarter of their width.
  f.imgQuenby[0].Move(f.QuenBy.Left() + X(5), f.QuenBy.Top() + Y(64), X(50), Y(75));
  for (int k = 1; k <= 3; ++k) {
    toolkit::Image& m = f.imgQuenby.Load(k);
    m.SetWidth(X(50));
    m.SetHeight(Y(75));
    m.Move(f.imgQuenby[k - 1].Left() + 0.25 * m.Width(), f.imgQuenby[0].Top());
  }

  // 3. The turn clock and its seconds, larger in design pixels on the reduced scale.
  f.Time_Img.Move(f.QuenBy.Left(), f.QuenBy.Top() + f.QuenBy.Height() + Y(20), X(full ? 62 : 70),
                  Y(full ? 58 : 66));
  f.Time_Img.SetVisible(false);
  f.Number.Move(f.Time_Img.Left() + X(full ? 26 : 33), f.Time_Img.Top() + Y(full ? 26 : 31), X(27),
                Y(full ? 24 : 28));

  // 4. Play-operation buttons: a row of three spaced by the first one's width, and a column
  // stacked upwards from 650 at the right.
  auto& op = f.Operation;
  op[0].Move(X(400), Y(470));
  LoadEntry(pics.OperationPics(0), op[0]);
  for (int k = 1; k <= 5; ++k) op.Load(k);
  for (int k = 0; k <= 5; ++k) {
    c.table.OperationHover[k] = false;
    if (k == 1 || k == 2) {
      LoadEntry(pics.OperationPics(3 * k), op[k]);
      op[k].Move(op[k - 1].Left() + 1.3 * op[0].Width(), op[0].Top());
    } else if (k >= 3) {
      LoadEntry(pics.OperationPics(2 * k + 3), op[k]);
      op[k].Move(X(970), Y(650) - (k - 2) * op[k].Height());
    }
    op[k].SetEnabled(false);
    op[k].SetVisible(false);
  }

  // 5-6. Hole cards, 20 unscaled pixels apart, and the task marker.
  f.imgDipai.Load(1);
  f.imgDipai.Load(2);
  for (int k = 0; k <= 2; ++k) {
    toolkit::Image& h = f.imgDipai[k];
    h.SetWidth(X(82));
    h.SetHeight(Y(108));
    h.SetVisible(false);
    if (k == 0) {
      h.Move(X(370), Y(105));
    } else {
      const toolkit::Image& before = f.imgDipai[k - 1];
      h.Move(before.Left() + before.Width() + 20, f.imgDipai[0].Top());
    }
  }
  f.imgDipaiTask.Move(X(480), Y(113), X(90), Y(60));
  if (!full) f.imgDipaiTask.SetStretch(true);

  // 7. The three hands.
  for (int k = 1; k <= 19; ++k) {
    f.cardImage0.Load(k);
    f.cardImage1.Load(k);
    f.cardImage2.Load(k);
  }
  for (int k = 0; k <= 19; ++k) {
    f.cardImage0[k].SetWidth(X(90));
    f.cardImage0[k].SetHeight(Y(120));
    for (auto* cards : {&f.cardImage1, &f.cardImage2}) {
      (*cards)[k].SetWidth(X(80));
      (*cards)[k].SetHeight(Y(108));
    }
    for (auto* cards : {&f.cardImage0, &f.cardImage1, &f.cardImage2}) (*cards)[k].SetVisible(false);
  }

  // 8. Bid and doubling buttons.
  auto& bid = f.btnJiaofen;
  bid[0].Move(X(360), op[0].Top(), X(60), Y(40));
  LoadEntry(pics.JiaofenPics(0), bid[0]);
  bid[0].SetEnabled(false);
  bid[0].SetVisible(false);
  c.table.JiaofenHover.fill(false);
  for (int k = 1; k <= 3; ++k) {
    toolkit::Image& b = bid.Load(k);
    b.SetEnabled(false);
    b.SetVisible(false);
    LoadEntry(k == 3 ? pics.OperationPics(6) : pics.JiaofenPics(2 * k), b);
    b.Move(bid[k - 1].Left() + 1.2 * b.Width(), bid[0].Top(), bid[0].Width(), bid[0].Height());
  }
  for (int j = 0; j <= 2; ++j) {
    toolkit::Image& b = bid.Load(4 + j);
    b.Move(op[j].Left(), op[0].Top());
    b.SetEnabled(false);
    b.SetVisible(false);
  }

  // 9. Frames over played wild cards: five, one for each wild card a deal can put in play and
  // one to spare.
  f.imgQykuang[0].SetWidth(X(80));
  f.imgQykuang[0].SetHeight(Y(108));
  for (int k = 1; k <= 4; ++k) {
    toolkit::Image& q = f.imgQykuang.Load(k);
    q.SetVisible(false);
    q.SetWidth(X(80));
    q.SetHeight(Y(108));
  }

  // 10. Multiple and base-score corner.
  f.imgBeishu_o.Move(X(8), Y(608), X(80), Y(40));
  f.lblBeishu.Move(X(48), Y(616), X(36), Y(28));
  if (!full) f.lblBeishu.SetFontSize(12);
  f.imgDifen.SetWidth(X(80));
  f.imgDifen.SetHeight(Y(40));
  f.imgDifen.Move(X(8), f.imgBeishu_o.Top() - 1.05 * f.imgDifen.Height());
  f.lblDifen_o.Move(X(40), Y(576), X(36), Y(28));
  if (!full) f.lblDifen_o.SetFontSize(12);

  // 11. The system-message lines, the chat-log strip and the chat box.
  auto& sys = f.Sysmsg;
  // The platform's list box grows to one whole line of its font and the layout reads its height
  // back: a strip lower than its line shows the characters with their tops cut.
  const double line = toolkit::MeasureText("系", sys[0].GetFont(), 0).Height;
  sys[0].SetHeight(std::max(Y(full ? 12 : 11), line));
  sys[0].SetTop(Y(full ? 693 : 690));
  sys[1].SetHeight(sys[0].Height());
  sys[1].SetTop(sys[0].Top() + sys[0].Height() - Y(full ? 1 : 3));
  f.Lbchat.Move(X(594), Y(695), X(25), Y(33));
  const int* strip = full ? kChatStripFull : kChatStripReduced;
  f.sc_chat[0].Move(X(full ? 594 : 595), Y(695));
  LoadPicture(strip[0], f.sc_chat[0]);
  f.sc_chat[1].Move(X(594), Y(full ? 717.5 : 723));
  LoadPicture(strip[1], f.sc_chat[1]);
  f.sc_chat[0].BringToFront();
  f.sc_chat[1].BringToFront();
  f.Lbchat.BringToFront();
  for (int k = 0; k <= 1; ++k) {
    sys[k].SetWidth(X(281));
    sys[k].SetLeft(X(312));
    sys[k].SetVisible(true);
  }
  // The reduced chat box is 20 design pixels high: a line of text needs that much.
  f.Chat.SetVisible(true);
  f.Chat.Move(X(312), Y(full ? 728 : 730), X(250), Y(full ? 26 : 20));

  // 12. Web panels and the caption animation.
  f.Bird.Move(X(938), Y(682), X(75), Y(74));
  f.Bird.BringToFront();
  f.WebBrowser1.Move(f.Bird.Left() + X(1), f.Bird.Top() + Y(1), X(79), Y(78));
  f.imgAd2.Move(X(360), Y(8), X(300), Y(75));
  f.imgAd2.BringToFront();
  f.WebBrowser2.Move(f.imgAd2.Left(), f.imgAd2.Top(), X(300), Y(75));
  const ViewPlace& w2 = f.WebBrowser2;
  f.GifPlayer.Move(w2.Left(), w2.Top(), w2.Width(), w2.Height());
  f.ImgFont.Move(w2.Left(), w2.Top(), w2.Width(), w2.Height());
  if (!full) f.ImgFont.SetStretch(true);

  // 13. The own camera pane over the avatar, and the frame around it.
  const toolkit::Image& own = f.Tou[0];
  f.brisel1.Move(own.Left(), own.Top() - 5, own.Width(), own.Height() - X(7));
  f.brisel1.SetVisible(false);
  const VideoView& cam = f.brisel1;
  f.Proponeself.Move(cam.Left() - 10, cam.Top() - 10, cam.Width() + 15, cam.Height() + 35);
  f.Proponeself.SetEnabled(true);
  f.Proponeself.BringToFront();

  // 14. Wealth corner.
  f.Imgwealth.Move(X(8), Y(full ? 523 : 522), X(80), Y(40));
  f.Imgwealth.BringToFront();
  f.Imgwealth.SetVisible(false);
  f.lbwealth.SetFontSize(18);
  f.lbwealth.Move(X(60), full ? Y(533) : Y(530) + 1);
  f.lbwealth.BringToFront();
  f.lbwealth.SetVisible(false);

  // 15. Rule captions.
  for (int k = 0; k <= 2; ++k) {
    f.lbfont[k].SetVisible(false);
    f.lbfont[k].Move(full ? X(424) : X(424) - 10, Y(280 + 32 * k));
  }

  // 16-17. Wealth multiples cleared; the last doubling button's picture.
  c.table.SeatWealth.fill(0);
  LoadEntry(pics.DoublePics(5), bid[6]);
}

}  // namespace pelmark::table
