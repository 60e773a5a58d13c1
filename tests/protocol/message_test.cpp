// Every message layout against bytes written out by hand. The stand-in server shares these
// builders and readers, so only fixtures like these catch a wrong offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "protocol/message.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"

namespace pelmark::protocol {
namespace {

struct Run {
  std::size_t offset;
  std::vector<std::uint8_t> bytes;
};

// A block of zeros (or `m`) with the given bytes set at their offsets.
MessageBlock Fixture(std::initializer_list<Run> runs, MessageBlock m = {}) {
  for (const Run& r : runs) {
    for (std::size_t i = 0; i < r.bytes.size(); ++i) m.bytes().at(r.offset + i) = r.bytes[i];
  }
  return m;
}

// A deal whose 17 cards are all the three of diamonds (little-endian: suit bit, rank, flags,
// id), with the given bytes set over it: a deal of zero bytes holds no card the table can show.
MessageBlock DealFixture(std::initializer_list<Run> runs) {
  MessageBlock threes;
  for (std::size_t k = 0; k < deal::kCardCount; ++k) {
    threes.bytes().at(16 + 4 * k) = 0x01;
    threes.bytes().at(17 + 4 * k) = 0x03;
  }
  return Fixture(runs, threes);
}

// A play message of `count` cards (up to 21), each of rank `rank`.
MessageBlock PlayOf(std::uint8_t count, std::uint8_t rank) {
  MessageBlock m = Fixture({{3, {6}}, {6, {1}}, {17, {count}}});
  for (std::size_t k = 0; k < count; ++k) {
    m.bytes().at(20 + 4 * k) = 0x02;
    m.bytes().at(21 + 4 * k) = rank;
  }
  return m;
}

// The offsets where two blocks differ, for a readable failure.
std::vector<std::size_t> Diff(const MessageBlock& a, const MessageBlock& b) {
  std::vector<std::size_t> d;
  for (std::size_t i = 0; i < kMessageSize; ++i) {
    if (a.bytes()[i] != b.bytes()[i]) d.push_back(i);
  }
  return d;
}

#define EXPECT_SAME_BLOCK(a, b) EXPECT_EQ(Diff((a), (b)), std::vector<std::size_t>{})

TEST(MessageBlock, NumbersBothByteOrders) {
  MessageBlock m;
  m.SetU32Le(Field{8, 4}, 0x12345678u);
  m.SetU32Be(Field{12, 4}, 0x12345678u);
  m.SetU64Le(Field{16, 8}, 0x0102030405060708ull);
  EXPECT_SAME_BLOCK(m, Fixture({{8, {0x78, 0x56, 0x34, 0x12}},
                                {12, {0x12, 0x34, 0x56, 0x78}},
                                {16, {8, 7, 6, 5, 4, 3, 2, 1}}}));
  EXPECT_EQ(m.U32Le(Field{8, 4}), 0x12345678u);
  EXPECT_EQ(m.U32Be(Field{12, 4}), 0x12345678u);
  EXPECT_EQ(m.U64Le(Field{16, 8}), 0x0102030405060708ull);
}

TEST(MessageBlock, AccessOutsideTheBlockOrWrongSizeThrows) {
  MessageBlock m;
  EXPECT_THROW(m.U8(272), FatalError);
  EXPECT_THROW(m.U32Le(Field{270, 4}), FatalError);
  EXPECT_THROW(m.U32Le(Field{8, 2}), FatalError);
  EXPECT_THROW(m.SetRaw(Field{16, 2}, "abc"), FatalError);
  EXPECT_THROW(MessageBlock::FromBytes(std::vector<std::uint8_t>(271)), FatalError);
  EXPECT_NO_THROW(m.U8(271));
}

TEST(MessageBlock, GbkTextReadingRules) {
  // Two characters: the GBK pair C4E3 and "A".
  EXPECT_EQ(Fixture({{16, {0xC4, 0xE3, 0x41, 0x00, 0x42}}}).Text(Field{16, 20}), "\xE4\xBD\xA0" "A");
  // A field filled to its end with no zero byte stops at the end.
  EXPECT_EQ(Fixture({{16, {'a', 'b', 'c', 'd'}}}).Text(Field{16, 3}), "abc");
  // A lead byte in the last byte: it takes the byte after the field, or stands alone.
  const MessageBlock lead = Fixture({{16, {'a', 0xB2, 0xE2}}});
  EXPECT_EQ(lead.GbkBytes(Field{16, 2}, LeadAtEnd::kTakesNext), "a\xB2\xE2");
  EXPECT_EQ(lead.GbkBytes(Field{16, 2}, LeadAtEnd::kAlone), "a\xB2");
  // Double-byte pairs stop at a pair whose first byte is 0.
  EXPECT_EQ(Fixture({{72, {0xB2, 0xE2, 0x00, 0x41, 0xC4, 0xE3}}}).PairText(Field{72, 8}),
            "\xE6\xB5\x8B");
  // One byte a character.
  EXPECT_EQ(Fixture({{16, {'a', 'b', 0, 'c'}}}).ByteText(Field{16, 16}), "ab");
}

TEST(MessageBlock, AZeroByteEndsTheTextEvenAfterALeadByte) {
  // Found by fuzzing: a lead byte followed by a zero took the zero as its second byte, so the
  // text read on past its end and carried NUL characters into the program (a chat line that
  // shows cut short and does not read back as the client itself would write it). The lead byte
  // now stands alone (U+FFFD) and the zero ends the text, as every other zero does.
  const std::string kLing = "\xE5\xB2\xAD";        // GBK C1EB
  const std::string kBad = "\xEF\xBF\xBD";         // U+FFFD
  struct Case {
    MessageBlock block;
    std::string text;
  };
  for (const Case& c : {Case{Fixture({{16, {0xC1, 0xEB, 0xBF, 0x00, 0xAA, 0x00}}}), kLing + kBad},
                        Case{Fixture({{16, {0xBF, 0x00, 'a'}}}), kBad},
                        Case{Fixture({{16, {'a', 0xBF}}, {18, {0x00}}}), "a" + kBad}}) {
    EXPECT_EQ(c.block.Text(Field{16, 2}).find('\0'), std::string::npos);
    EXPECT_EQ(c.block.Text(Field{16, 20}), c.text);
  }
  // The fuzzer's input: a chat line the client reads, builds again and reads back the same.
  const MessageBlock chat = Fixture({{3, {19}}, {16, {0xC1, 0xEB, 0xBF, 0x00, 0xAA, 0x00}}});
  EXPECT_EQ(ChatMsg::Read(chat).text, kLing + kBad);
  const MessageBlock built = ChatMsg::Read(chat).Build();
  EXPECT_SAME_BLOCK(ChatMsg::Read(built).Build(), built);
  // Double-byte text: a pair whose second byte is zero ends it too.
  EXPECT_EQ(Fixture({{72, {0xB2, 0xE2, 'A', 0x00, 0xC4, 0xE3}}}).PairText(Field{72, 8}), "\xE6\xB5\x8B" "A");
  EXPECT_EQ(Fixture({{72, {0xB2, 0x00, 0xC4, 0xE3}}}).PairText(Field{72, 8}), kBad);
}

TEST(MessageBlock, SetTextCutsWithoutSplittingAndPads) {
  MessageBlock m = Fixture({{16, {0xFF, 0xFF, 0xFF, 0xFF}}});
  // Three GBK bytes do not fit two double-byte characters into a 3-byte field.
  EXPECT_EQ(m.SetText(Field{16, 3}, "\xE4\xBD\xA0\xE4\xBD\xA0"), 2u);
  EXPECT_SAME_BLOCK(m, Fixture({{16, {0xC4, 0xE3, 0x00, 0xFF}}}));
}

TEST(SeatBits, RelativePosition) {
  struct Case {
    std::uint8_t bit, own;
    int p;
  };
  for (const Case& c : {Case{4, 1, 2}, Case{4, 2, 1}, Case{4, 4, 0}, Case{4, 0, 2}, Case{1, 4, 1},
                        Case{2, 4, 2}, Case{8, 0, 0}, Case{1, 8, 0}}) {
    EXPECT_EQ(RelativePosition(c.bit, c.own), c.p) << int(c.bit) << " from " << int(c.own);
  }
}

// ---- Client to server ----

TEST(ClientMessages, BidSeatKeepAlive) {
  EXPECT_SAME_BLOCK((BidMsg{2, 3}.Build()), Fixture({{3, {3}}, {6, {2}}, {11, {3}}}));
  EXPECT_SAME_BLOCK((SeatMsg{4, true}.Build()), Fixture({{3, {16}}, {6, {4}}, {15, {1}}}));
  EXPECT_SAME_BLOCK((SeatMsg{4, false}.Build()), Fixture({{3, {16}}, {6, {4}}}));
  EXPECT_SAME_BLOCK((KeepAliveMsg{1}.Build()), Fixture({{3, {24}}, {6, {1}}}));
  EXPECT_EQ(BidMsg::Read(Fixture({{3, {3}}, {6, {2}}, {11, {1}}})).decision, 1);
  EXPECT_TRUE(SeatMsg::Read(Fixture({{3, {16}}, {6, {4}}, {15, {1}}})).ready);
}

TEST(ClientMessages, LoginAndReconnectBuffer) {
  LoginMsg l;
  l.account = "abc";
  l.password = "pw1";
  MessageBlock check = l.Build();
  const MessageBlock login =
      Fixture({{3, {18}}, {8, {0, 0, 0, 10}}, {14, {1}}, {16, {'a', 'b', 'c'}}, {32, {'p', 'w', '1'}}});
  EXPECT_SAME_BLOCK(check, login);

  // The reconnect request changes the type, the token and the id only.
  MakeReconnectRequest(check, {0x12, 0x34}, 511);
  EXPECT_SAME_BLOCK(check, Fixture({{3, {28}}, {8, {0, 0, 0, 10}}, {14, {1}}, {16, {'a', 'b', 'c'}},
                                    {32, {'p', 'w', '1'}}, {260, {0x12, 0x34}},
                                    {268, {0xFF, 0x01, 0x00, 0x00}}}));
  MakeReconnectRequest(check, {0, 0}, 2147483648u);
  EXPECT_EQ(check.Raw(login::kReconnectId), std::string("\x00\x00\x00\x80", 4));

  SetLoginDialect(check, 0x01020304);
  EXPECT_EQ(check.Raw(login::kDialectBe), "\x01\x02\x03\x04");

  const LoginMsg back = LoginMsg::Read(check);
  EXPECT_TRUE(back.reconnect);
  EXPECT_EQ(back.account, "abc");
  EXPECT_EQ(back.password, "pw1");
  EXPECT_EQ(back.reconnectId, 2147483648u);
}

TEST(ClientMessages, LoginRefusesWhatCannotTravel) {
  struct Case {
    const char* account;
    std::string password;
    bool ok;
  };
  for (const Case& c : {Case{"abcdefghijklmnop", "x", true},       // 16: fills the field
                        Case{"abcdefghijklmnopq", "x", false},     // 17: would run into the password
                        Case{"\xE4\xBD\xA0", "x", false},          // a double-byte character
                        Case{"a", std::string(240, 'p'), true},    // to the last byte
                        Case{"a", std::string(241, 'p'), false}}) {
    LoginMsg l;
    l.account = c.account;
    l.password = c.password;
    if (c.ok) {
      EXPECT_NO_THROW(l.Build()) << c.account;
    } else {
      EXPECT_THROW(l.Build(), FatalError) << c.account;
    }
  }
}

TEST(ClientMessages, ChatTypedPhraseAndDialect) {
  ChatMsg typed;
  typed.seatBit = 2;
  typed.target = 4;
  typed.text = "hi!";
  EXPECT_SAME_BLOCK(typed.Build(), Fixture({{3, {19}}, {6, {2}}, {11, {4}}, {16, {'h', 'i', '!'}}}));

  ChatMsg phrase;
  phrase.seatBit = 1;
  phrase.phraseList = 2;
  phrase.list2Mark = chat::kList2MarkValue;
  phrase.phraseNo = 5;
  EXPECT_SAME_BLOCK(phrase.Build(), Fixture({{3, {19}}, {6, {1}}, {9, {2}}, {13, {97}}, {15, {5}}}));

  ChatMsg dialect;
  dialect.seatBit = 4;
  dialect.subtype = chat::kSubtypeDialect;
  dialect.dialectCode = 25;
  const MessageBlock d = Fixture({{3, {19}}, {6, {4}}, {16, {2, 0, 0, 0, 25}}, {236, {0, 0, 0x09, 0x01}}});
  EXPECT_SAME_BLOCK(dialect.Build(), d);
  const ChatMsg back = ChatMsg::Read(d);
  EXPECT_TRUE(back.IsDialectAnnouncement());
  EXPECT_EQ(back.dialectCode, 25u);

  // A hundred double-byte characters take bytes 16 to 215; the 101st is not sent.
  std::string many;
  for (int i = 0; i < 101; ++i) many += "\xE4\xBD\xA0";
  ChatMsg longText;
  longText.text = many;
  const MessageBlock l = longText.Build();
  EXPECT_EQ(l.U8(215), 0xE3);
  EXPECT_EQ(l.U8(216), 0);
  EXPECT_EQ(ChatSubtype(Fixture({{236, {0, 0, 0x01, 0x10}}})), 272u);
}

TEST(ClientMessages, ServerChatReadsToByte215) {
  const ChatMsg c = ChatMsg::Read(Fixture({{3, {19}}, {6, {0x14}}, {16, {0xC4, 0xE3, 0x41, 0}}}));
  EXPECT_EQ(c.seatBit, 0x14);
  EXPECT_EQ(c.text, "\xE4\xBD\xA0" "A");
  EXPECT_EQ(c.subtype, 0u);
  // A text filling the field: a lead byte at 215 pairs with byte 216.
  MessageBlock full = Fixture({{3, {19}}});
  for (std::size_t i = 16; i < 215; ++i) full.SetU8(i, 'c');
  full.SetU8(215, 0xC4);
  full.SetU8(216, 0xE3);
  EXPECT_EQ(ChatMsg::Read(full).text, std::string(199, 'c') + "\xE4\xBD\xA0");
}

TEST(ClientMessages, PlayPairWithWildSeven) {
  // The natural queen of spades (id 45) and the wild seven of hearts (id 30) as a pair of queens.
  PlayMsg p;
  p.seatBit = 2;
  p.wildCount = 1;
  p.count = 2;
  p.comboType = 2;
  p.cardIds[0] = 45;
  p.cardIds[1] = 30;
  p.wildEntries[0] = PlayMsg::WildEntry(0x1E010704u, 12);
  const MessageBlock fixture = Fixture({{3, {7}}, {6, {2}}, {15, {2}}, {16, {1, 2, 2, 0}},
                                        {20, {45, 30}}, {40, {0xC4, 7, 1, 30}}});
  EXPECT_SAME_BLOCK(p.Build(), fixture);
  const PlayMsg back = PlayMsg::Read(fixture);
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(back.cardIds[1], 30);
  EXPECT_EQ(back.wildEntries[0], 0x1E0107C4u);
}

TEST(ClientMessages, PassAndAutomaticWildLead) {
  EXPECT_SAME_BLOCK(PlayMsg::Pass(4).Build(), Fixture({{3, {7}}, {6, {4}}, {15, {1}}}));
  // A wild card led alone while the wild rank is 7: byte 40 = 7 x 16 + its suit bit.
  PlayMsg lead;
  lead.seatBit = 1;
  lead.wildCount = 1;
  lead.count = 1;
  lead.comboType = 1;
  lead.cardIds[0] = 9;
  lead.wildEntries[0] = PlayMsg::WildEntry(0x09010908u, 7);
  EXPECT_SAME_BLOCK(lead.Build(), Fixture({{3, {7}}, {6, {1}}, {15, {2}}, {16, {1, 1, 1, 0}},
                                           {20, {9}}, {40, {0x78, 9, 1, 9}}}));
  EXPECT_THROW(PlayMsg::Read(Fixture({{3, {7}}, {17, {21}}})), FatalError);
}

// ---- Server to client ----

TEST(ServerMessages, Deal) {
  const MessageBlock fixture = DealFixture({
      {3, {1}}, {6, {2}},
      {8, {0x33, 0x01, 0x07, 0x04}},    // wild card big-endian: id, wild flag, rank, suit
      {12, {0, 0, 0, 5}},
      {16, {0x01, 0x03, 0x00, 0x00}},   // card 0: the three of spades, id 0
      {80, {0x08, 0x11, 0x00, 0x34}},   // card 16: the big joker, id 52
      {96, {2}},
      {100, {0x04, 0x07, 0x01, 0x1E}},  // wild card 0
      {104, {0x08, 0x07, 0x01, 0x1F}},  // wild card 1
      {116, {1}}, {117, {0xB2, 0xE2, 0x41, 0x00}},
      {268, {0xFF, 0x01, 0x00, 0x00}}});
  const DealMsg d = DealMsg::Read(fixture);
  EXPECT_EQ(d.wildCard, 0x33010704u);
  EXPECT_EQ(d.secondValue, 5u);
  EXPECT_EQ(d.cards[0], 0x00000301u);
  EXPECT_EQ(d.cards[16], 0x34001108u);
  EXPECT_EQ(d.wildCount, 2);
  EXPECT_EQ(d.wildCards[1], 0x1F010708u);
  EXPECT_EQ(d.feePlain, 1);
  EXPECT_EQ(d.feeText, "\xE6\xB5\x8B" "A");
  EXPECT_EQ(d.reconnectId, 511u);
  EXPECT_SAME_BLOCK(d.Build(), fixture);

  EXPECT_EQ(DealMsg::Read(DealFixture({{268, {0, 0, 0, 0x80}}})).reconnectId, 2147483648u);
  // A fee label whose lead byte is the field's last byte takes byte 137 with it.
  EXPECT_EQ(DealMsg::Read(DealFixture({{117, {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a',
                                              'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 0xB2, 0xE2}}}))
                .feeText,
            "aaaaaaaaaaaaaaaaaaa\xE6\xB5\x8B");
  EXPECT_THROW(DealMsg::Read(DealFixture({{96, {5}}})), FatalError);
}

// Read refuses what the client could not show or hold: a card rank outside 3 to 17 (the big
// joker), a wild card standing for more than the two, a list longer than its room. The bounds
// themselves are taken, and bytes past a list's count are not looked at.
TEST(ServerMessages, ReadRefusesRanksAndCountsOutOfRange) {
  struct Case {
    const char* what;
    MessageBlock m;
    bool refused;
  };
  const protocol::Run oneWild{96, {1}};
  const protocol::Run wildSeven{100, {0x04, 0x07, 0x01, 0x1E}};
  const Case deals[] = {
      {"ranks 3 and 17", DealFixture({{17, {3}}, {81, {17}}}), false},
      {"first card rank 2", DealFixture({{17, {2}}}), true},
      {"last card rank 18", DealFixture({{81, {18}}}), true},
      {"a card of zero bytes", DealFixture({{48, {0, 0, 0, 0}}}), true},
      {"wild rank 3, wild cards 1-3 empty", DealFixture({oneWild, {8, {0, 1, 3, 1}}, wildSeven}), false},
      {"wild rank 15 (the two)", DealFixture({oneWild, {8, {0, 1, 15, 1}}, wildSeven}), false},
      {"wild rank 16", DealFixture({oneWild, {8, {0, 1, 16, 1}}, wildSeven}), true},
      {"wild rank 2", DealFixture({oneWild, {8, {0, 1, 2, 1}}, wildSeven}), true},
      {"no wild cards: the wild card is not looked at", DealFixture({{8, {0, 1, 16, 1}}}), false},
      {"wild card 2 of 2 rank 18",
       DealFixture({{96, {2}}, {8, {0, 1, 7, 1}}, wildSeven, {104, {0x08, 0x12, 0x01, 0x1F}}}), true},
      {"wild card 1 of 1 empty", DealFixture({oneWild, {8, {0, 1, 7, 1}}}), true},
      {"five wild cards", DealFixture({{96, {5}}, {8, {0, 1, 7, 1}}}), true},
  };
  for (const Case& k : deals) {
    if (k.refused) {
      EXPECT_THROW(DealMsg::Read(k.m), FatalError) << k.what;
    } else {
      EXPECT_NO_THROW(DealMsg::Read(k.m)) << k.what;
    }
  }

  const auto withCard = [](MessageBlock m, std::size_t k, std::uint8_t rank) {
    m.bytes().at(21 + 4 * k) = rank;
    return m;
  };
  const Case plays[] = {
      {"a pass: no cards", PlayOf(0, 0), false},
      {"two cards of rank 3, zero bytes after them", PlayOf(2, 3), false},
      {"twenty big jokers", PlayOf(20, 17), false},
      {"first card rank 2", PlayOf(1, 2), true},
      {"last of twenty rank 18", withCard(PlayOf(20, 9), 19, 18), true},
      {"second card rank 0", withCard(PlayOf(2, 9), 1, 0), true},
      {"twenty-one cards", PlayOf(21, 9), true},
  };
  for (const Case& k : plays) {
    if (k.refused) {
      EXPECT_THROW(PlayStateMsg::Read(k.m), FatalError) << k.what;
    } else {
      EXPECT_NO_THROW(PlayStateMsg::Read(k.m)) << k.what;
    }
  }
}

TEST(ServerMessages, BidStateAndLandlord) {
  const MessageBlock bidFixture = Fixture({{3, {4}}, {6, {2}}, {11, {3}}});
  const BidStateMsg b = BidStateMsg::Read(bidFixture);
  EXPECT_EQ(b.seatBit, 2);
  EXPECT_EQ(b.bid, 3);
  EXPECT_EQ(b.kind, bidstate::kKindBid);
  EXPECT_SAME_BLOCK(b.Build(), bidFixture);

  const MessageBlock landlord = Fixture({{3, {4}}, {6, {4}}, {11, {2}}, {15, {1}},
                                         {16, {0x01, 0x0E, 0x00, 0x2A}},
                                         {20, {0x02, 0x05, 0x00, 0x0B}},
                                         {24, {0x08, 0x10, 0x00, 0x35}},
                                         {32, {3}}, {36, {4}}, {40, {12}}});
  const BidStateMsg l = BidStateMsg::Read(landlord);
  EXPECT_EQ(l.kind, bidstate::kKindLandlord);
  EXPECT_EQ(l.holeCards[0], 0x2A000E01u);
  EXPECT_EQ(l.holeCards[2], 0x35001008u);
  EXPECT_EQ(l.holeTask, 3);
  EXPECT_EQ(l.lastPlayTask, 4);
  EXPECT_EQ(l.taskRank, 12);
  EXPECT_SAME_BLOCK(l.Build(), landlord);
}

TEST(ServerMessages, DoubleState) {
  const MessageBlock fixture = Fixture({{3, {5}}, {6, {1}}, {11, {1}}, {15, {4}}});
  const DoubleStateMsg d = DoubleStateMsg::Read(fixture);
  EXPECT_EQ(d.seatBit, 1);
  EXPECT_EQ(d.decision, 1);
  EXPECT_EQ(d.nextSeat, 4);
  EXPECT_SAME_BLOCK(d.Build(), fixture);
}

TEST(ServerMessages, PlayState) {
  const MessageBlock fixture = Fixture({{3, {6}}, {6, {0x12}}, {11, {4}}, {15, {1}}, {17, {2}},
                                        {18, {2}}, {20, {0x08, 0x0C, 0x00, 0x2D}},
                                        {24, {0xC2, 0x07, 0x01, 0x1E}}, {255, {25}}});
  const PlayStateMsg p = PlayStateMsg::Read(fixture);
  EXPECT_EQ(p.seatBit, 0x12);
  EXPECT_EQ(p.nextSeat, 4);
  EXPECT_EQ(p.trickOver, 1);
  EXPECT_EQ(p.count, 2);
  EXPECT_EQ(p.comboType, 2);
  EXPECT_EQ(p.cards[0], 0x2D000C08u);
  EXPECT_EQ(p.cards[1], 0x1E0107C2u);
  EXPECT_EQ(fixture.U8(playstate::kFirstRank), 12);
  EXPECT_EQ(p.turnSecs, 25);
  EXPECT_SAME_BLOCK(p.Build(), fixture);
  EXPECT_THROW(PlayStateMsg::Read(Fixture({{17, {21}}})), FatalError);
}

TEST(ServerMessages, HandOver) {
  const MessageBlock fixture = Fixture({
      {3, {9}}, {8, {0, 0, 0x03, 0xE8}}, {15, {1}},
      {16, {0x01, 0x05, 0x00, 0x10}},  // first card of the first revealed hand
      {96, {0x02, 0x06, 0x00, 0x11}},  // first card of the second
      {176, {2, 4}}, {180, {1, 1}}, {182, {1, 0}},
      {184, {1, 2, 4}}, {188, {0, 1, 1}},
      {192, {0x10, 0x27, 0, 0, 0, 0, 0, 0}},
      {200, {0x88, 0x13, 0, 0, 0, 0, 0, 0}},
      {208, {0x88, 0x13, 0, 0, 0, 0, 0, 0}},
      {216, {0, 1, 1}},
      {220, {0x40, 0x42, 0x0F, 0, 0, 0, 0, 0}},
      {244, {3, 41, 0}}, {248, {1, 2}}, {250, {0, 1, 0}}, {253, {5}}, {254, {0x06}}});
  const HandOverMsg h = HandOverMsg::Read(fixture);
  EXPECT_EQ(h.stake, 1000u);
  EXPECT_EQ(h.unit, 1);
  EXPECT_EQ(h.hand1[0], 0x10000501u);
  EXPECT_EQ(h.hand2[0], 0x11000602u);
  EXPECT_EQ(h.hand1Seat, 2);
  EXPECT_EQ(h.hand2Seat, 4);
  EXPECT_EQ(h.spring, 1);
  EXPECT_EQ(h.reverseSpring, 0);
  EXPECT_EQ(h.entries[0].seatBit, 1);
  EXPECT_EQ(h.entries[0].Score(), -10000.0);
  EXPECT_EQ(h.entries[1].Score(), 5000.0);
  EXPECT_EQ(h.entries[0].Final(), -1000000.0);
  EXPECT_EQ(h.entries[1].level, 41);
  EXPECT_EQ(h.entries[1].capped, 1);
  EXPECT_EQ(h.singleThree, 1);
  EXPECT_EQ(h.pigeonFactor, 2);
  EXPECT_EQ(h.taxRate, 5);
  EXPECT_EQ(h.doubles, 6);
  EXPECT_SAME_BLOCK(h.Build(), fixture);
}

TEST(ServerMessages, TableStateBothForms) {
  const MessageBlock start = Fixture({{3, {16}}, {11, {1}}, {13, {1}}, {16, {0x2C, 0x01, 0, 0}}});
  const TableStateMsg s = TableStateMsg::Read(start);
  EXPECT_EQ(s.kind, tablestate::kKindStart);
  EXPECT_EQ(s.shuffle, 1);
  EXPECT_EQ(s.showShuffle, 1);
  EXPECT_EQ(s.wealth, 300u);
  EXPECT_SAME_BLOCK(s.Build(), start);

  const MessageBlock shortOfCoins = Fixture({{3, {16}}, {6, {0x15}}, {11, {4}}, {15, {3}}});
  const TableStateMsg c = TableStateMsg::Read(shortOfCoins);
  EXPECT_EQ(c.shortSeats, 0x15);
  EXPECT_EQ(c.kind, 3);
  EXPECT_SAME_BLOCK(c.Build(), shortOfCoins);
}

TEST(ServerMessages, LoginAndReconnectReplies) {
  const MessageBlock accepted = Fixture({{3, {18}}, {11, {30}}, {15, {1}}, {16, {'h', 't', 't', 'p', ':', '/', '/', 'x'}}});
  const LoginReplyMsg r = LoginReplyMsg::Read(accepted);
  EXPECT_EQ(r.turnSecs, 30);
  EXPECT_EQ(r.result, loginreply::kAccepted);
  EXPECT_EQ(r.infoUrl, "http://x");
  EXPECT_SAME_BLOCK(r.Build(), accepted);
  // An address filling the field to byte 115 ends there.
  MessageBlock full = Fixture({{3, {18}}});
  for (std::size_t i = 16; i <= 116; ++i) full.SetU8(i, 'u');
  EXPECT_EQ(LoginReplyMsg::Read(full).infoUrl.size(), 100u);

  const MessageBlock reconnect = Fixture({{3, {29}}, {15, {1}}});
  EXPECT_EQ(ReconnectReplyMsg::Read(reconnect).result, 1);
  EXPECT_SAME_BLOCK(ReconnectReplyMsg{1}.Build(), reconnect);
}

MessageBlock PlayerInfoFixture() {
  return Fixture({
      {3, {20}}, {6, {0x02}},
      {16, {0xC4, 0xE3, 'b'}},                 // nickname
      {48, {'w', '1', '0'}},                   // avatar code
      {64, {1}},
      {72, {0xB2, 0xE2, 0xC4, 0xE3}},          // location: two double-byte characters
      {80, {0x39, 0x30, 0, 0, 0, 0, 0, 0}},    // points 12345
      {88, {0x64, 0, 0, 0, 0, 0, 0, 0}},       // credit 100
      {96, {0x20, 0x4E, 0, 0, 0, 0, 0, 0}},    // coins 20000
      {112, {0xC4, 0xE3}},                     // title
      {152, {7, 0, 0, 0}}, {156, {1, 0, 0, 0}}, {160, {3, 0, 0, 0}}, {164, {0x01, 0x01, 0, 0}},
      {168, {'b', 'o', 'b'}},
      {184, {0xB2, 0xE2}},                     // remark
      {208, {1}},
      {214, {0, 0, 0, 25}},                    // dialect code
      {226, {0x04}},
      {234, {2, 0, 0, 0}},
      {255, {1}}});
}

TEST(ServerMessages, PlayerInfo) {
  const MessageBlock fixture = PlayerInfoFixture();
  const PlayerInfoMsg p = PlayerInfoMsg::Read(fixture);
  EXPECT_EQ(p.ownSeat, 2);
  EXPECT_EQ(p.nick, "\xE4\xBD\xA0" "b");
  EXPECT_EQ(p.figure, "w10");
  EXPECT_EQ(p.sex, 1);
  EXPECT_EQ(p.location, "\xE6\xB5\x8B\xE4\xBD\xA0");
  EXPECT_EQ(p.points, 12345u);
  EXPECT_EQ(p.credit, 100u);
  EXPECT_EQ(p.coins, 20000u);
  EXPECT_EQ(p.title, "\xE4\xBD\xA0");
  EXPECT_EQ(p.logins, 7);
  EXPECT_EQ(p.drops, 1);
  EXPECT_EQ(p.wins, 3);
  EXPECT_EQ(p.losses, 257);
  EXPECT_EQ(p.account, "bob");
  EXPECT_EQ(p.remark, "\xE6\xB5\x8B");
  EXPECT_EQ(p.ready, 1);
  EXPECT_EQ(p.dialectCode, 25u);
  EXPECT_EQ(p.describedSeat, 4);
  EXPECT_EQ(p.wealth, 2);
  EXPECT_EQ(p.propsOff, 1);
  EXPECT_SAME_BLOCK(p.Build(), fixture);
}

TEST(ServerMessages, PlayerInfoEdges) {
  // A 32-byte nickname whose last byte is a lead byte keeps it as a character of its own.
  MessageBlock nick = PlayerInfoFixture();
  for (std::size_t i = 16; i < 47; ++i) nick.SetU8(i, 'n');
  nick.SetU8(47, 0xC4);
  nick.SetU8(48, 0xE3);
  EXPECT_EQ(nick.GbkBytes(playerinfo::kNick, LeadAtEnd::kAlone), std::string(31, 'n') + "\xC4");
  // The reader must not pair it with byte 48, the avatar code's first byte.
  EXPECT_EQ(PlayerInfoMsg::Read(nick).nick, std::string(31, 'n') + "\xEF\xBF\xBD");

  // 2^53 + 1 reads as 2^53 in floating point.
  MessageBlock big = PlayerInfoFixture();
  big.SetU64Le(playerinfo::kPoints, (1ull << 53) + 1);
  EXPECT_EQ(WireDouble(PlayerInfoMsg::Read(big).points), 9007199254740992.0);

  // A signed count with its top bit set reads as a negative number, not as a failure.
  for (Field f : {playerinfo::kLogins, playerinfo::kDrops, playerinfo::kWins, playerinfo::kLosses,
                  playerinfo::kWealth}) {
    MessageBlock neg = PlayerInfoFixture();
    neg.SetU32Le(f, 0xFFFFFFFEu);
    const PlayerInfoMsg r = PlayerInfoMsg::Read(neg);
    const std::int32_t values[] = {r.logins, r.drops, r.wins, r.losses, r.wealth};
    int negatives = 0;
    for (std::int32_t v : values) negatives += v == -2 ? 1 : 0;
    EXPECT_EQ(negatives, 1) << f.offset;
  }

  // Dialect code of 1000 or more keeps the text of bytes 210 to 217.
  MessageBlock text = Fixture({{3, {20}}, {210, {'0', '0', '1', '2', 0, 0, 0x03, 0xE8}}});
  const PlayerInfoMsg t = PlayerInfoMsg::Read(text);
  EXPECT_EQ(t.dialectCode, 1000u);
  EXPECT_EQ(t.dialectText, "0012");
}

TEST(ServerMessages, PlayerLeftNames) {
  struct Case {
    std::uint8_t antiCheat;
    std::vector<std::uint8_t> bytes;
    std::string name;
  };
  for (const Case& c : {Case{1, {99, 97, 116, 0}, "bat"},
                        Case{0, {99, 97, 116, 0}, "cat"},
                        Case{0, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
                                 'n', 'o', 'p', 'q'}, "abcdefghijklmnop"},
                        Case{0, {0, 'x'}, std::string("\0x", 2)}}) {
    const PlayerLeftMsg p = PlayerLeftMsg::Read(Fixture({{3, {21}}, {8, {c.antiCheat}}, {16, c.bytes}}));
    EXPECT_EQ(p.name, c.name);
  }
  // An anti-cheat name without its first character cannot be shifted back: it names nobody,
  // and the leave is still handled (the clock, the keep-alive), so it must not be fatal.
  EXPECT_EQ(PlayerLeftMsg::Read(Fixture({{3, {21}}, {8, {1}}, {17, {'x'}}})).name, "");

  const MessageBlock fixture = Fixture({{3, {21}}, {8, {1}}, {11, {1}}, {16, {100, 97, 116}}});
  const PlayerLeftMsg p = PlayerLeftMsg::Read(fixture);
  EXPECT_EQ(p.name, "cat");
  EXPECT_EQ(p.shortClock, 1);
  EXPECT_SAME_BLOCK(p.Build(), fixture);
}

TEST(ServerMessages, KickAndReady) {
  const MessageBlock kick = Fixture({{3, {22}}, {16, {0xC4, 0xE3, '!', 0}}});
  EXPECT_EQ(KickMsg::Read(kick).text, "\xE4\xBD\xA0!");
  EXPECT_SAME_BLOCK(KickMsg{"\xE4\xBD\xA0!"}.Build(), kick);
  // A lead byte at 215 takes byte 216.
  MessageBlock edge = Fixture({{3, {22}}});
  for (std::size_t i = 16; i < 215; ++i) edge.SetU8(i, 'k');
  edge.SetU8(215, 0xC4);
  edge.SetU8(216, 0xE3);
  EXPECT_EQ(KickMsg::Read(edge).text, std::string(199, 'k') + "\xE4\xBD\xA0");

  const MessageBlock ready = Fixture({{3, {23}}, {15, {1}}, {16, {'b', 'o', 'b'}}});
  const ReadyMsg r = ReadyMsg::Read(ready);
  EXPECT_EQ(r.ready, 1);
  EXPECT_EQ(r.name, "bob");
  EXPECT_SAME_BLOCK(r.Build(), ready);
}

}  // namespace
}  // namespace pelmark::protocol
