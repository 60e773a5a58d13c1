// The table in the middle of a hand's end, as the screenshots and the benchmark show it: twenty
// own cards sorted by groups with three raised, the left seat's six cards and the right seat's
// three revealed, the hole cards, the seat labels, the clock, the multiple and the base score.
#pragma once

#include <string>
#include <vector>

#include "pictures/loader.h"
#include "pictures/tables.h"
#include "table/table.h"

namespace pelmark::table::testing {

inline void SetUpScene(Client& c) {
  MainForm& f = *c.MainForm;
  ResetTable(c);
  const double s = c.table.ScaleX;

  // Own hand: twenty cards dealt left to right, 0.22 card widths apart, centred on the table.
  const int ranks[20] = {3, 3, 3, 5, 5, 7, 8, 9, 9, 9, 9, 11, 12, 12, 13, 14, 14, 15, 16, 17};
  const int suits[20] = {8, 4, 1, 2, 1, 8, 4, 8, 4, 2, 1, 2, 8, 1, 4, 8, 2, 4, 0, 0};
  SeatRec& own = c.custom[0];
  own.CardCount = 20;
  const double width = 90 * s;
  const double first = 512 * s - (19 * 0.22 * width + width) / 2;
  for (int k = 0; k < 20; ++k) {
    own.Cards[k] = CardSlot{MakeCard(ranks[k], suits[k], k == 4, k), static_cast<std::int16_t>(k)};
    toolkit::Image& card = f.cardImage0[k];
    card.Move(first + k * 0.22 * width, c.table.HandTop);
    ShowCardImage(c, 0, k, CardPicture(own.Cards[k].Code));
    card.SetVisible(true);
  }
  for (int k : {2, 10, 15}) f.cardImage0[k].SetTop(c.table.HandTop - f.cardImage0[k].Height() / 5);
  c.table.RaisedCount = 3;
  SortHandByGroups(c, 0, 20, true);

  // Revealed hands: six for the left seat from slot 11, three for the right seat.
  const int leftRanks[6] = {4, 6, 6, 10, 11, 14};
  for (int k = 0; k < 6; ++k) {
    c.custom[1].Cards[11 + k] = CardSlot{MakeCard(leftRanks[k], 1 << (k % 4), false, 40 + k),
                                         static_cast<std::int16_t>(11 + k)};
  }
  c.custom[1].CardCount = 6;
  SortHandByValue(c, 1, 6, true, 11);
  for (int k = 0; k < 3; ++k) {
    c.custom[2].Cards[k] = CardSlot{MakeCard(7 + 3 * k, 8 >> k, false, 50 + k),
                                    static_cast<std::int16_t>(k)};
  }
  c.custom[2].CardCount = 3;
  SortHandByValue(c, 2, 3, true, 0);

  // The hole cards, face up.
  const int hole[3] = {CardPicture(MakeCard(13, 8, false, 0)), CardPicture(MakeCard(10, 1, false, 0)),
                       CardPicture(MakeCard(4, 4, false, 0))};
  for (int k = 0; k < 3; ++k) {
    f.imgDipai[k].SetStretch(true);
    pictures::LoadGifResource(pictures::PictureNumber(c.pictures.CardPics(hole[k])), "GIF",
                              f.imgDipai[k]);
    f.imgDipai[k].SetVisible(true);
  }

  const char* names[3] = {"我自己", "左边的玩家", "右边的玩家"};
  const char* cash[3] = {"金币：12800", "金币：5400", "金币：960"};
  const char* level[3] = {"等级：长工", "等级：地主", "等级：财主"};
  for (int p = 0; p < 3; ++p) {
    f.Nid[p].SetCaption(names[p]);
    f.Cash[p].SetCaption(cash[p]);
    f.Level[p].SetCaption(level[p]);
  }

  // The clock, its seconds, the multiple and the base score.
  f.Timer1.SetEnabled(false);
  Timer1Tick(c);
  f.Time_Img.SetVisible(true);
  f.Number.SetCaption("15");
  f.Number.SetVisible(true);
  f.lblBeishu.SetCaption("6");
  f.lblBeishu.SetVisible(true);
  f.lblDifen_o.SetCaption("3");
  f.lblDifen_o.SetVisible(true);
  f.Sysmsg[0].AddItem("系统消息：本局地主是左边的玩家");
  f.Sysmsg[1].AddItem("系统消息：欢迎来到牌桌");
}

}  // namespace pelmark::table::testing
