// The local play: the raised cards read as combinations, played, refused with the notice, or
// offered in the reading chooser; the pass; the one routine that lowers the raised cards.
#include <algorithm>
#include <array>

#include "common/card.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "hand/internal.h"
#include "hand/play_forms.h"
#include "pictures/loader.h"
#include "protocol/messages.h"
#include "rules/rules.h"
#include "sound/sound.h"
#include "table/table.h"

namespace pelmark::hand {

namespace detail {

// A card counts as raised when its image's top lies more than 5 above HandTop. With HandTop 400, a
// top of 396 is skipped (396 >= 395) and a top of 380 is taken. slots keeps each card's hand slot
// so the caller can mark CardSelected, and wildN counts the cards taken in the wild pass.
Selection CollectSelection(Client& c, bool handImagesOnly) {
  Selection out;
  const table::MainForm& f = *c.MainForm;
  const SeatRec& own = c.custom[0];
  // The clamp keeps a bad CardCount from indexing past the Cards array.
  const int count = std::clamp<int>(own.CardCount, 0, kMaxHandCards);
  // Natural cards first, then the wild cards: the analysis expects them in that order.
  for (bool wildPass : {false, true}) {
    for (int slot = 0; slot < count; ++slot) {
      const CardSlot& card = own.Cards[static_cast<std::size_t>(slot)];
      if (IsWild(card.Code) != wildPass) continue;
      const int image = card.ImageIndex;
      // Images that are out of range or not loaded are skipped rather than read.
      if (image < 0 || image >= kMaxHandCards || !f.cardImage0.Exists(image)) continue;
      if (f.cardImage0[image].Top() >= c.table.HandTop - 5) continue;
      if (handImagesOnly && !table::IsHandCardImage(c, image)) continue;
      // Each slot passes the wild test in exactly one of the two passes, so out.n never exceeds
      // count and so never exceeds kMaxHandCards.
      out.cards[static_cast<std::size_t>(out.n)] = card;
      out.slots[static_cast<std::size_t>(out.n)] = static_cast<std::int16_t>(slot);
      ++out.n;
      if (wildPass) ++out.wildN;
    }
  }
  return out;
}

// A free lead is beaten by any reading. Otherwise the first n ranks of the row are copied into a
// zero-filled array, and rules::BeatsPlay compares them and the row's type against the last play's
// ranks, count and type.
bool ReadingBeats(Client& c, int row, int n) {
  if (c.rules.LastType == kFreeLead) return true;
  const rules::ReadingRow& reading = c.rules.Readings[static_cast<std::size_t>(row)];
  std::array<std::int16_t, kMaxHandCards> ranks{};
  for (int k = 0; k < n; ++k) ranks[static_cast<std::size_t>(k)] = reading[static_cast<std::size_t>(rules::kRankColumn + k)];
  // The comparison sorts both lists; the play to beat stays sorted as it always is.
  return rules::BeatsPlay(ranks, static_cast<std::int16_t>(n), reading[rules::kTypeColumn], c.rules.LastRanks,
                          c.rules.LastCount, c.rules.LastType);
}

// Turns clicks on the hand's card images on or off. PlaySelectedCards uses it to lock the hand
// while a request is being worked out.
void SetHandEnabled(Client& c, bool enabled) {
  table::MainForm& f = *c.MainForm;
  const SeatRec& own = c.custom[0];
  for (int slot = 0; slot < std::clamp<int>(own.CardCount, 0, kMaxHandCards); ++slot) {
    const int image = own.Cards[static_cast<std::size_t>(slot)].ImageIndex;
    if (image >= 0 && image < kMaxHandCards && f.cardImage0.Exists(image)) f.cardImage0[image].SetEnabled(enabled);
  }
}

void StopOwnClock(Client& c) {
  c.conn.SoftTimers[connection::kPlayClockSlot].Stop();
  c.MainForm->Number.SetVisible(false);
  c.MainForm->Time_Img.SetVisible(false);
}

// Nothing is sent once the session no longer allows play.
void SendPass(Client& c) {
  if (!c.session.PlayAllowed) return;
  protocol::MessageBlock msg = protocol::PlayMsg::Pass(c.custom[0].SeatBit).Build();
  connection::SendMsg(c, msg);
}

// The clock is stopped, MyTurn is cleared and the buttons are hidden before the pass goes out, and
// the raised cards come down so the next turn starts from a flat row.
void PassOwnTurn(Client& c) {
  StopOwnClock(c);
  c.hand.MyTurn = false;
  for (int k = 0; k <= 2; ++k) c.MainForm->Operation[k].SetVisible(false);
  LowerRaisedCards(c);
  SendPass(c);
}

// A soft bomb uses the defaults: stretch 1 and top 235. A hard bomb uses top 80 and a rocket top
// 90, both with stretch 4. left arrives already scaled, while top is scaled here by ScaleY.
bool RunBombAnimation(Client& c, int type, double left, int firstWaitMs, int rocketWaitMs) {
  table::MainForm& f = *c.MainForm;
  const double sx = c.table.ScaleX;
  const double sy = c.table.ScaleY;
  int picture = kSoftBombPicture;
  int stretch = 1;
  double top = 235;
  if (type == kHardBomb) {
    picture = kHardBombPicture;
    stretch = 4;
    top = 80;
  } else if (type == kRocket) {
    picture = kRocketPicture;
    stretch = 4;
    top = 90;
  }
  f.bombPlayer.SetVisible(false);
  f.bombPlayer.SetStretch(stretch);
  f.bombPlayer.SetWidth(225 * sx);
  f.bombPlayer.SetHeight(225 * sy);
  f.bombPlayer.SetLeft(left);
  f.bombPlayer.SetTop(top * sy);
  f.bombPlayer.LoadAnimatedResource(picture, "GIF");
  f.bombPlayer.SetLoops(1);
  f.bombPlayer.BringToFront();
  // The player is loaded but stays hidden through the first wait, and is shown only if that wait
  // was not cut short.
  if (!table::WaitInHand(c, firstWaitMs)) return false;
  f.bombPlayer.SetVisible(true);
  // The operation buttons are lifted above the animation so they stay visible and clickable.
  for (int k = 0; k <= 2; ++k) f.Operation[k].BringToFront();
  // Only a rocket takes the second wait.
  if (type == kRocket && !table::WaitInHand(c, rocketWaitMs)) return false;
  return true;
}

}  // namespace detail

namespace {

using detail::Selection;
using table::MainForm;

// Waits in milliseconds for the local player's own bombs. A rocket waits 80 before it is shown and
// then 70 more; the bombs wait only 70.
constexpr int kOwnBombWaitMs = 70;
constexpr int kOwnRocketWaitMs = 80;

// Centres the notice on the main form. The chooser path passes false so the notice does not take
// the focus.
void ShowNotice(Client& c, bool toFront) {
  if (!c.ChuPai) return;
  ChuPaiForm& notice = *c.ChuPai;
  const MainForm& f = *c.MainForm;
  notice.LoadForm();
  notice.SetLeft(f.Left() + (f.Width() - notice.Width()) / 2);
  notice.SetTop(f.Top() + (f.Height() - notice.Height()) / 2);
  notice.SetVisible(true);
  if (toFront) notice.SetFocus();
}

// The play's sounds, voice and bomb animation; false when a reset ended a wait.
bool OwnPlayEffects(Client& c, int type, int n, bool chosen) {
  // Combinations below kSoftBomb only get their combination sound. Bombs get the bomb voice first,
  // then the animation, then the combination sound.
  if (type < kSoftBomb) {
    sound::PlayComboEffect(c, 0, type, n);
    return true;
  }
  sound::PlayVoice(c, 0, sound::VoiceCategory::kBomb);
  const double sx = c.table.ScaleX;
  double left = 400 * sx;
  // A hard bomb on a small screen that was not picked in the chooser stands at a fixed 130. With
  // ScaleX 0.8 that gives 130, but 208 (260 × 0.8) when the reading was chosen.
  if (type == kHardBomb) left = (!chosen && sx < 1) ? 130 : 260 * sx;
  if (type == kRocket) left = 420 * sx;
  const int first = type == kRocket ? kOwnRocketWaitMs : kOwnBombWaitMs;
  if (!detail::RunBombAnimation(c, type, left, first, kOwnBombWaitMs)) return false;
  sound::PlayComboEffect(c, 0, type, n);
  return true;
}

// The pass branch of a request with nothing raised.
void PassRequest(Client& c) {
  // The pass sound plays even for a lead, which then returns without passing.
  sound::PlayPass(c);
  if (c.rules.LastType == kFreeLead) return;  // a lead cannot be passed
  detail::PassOwnTurn(c);
  HideChuPai(c);
}

// Writes a caption for each reading, up to kLabels of them, but enables and shows only the first
// four. Those four are page one, and ChooserNextClick reveals the rest. The main form stays
// disabled until CloseChooser or ChooserLabelClick enables it again.
void OpenChooser(Client& c, int n) {
  if (!c.frmSelect) return;
  SelectForm& chooser = *c.frmSelect;
  chooser.LoadForm();
  const int count = std::clamp<int>(c.rules.ReadingCount, 0, SelectForm::kLabels);
  for (int r = 0; r < count; ++r) {
    chooser.lbSelect[r].SetCaption(ReadingText(c.rules.Readings[static_cast<std::size_t>(r)], n));
    if (r < 4) {
      chooser.lbSelect[r].SetEnabled(true);
      chooser.lbSelect[r].SetVisible(true);
    }
  }
  c.MainForm->SetEnabled(false);
  chooser.Show();
}

}  // namespace

// Joins the names of the first n ranks and skips any rank outside kLowestRank to kBigJoker. For
// example, two positions of rank kLowestRank give "33".
std::string ReadingText(const rules::ReadingRow& reading, int n) {
  static const char* const kNames[] = {"3", "4", "5", "6",  "7", "8",    "9",   "10",
                                       "J", "Q", "K", "A", "2", "小王", "大王"};
  std::string text;
  for (int k = 0; k < n && k < kMaxHandCards; ++k) {
    const int rank = reading[static_cast<std::size_t>(rules::kRankColumn + k)];
    if (rank >= kLowestRank && rank <= kBigJoker) text += kNames[rank - kLowestRank];
  }
  return text;
}

// Any hand card image above HandTop is set back to HandTop, and RaisedCount returns to 0. Without
// a main form it does nothing.
void LowerRaisedCards(Client& c) {
  if (!c.MainForm) return;
  MainForm& f = *c.MainForm;
  const SeatRec& own = c.custom[0];
  // Only the hand's own slots: the own cards lying on the table never come back into the row.
  for (int slot = 0; slot < std::clamp<int>(own.CardCount, 0, kMaxHandCards); ++slot) {
    const int image = own.Cards[static_cast<std::size_t>(slot)].ImageIndex;
    if (image < 0 || image >= kMaxHandCards || !f.cardImage0.Exists(image)) continue;
    if (f.cardImage0[image].Top() < c.table.HandTop) f.cardImage0[image].SetTop(c.table.HandTop);
  }
  c.table.RaisedCount = 0;
}

void HideChuPai(Client& c) {
  if (c.ChuPai && c.ChuPai->Visible()) c.ChuPai->SetVisible(false);
}

// Does nothing unless the chooser is loaded. The main form is enabled again before the chooser
// unloads, undoing OpenChooser's lock.
void CloseChooser(Client& c) {
  if (!c.frmSelect || !c.frmSelect->Loaded()) return;
  if (c.MainForm) c.MainForm->SetEnabled(true);
  c.frmSelect->UnloadForm();
}

void ClosePlayWindows(Client& c) {
  CloseChooser(c);
  HideChuPai(c);
}

// Clears the turn's state, closes the notice and the chooser, and ends an open bid turn. Controls
// are touched only when the table is laid out.
void EndTurn(Client& c) {
  ClosePlayWindows(c);
  auto& playClock = c.conn.SoftTimers[connection::kPlayClockSlot];
  // The hand's clock stops with it; the bid clock only when it counts a decision, for between
  // hands it is the ready clock.
  const bool handClock = playClock.Flag || c.session.BidClockIsBid;
  // Count is set to 0 as well as stopping the clock, so the next turn's clock starts from zero.
  playClock.Stop();
  playClock.Count = 0;
  c.hand.MyTurn = false;
  c.session.PlayAllowed = false;
  c.hand.OwnClockRuns = false;
  c.table.HoverOn = false;
  // An open bid or doubling turn closes with its buttons.
  if (c.session.BidClockIsBid) CloseDecisionTurn(c);
  if (!detail::TableLaidOut(c)) return;
  MainForm& f = *c.MainForm;
  // Nothing the turn showed is left to click: a pass or a bid for a hand that is over would go
  // to the server.
  for (int k = 0; k <= 2; ++k) {
    f.Operation[k].SetVisible(false);
    f.Operation[k].SetEnabled(false);
  }
  // The clock pictures are hidden only when they were showing the hand's clock or a bid, so a
  // running ready clock stays on screen.
  if (handClock) {
    f.Time_Img.SetVisible(false);
    f.Number.SetVisible(false);
  }
}

// Only moves the phase forward. If the phase is already at p or later, nothing changes.
void AdvanceTo(Client& c, Phase p) {
  if (client::TablePhase(c) < p) client::SetPhase(c, p);
}

// Sends a reading of the selection as the local player's play and lays its cards out on the table.
// It returns false when a wait inside MovePlayedCards or OwnPlayEffects was cut short, and callers
// then return at once without touching the hand again.
bool PlayReading(Client& c, int row, const Selection& sel, bool chosen) {
  MainForm& f = *c.MainForm;
  const rules::ReadingRow& reading = c.rules.Readings[static_cast<std::size_t>(row)];
  const int n = sel.n;
  const std::int16_t type = reading[rules::kTypeColumn];
  table::TableState& t = c.table;

  // The next turn's clock starts again from the full turn length.
  c.hand.ClockSecs = c.session.TurnSecs;
  c.hand.MyTurn = false;
  detail::StopOwnClock(c);
  for (int k = 0; k <= 2; ++k) {
    f.Operation[k].SetVisible(false);
    f.Operation[k].SetEnabled(false);
  }
  protocol::PlayMsg msg;
  msg.seatBit = c.custom[0].SeatBit;
  msg.kind = protocol::play::kKindPlay;
  msg.count = static_cast<std::uint8_t>(n);
  msg.comboType = static_cast<std::uint8_t>(type);
  msg.wildCount = static_cast<std::uint8_t>(sel.wildN);
  // The raised cards are leaving the hand, so nothing counts as raised any more.
  t.RaisedCount = 0;
  if (c.rules.LastType == kFreeLead) {
    // The lead's buttons stood further right, without the pass button; back into the row.
    const double w2 = f.Operation[2].Width();
    // With w2 at 60, Operation[0] moves 30 to the left and Operation[1] moves 48.
    f.Operation[0].SetLeft(f.Operation[0].Left() - 0.5 * w2);
    f.Operation[1].SetLeft(f.Operation[1].Left() - 0.8 * w2);
  }

  // Each position of the reading takes a card of its rank, else the next wild card.
  std::array<bool, kMaxHandCards> used{};
  int w = 0;
  // For the ranks 5,5,5 and a selection of 5, 5 and a wild card, positions 0 and 1 take the 5s and
  // position 2 takes the wild card, which is recorded as a wild entry of rank 5. The third search
  // takes any unused card, so each position always gets one of the n cards.
  for (int k = 0; k < n; ++k) {
    const int rank = reading[static_cast<std::size_t>(rules::kRankColumn + k)];
    int j = -1;
    for (int i = 0; i < n && j < 0; ++i) {
      if (!used[static_cast<std::size_t>(i)] && CardRank(sel.cards[static_cast<std::size_t>(i)].Code) == rank) j = i;
    }
    for (int i = 0; i < n && j < 0; ++i) {
      if (!used[static_cast<std::size_t>(i)] && IsWild(sel.cards[static_cast<std::size_t>(i)].Code)) j = i;
    }
    for (int i = 0; i < n && j < 0; ++i) {
      if (!used[static_cast<std::size_t>(i)]) j = i;
    }
    used[static_cast<std::size_t>(j)] = true;
    const CardSlot& card = sel.cards[static_cast<std::size_t>(j)];
    msg.cardIds[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(CardId(card.Code));
    t.MyPlayCards[static_cast<std::size_t>(k)] = card;
    // Only the first kMaxWild wild cards get wild entries; any further wild card still goes into
    // cardIds.
    if (IsWild(card.Code) && w < static_cast<int>(protocol::play::kMaxWild)) {
      msg.wildEntries[static_cast<std::size_t>(w++)] =
          protocol::PlayMsg::WildEntry(CardBits(card.Code), static_cast<std::uint8_t>(rank));
    }
  }

  t.WaitBeforeLead = false;
  if (type == kRocket) {
    // Nothing follows a rocket: the local player leads again, after a pause.
    t.WaitBeforeLead = true;
    c.rules.LastType = kFreeLead;
  } else {
    c.rules.LastType = type;
  }

  ShownRow& former = c.hand.FormerShown[0];
  // While Timerformer is enabled, the earlier play's cards are hidden now and its count, kept in
  // the last column, is set to 0.
  if (f.Timerformer.Enabled()) {
    for (int i = 0; i < std::clamp<int>(former[kShownCount], 0, kShownCount); ++i) {
      if (former[i] >= 0 && former[i] < kShownCount) f.cardImage0[former[i]].SetVisible(false);
    }
    former[kShownCount] = 0;
  }
  // The current shown row is kept as the prior one before this play overwrites it.
  c.hand.PriorShown[0] = c.hand.TableShown[0];

  const double sx = t.ScaleX;
  const double sy = t.ScaleY;
  const SeatRec& own = c.custom[0];
  const double width = f.cardImage1[0].Width();
  const double height = f.cardImage1[0].Height();
  // A direct play is laid 24 further right and down than a chosen one. With n = 5, ScaleX 1 and
  // width 100, card 0 lies at ShowLeft − 84.6 + 24 = ShowLeft − 60.6, and each next card 22
  // further right.
  const double offset = chosen ? 0 : 24;
  for (int i = 0; i < n; ++i) {
    const CardSlot& card = t.MyPlayCards[static_cast<std::size_t>(i)];
    toolkit::Image& img = f.cardImage0[card.ImageIndex];
    img.SetVisible(false);
    img.SetWidth(width);
    img.SetHeight(height);
    img.SetTop(own.ShowTop + offset * sy);
    img.SetLeft(own.ShowLeft - (0.11 * n + 0.39) * 90 * sx + 0.22 * i * width + offset * sx);
    table::ShowCardImage(c, 0, card.ImageIndex, CardPicture(card.Code));
    img.BringToFront();
    c.hand.TableShown[0][static_cast<std::size_t>(i)] = card.ImageIndex;
    // Chosen cards show at once with their wild frames. Direct plays stay hidden until
    // MovePlayedCards, and their frames are laid after it.
    if (chosen) {
      img.SetVisible(true);
      if (IsWild(card.Code)) LayWildFrame(c, 0, img);
    }
  }
  if (!table::MovePlayedCards(c, n, 0)) return false;
  if (!chosen) {
    for (int i = 0; i < n; ++i) {
      const CardSlot& card = t.MyPlayCards[static_cast<std::size_t>(i)];
      toolkit::Image& img = f.cardImage0[card.ImageIndex];
      img.BringToFront();
      if (IsWild(card.Code)) LayWildFrame(c, 0, img);
    }
  }
  // Takes out of the hand the slots marked in CardSelected. PlaySelectedCards fills those marks
  // when it reads the selection.
  table::RemovePlayedCards(c, t.CardSelected);
  if (c.audio.VoiceOn && !OwnPlayEffects(c, type, n, chosen)) return false;
  table::BringHandToFront(c);
  if (!c.session.PlayAllowed) {
    // Laid out already; the turn ended under the play, so nothing goes to the server.
    detail::SetHandEnabled(c, true);
    return true;
  }
  protocol::MessageBlock block = msg.Build();
  connection::SendMsg(c, block);
  // The shown count is recorded only for a play that was actually sent.
  c.hand.TableShown[0][kShownCount] = static_cast<std::int16_t>(n);
  // The hand is regrouped unless SortMode is set, and FirstOut becomes 0 when the hand is empty.
  if (!t.SortMode) table::SortHandByGroups(c, 0, own.CardCount, f.UcDiZhu.Visible());
  if (own.CardCount == 0) c.hand.FirstOut = 0;
  HideChuPai(c);
  return true;
}

// Reads the raised cards and, through the rules, passes, plays, shows the notice or opens the
// chooser. The hand stays locked during the request and is unlocked at the end only while the
// HandWatch still tests true.
void PlaySelectedCards(Client& c) {
  if (!detail::TableLaidOut(c)) return;
  table::TableState& t = c.table;
  // A right click asks for a pass only within its own request.
  struct ClearRightClick {
    table::TableState& t;
    ~ClearRightClick() { t.RightClickPlay = false; }
  } clear{t};
  // If the socket is not connected, the request returns before anything has been locked or
  // cleared.
  if (c.Winsock1->State() != platform::kSocketConnected) return;
  detail::SetHandEnabled(c, false);
  // The marks are cleared first so slots left over from an earlier request are not removed with
  // this play.
  t.CardSelected.fill(0);
  const Selection sel = detail::CollectSelection(c, false);
  for (int i = 0; i < sel.n; ++i) t.CardSelected[static_cast<std::size_t>(sel.slots[static_cast<std::size_t>(i)])] = 1;

  const table::HandWatch hand(c);
  if (sel.n == 0) {
    // With nothing raised, only a right click passes; a left click does nothing.
    if (t.RightClickPlay) PassRequest(c);
  } else {
    std::array<CardCode, kMaxHandCards> codes{};
    for (int i = 0; i < sel.n; ++i) codes[static_cast<std::size_t>(i)] = sel.cards[static_cast<std::size_t>(i)].Code;
    const rules::TypeMask mask = rules::AnalysePlay(c.rules, c.hand, c.rules.LastType,
                                                    std::span<const CardCode>(codes.data(), static_cast<std::size_t>(sel.n)));
    // A mask of 0 means no reading fits and the notice is shown. With exactly one reading it is
    // played if it beats the last play, and otherwise the notice is shown. With more than one, the
    // player chooses.
    if (mask == 0) {
      ShowNotice(c, true);
    } else if (c.rules.ReadingCount == 1) {
      if (detail::ReadingBeats(c, 0, sel.n)) {
        // When PlayReading fails the hand stays locked, and ClearRightClick still runs on the way
        // out.
        if (!PlayReading(c, 0, sel, false)) return;
      } else {
        ShowNotice(c, true);
      }
    } else {
      OpenChooser(c, sel.n);
    }
  }
  if (!hand) return;
  detail::SetHandEnabled(c, true);
}

// ---- The reading chooser ----

void ChooserLoad(Client& c) {
  // On a small screen the form shrinks, takes Pic1's background, rescales label 0 and moves both
  // buttons. Labels 1 to 8 each stand 1.2 label heights below the one before. With label 0 at top
  // 40 and 24 high, labels 1 to 3 sit at 68.8, 97.6 and 126.4, and label 4 restarts at 40, or at
  // 11.2 when there are nine readings.
  SelectForm& s = *c.frmSelect;
  const double sx = c.table.ScaleX;
  const double sy = c.table.ScaleY;
  toolkit::Label& first = s.lbSelect[0];
  if (sx < 1) {
    s.SetWidth(SelectForm::kSmallWidth);
    s.SetHeight(SelectForm::kSmallHeight);
    s.SetPicture(s.Pic1.GetPicture());
    first.SetHeight(first.Height() * sy + 1);
    first.SetWidth(first.Width() * sx + 2);
    first.SetLeft(first.Left() - 7 * sx);
    first.SetTop(first.Top() - 13 * sx);
    s.imgnext.Move(30 * sx, 155 * sy);
    s.imgCancel.Move(150 * sx, 155 * sy);
  }
  s.SetTopMost(true);
  if (c.MainForm) {
    const MainForm& f = *c.MainForm;
    s.SetTop(f.Top() + (f.Height() - s.Height()) * 0.5);
    s.SetLeft(f.Left() + (f.Width() - s.Width()) * 0.5);
  }
  for (int i = 1; i < SelectForm::kLabels; ++i) {
    if (!s.lbSelect.Exists(i)) s.lbSelect.Load(i);
    toolkit::Label& label = s.lbSelect[i];
    label.SetEnabled(false);
    label.SetVisible(false);
    label.SetLeft(s.lbSelect[i - 1].Left());
    double top = s.lbSelect[i - 1].Top() + 1.2 * label.Height();
    if (i == 4) {
      // The second page starts at the top of the first; five readings start a row higher.
      top = first.Top();
      if (c.rules.ReadingCount == 9) top -= 1.2 * label.Height();
    }
    label.SetTop(top);
  }
  // The page button appears only when a second page exists.
  s.imgnext.SetVisible(c.rules.ReadingCount > 4);
}

void ChooserNextMouseMove(Client& c) {
  SelectForm& s = *c.frmSelect;
  // The hover flag makes the picture load once on entry, not on every mouse move. ChooserMouseMove
  // clears the flag and restores the plain picture.
  if (c.table.SelectHover1) return;
  c.table.SelectHover1 = true;
  detail::LoadPicture(s.imgnext, s.lbNext.Caption() == SelectForm::kNextPage ? 891 : 895);
}

void ChooserCancelMouseMove(Client& c) {
  if (c.table.SelectHover2) return;
  c.table.SelectHover2 = true;
  detail::LoadPicture(c.frmSelect->imgCancel, 893);
}

void ChooserMouseMove(Client& c) {
  SelectForm& s = *c.frmSelect;
  if (c.table.SelectHover1) {
    c.table.SelectHover1 = false;
    detail::LoadPicture(s.imgnext, s.lbNext.Caption() == SelectForm::kNextPage ? 890 : 894);
  }
  if (c.table.SelectHover2) {
    c.table.SelectHover2 = false;
    detail::LoadPicture(s.imgCancel, 892);
  }
}

void ChooserNextClick(Client& c) {
  SelectForm& s = *c.frmSelect;
  // The hidden caption records which page is showing, and the click flips it.
  const bool toSecond = s.lbNext.Caption() == SelectForm::kNextPage;
  s.lbNext.SetCaption(toSecond ? SelectForm::kPreviousPage : SelectForm::kNextPage);
  detail::LoadPicture(s.imgnext, toSecond ? 894 : 890);
  const int count = std::clamp<int>(c.rules.ReadingCount, 0, SelectForm::kLabels);
  for (int i = 0; i < count; ++i) {
    // Page two shows indexes 4 and up, and page one shows 0 to 3. On the way to page two, index 2
    // is hidden and index 5 shown.
    const bool show = (i >= 4) == toSecond;
    s.lbSelect[i].SetEnabled(show);
    s.lbSelect[i].SetVisible(show);
  }
}

void ChooserCancelClick(Client& c) { CloseChooser(c); }

void ChooserLabelClick(Client& c, int index) {
  // A reading is played only in the own turn of the play the chooser was opened in.
  if (!In(c, Phase::Playing) || !c.hand.MyTurn || !c.frmSelect || !c.frmSelect->Loaded()) return;
  SelectForm& s = *c.frmSelect;
  if (index < 0 || index >= c.rules.ReadingCount || !s.lbSelect.Exists(index)) return;
  // One choice only: the bomb's waits let further clicks through.
  for (int i : s.lbSelect.Indexes()) s.lbSelect[i].SetEnabled(false);
  // The main form must be enabled again because OpenChooser disabled it, whether the reading is
  // played or refused.
  c.MainForm->SetEnabled(true);
  detail::HideBoards(c);
  // Unlike the direct request, only images that table::IsHandCardImage accepts count here.
  const Selection sel = detail::CollectSelection(c, true);
  const table::HandWatch hand(c);
  if (sel.n > 0 && detail::ReadingBeats(c, index, sel.n)) {
    if (!PlayReading(c, index, sel, true)) return;
  } else if (c.ChuPai) {
    // A notice that is not loaded is loaded and shown without focus; one that is already loaded is
    // simply made visible again.
    if (!c.ChuPai->Loaded()) {
      ShowNotice(c, false);
    } else {
      c.ChuPai->SetVisible(true);
    }
  }
  if (!hand) return;
  // The chooser unloads only after a completed request in the same hand; a failed PlayReading
  // returns before this point.
  if (c.frmSelect->Loaded()) c.frmSelect->UnloadForm();
}

}  // namespace pelmark::hand
