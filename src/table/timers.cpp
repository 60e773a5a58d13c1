// The table's two display timers: the clock picture's loader and the shuffle captions; and the
// seat-shuffle show whose captions the second one runs.
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "table/table.h"

namespace pelmark::table {

namespace {
constexpr int kShuffleCaptionMs = 300;  // each shuffle caption's time
}  // namespace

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

void PrepareShuffle(Client& c, bool shuffled) {
  MainForm& f = *c.MainForm;
  if (shuffled) c.table.ShuffleOn = true;
  const double sx = c.table.ScaleX;
  const double sy = c.table.ScaleY;
  // The horizontal offsets 50 and 6 follow the vertical scale, as the table was drawn.
  f.Time_Img.Move(f.Imgwealth.Left() + f.Imgwealth.Width() - 50 * sy, f.Imgwealth.Top() - 120 * sy);
  f.Number.Move(f.Time_Img.Left() + 26 * sx, f.Time_Img.Top() + 26 * sy);
  f.ImgShuffle.Move(f.Time_Img.Left() + f.Time_Img.Width() + 6 * sy, f.Number.Top() + 2 * sy);
  f.LblShuffle.Move(f.ImgShuffle.Left(), f.ImgShuffle.Top() + 6 * sy);
  c.table.ShuffleRunning = true;
}

void PlayShuffle(Client& c) {
  MainForm& f = *c.MainForm;
  f.ImgShuffle.SetVisible(true);
  f.LblShuffle.SetVisible(true);
  f.ImgShuffle.BringToFront();
  f.LblShuffle.BringToFront();
  f.TimerShuffle.SetInterval(kShuffleCaptionMs);
  f.TimerShuffle.SetEnabled(true);
  f.LblShuffle.SetCaption(c.table.ShuffleTexts[0]);
  c.table.ShuffleShown = true;
  c.table.ShuffleStep = 0;
}

void StartShuffleShow(Client& c) {
  if (!c.table.ShuffleRunning || !c.table.ShuffleOn) return;
  PlayShuffle(c);
  c.table.ShuffleRunning = false;
}

void StopShuffle(Client& c) {
  MainForm& f = *c.MainForm;
  f.TimerShuffle.SetEnabled(false);
  f.LblShuffle.SetVisible(false);
  f.ImgShuffle.SetVisible(false);
  c.table.ShuffleRunning = false;
  c.table.ShuffleShown = false;
}

}  // namespace pelmark::table
