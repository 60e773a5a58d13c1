// Card faces and the two orders of a hand. The sorts exchange only the cards' codes between
// slots, never their pictures, so the pictures of the own row never move sideways.
#include <algorithm>
#include <array>
#include <cstdint>

#include "connection/connection.h"
#include "table/internal.h"
#include "table/table.h"

namespace pelmark::table {

namespace {

constexpr int kSlots = kMaxHandCards;
constexpr int kLastCardPicture = 63;  // the picture table's last entry

// A picture code no card can have: above 127, or a low nibble below 3 in a row of the table
// that holds no joker or back there.
bool IsNoCardFace(int code) {
  if (code < 0 || code > 127) return true;
  const int row = code / 16;
  const bool rowWithoutLowCodes = row == 0 || row == 2 || row == 3 || row == 4 || row == 6 || row == 7;
  return code % 16 < 3 && rowWithoutLowCodes;
}

// A face that cannot be drawn takes the player back to the hall, the table minimised.
void RefuseCardFace(Client& c) {
  c.MainForm->SetWindowState(toolkit::kMinimized);
  connection::RestoreHall(c);
}

// The value key: rank then suit bit, with the wild flag above them when wild cards go first.
// Read unsigned, so that a card id of 128 or more does not turn the key negative.
std::uint32_t ValueKey(CardCode code, bool wildFirst) {
  return CardBits(code) & (wildFirst ? 0xFFFFFFu : 0xFFFFu);
}

struct Range {
  int first = 0;
  int end = 0;  // one past the last slot
};

// The slots a sort may touch: never past slot 19.
Range SortRange(int start, int count) {
  const int first = std::clamp(start, 0, kSlots);
  return {first, std::clamp(first + std::max(count, 0), first, kSlots)};
}

bool ValidPicture(int index) { return index >= 0 && index < kSlots; }

// Redraws the own slots whose card changed and shows them in slot order, each over its left
// neighbour; `lower` puts every card back on the hand row.
void RedrawOwnRow(Client& c, Range r, const std::array<CardCode, kSlots>& before, bool lower) {
  MainForm& f = *c.MainForm;
  SeatRec& own = c.custom[0];
  for (int k = r.first; k < r.end; ++k) {
    const int index = own.Cards[k].ImageIndex;
    if (!ValidPicture(index)) continue;
    if (own.Cards[k].Code != before[k]) ShowCardImage(c, 0, index, CardPicture(own.Cards[k].Code));
    if (c.Ended()) return;
    toolkit::Image& card = f.cardImage0[index];
    if (lower) card.SetTop(c.table.HandTop);
    card.BringToFront();
    card.SetVisible(true);
  }
}

void HideRange(Client& c, int p, Range r) {
  auto& images = CardImages(c, p);
  for (int k = r.first; k < r.end; ++k) {
    const int index = c.custom[p].Cards[k].ImageIndex;
    if (ValidPicture(index)) images[index].SetVisible(false);
  }
}

std::array<CardCode, kSlots> Codes(const SeatRec& seat) {
  std::array<CardCode, kSlots> codes{};
  for (int k = 0; k < kSlots; ++k) codes[k] = seat.Cards[k].Code;
  return codes;
}

}  // namespace

toolkit::ControlArray<toolkit::Image>& CardImages(Client& c, int p) {
  MainForm& f = *c.MainForm;
  if (p == 1) return f.cardImage1;
  if (p == 2) return f.cardImage2;
  return f.cardImage0;
}

void ShowCardImage(Client& c, int p, int index, int code) {
  // Codes 64 to 127 pass the test but have no picture: refused the same way.
  if (IsNoCardFace(code) || code > kLastCardPicture) {
    RefuseCardFace(c);
    return;
  }
  if (!ValidPicture(index)) return;
  auto& images = CardImages(c, p);
  if (!images.Exists(index)) return;
  detail::LoadEntry(c.pictures.CardPics(code), images[index]);
}

bool IsHandCardImage(const Client& c, int index) {
  const SeatRec& own = c.custom[0];
  const int count = std::clamp<int>(own.CardCount, 0, kSlots);
  for (int k = 0; k < count; ++k) {
    if (own.Cards[k].ImageIndex == index) return true;
  }
  return false;
}

void SortHandByValue(Client& c, int p, int count, bool wildFirst, int start) {
  if (p < 0 || p >= kSeats) return;
  SeatRec& seat = c.custom[p];
  const Range r = SortRange(start, count);
  const auto before = Codes(seat);
  if (p == 0) HideRange(c, 0, r);
  for (int i = r.first; i + 1 < r.end; ++i) {
    for (int j = i + 1; j < r.end; ++j) {
      if (ValueKey(seat.Cards[i].Code, wildFirst) < ValueKey(seat.Cards[j].Code, wildFirst)) {
        std::swap(seat.Cards[i].Code, seat.Cards[j].Code);
      }
    }
  }
  if (p == 0) {
    RedrawOwnRow(c, r, before, true);
  } else {
    // A revealed hand: a row centred on the seat's anchor, 0.22 card widths apart.
    auto& images = CardImages(c, p);
    const int n = r.end - r.first;
    for (int k = r.first; k < r.end; ++k) {
      const int index = seat.Cards[k].ImageIndex;
      if (!ValidPicture(index)) continue;
      toolkit::Image& card = images[index];
      card.SetVisible(false);
      ShowCardImage(c, p, index, CardPicture(seat.Cards[k].Code));
      if (c.Ended()) return;
      card.SetTop(seat.RevealTop - 1.5 * card.Height());
      card.SetLeft(seat.ShowLeft - (n * 0.11 + 0.39) * detail::X(c, 80) +
                   (k - r.first) * 0.22 * card.Width());
      card.BringToFront();
      card.SetVisible(true);
    }
  }
  c.table.RaisedCount = 0;
  BringControlsOverHand(c);
}

void SortHandByGroups(Client& c, int p, int count, bool wildFirst) {
  (void)p;  // always the own hand
  SeatRec& own = c.custom[0];
  MainForm& f = *c.MainForm;
  const Range r = SortRange(0, count);
  const auto before = Codes(own);

  // Group sizes by rank; wild cards count apart from their rank when they go first.
  std::array<int, kRankSlots> group{};
  for (int k = r.first; k < r.end; ++k) {
    const int rank = CardRank(own.Cards[k].Code);
    if (rank < kRankSlots) ++group[rank];
    if (wildFirst && IsWild(own.Cards[k].Code) && rank < kRankSlots) --group[rank];
  }
  auto groupOf = [&](CardCode code) {
    if (wildFirst && IsWild(code)) return 10;
    const int rank = CardRank(code);
    return rank < kRankSlots ? group[rank] : 0;
  };
  auto lower = [&](CardCode a, CardCode b) {
    const int ga = groupOf(a), gb = groupOf(b);
    if (ga != gb) return ga < gb;
    return ValueKey(a, wildFirst) < ValueKey(b, wildFirst);
  };

  HideRange(c, 0, r);
  for (int i = r.first; i + 1 < r.end; ++i) {
    for (int j = i + 1; j < r.end; ++j) {
      CardSlot& a = own.Cards[i];
      CardSlot& b = own.Cards[j];
      if (!lower(a.Code, b.Code)) continue;
      std::swap(a.Code, b.Code);
      // A raised card stays raised in its new slot.
      if (ValidPicture(a.ImageIndex) && ValidPicture(b.ImageIndex)) {
        toolkit::Image& ia = f.cardImage0[a.ImageIndex];
        toolkit::Image& ib = f.cardImage0[b.ImageIndex];
        if (ia.Top() != ib.Top()) {
          const double top = ia.Top();
          ia.SetTop(ib.Top());
          ib.SetTop(top);
        }
      }
    }
  }
  RedrawOwnRow(c, r, before, false);
  if (c.Ended()) return;
  BringControlsOverHand(c);
}

void BringControlsOverHand(Client& c) {
  MainForm& f = *c.MainForm;
  for (toolkit::Control* over :
       std::initializer_list<toolkit::Control*>{&f.imgLocation, &f.Location, &f.imgword1, &f.imgword2, &f.Bank}) {
    over->BringToFront();
  }
}

void BringHandToFront(Client& c) {
  MainForm& f = *c.MainForm;
  const SeatRec& own = c.custom[0];
  for (int slot = 0; slot < std::clamp<int>(own.CardCount, 0, kSlots); ++slot) {
    const int image = own.Cards[static_cast<std::size_t>(slot)].ImageIndex;
    if (ValidPicture(image) && f.cardImage0.Exists(image)) f.cardImage0[image].BringToFront();
  }
  BringControlsOverHand(c);
}

}  // namespace pelmark::table
