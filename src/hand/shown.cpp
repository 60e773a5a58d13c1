// Which card pictures each position has on the table. A row holds picture indexes of the
// position's card array in entries 0..19 and the number used in entry 20; an entry outside
// 0..19 is neither hidden nor copied.
#include <algorithm>

#include "hand/hand.h"
#include "table/table.h"

namespace pelmark::hand {

namespace {

bool IsPicture(std::int16_t index) { return index >= 0 && index < kShownCount; }

int Used(const ShownRow& row) { return std::clamp<int>(row[kShownCount], 0, kShownCount); }

void HideRow(Client& c, int p, const ShownRow& row) {
  auto& images = table::CardImages(c, p);
  for (int k = 0; k < Used(row); ++k) {
    if (IsPicture(row[k])) images[row[k]].SetVisible(false);
  }
}

void HideFrames(Client& c, int p) {
  const WildFrameRow& frames = c.hand.WildFrames[p];
  const int used = std::clamp<int>(frames[kWildFrames], 0, kWildFrames);
  for (int k = 0; k < used; ++k) {
    const std::int16_t index = frames[k];
    if (index >= 0 && index < kWildFrames) c.MainForm->imgQykuang[index].SetVisible(false);
  }
}

}  // namespace

void ReplaceShown(Client& c, int p, std::span<const std::int16_t> images) {
  ShownRow& table = c.hand.TableShown[p];
  ShownRow& prior = c.hand.PriorShown[p];
  HideRow(c, p, prior);
  auto& pictures = table::CardImages(c, p);
  const int used = Used(table);
  prior[kShownCount] = static_cast<std::int16_t>(used);
  for (int k = 0; k < used; ++k) {
    if (!IsPicture(table[k])) continue;
    pictures[table[k]].SetVisible(false);
    prior[k] = table[k];
  }
  const int n = std::min<int>(static_cast<int>(images.size()), kShownCount);
  for (int k = 0; k < n; ++k) table[k] = images[k];
  table[kShownCount] = static_cast<std::int16_t>(n);
  HideFrames(c, p);
}

void HideOwnRowsForTurn(Client& c) {
  HideRow(c, 0, c.hand.PriorShown[0]);
  HideRow(c, 0, c.hand.TableShown[0]);
  HideFrames(c, 0);
}

void ShowAutoLead(Client& c, std::int16_t image) {
  ShownRow& row = c.hand.TableShown[0];
  HideRow(c, 0, row);
  row[0] = image;
  row[kShownCount] = 1;
}

void HideTrick(Client& c) {
  for (int p = 0; p < kSeats; ++p) {
    HideRow(c, p, c.hand.TableShown[p]);
    HideFrames(c, p);
  }
}

int LayWildFrame(Client& c, int p, const toolkit::Image& card) {
  auto& frames = c.hand.WildFrames;
  // Frames are handed out once each per hand, in play order over all positions.
  int next = 0;
  for (const WildFrameRow& row : frames) next += std::max<int>(row[kWildFrames], 0);
  if (next >= kWildFrames) return -1;
  WildFrameRow& row = frames[p];
  const int used = std::clamp<int>(row[kWildFrames], 0, kWildFrames - 1);
  toolkit::Image& frame = c.MainForm->imgQykuang[next];
  frame.Move(card.Left(), card.Top(), card.Width(), card.Height());
  frame.BringToFront();
  frame.SetVisible(true);
  row[used] = static_cast<std::int16_t>(next);
  row[kWildFrames] = static_cast<std::int16_t>(used + 1);
  return next;
}

}  // namespace pelmark::hand
