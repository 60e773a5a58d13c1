// The table window's mouse input for the hand: own cards raised and lowered and lifted by the
// hover, right clicks that play, the play-operation buttons with the hint and the previous-trick
// view, the bid buttons, and the pointer on the bare table putting hover pictures back.
#include <algorithm>

#include "common/card.h"
#include "connection/connection.h"
#include "chat/chat.h"
#include "hand/hand.h"
#include "hand/internal.h"
#include "hand/play_forms.h"
#include "pictures/tables.h"
#include "protocol/messages.h"
#include "rules/rules.h"
#include "sound/settings.h"
#include "sound/sound.h"
#include "table/table.h"

namespace pelmark::hand {

namespace {

using table::MainForm;

// The pointer may sit this close to the lifted card's left edge without moving the lift, and the
// card's lowest pixels never lift it.
constexpr double kEdgeMargin = 3;
constexpr double kFootMargin = 6;
// Pixels a hovered card rises above HandTop. A card whose Top is exactly HandTop - kHoverLift
// counts as hover-lifted, not selected.
constexpr int kHoverLift = 5;

// A right click plays only when it is the own turn and the session allows play; with either
// missing, it just resets the timeout count.
bool MayAct(const Client& c) { return c.hand.MyTurn && c.session.PlayAllowed; }

// RightClickPlay is set before PlaySelectedCards runs, and BossHidden is cleared after it.
void RightClickPlay(Client& c) {
  c.table.RightClickPlay = true;
  PlaySelectedCards(c);
  c.table.BossHidden = false;
}

toolkit::Image& Own(Client& c, int index) { return c.MainForm->cardImage0[index]; }

// Drops the hover lift of the card still lifted.
void DropHoverLift(Client& c) {
  table::TableState& t = c.table;
  // HoverCard is -1 when nothing is lifted. The Exists check keeps a stale index from reaching
  // cardImage0.
  if (t.HoverCard < 0 || !c.MainForm->cardImage0.Exists(t.HoverCard)) return;
  toolkit::Image& lifted = Own(c, t.HoverCard);
  // Only a card still at the exact hover height comes down. A card raised by a click sits higher,
  // so it keeps its place and HoverCard stays set.
  if (lifted.Top() == t.HandTop - kHoverLift) {
    lifted.SetTop(t.HandTop);
    t.HoverCard = -1;
  }
}

std::string OperationPicture(const Client& c, int i, bool hover) {
  // Entries run three apart for buttons 0 to 2 and two apart after that. For example, i=0→0, 1→3,
  // 2→6, 3→9, 4→11 and 5→13, and hover adds one.
  const int entry = i <= 2 ? 3 * i : 2 * i + 3;
  return c.pictures.OperationPics(entry + (hover ? 1 : 0));
}

std::string BidButtonPicture(const Client& c, int i, bool hover) {
  const int h = hover ? 1 : 0;
  // Bid buttons 0 to 2 take Jiaofen entries 0, 2 and 4. Button 3 shares operation button 2's
  // entries 6 and 7. Buttons 4 to 6 take Double entries 1, 3 and 5 (2*4-7=1).
  if (i <= 2) return c.pictures.JiaofenPics(2 * i + h);
  if (i == 3) return c.pictures.OperationPics(6 + h);
  return c.pictures.DoublePics(2 * i - 7 + h);
}

// The own pass, the play buttons left disabled with their resting pictures.
void PassAndRestButtons(Client& c) {
  detail::PassOwnTurn(c);
  MainForm& f = *c.MainForm;
  // Only the play, hint and pass buttons (0 to 2 in OperationClick) are disabled. Sort, previous
  // trick and lower stay usable.
  for (int k = 0; k <= 2; ++k) {
    f.Operation[k].SetEnabled(false);
    detail::LoadPicture(f.Operation[k], OperationPicture(c, k, false));
  }
}

void PassWithoutCandidate(Client& c) {
  PassAndRestButtons(c);
  HideChuPai(c);
}

// The first press searches the prompts for the play to beat. Each press then raises the cards of
// the next prompt, cycling through Hints.
void Hint(Client& c) {
  sound::PlayHint(c);
  c.session.TimeoutCount = 0;
  rules::RulesState& r = c.rules;
  // On a free lead there is nothing to beat, so the press only sounds and resets the timeout
  // count.
  if (r.LastType == kFreeLead) return;
  // Prompts are searched only while HintsReady is false, so later presses just step through the
  // cached Hints.
  if (!r.HintsReady) {
    rules::FindPrompts(r, c.custom[0], c.hand, r.LastType, r.LastCount,
                       std::span<const std::int16_t>(r.LastRanks.data(), r.LastRanks.size()));
    r.HintsReady = true;
  }
  // When no prompt beats the last play, the hint passes the turn and hides the ChuPai form.
  if (r.HintCount <= 0) {
    PassWithoutCandidate(c);
    return;
  }
  // Earlier raised cards come down first, so only the hinted cards end up raised.
  LowerRaisedCards(c);
  if (r.HintIndex < r.HintCount) {
    const rules::ReadingRow& hint = r.Hints[static_cast<std::size_t>(r.HintIndex)];
    const std::int16_t m = rules::HintCardCount(hint[rules::kTypeColumn], r.LastCount);
    std::array<bool, kMaxHandCards> taken{};
    rules::HintCardSlots(c.custom[0], hint, m, taken);
    MainForm& f = *c.MainForm;
    // The clamp keeps the slot index inside Cards and taken even if CardCount is out of range.
    for (int slot = 0; slot < std::clamp<int>(c.custom[0].CardCount, 0, kMaxHandCards); ++slot) {
      if (!taken[static_cast<std::size_t>(slot)]) continue;
      const int image = c.custom[0].Cards[static_cast<std::size_t>(slot)].ImageIndex;
      if (image < 0 || image >= kMaxHandCards) continue;
      toolkit::Image& card = f.cardImage0[image];
      // Hinted cards get the same lift as a left click, a fifth of the card's height.
      card.SetTop(c.table.HandTop - card.Height() / 5);
    }
    // A nonzero RaisedCount also stops CardMouseMove from hover-lifting.
    c.table.RaisedCount = m;
  }
  // HintCount is above zero here, so the modulo is defined. With 3 prompts the index runs 0, 1, 2,
  // 0.
  r.HintIndex = static_cast<std::int16_t>((r.HintIndex + 1) % r.HintCount);
}

void PassButton(Client& c) {
  sound::PlayPass(c);
  c.session.TimeoutCount = 0;
  // A free lead cannot be passed.
  if (c.rules.LastType == kFreeLead) return;
  PassAndRestButtons(c);
}

void SortButton(Client& c) {
  if (!c.hand.InGame) return;
  table::TableState& t = c.table;
  // Whether UcDiZhu shows becomes the wildFirst flag of both sorts. Each press toggles between
  // value order and grouped order.
  const bool wildFirst = c.MainForm->UcDiZhu.Visible();
  t.SortMode = !t.SortMode;
  if (t.SortMode) {
    table::SortHandByValue(c, 0, c.custom[0].CardCount, wildFirst, 0);
  } else {
    table::SortHandByGroups(c, 0, c.custom[0].CardCount, wildFirst);
  }
}

void ShowRow(Client& c, int p, const ShownRow& row, bool show) {
  auto& images = table::CardImages(c, p);
  // A row holds image indices, with its count stored at kShownCount. Both the count and each index
  // are bounded by kShownCount.
  for (int k = 0; k < std::clamp<int>(row[kShownCount], 0, kShownCount); ++k) {
    const int index = row[static_cast<std::size_t>(k)];
    if (index < 0 || index >= kShownCount) continue;
    images[index].SetVisible(show);
    if (show) images[index].BringToFront();
  }
}

void OperationButtonsToFront(Client& c) {
  for (int k = 0; k <= 2; ++k) {
    if (c.MainForm->Operation[k].Visible()) c.MainForm->Operation[k].BringToFront();
  }
}

void PreviousTrick(Client& c) {
  HandState& h = c.hand;
  if (!h.InGame || !h.LastTrickAvail) return;
  MainForm& f = *c.MainForm;
  // Clearing LastTrickAvail blocks a second press until TimerformerTick sets it again.
  h.LastTrickAvail = false;
  for (int k = 0; k < kWildFrames; ++k) f.imgQykuang[k].SetVisible(false);
  for (int p = 0; p < kSeats; ++p) {
    ShowRow(c, p, h.TableShown[static_cast<std::size_t>(p)], false);
    ShowRow(c, p, h.PriorShown[static_cast<std::size_t>(p)], true);
    // FormerShown records what is now shown, so the tick can hide exactly those cards.
    h.FormerShown[static_cast<std::size_t>(p)] = h.PriorShown[static_cast<std::size_t>(p)];
  }
  // The buttons are brought to the front again because the shown cards were just brought over
  // them.
  OperationButtonsToFront(c);
  f.Timerformer.SetEnabled(true);
}

}  // namespace

void CardMouseDown(Client& c, int index, int button) {
  if (!detail::TableLaidOut(c) || !c.MainForm->cardImage0.Exists(index)) return;
  table::TableState& t = c.table;
  if (button == toolkit::kRightButton) {
    if (!c.session.LoggedIn) return;
    c.session.TimeoutCount = 0;
    if (MayAct(c)) RightClickPlay(c);
    return;
  }
  if (button != toolkit::kLeftButton || !table::IsHandCardImage(c, index)) return;
  toolkit::Image& card = Own(c, index);
  // A card at HandTop or at hover height is raised, and anything higher is lowered. For example,
  // with HandTop 400 and height 100, Top 395 rises to 380, while Top 380 goes back to 400.
  if (card.Top() >= t.HandTop - kHoverLift) {
    card.SetTop(t.HandTop - card.Height() / 5);
    ++t.RaisedCount;
    sound::PlayCardRaised(c);
  } else {
    card.SetTop(t.HandTop);
    // LoweredCard keeps the card just lowered from being hover-lifted again while the pointer
    // stays on it.
    t.LoweredCard = static_cast<std::int16_t>(index);
    --t.RaisedCount;
    sound::PlayCardLowered(c);
  }
}

void CardMouseMove(Client& c, int index, double x, double y) {
  if (!detail::TableLaidOut(c) || !c.MainForm->cardImage0.Exists(index)) return;
  table::TableState& t = c.table;
  // With HoverOn, any lift is dropped and the check below then returns, so hover lifting stays
  // off.
  if (t.HoverOn) DropHoverLift(c);
  toolkit::Image& card = Own(c, index);
  // Only a card at rest is lifted, and only while no card is raised.
  if (card.Top() != t.HandTop || t.RaisedCount != 0 || t.HoverOn) return;
  const SeatRec& own = c.custom[0];
  if (t.HoverCard >= 0) {
    int s = -1;
    for (int k = 0; k < std::clamp<int>(own.CardCount, 0, kMaxHandCards); ++k) {
      if (own.Cards[static_cast<std::size_t>(k)].ImageIndex == t.HoverCard) s = k;
    }
    // x is in the hovered card's coordinates. If the lifted card's Left is 120 and its left
    // neighbour's is 100, then d=20, and x between 17 and 23 keeps the lift.
    if (s > 0 && own.Cards[static_cast<std::size_t>(s - 1)].ImageIndex == index) {
      // On the lifted card's left neighbour, near the lifted card's edge: the lift stays.
      const double d = Own(c, t.HoverCard).Left() - card.Left();
      if (d - kEdgeMargin < x && x < d + kEdgeMargin) return;
    }
  }
  // The lowest kFootMargin pixels never lift a card. With height 100, any y above 94 is ignored.
  if (y > card.Height() - kFootMargin) return;
  if (index == t.LoweredCard) return;
  t.LoweredCard = -1;
  if (card.MousePointer() != table::kHandPointer) card.SetMousePointer(table::kHandPointer);
  // The old lift is dropped before the new card rises, so at most one card is hover-lifted.
  DropHoverLift(c);
  card.SetTop(t.HandTop - kHoverLift);
  t.HoverCard = static_cast<std::int16_t>(index);
}

void TableMouseDown(Client& c, int button) {
  // Popups close on any click, even before log-in or layout.
  ClosePopups(c);
  if (!c.session.LoggedIn || !detail::TableLaidOut(c)) return;
  c.session.TimeoutCount = 0;
  if (button == toolkit::kRightButton && MayAct(c)) RightClickPlay(c);
}

void Pic2MouseDown(Client& c, int button) {
  if (!c.session.LoggedIn || !detail::TableLaidOut(c)) return;
  // This plays like RightClickPlay but resets the timeout count only when a play happens. The
  // boards and chat windows hide on any button.
  if (button == toolkit::kRightButton && MayAct(c)) {
    c.table.RightClickPlay = true;
    PlaySelectedCards(c);
    c.session.TimeoutCount = 0;
    c.table.BossHidden = false;
  }
  detail::HideBoards(c);
  if (c.huifu) chat::huifu(c).SetVisible(false);
  if (c.Talk) chat::Talk(c).SetVisible(false);
}

void LocationMouseMove(Client& c) {
  if (!detail::TableLaidOut(c)) return;
  RestoreStoreAndPhraseButtons(c);
  DropHoverLift(c);
  c.table.LoweredCard = -1;
}

void TableMouseMove(Client& c) {
  if (!detail::TableLaidOut(c)) return;
  MainForm& f = *c.MainForm;
  table::TableState& t = c.table;
  RestoreHoveredButtons(c);
  HideTableTips(c);
  // Clearing the hover flags lets the next OperationMouseMove or BidButtonMouseMove load its hover
  // picture again.
  for (int i = 0; i <= 5; ++i) {
    if (!t.OperationHover[static_cast<std::size_t>(i)]) continue;
    t.OperationHover[static_cast<std::size_t>(i)] = false;
    detail::LoadPicture(f.Operation[i], OperationPicture(c, i, false));
  }
  for (int i = 0; i <= 6; ++i) {
    if (!t.JiaofenHover[static_cast<std::size_t>(i)]) continue;
    t.JiaofenHover[static_cast<std::size_t>(i)] = false;
    detail::LoadPicture(f.btnJiaofen[i], BidButtonPicture(c, i, false));
  }
  if (f.lblShow.Visible()) f.lblShow.SetVisible(false);
  DropHoverLift(c);
  t.LoweredCard = -1;
  if (c.vchat.CaptureOn && f.Tiplbl.Visible()) f.Tiplbl.SetVisible(false);
}

void OperationClick(Client& c, int index) {
  HideChuPai(c);
  if (!c.session.LoggedIn || !detail::TableLaidOut(c)) return;
  // Buttons 0 to 2 need PlayAllowed. Sort, previous trick and lower work without it.
  if (index <= 2 && !c.session.PlayAllowed) return;
  switch (index) {
    case 0:
      PlaySelectedCards(c);
      c.session.TimeoutCount = 0;
      c.table.BossHidden = false;
      break;
    case 1: Hint(c); break;
    case 2: PassButton(c); break;
    case 3: SortButton(c); break;
    case 4: PreviousTrick(c); break;
    case 5: LowerRaisedCards(c); break;
    default: break;
  }
}

void OperationMouseMove(Client& c, int index) {
  if (!detail::TableLaidOut(c) || index < 0 || index > 5) return;
  bool& hover = c.table.OperationHover[static_cast<std::size_t>(index)];
  // The flag keeps every pointer move from reloading the picture. TableMouseMove clears it.
  if (hover) return;
  hover = true;
  detail::LoadPicture(c.MainForm->Operation[index], OperationPicture(c, index, true));
}

void TimerformerTick(Client& c) {
  if (!detail::TableLaidOut(c)) return;
  MainForm& f = *c.MainForm;
  HandState& h = c.hand;
  // The timer fires once per PreviousTrick. The tick hides the former trick, zeroes its counts and
  // shows the current table cards again.
  f.Timerformer.SetEnabled(false);
  for (int p = 0; p < kSeats; ++p) {
    ShownRow& former = h.FormerShown[static_cast<std::size_t>(p)];
    ShowRow(c, p, former, false);
    former[kShownCount] = 0;
    // In the own turn the own table cards stay hidden.
    if (p == 0 && f.Operation[0].Visible()) continue;
    ShowRow(c, p, h.TableShown[static_cast<std::size_t>(p)], true);
  }
  OperationButtonsToFront(c);
  // This lets PreviousTrick run again.
  h.LastTrickAvail = true;
}

void BidButtonClick(Client& c, int index) {
  if (!c.session.LoggedIn || !detail::TableLaidOut(c) || index < 0 || index > 6) return;
  // Maps the button index to the decision byte sent, so index 2 sends 3 and index 3 sends 0.
  static constexpr std::uint8_t kValues[] = {1, 2, 3, 0, 1, 1, 0};
  c.session.BidClockIsBid = false;
  c.MainForm->Number.SetVisible(false);
  c.MainForm->Time_Img.SetVisible(false);
  CloseDecisionTurn(c);
  protocol::BidMsg bid;
  bid.seatBit = c.custom[0].SeatBit;
  bid.decision = kValues[index];
  protocol::MessageBlock msg = bid.Build();
  connection::SendMsg(c, msg);
}

void BidButtonMouseMove(Client& c, int index) {
  if (!detail::TableLaidOut(c) || index < 0 || index > 6) return;
  bool& hover = c.table.JiaofenHover[static_cast<std::size_t>(index)];
  if (hover) return;
  hover = true;
  detail::LoadPicture(c.MainForm->btnJiaofen[index], BidButtonPicture(c, index, true));
}

}  // namespace pelmark::hand

