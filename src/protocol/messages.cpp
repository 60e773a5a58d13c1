/*
 * Converts each protocol message struct to a MessageBlock and back. Every Build starts from Fresh,
 * writes the struct through the offsets in message_layout.h, and leaves unnamed bytes zero. Every
 * Read takes the same fields back out. Reads check what the table relies on, namely card and wild
 * counts and card ranks, and throw FatalError when they fall outside. Other bytes are taken as
 * they come. Text goes through the block's GBK readers and SetText, and login text must be
 * single-byte GBK. The login and the reconnect request share one buffer, and MakeReconnectRequest
 * and SetLoginDialect patch a block that is already built.
 */
#include "protocol/messages.h"

#include <limits>

#include "base/fatal_error.h"
#include "base/gbk.h"
#include "common/card.h"

namespace pelmark::protocol {

namespace {

// MessageBlock() zero-fills the block, so every byte a Build does not set stays 0, as the layout
// requires.
MessageBlock Fresh(std::uint8_t type) {
  MessageBlock m;
  m.SetU8(header::kType, type);
  return m;
}

// GBK bytes of single-byte-character text, or FatalError naming `what`.
std::string SingleByteGbk(std::string_view utf8, const char* what) {
  std::string gbk = base::ToGbk(utf8);
  for (char ch : gbk) {
    // 0x81 and above start a two-byte character; 0x80 is a character of its own.
    if (static_cast<std::uint8_t>(ch) > 0x80) {
      throw FatalError(std::string(what) + " holds a character that takes two bytes");
    }
  }
  return gbk;
}

// A signed 32-bit count: the four bytes as two's complement (the handling refuses a negative one).
std::int32_t SignedCount(const MessageBlock& m, Field f) {
  // Reinterprets the bytes as two's complement: FF FF FF FF reads as -1.
  return static_cast<std::int32_t>(m.U32Le(f));
}

void SetSignedCount(MessageBlock& m, Field f, std::int32_t v) {
  // The reverse of SignedCount: -1 is written as FF FF FF FF.
  m.SetU32Le(f, static_cast<std::uint32_t>(v));
}

template <std::size_t N>
std::array<std::uint32_t, N> ReadCodes(const MessageBlock& m, Field list) {
  std::array<std::uint32_t, N> codes{};
  // Entry i sits at list.offset + 4*i; for example the third deal card is at 16 + 8 = 24.
  for (std::size_t i = 0; i < N; ++i) codes[i] = m.U32Le(list.Entry(i, 4));
  return codes;
}

int RankOf(std::uint32_t code) { return CardRank(static_cast<CardCode>(code)); }

// A card the table can show: its own rank is 3 to 17 (the big joker).
void CheckRank(std::uint32_t code, const char* what) {
  // The rank comes from CardRank on the code. Any rank below kLowestRank or above kBigJoker
  // throws, naming the message in `what`.
  const int rank = RankOf(code);
  if (rank < kLowestRank || rank > kBigJoker) {
    throw FatalError(std::string(what) + ": a card of rank " + std::to_string(rank));
  }
}

template <std::size_t N>
void WriteCodes(MessageBlock& m, Field list, const std::array<std::uint32_t, N>& codes,
                std::size_t count = N) {
  // Writes min(count, N) entries; the rest keep the zeros from Fresh.
  for (std::size_t i = 0; i < count && i < N; ++i) m.SetU32Le(list.Entry(i, 4), codes[i]);
}

}  // namespace

std::string FirstChars(std::string_view utf8, std::size_t maxChars) {
  std::size_t chars = 0;
  std::size_t i = 0;
  // Each pass steps over one lead byte and then every continuation byte (10xxxxxx), so the cut
  // never splits a character. For example "a中b" with maxChars 2 returns "a中" (4 bytes), and
  // maxChars 0 returns "".
  while (i < utf8.size() && chars < maxChars) {
    ++i;
    while (i < utf8.size() && (static_cast<std::uint8_t>(utf8[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  return std::string(utf8.substr(0, i));
}

// ---- BidMsg ----

BidMsg BidMsg::Read(const MessageBlock& m) {
  return BidMsg{m.U8(bid::kSeat), m.U8(bid::kDecision)};
}

MessageBlock BidMsg::Build() const {
  MessageBlock m = Fresh(msgtype::kBidMsg);
  m.SetU8(bid::kSeat, seatBit);
  m.SetU8(bid::kDecision, decision);
  return m;
}

// ---- SeatMsg ----

SeatMsg SeatMsg::Read(const MessageBlock& m) {
  // Any ready byte other than 1 reads as a leave.
  return SeatMsg{m.U8(seat::kSeat), m.U8(seat::kReady) == seat::kReadyValue};
}

MessageBlock SeatMsg::Build() const {
  MessageBlock m = Fresh(msgtype::kSeatMsg);
  m.SetU8(seat::kSeat, seatBit);
  m.SetU8(seat::kReady, ready ? seat::kReadyValue : seat::kLeaveValue);
  return m;
}

// ---- KeepAliveMsg ----

KeepAliveMsg KeepAliveMsg::Read(const MessageBlock& m) { return KeepAliveMsg{m.U8(keepalive::kSeat)}; }

MessageBlock KeepAliveMsg::Build() const {
  MessageBlock m = Fresh(msgtype::kKeepAliveMsg);
  m.SetU8(keepalive::kSeat, seatBit);
  return m;
}

// ---- LoginMsg ----

LoginMsg LoginMsg::Read(const MessageBlock& m) {
  LoginMsg l;
  // Login and reconnect are told apart only by the type byte.
  l.reconnect = m.Type() == msgtype::kReconnectMsg;
  l.dialect = m.U32Be(login::kDialectBe);
  l.account = m.ByteText(login::kAccount);
  if (l.reconnect) {
    // The token and the id lie inside the password's room; a password reaching them cannot
    // be told apart, so it is read up to the token.
    l.password = m.ByteText(Field{login::kPassword.offset, login::kEchoToken.offset - login::kPassword.offset});
    l.echoToken = {m.U8(login::kEchoToken.offset), m.U8(login::kEchoToken.offset + 1)};
    l.reconnectId = m.U32Le(login::kReconnectId);
  } else {
    l.password = m.ByteText(login::kPassword);
  }
  return l;
}

MessageBlock LoginMsg::Build() const {
  // The single-byte checks run before the length checks, so a double-byte character throws before
  // any size check does.
  const std::string acc = SingleByteGbk(account, "the account");
  const std::string pass = SingleByteGbk(password, "the password");
  if (acc.size() > login::kAccount.size) {
    // A longer account would run into the password field and be overwritten there.
    throw FatalError("the account is longer than 16 characters");
  }
  // The password may fill all 240 bytes up to the block's end.
  if (pass.size() > login::kPassword.size) throw FatalError("the password runs past the message");
  MessageBlock m = Fresh(reconnect ? msgtype::kReconnectMsg : msgtype::kLoginMsg);
  m.SetU8(login::kSeat, 0);
  m.SetU32Be(login::kDialectBe, dialect);
  m.SetU8(login::kMark, login::kMarkValue);
  m.SetRaw(login::kAccount, acc);
  m.SetRaw(login::kPassword, pass);
  // The reconnect fields are written last, so within the password's room they replace whatever
  // password bytes lie at 260-261 and 268-271.
  if (reconnect) MakeReconnectRequest(m, echoToken, reconnectId);
  return m;
}

void MakeReconnectRequest(MessageBlock& check, const std::array<std::uint8_t, 2>& echoToken,
                          std::uint32_t reconnectId) {
  // Also sets the type, so a block built as a login becomes a reconnect request while its other
  // login fields are left as they are.
  check.SetType(msgtype::kReconnectMsg);
  check.SetU8(login::kEchoToken.offset, echoToken[0]);
  check.SetU8(login::kEchoToken.offset + 1, echoToken[1]);
  check.SetU32Le(login::kReconnectId, reconnectId);
}

void SetLoginDialect(MessageBlock& check, std::uint32_t dialect) {
  // Rewrites only bytes 8-11 of an existing block.
  check.SetU32Be(login::kDialectBe, dialect);
}

// ---- ChatMsg ----

std::uint32_t ChatSubtype(const MessageBlock& m) { return m.U32Be(chat::kSubtypeBe); }

ChatMsg ChatMsg::Read(const MessageBlock& m) {
  ChatMsg c;
  c.seatBit = m.U8(chat::kSeat);
  c.phraseList = m.U8(chat::kPhraseList);
  c.target = m.U8(chat::kTarget);
  c.list2Mark = m.U8(chat::kList2Mark);
  c.phraseNo = m.U8(chat::kPhraseNo);
  c.subtype = ChatSubtype(m);
  c.dialectCode = m.U32Be(chat::kDialectCodeBe);
  c.text = m.Text(chat::kText);
  // A prop frame is parsed a second time from the same block by PropFrameMsg::Read; c.text is
  // still filled in either case.
  if (c.IsPropFrame()) c.frame = PropFrameMsg::Read(m);
  return c;
}

MessageBlock ChatMsg::Build() const {
  MessageBlock m = Fresh(msgtype::kChatMsg);
  m.SetU8(chat::kSeat, seatBit);
  m.SetU8(chat::kPhraseList, phraseList);
  m.SetU8(chat::kTarget, target);
  m.SetU8(chat::kList2Mark, list2Mark);
  m.SetU8(chat::kPhraseNo, phraseNo);
  // In an announcement, the mark goes into the text field's first byte and the code into the next
  // four bytes, and no text is written. Otherwise the text is cut to 100 UTF-8 characters, then
  // SetText cuts it again to 200 GBK bytes; empty text leaves the field zero.
  if (IsDialectAnnouncement()) {
    m.SetU8(chat::kDialectMark, chat::kDialectMarkValue);
    m.SetU32Be(chat::kDialectCodeBe, dialectCode);
  } else if (!text.empty()) {
    m.SetText(chat::kText, FirstChars(text, chat::kMaxTextChars));
  }
  m.SetU32Be(chat::kSubtypeBe, subtype);
  return m;
}

// ---- PlayMsg ----

std::uint32_t PlayMsg::WildEntry(std::uint32_t code, std::uint8_t standsForRank) {
  // Only the low byte changes. With standsForRank 5 and code 0x00001203, low = (80 + 3) & 0xFF =
  // 0x53, so the result is 0x00001253.
  const std::uint32_t low = (static_cast<std::uint32_t>(standsForRank) * 16 + (code & 0xFF)) & 0xFF;
  return (code & 0xFFFFFF00u) | low;
}

PlayMsg PlayMsg::Pass(std::uint8_t seatBit) {
  PlayMsg p;
  p.seatBit = seatBit;
  // A pass sets only seat and kind; Build returns early for it.
  p.kind = play::kKindPass;
  return p;
}

PlayMsg PlayMsg::Read(const MessageBlock& m) {
  PlayMsg p;
  p.seatBit = m.U8(play::kSeat);
  p.kind = m.U8(play::kKind);
  p.wildCount = m.U8(play::kWildCount);
  p.count = m.U8(play::kCount);
  p.comboType = m.U8(play::kComboType);
  // Both counts are checked before the loops, so the loops stay within the 20 card ids and 4 wild
  // entries.
  if (p.count > play::kMaxCards) throw FatalError("play message with more than 20 cards");
  if (p.wildCount > play::kMaxWild) throw FatalError("play message with more than 4 wild cards");
  for (std::size_t k = 0; k < p.count; ++k) p.cardIds[k] = m.U8(play::kCardIds.Entry(k, 1));
  for (std::size_t w = 0; w < p.wildCount; ++w) {
    p.wildEntries[w] = m.U32Le(play::kWildEntries.Entry(w, play::kWildEntrySize));
  }
  return p;
}

MessageBlock PlayMsg::Build() const {
  if (count > play::kMaxCards) throw FatalError("play message with more than 20 cards");
  if (wildCount > play::kMaxWild) throw FatalError("play message with more than 4 wild cards");
  MessageBlock m = Fresh(msgtype::kPlayMsg);
  m.SetU8(play::kSeat, seatBit);
  m.SetU8(play::kKind, kind);
  // In a pass, count, combo type, card ids and wild entries all stay zero, whatever the struct
  // holds.
  if (kind == play::kKindPass) return m;
  m.SetU8(play::kWildCount, wildCount);
  m.SetU8(play::kCount, count);
  m.SetU8(play::kComboType, comboType);
  for (std::size_t k = 0; k < count; ++k) m.SetU8(play::kCardIds.Entry(k, 1), cardIds[k]);
  for (std::size_t w = 0; w < wildCount; ++w) {
    m.SetU32Le(play::kWildEntries.Entry(w, play::kWildEntrySize), wildEntries[w]);
  }
  return m;
}

// ---- DealMsg ----

DealMsg DealMsg::Read(const MessageBlock& m) {
  DealMsg d;
  d.seatBit = m.U8(deal::kSeat);
  d.wildCard = m.U32Be(deal::kWildCardBe);
  d.secondValue = m.U32Be(deal::kSecondValueBe);
  d.cards = ReadCodes<deal::kCardCount>(m, deal::kCards);
  d.wildCount = m.U8(deal::kWildCount);
  if (d.wildCount > deal::kMaxWild) throw FatalError("deal with more than 4 wild cards");
  d.wildCards = ReadCodes<deal::kMaxWild>(m, deal::kWildCards);
  // All 17 dealt cards must have a showable rank.
  for (std::uint32_t code : d.cards) CheckRank(code, "deal");
  // The wild rank is checked only when the deal carries wild cards. Only the first wildCount of
  // the four read slots are rank-checked.
  if (d.wildCount > 0) {
    const int wildRank = RankOf(d.wildCard);
    // The wild card stands for a rank from 3 up to the two.
    if (wildRank < kLowestRank || wildRank > kRankTwo) {
      throw FatalError("deal: wild rank " + std::to_string(wildRank));
    }
  }
  for (std::size_t w = 0; w < d.wildCount; ++w) CheckRank(d.wildCards[w], "deal");
  d.feePlain = m.U8(deal::kFeePlain);
  d.feeText = m.Text(deal::kFeeText, LeadAtEnd::kTakesNext);
  d.reconnectId = m.U32Le(deal::kReconnectId);
  return d;
}

MessageBlock DealMsg::Build() const {
  MessageBlock m = Fresh(msgtype::kDealMsg);
  m.SetU8(deal::kSeat, seatBit);
  m.SetU32Be(deal::kWildCardBe, wildCard);
  m.SetU32Be(deal::kSecondValueBe, secondValue);
  WriteCodes(m, deal::kCards, cards);
  m.SetU8(deal::kWildCount, wildCount);
  WriteCodes(m, deal::kWildCards, wildCards, wildCount);
  m.SetU8(deal::kFeePlain, feePlain);
  m.SetText(deal::kFeeText, feeText);
  m.SetU32Le(deal::kReconnectId, reconnectId);
  return m;
}

// ---- BidStateMsg ----

BidStateMsg BidStateMsg::Read(const MessageBlock& m) {
  BidStateMsg b;
  b.seatBit = m.U8(bidstate::kSeat);
  b.bid = m.U8(bidstate::kBid);
  b.kind = m.U8(bidstate::kKind);
  b.holeCards = ReadCodes<bidstate::kHoleCardCount>(m, bidstate::kHoleCards);
  b.holeTask = m.U8(bidstate::kHoleTask);
  b.lastPlayTask = m.U8(bidstate::kLastPlayTask);
  b.taskRank = m.U8(bidstate::kTaskRank);
  return b;
}

MessageBlock BidStateMsg::Build() const {
  MessageBlock m = Fresh(msgtype::kBidStateMsg);
  m.SetU8(bidstate::kSeat, seatBit);
  m.SetU8(bidstate::kBid, bid);
  m.SetU8(bidstate::kKind, kind);
  // Hole cards and task bytes are written only for the landlord kind; for a bid or first-bidder
  // message they stay zero.
  if (kind == bidstate::kKindLandlord) {
    WriteCodes(m, bidstate::kHoleCards, holeCards);
    m.SetU8(bidstate::kHoleTask, holeTask);
    m.SetU8(bidstate::kLastPlayTask, lastPlayTask);
    m.SetU8(bidstate::kTaskRank, taskRank);
  }
  return m;
}

// ---- DoubleStateMsg ----

DoubleStateMsg DoubleStateMsg::Read(const MessageBlock& m) {
  return DoubleStateMsg{m.U8(doublestate::kSeat), m.U8(doublestate::kDecision),
                        m.U8(doublestate::kNextSeat)};
}

MessageBlock DoubleStateMsg::Build() const {
  MessageBlock m = Fresh(msgtype::kDoubleStateMsg);
  m.SetU8(doublestate::kSeat, seatBit);
  m.SetU8(doublestate::kDecision, decision);
  m.SetU8(doublestate::kNextSeat, nextSeat);
  return m;
}

// ---- PlayStateMsg ----

PlayStateMsg PlayStateMsg::Read(const MessageBlock& m) {
  PlayStateMsg p;
  p.seatBit = m.U8(playstate::kSeat);
  p.nextSeat = m.U8(playstate::kNextSeat);
  p.trickOver = m.U8(playstate::kTrickOver);
  p.count = m.U8(playstate::kCount);
  p.comboType = m.U8(playstate::kComboType);
  if (p.count > playstate::kMaxCards) throw FatalError("play state with more than 20 cards");
  for (std::size_t k = 0; k < p.count; ++k) {
    p.cards[k] = m.U32Le(playstate::kCards.Entry(k, 4));
    // Each played card is checked as it is read. A pass has count 0, reads no cards and needs no
    // check.
    CheckRank(p.cards[k], "play");
  }
  p.turnSecs = m.U8(playstate::kTurnSecs);
  return p;
}

MessageBlock PlayStateMsg::Build() const {
  if (count > playstate::kMaxCards) throw FatalError("play state with more than 20 cards");
  MessageBlock m = Fresh(msgtype::kPlayStateMsg);
  m.SetU8(playstate::kSeat, seatBit);
  m.SetU8(playstate::kNextSeat, nextSeat);
  m.SetU8(playstate::kTrickOver, trickOver);
  m.SetU8(playstate::kCount, count);
  m.SetU8(playstate::kComboType, comboType);
  WriteCodes(m, playstate::kCards, cards, count);
  m.SetU8(playstate::kTurnSecs, turnSecs);
  return m;
}

// ---- HandOverMsg ----

double HandOverMsg::Entry::Score() const {
  const double v = WireDouble(scoreMagnitude);
  // A sign byte of 0 means negative and any other value positive: magnitude 300 with sign 0 gives
  // -300.
  return scoreSign == 0 ? -v : v;
}

double HandOverMsg::Entry::Final() const {
  const double v = WireDouble(finalMagnitude);
  return finalSign == 0 ? -v : v;
}

HandOverMsg HandOverMsg::Read(const MessageBlock& m) {
  using namespace handover;
  HandOverMsg h;
  h.stake = m.U32Be(kStakeBe);
  h.unit = m.U8(kUnit);
  h.hand1 = ReadCodes<kHandCards>(m, kHand1);
  h.hand2 = ReadCodes<kHandCards>(m, kHand2);
  h.hand1Seat = m.U8(kHand1Seat);
  h.hand2Seat = m.U8(kHand2Seat);
  h.flags = {m.U8(kFlags.Entry(0, 1)), m.U8(kFlags.Entry(1, 1))};
  h.spring = m.U8(kSpring);
  h.reverseSpring = m.U8(kReverseSpring);
  for (std::size_t i = 0; i < kEntries; ++i) {
    Entry& e = h.entries[i];
    e.seatBit = m.U8(kEntrySeats.Entry(i, 1));
    e.scoreSign = m.U8(kScoreSigns.Entry(i, 1));
    // Entry i's magnitudes lie 8*i bytes into their lists: entry 1's score is at 200 and its final
    // at 228.
    e.scoreMagnitude = m.U64Le(kScores.Entry(i, kMagnitudeSize));
    e.finalSign = m.U8(kFinalSigns.Entry(i, 1));
    e.finalMagnitude = m.U64Le(kFinals.Entry(i, kMagnitudeSize));
    e.level = m.U8(kLevels.Entry(i, 1));
    e.capped = m.U8(kCapped.Entry(i, 1));
  }
  h.singleThree = m.U8(kSingleThree);
  h.pigeonFactor = m.U8(kPigeonFactor);
  h.taxRate = m.U8(kTaxRate);
  h.doubles = m.U8(kDoubles);
  return h;
}

MessageBlock HandOverMsg::Build() const {
  using namespace handover;
  MessageBlock m = Fresh(msgtype::kHandOverMsg);
  m.SetU32Be(kStakeBe, stake);
  m.SetU8(kUnit, unit);
  WriteCodes(m, kHand1, hand1);
  WriteCodes(m, kHand2, hand2);
  m.SetU8(kHand1Seat, hand1Seat);
  m.SetU8(kHand2Seat, hand2Seat);
  m.SetU8(kFlags.Entry(0, 1), flags[0]);
  m.SetU8(kFlags.Entry(1, 1), flags[1]);
  m.SetU8(kSpring, spring);
  m.SetU8(kReverseSpring, reverseSpring);
  for (std::size_t i = 0; i < kEntries; ++i) {
    const Entry& e = entries[i];
    m.SetU8(kEntrySeats.Entry(i, 1), e.seatBit);
    m.SetU8(kScoreSigns.Entry(i, 1), e.scoreSign);
    m.SetU64Le(kScores.Entry(i, kMagnitudeSize), e.scoreMagnitude);
    m.SetU8(kFinalSigns.Entry(i, 1), e.finalSign);
    m.SetU64Le(kFinals.Entry(i, kMagnitudeSize), e.finalMagnitude);
    m.SetU8(kLevels.Entry(i, 1), e.level);
    m.SetU8(kCapped.Entry(i, 1), e.capped);
  }
  m.SetU8(kSingleThree, singleThree);
  m.SetU8(kPigeonFactor, pigeonFactor);
  m.SetU8(kTaxRate, taxRate);
  m.SetU8(kDoubles, doubles);
  return m;
}

std::int32_t FitSigned32(std::uint32_t value, std::string_view what) {
  // 0x7FFFFFFF passes, while 0x80000000 and above throw instead of wrapping to a negative value.
  if (value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    throw FatalError(std::string(what) + " " + std::to_string(value) + " does not fit 32 signed bits");
  }
  return static_cast<std::int32_t>(value);
}

// ---- TableStateMsg ----

TableStateMsg TableStateMsg::Read(const MessageBlock& m) {
  TableStateMsg t;
  t.shortSeats = m.U8(tablestate::kShortSeats);
  t.shuffle = m.U8(tablestate::kShuffle);
  t.showShuffle = m.U8(tablestate::kShowShuffle);
  t.kind = m.U8(tablestate::kKind);
  t.wealth = m.U32Le(tablestate::kWealth);
  return t;
}

MessageBlock TableStateMsg::Build() const {
  MessageBlock m = Fresh(msgtype::kTableStateMsg);
  m.SetU8(tablestate::kShortSeats, shortSeats);
  m.SetU8(tablestate::kShuffle, shuffle);
  m.SetU8(tablestate::kShowShuffle, showShuffle);
  m.SetU8(tablestate::kKind, kind);
  m.SetU32Le(tablestate::kWealth, wealth);
  return m;
}

// ---- LoginReplyMsg, ReconnectReplyMsg ----

LoginReplyMsg LoginReplyMsg::Read(const MessageBlock& m) {
  return LoginReplyMsg{m.U8(loginreply::kTurnSecs), m.U8(loginreply::kResult),
                       m.ByteText(loginreply::kInfoUrl)};
}

MessageBlock LoginReplyMsg::Build() const {
  MessageBlock m = Fresh(msgtype::kLoginReplyMsg);
  m.SetU8(loginreply::kTurnSecs, turnSecs);
  m.SetU8(loginreply::kResult, result);
  m.SetText(loginreply::kInfoUrl, infoUrl);
  return m;
}

ReconnectReplyMsg ReconnectReplyMsg::Read(const MessageBlock& m) {
  return ReconnectReplyMsg{m.U8(reconnectreply::kResult)};
}

MessageBlock ReconnectReplyMsg::Build() const {
  MessageBlock m = Fresh(msgtype::kReconnectReplyMsg);
  m.SetU8(reconnectreply::kResult, result);
  return m;
}

// ---- PlayerInfoMsg ----

PlayerInfoMsg PlayerInfoMsg::Read(const MessageBlock& m) {
  using namespace playerinfo;
  PlayerInfoMsg p;
  p.ownSeat = m.U8(kOwnSeat);
  // kAlone keeps a lead byte in the nick's 32nd byte from taking byte 48, which belongs to the
  // figure field.
  p.nick = m.Text(kNick, LeadAtEnd::kAlone);
  p.figure = m.ByteText(kFigure);
  p.sex = m.U8(kSex);
  p.location = m.PairText(kLocation);
  p.points = m.U64Le(kPoints);
  p.credit = m.U64Le(kCredit);
  p.coins = m.U64Le(kCoins);
  p.title = m.PairText(kTitle);
  p.logins = SignedCount(m, kLogins);
  p.drops = SignedCount(m, kDrops);
  p.wins = SignedCount(m, kWins);
  p.losses = SignedCount(m, kLosses);
  p.account = m.ByteText(kAccount);
  p.remark = m.PairText(kRemark);
  p.ready = m.U8(kReady);
  p.dialectText = m.ByteText(kDialectText);
  p.dialectCode = m.U32Be(kDialectCodeBe);
  p.describedSeat = m.U8(kDescribedSeat);
  // Wealth is read as a signed count, unlike the table-state wealth, which is read unsigned.
  p.wealth = SignedCount(m, kWealth);
  p.propsOff = m.U8(kPropsOff);
  return p;
}

MessageBlock PlayerInfoMsg::Build() const {
  using namespace playerinfo;
  MessageBlock m = Fresh(msgtype::kPlayerInfoMsg);
  m.SetU8(kOwnSeat, ownSeat);
  m.SetText(kNick, nick);
  m.SetText(kFigure, figure);
  m.SetU8(kSex, sex);
  m.SetText(kLocation, location);
  m.SetU64Le(kPoints, points);
  m.SetU64Le(kCredit, credit);
  m.SetU64Le(kCoins, coins);
  m.SetText(kTitle, title);
  SetSignedCount(m, kLogins, logins);
  SetSignedCount(m, kDrops, drops);
  SetSignedCount(m, kWins, wins);
  SetSignedCount(m, kLosses, losses);
  m.SetText(kAccount, account);
  m.SetText(kRemark, remark);
  m.SetU8(kReady, ready);
  m.SetText(kDialectText, dialectText);
  // The dialect text field (210-217) covers the code bytes 214-217. A nonzero code is written
  // after the text and replaces its last four bytes; a zero code leaves the text's bytes in place.
  if (dialectCode != 0) m.SetU32Be(kDialectCodeBe, dialectCode);
  m.SetU8(kDescribedSeat, describedSeat);
  SetSignedCount(m, kWealth, wealth);
  m.SetU8(kPropsOff, propsOff);
  return m;
}

// ---- PlayerLeftMsg ----

PlayerLeftMsg PlayerLeftMsg::Read(const MessageBlock& m) {
  using namespace playerleft;
  PlayerLeftMsg p;
  p.antiCheat = m.U8(kAntiCheat);
  p.shortClock = m.U8(kShortClock);
  std::string raw;
  std::uint8_t first = m.U8(kName.offset);
  if (p.antiCheat == 1) {
    // No first character to shift back: the leave names nobody.
    if (first == 0) return p;
    // Shifts the first byte back by one: 0x42 on the wire becomes 0x41.
    --first;
  }
  // The first byte always counts, even 0; the rest runs to the first zero byte.
  raw.push_back(static_cast<char>(first));
  for (std::size_t k = 1; k < kName.size; ++k) {
    const std::uint8_t b = m.U8(kName.offset + k);
    if (b == 0) break;
    raw.push_back(static_cast<char>(b));
  }
  p.name = base::FromGbk(raw);
  return p;
}

MessageBlock PlayerLeftMsg::Build() const {
  using namespace playerleft;
  MessageBlock m = Fresh(msgtype::kPlayerLeftMsg);
  m.SetU8(kAntiCheat, antiCheat);
  m.SetU8(kShortClock, shortClock);
  m.SetText(kName, name);
  // Build reverses Read by adding 1 to the first byte after SetText. An empty name keeps 0 there,
  // so Read returns no name for it.
  if (antiCheat == 1 && !name.empty()) {
    m.SetU8(kName.offset, static_cast<std::uint8_t>(m.U8(kName.offset) + 1));
  }
  return m;
}

// ---- KickMsg, ReadyMsg ----

KickMsg KickMsg::Read(const MessageBlock& m) { return KickMsg{m.Text(kick::kText, LeadAtEnd::kTakesNext)}; }

MessageBlock KickMsg::Build() const {
  MessageBlock m = Fresh(msgtype::kKickMsg);
  m.SetText(kick::kText, text);
  return m;
}

ReadyMsg ReadyMsg::Read(const MessageBlock& m) {
  // The ready name is read one byte to a character.
  return ReadyMsg{m.U8(ready::kReady), m.ByteText(ready::kName)};
}

MessageBlock ReadyMsg::Build() const {
  MessageBlock m = Fresh(msgtype::kReadyMsg);
  m.SetU8(ready::kReady, ready);
  m.SetText(ready::kName, name);
  return m;
}

}  // namespace pelmark::protocol
