// The table's two display timers: the clock picture's loader and the shuffle captions.
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "table/table.h"

namespace pelmark::table {

void Timer1Tick(Client& c) {
  MainForm& f = *c.MainForm;
  f.Timer1.SetEnabled(false);
  f.Time_Img.LoadAnimatedResource(pictures::kClockPic, "GIF");
  f.Time_Img.SetLoops(0);
  f.Time_Img.BringToFront();
  f.Number.BringToFront();
}

void TimerShuffleTick(Client& c) {
  TableState& t = c.table;
  const int step = (t.ShuffleStep >= 0 && t.ShuffleStep <= 3) ? t.ShuffleStep : 0;
  c.MainForm->LblShuffle.SetCaption(t.ShuffleTexts[static_cast<std::size_t>(step)]);
  t.ShuffleStep = static_cast<std::int16_t>(step + 1 > 3 ? 0 : step + 1);
}

}  // namespace pelmark::table
