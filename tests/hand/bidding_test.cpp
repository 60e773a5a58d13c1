// The bidding, the landlord and the doubling: bubbles, the answer buttons, the clock's place,
// the tasks and the hand's multiple.
#include <gtest/gtest.h>

#include "flow_fixture.h"
#include "session/table_view.h"
#include "sound/settings.h"

namespace pelmark::hand {
namespace {

using testing::FlowClient;
using testing::Shows;

// With the own seat bit 1, seat bit 2 sits at position 1 (left) and seat bit 4 at 2 (right).
constexpr std::uint8_t kLeft = 2;
constexpr std::uint8_t kRight = 4;
constexpr std::uint8_t kOwn = 1;

// Each case is one bid byte from one side seat, checked on a fresh client. In the table each
// right-seat bubble sits 4 past the left seat's for the same byte (0 gives 3 and 7, 10 gives 1 and
// 5). Bytes 1 and 3 share bubble 0. The right seat has no bubble from 200 on, and the left seat
// none at 240.
TEST(Bubbles, ByteElevenPicksTheBubbleOrNone) {
  struct Case {
    std::uint8_t seat;
    std::uint8_t bid;
    int index;  // -1: no bubble
  };
  const Case cases[] = {
      {kLeft, 0, 3},    {kRight, 0, 7},   {kLeft, 1, 0},   {kLeft, 3, 0},   {kRight, 2, 4},
      {kLeft, 10, 1},   {kLeft, 29, 2},   {kRight, 10, 5}, {kRight, 29, 6}, {kLeft, 120, 12},
      {kRight, 120, 16}, {kLeft, 160, 16}, {kRight, 160, 20}, {kLeft, 200, 20}, {kRight, 200, -1},
      {kLeft, 240, -1}, {kRight, 240, -1},
  };
  // A new FlowClient per case, so no bubble, clock or seat state carries from one case into the
  // next.
  for (const Case& k : cases) {
    FlowClient t;
    // Turns the seat bit into the screen position used to index Speak and SpeakPic: left is 1,
    // right is 2.
    const int p = k.seat == kLeft ? 1 : 2;
    t.Bid(k.seat, k.bid);
    // The picture number is looked up only when a bubble is expected; the 0 for the no-bubble
    // cases is never compared.
    const int number = k.index >= 0 ? pictures::PictureNumber(t.c.pictures.BidBubblePics(k.index)) : 0;
    SCOPED_TRACE(std::to_string(k.seat) + " bid " + std::to_string(k.bid));
    EXPECT_FALSE(t.c.Ended());
    // With no bubble the picture stays hidden, the audio record holds kNone and BubblePic falls
    // back to 0. BubbleSeat and BidPhase below are still set.
    if (k.index < 0) {
      EXPECT_FALSE(t.f().Speak[p].Visible());
      EXPECT_EQ(t.c.audio.SpeakPic[p].table, sound::BubbleTable::kNone);
      EXPECT_EQ(t.c.table.BubblePic, 0);
    } else {
      EXPECT_TRUE(t.f().Speak[p].Visible());
      EXPECT_TRUE(Shows(t.f().Speak[p], number));
      EXPECT_EQ(t.c.table.BubblePic, k.index);
      EXPECT_EQ(t.c.audio.SpeakPic[p].table, sound::BubbleTable::kBid);
      EXPECT_EQ(t.c.audio.SpeakPic[p].index, k.index);
    }
    EXPECT_EQ(t.c.table.BubbleSeat, p);
    EXPECT_TRUE(t.c.table.BidPhase);
  }
}

// A pass from the right seat starts exactly one voice file; a later bid from the left seat starts
// none.
TEST(Bubbles, APassPlaysAVoiceABidNone) {
  FlowClient t;
  t.c.PlayerInfo[2].VoiceSet = "2";
  t.c.PlayerInfo[2].Sex = 1;
  // The fake generator's next draw is 0.7, so the voice picked for the pass is fixed and the
  // expected path below is exact.
  t.t->random->values = {0.7};
  t.Bid(kRight, 0);
  ASSERT_EQ(t.t->sound->starts.size(), 1u);
  EXPECT_EQ(t.t->sound->starts[0].path, t.c.audio.VoiceDir + "v3pmk20103" "02.wav");
  // The sound start is aimed at target 3; the test pins this value as it stands.
  EXPECT_EQ(t.t->sound->starts[0].target, 3);
  EXPECT_TRUE(t.t->random->seeds.empty());  // one generator for the run: never reseeded by a voice
  t.Bid(kLeft, 2);
  EXPECT_EQ(t.t->sound->starts.size(), 1u);  // a bid plays nothing
  // The right seat's bubble went at once when the left seat's came.
  EXPECT_FALSE(t.f().Speak[2].Visible());
  // VoiceSex is derived per seat: the right seat, given VoiceSet "2" and Sex 1, ends at 3, while
  // the left seat, left at its defaults, ends at 2.
  EXPECT_EQ(t.c.PlayerInfo[2].VoiceSex, 3);
  EXPECT_EQ(t.c.PlayerInfo[1].VoiceSex, 2);
}

// On the blue table the same left pass shows bubble 11 instead of green 3, so the blue bubble sits
// 8 further on.
TEST(Bubbles, FollowTheTableColour) {
  FlowClient t;
  // Maps a bubble index to the number of its picture, so the shown picture can be compared with
  // the expected one.
  const auto bubble = [&t](int index) { return pictures::PictureNumber(t.c.pictures.BidBubblePics(index)); };
  t.c.hand.InGame = true;
  t.c.audio.BlueTable = true;
  t.Bid(kLeft, 0);
  EXPECT_TRUE(Shows(t.f().Speak[1], bubble(11)));
  EXPECT_EQ(t.c.table.BubblePic, 11);
  // The settings' switch back to green moves the shown bubble to its green twin.
  sound::SwitchTableColour(t.c);
  ASSERT_FALSE(t.c.audio.BlueTable);
  EXPECT_TRUE(Shows(t.f().Speak[1], bubble(3)));
  // The colour switch rewrites the audio record's index as well as the picture, so both stay on
  // the green twin.
  EXPECT_EQ(t.c.audio.SpeakPic[1].index, 3);
  t.Bid(kRight, 0);
  EXPECT_TRUE(Shows(t.f().Speak[2], bubble(7)));
  EXPECT_FALSE(t.f().Speak[1].Visible());  // the earlier seat's bubble went with the new one

  // A doubling on the blue table: the bubble 4 further on, BubblePic 4 back from the green one.
  sound::SwitchTableColour(t.c);
  ASSERT_TRUE(t.c.audio.BlueTable);
  t.Double(kLeft, 1, kRight);
  EXPECT_TRUE(Shows(t.f().Speak[1], bubble(20)));
  EXPECT_EQ(t.c.audio.SpeakPic[1].index, 20);
  EXPECT_EQ(t.c.table.BubblePic, 24);
  EXPECT_EQ(t.c.table.BubbleSeat, 1);
}

// With the left seat passing first, only the bid buttons numbered from the base score up to 3 are
// shown and enabled. The first shown button starts at 360 design pixels plus 36 for each base step
// (396 for base 1). At base 3 nothing is shown and button 3 keeps its old place. The bid clock
// runs 20 seconds at (800, 550), with Number 26 design pixels to its right, or 33 at the reduced
// scale.
TEST(Turns, BidButtonsByBaseScore) {
  struct Case {
    int base;
    std::vector<int> shown;
    double firstLeft;  // design pixels, of the first shown bid button
  };
  const Case cases[] = {{0, {0, 1, 2, 3}, 360}, {1, {1, 2, 3}, 396}, {2, {2, 3}, 432}, {3, {3}, -1}};
  // Every case runs at both the full and the reduced scale; positions are checked in design pixels
  // times ScaleX and ScaleY.
  for (bool reduced : {false, true}) {
    for (const Case& k : cases) {
      FlowClient t(reduced);
      const double s = t.c.table.ScaleX;
      // Taken before the bid, so the base-3 case can prove that button 3 was not moved.
      const double before3 = t.f().btnJiaofen[3].Left();
      t.c.hand.BaseScore = static_cast<std::int16_t>(k.base);
      t.Bid(kLeft, 0);  // the left seat passed: the local player is next
      for (int i = 0; i <= 6; ++i) {
        const bool want = std::find(k.shown.begin(), k.shown.end(), i) != k.shown.end();
        EXPECT_EQ(t.f().btnJiaofen[i].Visible(), want) << k.base << " " << i;
        EXPECT_EQ(t.f().btnJiaofen[i].Enabled(), want) << k.base << " " << i;
      }
      // Button 0's width is the spacing unit: each later button stands 1.2 widths after the one
      // before it.
      const double w = t.f().btnJiaofen[0].Width();
      if (k.firstLeft > 0) {
        EXPECT_DOUBLE_EQ(t.f().btnJiaofen[k.shown[0]].Left(), k.firstLeft * s);
        // Base 1 example: button 1 at 396·s, so button 3 is expected at 396·s + 1.2·w·2.
        EXPECT_NEAR(t.f().btnJiaofen[3].Left(), k.firstLeft * s + 1.2 * w * (3 - k.shown[0]), 1e-9);
      } else {
        EXPECT_DOUBLE_EQ(t.f().btnJiaofen[3].Left(), before3);
      }
      EXPECT_TRUE(t.c.session.BidClockIsBid);
      EXPECT_TRUE(t.c.conn.SoftTimers[connection::kBidClockSlot].Flag);
      EXPECT_DOUBLE_EQ(t.f().Time_Img.Left(), 800 * s);
      EXPECT_DOUBLE_EQ(t.f().Time_Img.Top(), 550 * t.c.table.ScaleY);
      EXPECT_DOUBLE_EQ(t.f().Number.Left(), (800 + (reduced ? 33 : 26)) * s);
      EXPECT_EQ(t.c.hand.ClockSecs, 20);
    }
  }
}

// The local player as first bidder gets buttons 0 to 3, whatever the base score, and Timer1 runs.
// A side seat's turn moves the clock next to QuenBy and runs the play clock instead. Boss mode
// cuts the clock to 1 second.
TEST(Turns, FirstBidderAndClockPlaces) {
  FlowClient t;
  t.c.hand.BaseScore = 3;  // not consulted for the first bidder
  t.Bid(kOwn, 0, protocol::bidstate::kKindFirstBidder);
  for (int i = 0; i <= 3; ++i) EXPECT_TRUE(t.f().btnJiaofen[i].Visible()) << i;
  // Compared with 360 directly, without the ScaleX factor used in the base-score cases.
  EXPECT_DOUBLE_EQ(t.f().btnJiaofen[0].Left(), 360);
  EXPECT_TRUE(t.f().Timer1.Enabled());

  // A side seat's turn: the play clock counts it, not the local player's.
  FlowClient r;
  r.Bid(kRight, 0, protocol::bidstate::kKindFirstBidder);
  // For the right seat the clock stands 5 pixels right of QuenBy's left edge and 20 pixels under
  // its bottom edge.
  EXPECT_DOUBLE_EQ(r.f().Time_Img.Left(), r.f().QuenBy.Left() + 5);
  // Below the wild-rank picture, not over it.
  EXPECT_DOUBLE_EQ(r.f().Time_Img.Top(), r.f().QuenBy.Top() + r.f().QuenBy.Height() + 20);
  EXPECT_TRUE(r.c.conn.SoftTimers[connection::kPlayClockSlot].Flag);
  EXPECT_FALSE(r.c.hand.OwnClockRuns);
  r.Bid(kRight, 1);  // the right seat bid: the left seat is next
  // For the left seat the clock moves to left 5. The right seat's bid byte 1 becomes the new base
  // score.
  EXPECT_DOUBLE_EQ(r.f().Time_Img.Left(), 5);
  EXPECT_EQ(r.c.hand.BaseScore, 1);

  FlowClient b;
  b.c.session.BossMode = true;
  b.Bid(kLeft, 0);
  EXPECT_EQ(b.c.hand.ClockSecs, 1);
}

// A seat bit of 0 never matches the seat of a bid message, so even a first-bidder message opens no
// local turn: no button is shown and the bid clock slot stays off.
TEST(Turns, NoLocalTurnWithoutTheOwnSeatBit) {
  FlowClient t;
  t.c.custom[0].SeatBit = 0;
  t.Bid(0, 0, protocol::bidstate::kKindFirstBidder);
  for (int i = 0; i <= 6; ++i) EXPECT_FALSE(t.f().btnJiaofen[i].Visible());
  EXPECT_FALSE(t.c.conn.SoftTimers[connection::kBidClockSlot].Flag);
}

// A doubling turn shows two buttons: 5 for the landlord or 4 otherwise, placed 0.5 Operation[2]
// widths past 400, and button 6 at 2.1 widths past 400. The first one shows DoublePics 3 for the
// landlord, 1 otherwise. The clock gives 10 seconds.
TEST(Turns, DoublingButtonsByRole) {
  for (bool landlord : {false, true}) {
    FlowClient t;
    t.c.custom[0].Landlord = landlord;
    t.c.hand.Multiple = 3;
    t.Double(kLeft, 0, kOwn);
    const int first = landlord ? 5 : 4;
    const double w = t.f().Operation[2].Width();
    for (int i = 0; i <= 6; ++i) {
      EXPECT_EQ(t.f().btnJiaofen[i].Visible(), i == first || i == 6) << landlord << i;
    }
    EXPECT_DOUBLE_EQ(t.f().btnJiaofen[first].Left(), 400 + 0.5 * w);
    EXPECT_DOUBLE_EQ(t.f().btnJiaofen[6].Left(), 400 + 2.1 * w);
    EXPECT_TRUE(Shows(t.f().btnJiaofen[first], pictures::PictureNumber(t.c.pictures.DoublePics(landlord ? 3 : 1))));
    EXPECT_EQ(t.c.hand.ClockSecs, 10);
    EXPECT_EQ(t.c.hand.Multiple, 3);  // a decision of 0 doubles nothing
    EXPECT_TRUE(t.c.hand.Doubled);
    EXPECT_TRUE(t.c.session.BidClockIsBid);
  }
}

// When a later message names someone else as next decider, the open local turn is closed: its
// buttons hide, BidClockIsBid clears and the bid clock slot is freed.
TEST(Turns, ALaterDeciderClosesTheOpenTurn) {
  FlowClient t;
  t.Double(kLeft, 0, kOwn);
  ASSERT_TRUE(t.f().btnJiaofen[4].Visible());
  t.Double(kOwn, 1, kRight);  // the local double came back, the right seat is next
  EXPECT_FALSE(t.f().btnJiaofen[4].Visible());
  EXPECT_FALSE(t.c.session.BidClockIsBid);
  EXPECT_FALSE(t.c.conn.SoftTimers[connection::kBidClockSlot].Flag);
  // 30 seconds is longer than either the 20 or the 10 second clock, so a clock left running would
  // have sent an answer by now.
  t.t->loop.RunFor(30000);
  EXPECT_TRUE(t.Sent().empty());  // no stale 0 later
}

// Each double by a decision of 1 multiplies Multiple by 2: 2, then 4, 8 and 16, and lblBeishu
// shows the value.
TEST(Doubling, BubblesAndTheMultiple) {
  FlowClient t;
  t.c.hand.Multiple = 2;
  t.c.custom[2].Landlord = true;
  t.Double(kLeft, 1, kRight);
  EXPECT_TRUE(Shows(t.f().Speak[1], 701));
  // BubblePic and the audio record's index differ for a double: 12 on the table, 16 in SpeakPic.
  EXPECT_EQ(t.c.table.BubblePic, 12);
  EXPECT_EQ(t.c.audio.SpeakPic[1].index, 16);
  EXPECT_EQ(t.c.hand.Multiple, 4);
  EXPECT_EQ(t.f().lblBeishu.Caption(), "4");
  // custom[2] is the landlord here, so this double from the right seat counts as the
  // counter-double and gets BubblePic 15. The left seat's bubble goes when it comes.
  t.Double(kRight, 1, 0);  // the landlord's counter-double; nobody next
  EXPECT_TRUE(Shows(t.f().Speak[2], 704));
  EXPECT_EQ(t.c.table.BubblePic, 15);
  EXPECT_FALSE(t.f().Speak[1].Visible());
  EXPECT_EQ(t.c.hand.Multiple, 8);
  t.Double(kOwn, 1, 0);  // the own double: no bubble, the bubble seat goes to 0
  EXPECT_FALSE(t.f().Speak[2].Visible());
  EXPECT_EQ(t.c.table.BubbleSeat, 0);
  EXPECT_EQ(t.c.hand.Multiple, 16);
}

// Starting at 8, 28 doublings would reach 2^31, one past the int32 maximum, so from then on the
// multiple stays at 2147483647 and the caption shows it.
TEST(Doubling, TheMultipleIsCappedNotFatal) {
  FlowClient t;
  t.c.hand.Multiple = 8;
  for (int k = 0; k < 29; ++k) t.Double(kLeft, 1, 0);
  EXPECT_EQ(t.c.hand.Multiple, 2147483647);
  EXPECT_EQ(t.f().lblBeishu.Caption(), "2147483647");
  // CappedProduct clamps at both ends: -2^31 times 2 stays at -2^31, and 65536·32768 = 2^31
  // becomes 2^31 − 1. Products in range pass through, such as 42.
  EXPECT_EQ(CappedProduct(-2147483648LL, 2), -2147483648LL);
  EXPECT_EQ(CappedProduct(65536, 32768), 2147483647);
  EXPECT_EQ(CappedProduct(6, 7), 42);
}

// The landlord message as the server writes it, byte by byte.
protocol::BidStateMsg LandlordBytes(std::uint8_t seat, std::uint8_t holeTask, std::uint8_t lastTask,
                                    std::uint8_t rank, std::uint8_t bid = 2) {
  // Offsets used: 3 holds 4 and 15 holds 1, seat at 6, bid at 11, three hole cards of 4 bytes from
  // 16, hole task at 32, last-play task at 36, rank at 40.
  protocol::MessageBlock m;
  m.SetU8(3, 4);
  m.SetU8(6, seat);
  m.SetU8(11, bid);
  m.SetU8(15, 1);
  // Hole cards, little-endian: suit bit, rank, wild flags, id (the last one 200: no overflow).
  const std::uint8_t hole[3][4] = {{4, 9, 0, 60}, {2, 14, 0, 61}, {8, 3, 0, 200}};
  for (int k = 0; k < 3; ++k) {
    // Hole card k fills bytes 16+4k to 19+4k; the third card's id, 200, lands in byte 27.
    for (int b = 0; b < 4; ++b) m.SetU8(static_cast<std::size_t>(16 + 4 * k + b), hole[k][b]);
  }
  m.SetU8(32, holeTask);
  m.SetU8(36, lastTask);
  m.SetU8(40, rank);
  return protocol::BidStateMsg::Read(m);
}

// The hole task's kind byte combined with WildCount decides the multiple, the text, the flag and
// the stamp picture. Kind 9 with wilds sets the flag but changes nothing else. Kinds 0, 7 and 255
// (wild counts as in the table) leave everything at its start.
TEST(Tasks, HoleTaskKindByRuleSet) {
  struct Case {
    int wild;
    std::uint8_t kind;
    int multiple;
    const char* text;  // nullptr: unchanged
    bool flag;
    bool stamp;
  };
  const Case cases[] = {
      {2, 1, 4, "底牌任务:顺子   翻4倍", true, true},     {0, 1, 2, "底牌任务:对子   翻2倍", true, true},
      {2, 3, 6, "底牌任务:同花顺   翻6倍", true, true},   {0, 3, 4, "底牌任务:同花   翻4倍", true, true},
      {2, 5, 2, "底牌任务:对子   翻2倍", true, true},     {0, 5, 8, "底牌任务:三张   翻8倍", true, true},
      {2, 9, 1, nullptr, true, false},                   {0, 0, 1, nullptr, false, false},
      {0, 7, 1, nullptr, false, false},                  {2, 255, 1, nullptr, false, false},
  };
  for (const Case& k : cases) {
    FlowClient t;
    t.c.hand.WildCount = static_cast<std::int16_t>(k.wild);
    // A sentinel text, so the cases that change nothing can be told from ones that write a text.
    t.c.hand.DiPaiTaskText = "before";
    OnBidState(t.c, LandlordBytes(kLeft, k.kind, 0, 0));
    SCOPED_TRACE(std::to_string(k.wild) + " kind " + std::to_string(k.kind));
    EXPECT_EQ(t.c.hand.Multiple, k.multiple);
    EXPECT_EQ(t.f().lblBeishu.Caption(), std::to_string(k.multiple));
    EXPECT_EQ(t.c.hand.DiPaiTaskText, k.text ? k.text : "before");
    EXPECT_EQ(t.c.hand.DiPaiTask_flag, k.flag);
    EXPECT_EQ(t.f().imgDipaiTask.Visible(), k.stamp);
    if (k.stamp) {
      // With wilds the stamp comes from DiPaiTaskPics, without them from DiPaiTaskPics2, both
      // indexed by the kind byte.
      const auto& pics = k.wild ? t.c.pictures.DiPaiTaskPics : t.c.pictures.DiPaiTaskPics2;
      EXPECT_TRUE(Shows(t.f().imgDipaiTask, pictures::PictureNumber(pics(k.kind))));
    }
  }
}

// The last-play task and the rank byte together build FeiGeTaskText. The same text becomes the
// GifPlayer caption. Each line after the first follows the two characters in lf.
TEST(Tasks, LastPlayTaskTextsWithRankLines) {
  struct Case {
    int wild;
    std::uint8_t task;
    std::uint8_t rank;
    std::string text;
  };
  // Line feed before carriage return, in this order, as the expected texts are built.
  const std::string lf = "\n\r";
  const Case cases[] = {
      {2, 4, 12, "最后出三带二获胜   ×3" + lf + "最后出三带对Q获胜  ×4" + lf + "        （不含Quenby）"},
      {2, 4, 16, "最后出三带二获胜   ×3" + lf + "最后出三带对获胜  ×4" + lf + "        （不含Quenby）"},
      {2, 3, 9, "最后出三带一获胜   ×3" + lf + "     （不含Quenby）"},
      {0, 5, 3, "最后出三带一获胜   ×3" + lf + "最后出三带单3获胜  ×4"},
      {0, 6, 15, "最后出三带二获胜   ×3" + lf + "最后出三带对2获胜  ×4"},
      {0, 6, 10, "最后出三带二获胜   ×3" + lf + "最后出三带对10获胜  ×4"},
      {0, 2, 14, "不出三带二获胜  ×2"},
      {2, 8, 11, "不出单张获胜   ×4"},
  };
  for (const Case& k : cases) {
    FlowClient t;
    t.c.hand.WildCount = static_cast<std::int16_t>(k.wild);
    OnBidState(t.c, LandlordBytes(kLeft, 0, k.task, k.rank));
    EXPECT_TRUE(t.c.hand.FeiGeTask_flag);
    EXPECT_EQ(t.c.hand.FeiGeTaskText, k.text) << int(k.task) << " " << int(k.rank);
    EXPECT_EQ(t.f().GifPlayer.outCaption(), k.text);
  }
  // Last-play task 9 is not taken: no flag, and GifPlayer stays hidden.
  FlowClient none;
  OnBidState(none.c, LandlordBytes(kLeft, 0, 9, 3));
  EXPECT_FALSE(none.c.hand.FeiGeTask_flag);
  EXPECT_FALSE(none.f().GifPlayer.Visible());
}

// With a last-play task, the handler waits while the text scrolls: 600 ms plus 142 ms per
// character, with up to 2 s allowed on top. For 11 characters that is 2162 to 4162 ms. Without a
// task the loop clock does not move.
TEST(Landlord, TheScrollLastsItsTyping) {
  FlowClient t;
  const std::int64_t t0 = t.c.loop.NowMs();
  OnBidState(t.c, LandlordBytes(kLeft, 0, 2, 0));  // classic task 2: 11 characters
  const std::int64_t took = t.c.loop.NowMs() - t0;
  EXPECT_GE(took, 600 + 11 * 142);
  EXPECT_LE(took, 600 + 11 * 142 + 2000);
  EXPECT_EQ(t.f().GifPlayer.outCaption(), "不出三带二获胜  ×2");

  FlowClient quick;
  const std::int64_t q0 = quick.c.loop.NowMs();
  OnBidState(quick.c, LandlordBytes(kLeft, 0, 0, 0));
  EXPECT_EQ(quick.c.loop.NowMs(), q0);  // no task, no wait
}

// A timer resets the table view 1 second into the scroll wait. The handler then returns within
// 1100 ms and skips its later steps, so the left seat is never made landlord.
TEST(Landlord, AResetDuringTheScrollEndsTheHandler) {
  FlowClient t;
  auto resetLater = std::make_unique<toolkit::Timer>(*t.c.MainForm);
  resetLater->SetInterval(1000);
  resetLater->OnTimer = [&] {
    // Disabled first, so the reset runs only once even if the loop fires the timer again.
    resetLater->SetEnabled(false);
    session::view::ResetTableView(t.c);
  };
  resetLater->SetEnabled(true);
  const std::int64_t t0 = t.c.loop.NowMs();
  OnBidState(t.c, LandlordBytes(kLeft, 0, 2, 0));
  EXPECT_LT(t.c.loop.NowMs() - t0, 1100);
  EXPECT_FALSE(t.c.custom[1].Landlord);  // the steps after the wait did not run
}

// 17 cards, none wild, with ids 0 to 16: ranks cycle 3 to 15 and suit bits cycle 1, 2, 4, 8. For
// example k = 13 gives rank 3 with suit bit 2.
std::vector<CardCode> DealtCards() {
  std::vector<CardCode> cards;
  for (int k = 0; k < 17; ++k) cards.push_back(MakeCard(3 + k % 13, 1 << (k % 4), false, k));
  return cards;
}

// Card k uses image k, placed 19.8 pixels after the one before it from 296.6. Each side seat is
// given 17 cards.
void GiveHand(FlowClient& t, const std::vector<CardCode>& cards) {
  SeatRec& own = t.c.custom[0];
  own.CardCount = static_cast<std::int16_t>(cards.size());
  for (std::size_t k = 0; k < cards.size(); ++k) {
    own.Cards[k] = {cards[k], static_cast<std::int16_t>(k)};
    t.f().cardImage0[static_cast<int>(k)].SetLeft(296.6 + 19.8 * static_cast<double>(k));
  }
  t.c.custom[1].CardCount = 17;
  t.c.custom[2].CardCount = 17;
}

// The own seat as landlord goes from 17 to 20 cards, all shown on the hand row. HandCenterX is
// taken from card image 9. Both side bubbles hide and all three hole pictures show at width 82.
TEST(Landlord, LocalLandlordTakesTheHoleCards) {
  FlowClient t;
  GiveHand(t, DealtCards());
  OnBidState(t.c, LandlordBytes(kOwn, 0, 0, 0));
  const SeatRec& own = t.c.custom[0];
  ASSERT_EQ(own.CardCount, 20);
  EXPECT_TRUE(own.Landlord);
  // Sorted by value over all 20 slots; every card on the hand row, shown.
  for (int k = 0; k < 20; ++k) {
    EXPECT_TRUE(t.f().cardImage0[own.Cards[k].ImageIndex].Visible()) << k;
    EXPECT_EQ(t.f().cardImage0[own.Cards[k].ImageIndex].Top(), t.c.table.HandTop) << k;
  }
  int ids = 0;
  // Only the third hole card has id 200, and no dealt card does, so exactly one match shows that
  // the id byte survived into the hand.
  for (int k = 0; k < 20; ++k) ids += CardId(own.Cards[k].Code) == 200;
  EXPECT_EQ(ids, 1);  // the id 200 hole card came in whole
  EXPECT_EQ(t.c.table.HandCenterX, table::Whole(t.f().cardImage0[9].Left()));
  EXPECT_FALSE(t.f().Speak[1].Visible());
  EXPECT_FALSE(t.f().Speak[2].Visible());
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(t.f().imgDipai[k].Visible());
    EXPECT_DOUBLE_EQ(t.f().imgDipai[k].Width(), 82);
  }

