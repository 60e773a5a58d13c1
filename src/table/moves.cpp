// After a play: the played pictures slide the last 24 pixels into their place, and the own hand
// closes up around its middle, re-centred when few cards are left and it has drifted.
#include <algorithm>
#include <cmath>
#include <vector>

#include "table/hand_wait.h"
#include "table/internal.h"
#include "table/table.h"

namespace pelmark::table {

namespace {

// 0.22 of the own card's design width of 90.
constexpr double kOwnSpacing = 19.8;
constexpr int kSmallStep = 8;
constexpr int kLargeStep = 12;
constexpr int kSmallPlay = 5;
// How far the hand's middle may drift from where the deal centred it, in pixels of the table.
constexpr double kDriftAllowed = 70;
// Re-centred once, the hand waits for this many more cards to go before it may be again.
constexpr int kCardsBeforeRecentring = 4;
constexpr int kRecentreBelow = 10;

toolkit::Image* PlayedCard(Client& c, int position, int k) {
  auto& images = CardImages(c, position);
  int index = -1;
  if (position == 0) {
    index = c.table.MyPlayCards[static_cast<std::size_t>(k)].ImageIndex;
  } else {
    const int slot = c.table.NextShownSlot[static_cast<std::size_t>(position)] + k;
    if (slot >= 0 && slot < kMaxHandCards) {
      index = c.custom[static_cast<std::size_t>(position)].Cards[static_cast<std::size_t>(slot)].ImageIndex;
    }
  }
  if (index < 0 || index >= kMaxHandCards || !images.Exists(index)) return nullptr;
  return &images[index];
}

}  // namespace

bool MovePlayedCards(Client& c, int count, int position) {
  if (!c.MainForm || position < 0 || position >= kSeats) return true;
  count = std::clamp(count, 0, kMaxHandCards);
  if (count == 0) return true;
  std::vector<toolkit::Image*> cards;
  for (int k = 0; k < count; ++k) cards.push_back(PlayedCard(c, position, k));
  if (!cards[0]) return true;

  const double w = std::nearbyint(cards[0]->Width());
  const double h = std::nearbyint(cards[0]->Height());
  const double top = c.custom[static_cast<std::size_t>(position)].ShowTop;
  const int step = count <= kSmallPlay ? kSmallStep : kLargeStep;
  const double dy = step * c.table.ScaleY;
  // The own and the right seat's cards come in from the right, the left seat's from the left.
  const double dx = (position == 1 ? 1.0 : -1.0) * step * c.table.ScaleX;
  const double near = top + kSmallStep * c.table.ScaleY;

  auto arrived = [&](int k) { return !cards[k] || cards[k]->Top() <= top; };
  auto stepCard = [&](int k) {
    toolkit::Image* card = cards[k];
    if (!card) return;
    card->SetVisible(true);
    card->Move(card->Left() + dx, card->Top() - dy, w, h);
  };

  const HandWatch hand(c);
  int i = 0;
  while (i < count) {
    if (arrived(i)) {
      ++i;
      continue;
    }
    stepCard(i);
    if (count <= kSmallPlay) {
      if (i + 1 < count && cards[i]->Top() <= near) {
        stepCard(i + 1);
        if (i + 2 < count && cards[i + 1] && cards[i + 1]->Top() <= near) stepCard(i + 2);
      }
    } else if (i + 1 < count && arrived(i)) {
      stepCard(i + 1);
    }
    if (!WaitInHand(c, hand, 1)) return false;
  }
  return true;
}

void RemovePlayedCards(Client& c, const std::array<std::int16_t, kMaxHandCards>& selected) {
  if (!c.MainForm) return;
  MainForm& f = *c.MainForm;
  SeatRec& own = c.custom[0];
  const int n = std::clamp<int>(own.CardCount, 0, kMaxHandCards);
  const double spacing = kOwnSpacing * c.table.ScaleX;
  auto image = [&](int slot) -> toolkit::Image* {
    const int index = own.Cards[static_cast<std::size_t>(slot)].ImageIndex;
    if (index < 0 || index >= kMaxHandCards || !f.cardImage0.Exists(index)) return nullptr;
    return &f.cardImage0[index];
  };
  auto shift = [&](int slot, double by) {
    toolkit::Image* card = image(slot);
    if (!card) return;
    card->SetVisible(false);
    card->SetLeft(card->Left() + by);
    card->SetVisible(true);
  };

  // The cards right of the middle close up leftwards, those left of it rightwards.
  const int mid = (n - 1) / 2;
  int gone = 0;
  for (int j = mid; j < n; ++j) {
    if (selected[static_cast<std::size_t>(j)] == 1) {
      ++gone;
    } else if (gone > 0) {
      shift(j, -spacing * gone);
    }
  }
  gone = 0;
  for (int j = mid - 1; j >= 0; --j) {
    if (selected[static_cast<std::size_t>(j)] == 1) {
      ++gone;
    } else if (gone > 0) {
      shift(j, spacing * gone);
    }
  }

  // The played slots leave the hand: they are the ones lying above the row.
  int kept = 0;
  for (int j = 0; j < n; ++j) {
    toolkit::Image* card = image(j);
    if (card && card->Top() < c.table.HandTop - 5) continue;
    own.Cards[static_cast<std::size_t>(kept++)] = own.Cards[static_cast<std::size_t>(j)];
  }
  for (int j = kept; j < n; ++j) own.Cards[static_cast<std::size_t>(j)] = CardSlot{};
  own.CardCount = static_cast<std::int16_t>(kept);

  TableState& t = c.table;
  if (t.HandRecentred && t.HandRecentredAt - own.CardCount > kCardsBeforeRecentring) t.HandRecentred = false;
  if (own.CardCount >= kRecentreBelow || t.HandRecentred || own.CardCount == 0) return;
  const int tested = static_cast<int>(std::nearbyint(own.CardCount / 2.0));
  toolkit::Image* probe = image(tested);
  if (!probe || std::abs(probe->Left() - t.HandCenterX) <= kDriftAllowed) return;

  for (int j = 0; j < own.CardCount; ++j) {
    if (toolkit::Image* card = image(j)) card->SetVisible(false);
  }
  t.HandRecentred = true;
  t.HandRecentredAt = own.CardCount;
  const int centre = own.CardCount / 2;
  if (toolkit::Image* card = image(centre)) {
    card->SetLeft(t.HandCenterX);
    card->SendToBack();
  }
  for (int j = centre + 1; j < own.CardCount; ++j) {
    toolkit::Image* before = image(j - 1);
    toolkit::Image* card = image(j);
    if (!card || !before) continue;
    card->SetLeft(before->Left() + spacing);
    card->BringToFront();
  }
  for (int j = centre - 1; j >= 0; --j) {
    toolkit::Image* after = image(j + 1);
    toolkit::Image* card = image(j);
    if (!card || !after) continue;
    card->SetLeft(after->Left() - spacing);
    card->SendToBack();
  }
  for (int j = 0; j < own.CardCount; ++j) {
    if (toolkit::Image* card = image(j)) card->SetVisible(true);
  }
  BringControlsOverHand(c);
}

}  // namespace pelmark::table