namespace pelmark::hand {

void WirePlayEvents(Client& c) {
  MainForm& f = *c.MainForm;
  // Each lambda holds c by reference, so the Client must outlive the forms whose events are set
  // here.
  f.cardImage0.MouseDown = [&c](int index, int button, int, double, double) { CardMouseDown(c, index, button); };
  f.cardImage0.MouseMove = [&c](int index, int, int, double x, double y) { CardMouseMove(c, index, x, y); };
  f.Pic1.MouseDown = [&c](int button, int, double, double) { TableMouseDown(c, button); };
  f.bombPlayer.MouseDown = [&c](int button, int, double, double) { TableMouseDown(c, button); };
  f.Pic2.MouseDown = [&c](int button, int, double, double) { Pic2MouseDown(c, button); };
  f.Pic1.MouseMove = [&c](int, int, double, double) { TableMouseMove(c); };
  f.imgLocation.MouseMove = [&c](int, int, double, double) { LocationMouseMove(c); };
  f.Operation.Click = [&c](int index) { OperationClick(c, index); };
  f.Operation.MouseMove = [&c](int index, int, int, double, double) { OperationMouseMove(c, index); };
  f.Timerformer.OnTimer = [&c] { TimerformerTick(c); };
  f.btnJiaofen.Click = [&c](int index) { BidButtonClick(c, index); };
  f.btnJiaofen.MouseMove = [&c](int index, int, int, double, double) { BidButtonMouseMove(c, index); };

  // The forms are made only once. A later call just rebinds their handlers.
  if (!c.ChuPai) c.ChuPai = c.MakeForm<ChuPaiForm>(c.loop);
  c.ChuPai->Label1.Click = [&c] { HideChuPai(c); };
  // The desktop's close is the notice's own close box.
  c.ChuPai->CloseRequest = [&c] { HideChuPai(c); };
  if (!c.frmSelect) c.frmSelect = c.MakeForm<SelectForm>(c.loop);
  SelectForm& s = *c.frmSelect;
  s.Load = [&c] { ChooserLoad(c); };
  s.MouseMove = [&c](int, int, double, double) { ChooserMouseMove(c); };
  s.imgnext.MouseMove = [&c](int, int, double, double) { ChooserNextMouseMove(c); };
  s.imgCancel.MouseMove = [&c](int, int, double, double) { ChooserCancelMouseMove(c); };
  s.imgnext.Click = [&c] { ChooserNextClick(c); };
  s.imgCancel.Click = [&c] { ChooserCancelClick(c); };
  // Closed from the desktop, the chooser cancels: an unload alone would leave the table
  // disabled under it until the turn's clock ran out.
  s.CloseRequest = [&c] { ChooserCancelClick(c); };
  s.lbSelect.Click = [&c](int index) { ChooserLabelClick(c, index); };
}

}  // namespace pelmark::hand
