// The table's share of the reset between hands and when the table is left.
#include "table/internal.h"
#include "table/table.h"

namespace pelmark::table {

void ResetTable(Client& c) {
  MainForm& f = *c.MainForm;
  TableState& t = c.table;
  auto X = [&](double v) { return detail::X(c, v); };
  auto Y = [&](double v) { return detail::Y(c, v); };
  const bool full = c.table.ScaleX >= 1.0f;

  // Anchors and baselines, stored whole.
  t.HandTop = Whole(Y(565));
  const double anchorLeft[3] = {500, 220, 800};
  const double anchorTop[3] = {400, 320, 320};
  for (int p = 0; p < kSeats; ++p) {
    c.custom[p].ShowLeft = Whole(X(anchorLeft[p]));
    c.custom[p].ShowTop = Whole(Y(anchorTop[p]));
  }
  c.custom[1].RevealTop = Whole(Y(330));
  c.custom[2].RevealTop = Whole(Y(330));

  // The play buttons in a row, 1.3 widths of the first apart.
  auto& op = f.Operation;
  op[0].SetLeft(X(400));
  op[1].SetLeft(op[0].Left() + 1.3 * op[0].Width());
  op[2].SetLeft(op[1].Left() + 1.3 * op[0].Width());

  // Animations: put back, emptied, hidden.
  f.bombPlayer.Move(X(400), Y(280), X(225), Y(225));
  f.UcDiZhu.SetWidth(X(49));
  f.UcDiZhu.SetHeight(Y(73));
  f.Waring[0].Move(X(220), Y(150), X(65), Y(65));
  f.Waring[1].Move(X(740), Y(150), X(65), Y(65));
  for (Animated* a : {&f.bombPlayer, &f.UcDiZhu, &f.Waring[0], &f.Waring[1]}) {
    a->SetAnimatedGIF(nullptr);
    a->SetVisible(false);
  }

  // Cards.
  for (int k = 0; k <= 19; ++k) {
    toolkit::Image& own = f.cardImage0[k];
    own.SetWidth(X(90));
    own.SetHeight(Y(120));
    own.SetVisible(false);
    own.SetEnabled(true);
    f.cardImage1[k].SetVisible(false);
    f.cardImage2[k].SetVisible(false);
  }
  const double stackLeft[2] = {5, 885};
  for (int k = 0; k <= 1; ++k) {
    f.shanImage[k].SetStretch(false);
    f.shanImage[k].Move(X(stackLeft[k]), Y(240), X(200), Y(200));
    f.shanImage[k].SetVisible(false);
  }
  f.imgFaPai.Move(X(467), Y(280), X(100), Y(140));
  f.imgFaPai.SetVisible(false);
  if (c.table.ScaleX < 1.0f) f.imgFaPai.SetStretch(true);
  f.lblBeishu.SetVisible(false);
  f.lblBeishu.SetFontSize(full ? 18 : 12);

  for (int k = 0; k <= 2; ++k) {
    f.Speak[k].SetVisible(false);
    f.imgDipai[k].SetVisible(false);
    f.imgDipai[k].SetStretch(false);
    f.lbfont[k].SetVisible(false);
  }
  for (int k = 0; k <= 5; ++k) op[k].SetVisible(false);
  for (int k = 0; k <= 6; ++k) f.btnJiaofen[k].SetVisible(false);
  for (int k = 0; k <= 4; ++k) f.imgQykuang[k].SetVisible(false);
  for (int k = 0; k <= 3; ++k) f.imgQuenby[k].SetVisible(false);
  for (toolkit::Control* hidden : std::initializer_list<toolkit::Control*>{
           &f.imgDipaiTask, &f.lblDifen_o, &f.Time_Img, &f.Number, &f.imgCardMove}) {
    hidden->SetVisible(false);
  }
  c.hooks.talkVisible(false);
  c.hooks.huifuVisible(false);

  f.GifPlayer.setLblFontBlank(c.table.ScaleX);
  f.Timer1.SetEnabled(false);
  f.trmMovePai.SetEnabled(false);
  t.DealMoveDown = t.DealMoveLeft = t.DealMoveRight = false;
  // The shuffle show stops with the table, or its captions would cycle on for ever.
  f.TimerShuffle.SetEnabled(false);
  f.ImgShuffle.SetVisible(false);
  f.LblShuffle.SetVisible(false);
  f.Bank.SetVisible(true);
  f.Bank.BringToFront();

  // The card view's slots and flags.
  t.NextShownSlot[1] = 0;
  t.NextShownSlot[2] = 0;
  t.CardSelected.fill(0);
  t.RaisedCount = 0;
  t.BubbleSeat = 0;
  t.BubblePic = 0;
  t.HoverCard = -1;
  t.LoweredCard = -1;
  t.DialectHover = -1;
  t.HandRecentred = false;
  t.HandRecentredAt = 0;
  t.SkipPassBubble = true;
  t.HoverOn = t.BidPhase = t.BossHidden = t.WaitBeforeLead = false;
  t.RightClickPlay = t.SelectHover1 = t.SelectHover2 = false;
  t.LeftDuringSettle = false;
  t.SettleDeferred = 0;

  // A table with a wealth multiple keeps its sign through the reset.
  if (t.isWealthMutiple == 0) {
    f.lbwealth.SetCaption("1");
    f.lbwealth.SetVisible(false);
    f.Imgwealth.SetVisible(false);
  }
}

}  // namespace pelmark::table