  // A second landlord message changes neither the hand nor the multiple.
  t.c.hand.Multiple = 6;
  // Once a landlord is set, a further landlord message adds no cards, leaves the multiple at 6 and
  // makes no second landlord.
  OnBidState(t.c, LandlordBytes(kLeft, 1, 0, 0));
  EXPECT_EQ(own.CardCount, 20);
  EXPECT_EQ(t.c.hand.Multiple, 6);
  EXPECT_FALSE(t.c.custom[1].Landlord);
}

// Whether `drawing` is `picture` pixel for pixel, at its own size (transparent where it is).
bool DrawnWhole(const toolkit::Picture& drawing, const toolkit::Picture& picture) {
  // Fails on a missing picture or on any size difference; the drawing is never scaled to fit.
  if (!drawing || !picture || drawing->Width != picture->Width || drawing->Height != picture->Height) return false;
  for (int y = 0; y < picture->Height; ++y) {
    for (int x = 0; x < picture->Width; ++x) {
      const std::uint32_t want = picture->At(x, y);
      const std::uint32_t got = drawing->At(x, y);
      // Where the picture's alpha byte is 0 the drawing need only be transparent there too;
      // anywhere else the pixels must match exactly.
      if ((want >> 24) == 0 ? (got >> 24) != 0 : got != want) return false;
    }
  }
  return true;
}

// The landlord's head takes its picture's size wherever it stands and at either scale: the
// reset leaves it a box of 49 x 73 (scaled) that the picture is not fitted into.
TEST(Landlord, TheMarkShowsItsPictureAtItsOwnSize) {
  // Position 0, with Sex 1, expects the man picture and position 2, with Sex 0, the woman picture.
  // Both use bid byte 3, and the mark is 57 by 73 at both scales.
  for (bool reduced : {false, true}) {
    for (int p : {0, 2}) {
      SCOPED_TRACE(::testing::Message() << (reduced ? "reduced" : "full") << " scale, position " << p);
      FlowClient t(reduced);
      GiveHand(t, DealtCards());
      t.c.PlayerInfo[p].Sex = p == 0 ? 1 : 0;
      OnBidState(t.c, LandlordBytes(p == 0 ? kOwn : kRight, 0, 0, 0, 3));
      const auto& mark = t.f().UcDiZhu;
      ASSERT_TRUE(mark.Visible());
      EXPECT_DOUBLE_EQ(mark.Width(), 57);
      EXPECT_DOUBLE_EQ(mark.Height(), 73);
      EXPECT_TRUE(DrawnWhole(mark.Drawing(), testing::Pic(p == 0 ? pictures::kLandlordManPic
                                                                 : pictures::kLandlordWomanPic)));
    }
  }
}

// A side landlord gets 20 cards while the own seat keeps 17. The fan shows 373 or 374 at the full
// scale and 393 or 394 at the reduced one. BubblePic is 0 on the left and 4 on the right, and the
// voice file below starts. Bid byte 3 becomes the base score, shown with a leading space, and the
// mark stands at 180 scaled pixels.
TEST(Landlord, SideLandlordsFanBubbleAndVoice) {
  for (bool reduced : {false, true}) {
    for (int p : {1, 2}) {
      FlowClient t(reduced);
      GiveHand(t, DealtCards());
      t.c.PlayerInfo[p].VoiceSet = "1";
      OnBidState(t.c, LandlordBytes(p == 1 ? kLeft : kRight, 0, 0, 0, 3));
      EXPECT_EQ(t.c.custom[p].CardCount, 20);
      EXPECT_EQ(t.c.custom[0].CardCount, 17);
      const int fan = p == 1 ? (reduced ? 393 : 373) : (reduced ? 394 : 374);
      EXPECT_TRUE(Shows(t.f().shanImage[p - 1], fan));
      EXPECT_TRUE(t.f().Speak[p].Visible());
      EXPECT_EQ(t.c.table.BubblePic, 4 * (p - 1));
      ASSERT_FALSE(t.t->sound->starts.empty());
      EXPECT_EQ(t.t->sound->starts.back().path, t.c.audio.VoiceDir + "v3pmk100" "0401.wav");
      EXPECT_EQ(t.c.hand.BaseScore, 3);
      EXPECT_EQ(t.f().lblDifen_o.Caption(), " 3");
      EXPECT_DOUBLE_EQ(t.f().UcDiZhu.Top(), 180 * t.c.table.ScaleY);
    }
  }
}

}  // namespace
}  // namespace pelmark::hand
