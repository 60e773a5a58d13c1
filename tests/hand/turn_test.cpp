// The play message: passes and their bubbles, the turn handed on with its buttons and clock,
// other seats' plays laid out, counted and sounded, bombs and the cards-left warnings.
#include <gtest/gtest.h>

#include "play_fixture.h"

namespace pelmark::hand {
namespace {

using testing::Card;
using testing::PlayTable;
using testing::Shows;

// Seat bits with the local seat at 1: the left seat is 2, the right seat 4.
constexpr std::uint8_t kOwn = 1;
constexpr std::uint8_t kLeft = 2;
constexpr std::uint8_t kRight = 4;

TEST(PassBubbles, BySeatAndColourTheFirstAfterAResetSilent) {
  struct Case {
    std::uint8_t seat;
    bool blue;
    int entry;
  };
  // Each case pairs a seat and table colour with the PassBubblePics entry it expects: 3 and 7 for
  // the left and right seats, and 8 more on the blue table (11 and 15).
  for (Case k : {Case{kLeft, false, 3}, Case{kLeft, true, 11}, Case{kRight, false, 7}, Case{kRight, true, 15}}) {
    PlayTable t;
    t.c.audio.BlueTable = k.blue;
    // Speak slots follow the seat: 1 for the left seat, 2 for the right, matching the custom slots
    // used for card counts below.
    const int p = k.seat == kLeft ? 1 : 2;
    t.Arrive(k.seat, 0, {}, kOwn);  // the first pass after the reset
    EXPECT_FALSE(t.f().Speak[p].Visible());
    EXPECT_FALSE(t.Played("pk/sys080.wav"));
    // Only the second pass after the reset raises the bubble and plays sys080.wav.
    t.Arrive(k.seat, 0, {}, kOwn);
    EXPECT_TRUE(t.f().Speak[p].Visible());
    // PassBubblePics returns the picture number as a string, so stoi turns it into the number
    // Shows compares.
    EXPECT_TRUE(Shows(t.f().Speak[p], std::stoi(t.c.pictures.PassBubblePics(k.entry))));
    EXPECT_TRUE(t.Played("pk/sys080.wav"));
  }
}

TEST(PassBubbles, TheOwnPassEchoHidesAnotherBubbleSilently) {
  PlayTable t;
  // With SkipPassBubble cleared, the very first pass after the reset already shows its bubble,
  // unlike the previous test.
  t.c.table.SkipPassBubble = false;
  t.Arrive(kLeft, 0, {}, kOwn);
  ASSERT_TRUE(t.f().Speak[1].Visible());
  // Reading the sounds here leaves only the echo's sounds for the empty check two steps on.
  t.Sounds();
  // The own seat's pass comes back as an echo; it hides the left bubble, plays nothing and clears
  // BubbleSeat.
  t.Arrive(kOwn, 0, {}, kRight);
  EXPECT_FALSE(t.f().Speak[1].Visible());
  EXPECT_TRUE(t.Sounds().empty());
  EXPECT_EQ(t.c.table.BubbleSeat, 0);
}

TEST(TurnOpens, ClockSecondsButtonsAndTheUnknownOwnSeat) {
  struct Case {
    std::uint8_t secs;
    bool boss;
    int shown;
  };
  // Seconds of 0 or 1 fall back to 20, other bytes pass unchanged up to 255, and BossMode forces 1
  // even when the byte says 30.
  for (Case k : {Case{0, false, 20}, Case{1, false, 20}, Case{2, false, 2}, Case{255, false, 255}, Case{30, true, 1}}) {
    PlayTable t;
    t.c.session.BossMode = k.boss;
    t.Arrive(kLeft, kSingle, {Card(5, 1, 9)}, kOwn, 0, k.secs);
    EXPECT_EQ(t.c.hand.ClockSecs, k.shown);
    EXPECT_EQ(t.f().Number.Caption(), std::to_string(k.shown));
    // The turn passes to the own seat in every case, so MyTurn, PlayAllowed and the own clock are
    // all set.
    EXPECT_TRUE(t.c.hand.MyTurn && t.c.session.PlayAllowed && t.c.hand.OwnClockRuns);
  }
  PlayTable lead;
  const double w2 = lead.f().Operation[2].Width();
  // The fifth argument of 1 makes this a free lead: LastType becomes kFreeLead and the two
  // remaining buttons sit at 0.5 and 2.1 widths of the third button right of 400.
  lead.Arrive(kLeft, kSingle, {Card(5, 1, 9)}, kOwn, 1);
  EXPECT_EQ(lead.c.rules.LastType, kFreeLead);
  EXPECT_DOUBLE_EQ(lead.f().Operation[0].Left(), 400 + 0.5 * w2);
  EXPECT_DOUBLE_EQ(lead.f().Operation[1].Left(), 400 + 2.1 * w2);
  EXPECT_FALSE(lead.f().Operation[2].Visible());

  PlayTable follow;
  const double w0 = follow.f().Operation[0].Width();
  // Following a single keeps its type, and the third button shows at 2.6 widths of the first
  // button right of 400.
  follow.Arrive(kLeft, kSingle, {Card(5, 1, 9)}, kOwn);
  EXPECT_EQ(follow.c.rules.LastType, kSingle);
  EXPECT_DOUBLE_EQ(follow.f().Operation[2].Left(), 400 + 2.6 * w0);
  EXPECT_TRUE(follow.f().Operation[2].Visible());

  // No local turn while the own seat bit is still unknown, even for a next-seat byte of 0.
  PlayTable unknown;
  // SeatBit 0 in the own custom slot is the unknown seat; a next-seat byte of 0 must not match it.
  unknown.c.custom[0].SeatBit = 0;
  unknown.Arrive(kLeft, kSingle, {Card(5, 1, 9)}, 0);
  EXPECT_FALSE(unknown.c.hand.MyTurn);
}

TEST(OtherPlays, PlacedSlidAndCountedOff) {
  PlayTable t;
  t.c.custom[1].CardCount = 17;
  t.c.custom[2].CardCount = 17;
  // custom[1] counts the left seat's cards, so one card played takes 17 to 16.
  t.Arrive(kLeft, kSingle, {Card(5, 1, 9)}, kRight);
  const toolkit::Image& left = t.f().cardImage1[0];
  EXPECT_DOUBLE_EQ(left.Left(), 220);
  EXPECT_DOUBLE_EQ(left.Top(), 320);
  EXPECT_EQ(t.c.custom[1].CardCount, 16);
  EXPECT_EQ(t.c.rules.LastType, kSingle);
  // The second card is a wild 5 with 9 ORed in from bit 4, so the pair is recorded as two 9s.
  t.Arrive(kRight, kPair, {Card(9, 1, 20), Card(5, 4, 21, true) | (9 << 4)}, kOwn);
  EXPECT_DOUBLE_EQ(t.f().cardImage2[0].Left(), 800 - 130 - 8.8);
  EXPECT_EQ(t.c.rules.LastRanks[0], 9);
  EXPECT_EQ(t.c.rules.LastRanks[1], 9);
  EXPECT_TRUE(t.f().imgQykuang[0].Visible());  // over the wild 5
  // The wild frame sits on the second image of the right row, the one that holds the wild card.
  EXPECT_EQ(t.f().imgQykuang[0].Left(), t.f().cardImage2[1].Left());
  // A bomb lands at once, 24 pixels up and left of its placed spot, for both seats.
  const std::vector<CardCode> bomb = {Card(6, 1, 1), Card(6, 2, 2), Card(6, 4, 3), Card(6, 8, 4)};
  t.Arrive(kLeft, kHardBomb, bomb, kRight);
  const double w = t.f().cardImage1[0].Width();
  EXPECT_DOUBLE_EQ(t.f().cardImage1[1].Left(), 220 + 40 - 0.83 * 80 - 48);
  // Bomb images start at slot 1; the fourth card sits three steps of 0.22 card widths right of the
  // first.
  EXPECT_DOUBLE_EQ(t.f().cardImage1[4].Left(), 220 + 40 - 0.83 * 80 + 0.22 * 3 * w - 48);
  EXPECT_DOUBLE_EQ(t.f().cardImage1[1].Top(), 320);
  EXPECT_FALSE(t.f().cardImage1[0].Visible());  // the first play went to the prior row
  // The earlier single from the left seat is now counted once in PriorShown[1].
  EXPECT_EQ(t.c.hand.PriorShown[1][kShownCount], 1);
}

TEST(OtherPlays, MultipleBombListAndFont) {
  struct Case {
    int type;
    int wild;
    std::int32_t before;
    std::int32_t after;
  };
  // Per case: a soft bomb doubles; a hard bomb doubles with no wild in hand and quadruples with
  // one; a rocket quadruples; a multiple at 2147483647 stays there.
  for (Case k : {Case{kSoftBomb, 2, 3, 6}, Case{kHardBomb, 0, 3, 6}, Case{kHardBomb, 1, 3, 12}, Case{kRocket, 2, 250, 1000},
                 Case{kSoftBomb, 0, 501, 1002}, Case{kRocket, 4, 2147483647, 2147483647}}) {
    PlayTable t;
    t.c.hand.WildCount = static_cast<std::int16_t>(k.wild);
    t.c.hand.Multiple = k.before;
    const double font = t.f().lblBeishu.GetFont().Size;
    t.c.custom[1].CardCount = 17;
    const std::vector<CardCode> cards = k.type == kRocket ? std::vector<CardCode>{Card(16, 0, 52), Card(17, 0, 53)}
                                                          : std::vector<CardCode>{Card(7, 1, 1), Card(7, 2, 2), Card(7, 4, 3), Card(7, 8, 4)};
    t.Arrive(kLeft, static_cast<std::uint8_t>(k.type), cards, kOwn);
    EXPECT_EQ(t.c.hand.Multiple, k.after);
    EXPECT_EQ(t.f().lblBeishu.Caption(), std::to_string(k.after));
    // Above 1000 the multiple's label drops to size 13; otherwise the font keeps its starting
    // size.
    EXPECT_EQ(t.f().lblBeishu.GetFont().Size, k.after > 1000 ? 13 : font) << k.after;
    // After one bomb BombList[0] holds 2 and BombList[1] the bomb's type, so each bomb takes two
    // places.
    EXPECT_EQ(t.c.hand.BombList[0], 2);
    EXPECT_EQ(t.c.hand.BombList[1], k.type);
  }
  // The own echo: only the multiple and the list.
  PlayTable own;
  own.c.hand.Multiple = 1;
  // LastType is set beforehand to prove the echo leaves it, and the own table row, untouched.
  own.c.rules.LastType = kFreeLead;
  own.Arrive(kOwn, kSoftBomb, {Card(7, 1, 1), Card(7, 2, 2), Card(7, 4, 3), Card(7, 8, 4)}, kRight);
  EXPECT_EQ(own.c.hand.Multiple, 2);
  EXPECT_EQ(own.c.rules.LastType, kFreeLead);
  EXPECT_EQ(own.c.hand.TableShown[0][kShownCount], 0);
  // A 21st bomb still multiplies but the list keeps its 20.
  PlayTable many;
  many.c.hand.Multiple = 1;
  // BombList[0] at 40 marks a full list of 20 bombs.
  many.c.hand.BombList[0] = 40;
  many.Arrive(kOwn, kSoftBomb, {Card(7, 1, 1), Card(7, 2, 2), Card(7, 4, 3), Card(7, 8, 4)}, kRight);
  EXPECT_EQ(many.c.hand.BombList[0], 40);
  EXPECT_EQ(many.c.hand.Multiple, 2);
}

TEST(OtherPlays, SoundsUnderEachSwitch) {
  struct Case {
    bool voice;
    bool sys;
  };
  const std::vector<CardCode> bomb = {Card(7, 1, 1), Card(7, 2, 2), Card(7, 4, 3), Card(7, 8, 4)};
  // Both switches off is not tested; each listed case checks which switch gates which sound.
  for (Case k : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    PlayTable t;
    t.c.audio.VoiceOn = k.voice;
    t.c.audio.SysSoundOn = k.sys;
    t.c.custom[1].CardCount = 17;
    t.Arrive(kLeft, kHardBomb, bomb, kRight);
    bool explosion = false, voice = false;
    for (const auto& s : t.Sounds()) {
      explosion |= s.second == "npmk/zhadan.wav";
      voice |= s.second.find("qypmk/") == 0;
    }
    // The explosion and the bomb animation follow VoiceOn alone; the seat's spoken qypmk/ line
    // needs both switches.
    EXPECT_EQ(explosion, k.voice);
    EXPECT_EQ(voice, k.voice && k.sys);
    EXPECT_EQ(t.f().bombPlayer.Visible(), k.voice);
    // Eight cards as two trios with two singles play feiji.wav under SysSoundOn only.
    t.Arrive(kLeft, kTriosWithSingles, {Card(9, 1, 5), Card(9, 2, 6), Card(9, 4, 7), Card(10, 1, 8), Card(10, 2, 9),
                                        Card(10, 4, 10), Card(3, 1, 11), Card(4, 1, 12)},
             kRight);
    EXPECT_EQ(t.Played("npmk/feiji.wav"), k.sys);
  }
  PlayTable rocket;
  rocket.c.custom[1].CardCount = 17;
  // With default switches a rocket plays the same explosion as a bomb.
  rocket.Arrive(kLeft, kRocket, {Card(16, 0, 52), Card(17, 0, 53)}, kRight);
  EXPECT_TRUE(rocket.Played("npmk/zhadan.wav"));
}

TEST(CardsLeft, WarningsStacksAndLamps) {
  // 3 -> 1: the one-card strip low, the lamp, the voice and the alarm.
  PlayTable t;
  t.c.custom[1].CardCount = 3;
  t.Arrive(kLeft, kPair, {Card(9, 1, 1), Card(9, 2, 2)}, kRight);
  // One card left shows picture 357 for the left seat; the right seat's strip shows 356 below.
  EXPECT_TRUE(Shows(t.f().shanImage[0], 357));
  EXPECT_DOUBLE_EQ(t.f().shanImage[0].Top(), 320);
  EXPECT_TRUE(t.f().Waring[0].Visible());
  const auto sounds = t.Sounds();
  bool voice = false, alarm = false;
  for (const auto& s : sounds) {
    // The spoken warning is a qypmk/ file whose name contains 06.
    voice |= s.second.find("qypmk/") == 0 && s.second.find("06") != std::string::npos;
    alarm |= s.second == "npmk/baojing.wav";
  }
  EXPECT_TRUE(voice);
  EXPECT_TRUE(alarm);
  // 2 -> 1 with the lamp on: no voice again, the alarm again.
  PlayTable u;
  u.c.custom[2].CardCount = 3;
  // The right seat's lamp is already lit at two cards left.
  u.Arrive(kRight, kSingle, {Card(9, 1, 1)}, kOwn);
  EXPECT_TRUE(u.f().Waring[1].Visible());
  u.Sounds();
  u.Arrive(kRight, kSingle, {Card(10, 1, 2)}, kOwn);
  bool voiceAgain = false;
  for (const auto& s : u.Sounds()) voiceAgain |= s.second.find("qypmk/") == 0;
  EXPECT_FALSE(voiceAgain);
  EXPECT_TRUE(Shows(u.f().shanImage[1], 356));

  struct Stack {
    int left;
    bool reduced;
    int seatBit;
    int picture;
  };
  // Each case names the cards left after the play, the table layout and the stack picture expected
  // for it.
  for (Stack k : {Stack{7, false, kLeft, 366}, Stack{12, false, kLeft, 360}, Stack{17, true, kRight, 379},
                  Stack{9, true, kLeft, 383}}) {
    PlayTable s(k.reduced);
    const int p = k.seatBit == kLeft ? 1 : 2;
    // The count is one above the target so that a single leaves exactly k.left cards.
    s.c.custom[p].CardCount = static_cast<std::int16_t>(k.left + 1);
    s.Arrive(static_cast<std::uint8_t>(k.seatBit), kSingle, {Card(9, 1, 1)}, kOwn);
    EXPECT_TRUE(Shows(s.f().shanImage[p - 1], k.picture)) << k.picture;
  }
  // The last card: FirstOut, the stack hidden, no warning.
  PlayTable out;
  out.c.custom[1].CardCount = 1;
  out.Arrive(kLeft, kSingle, {Card(9, 1, 1)}, kOwn);
  // FirstOut takes the emptied seat's slot number, 1 for the left seat.
  EXPECT_EQ(out.c.hand.FirstOut, 1);
  EXPECT_FALSE(out.f().shanImage[0].Visible());
  EXPECT_FALSE(out.f().Waring[0].Visible());
}

TEST(Moves, SlideStepsAndTheCloseUp) {
  // One card: three steps of 8; six cards: seven steps of 12 (a 1 ms pause each).
  for (auto [n, steps] : {std::pair{1, 3}, std::pair{6, 7}}) {
    PlayTable t;
    t.c.custom[1].CardCount = 17;
    std::vector<CardCode> cards;
    for (int k = 0; k < n; ++k) cards.push_back(Card(3 + k, 1, k));
    const std::int64_t start = t.t->loop.NowMs();
    t.Arrive(kLeft, n == 1 ? kSingle : kStraight, cards, kRight);
    EXPECT_EQ(t.t->loop.NowMs() - start, steps) << n;
  }
  // Slots 7, 8 and 9 of 17 played: the row closes around slot 8.
  PlayTable t;
  std::vector<CardCode> cards;
  // After 13 cards the suit bit shifts, so ranks repeat in a new suit and all 17 codes differ.
  for (int k = 0; k < 17; ++k) cards.push_back(Card(3 + k % 13, 1 << (k / 13), k));
  t.Hand(cards);
  std::array<double, 17> before{};
  for (int k = 0; k < 17; ++k) before[k] = t.f().cardImage0[k].Left();
  t.Raise({7, 8, 9});
  for (int k : {7, 8, 9}) t.c.table.CardSelected[k] = 1;
  table::RemovePlayedCards(t.c, t.c.table.CardSelected);
  EXPECT_EQ(t.c.custom[0].CardCount, 14);
  // Cards right of the gap move left by two 19.8 spacings and cards left of it move right by one,
  // sharing the three-card gap around slot 8.
  EXPECT_NEAR(t.f().cardImage0[10].Left(), before[10] - 2 * 19.8, 1e-9);
  EXPECT_NEAR(t.f().cardImage0[6].Left(), before[6] + 19.8, 1e-9);
  // Images are not renumbered: slot 7 now holds the card that was drawn by image 10.
  EXPECT_EQ(t.c.custom[0].Cards[7].ImageIndex, 10);
  // After the close-up the 14 remaining cards are spaced exactly 19.8 apart.
  for (int k = 1; k < 14; ++k) {
    EXPECT_NEAR(t.f().cardImage0[t.c.custom[0].Cards[k].ImageIndex].Left() -
                    t.f().cardImage0[t.c.custom[0].Cards[k - 1].ImageIndex].Left(),
                19.8, 1e-9);
  }
}

TEST(Moves, RecentringAtNineNotAtFiveAgainAtFourNeverAtTen) {
  auto playFrom = [](PlayTable& t, int count) {
    t.c.table.CardSelected.fill(0);
    for (int k = 0; k < count; ++k) {
      const int image = t.c.custom[0].Cards[k].ImageIndex;
      t.f().cardImage0[image].SetTop(t.c.table.HandTop - 24);
      t.c.table.CardSelected[k] = 1;
    }
    table::RemovePlayedCards(t.c, t.c.table.CardSelected);
  };
  PlayTable t;
  std::vector<CardCode> cards;
  for (int k = 0; k < 11; ++k) cards.push_back(Card(3 + k, 1, k));
  t.Hand(cards);
  // Moving the centre 150 pixels left leaves the dealt hand off-centre without touching the cards.
  t.c.table.HandCenterX = static_cast<std::int16_t>(t.c.table.HandCenterX - 150);
  playFrom(t, 1);  // 10 left: never
  EXPECT_FALSE(t.c.table.HandRecentred);
  playFrom(t, 1);  // 9 left, drifted: re-centred
  ASSERT_TRUE(t.c.table.HandRecentred);
  // With nine cards left, the fifth card, Cards[4], is placed at the centre.
  EXPECT_EQ(t.f().cardImage0[t.c.custom[0].Cards[4].ImageIndex].Left(), t.c.table.HandCenterX);
  // Drift again and play down to five: not yet; at four: again.
  for (int k = 0; k < 9; ++k) t.f().cardImage0[t.c.custom[0].Cards[k].ImageIndex].SetLeft(600 + 19.8 * k);
  playFrom(t, 2);
  playFrom(t, 2);
  // Down to seven and then five cards leaves the last re-centring recorded at nine.
  EXPECT_EQ(t.c.table.HandRecentredAt, 9);
  playFrom(t, 1);
  EXPECT_EQ(t.c.table.HandRecentredAt, 4);
}

}  // namespace
}  // namespace pelmark::hand
