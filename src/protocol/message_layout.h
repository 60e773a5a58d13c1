// Every message type of the game protocol and every field of its 272-byte layout, each named
// once, in wire order. Bytes a layout does not name are 0 in the client's messages and not
// read in the server's. Numbers are little-endian unless the name ends in Be.
#pragma once

#include <cstdint>

#include "protocol/message.h"

namespace pelmark::protocol {

// ---- Message types (byte 3) ----
namespace msgtype {
inline constexpr std::uint8_t kDealMsg = 1;             // server: the deal of a hand
inline constexpr std::uint8_t kBidMsg = 3;              // client: a bid or doubling decision
inline constexpr std::uint8_t kBidStateMsg = 4;         // server: bidding, first bidder, landlord
inline constexpr std::uint8_t kDoubleStateMsg = 5;      // server: a doubling decision
inline constexpr std::uint8_t kPlayStateMsg = 6;        // server: a play or pass and the next turn
inline constexpr std::uint8_t kPlayMsg = 7;             // client: the local play or pass
inline constexpr std::uint8_t kHandOverMsg = 9;         // server: the settlement
inline constexpr std::uint8_t kSeatMsg = 16;            // client: ready or leave
inline constexpr std::uint8_t kTableStateMsg = 16;      // server: game start, seats short of coins
inline constexpr std::uint8_t kLoginMsg = 18;           // client: the login
inline constexpr std::uint8_t kLoginReplyMsg = 18;      // server: the login reply
inline constexpr std::uint8_t kChatMsg = 19;            // both: chat
inline constexpr std::uint8_t kPlayerInfoMsg = 20;      // server: one player's description
inline constexpr std::uint8_t kPlayerLeftMsg = 21;      // server: a player left the table
inline constexpr std::uint8_t kKickMsg = 22;            // server: the table is closed
inline constexpr std::uint8_t kReadyMsg = 23;           // server: a player is ready
inline constexpr std::uint8_t kKeepAliveMsg = 24;       // client: keep-alive
inline constexpr std::uint8_t kReconnectMsg = 28;       // client: the reconnect request
inline constexpr std::uint8_t kReconnectReplyMsg = 29;  // server: the reconnect reply
inline constexpr std::uint8_t kPropMsg44 = 44;          // both: props plug-in frames
inline constexpr std::uint8_t kPropMsg45 = 45;
inline constexpr std::uint8_t kPropMsg46 = 46;
}  // namespace msgtype

// ---- Fields every block shares ----
namespace header {
inline constexpr Field kType{3, 1};
inline constexpr Field kSeat{6, 1};
inline constexpr Field kEchoToken{260, 2};
}  // namespace header

// ---- Client to server ----

// BidMsg (3): the decision of a bid or doubling turn.
namespace bid {
inline constexpr Field kSeat{6, 1};
inline constexpr Field kDecision{11, 1};  // 0 pass / no double, 1-3 points, 1 (counter-)double
}  // namespace bid

// SeatMsg (16): ready or leave.
namespace seat {
inline constexpr Field kSeat{6, 1};
inline constexpr Field kReady{15, 1};  // 1 ready, 0 leave
inline constexpr std::uint8_t kReadyValue = 1;
inline constexpr std::uint8_t kLeaveValue = 0;
}  // namespace seat

// LoginMsg (18) and ReconnectMsg (28): one buffer, sent straight on the socket.
namespace login {
inline constexpr Field kSeat{6, 1};            // always 0
inline constexpr Field kDialectBe{8, 4};       // the chosen dialect code, 10 when none
inline constexpr Field kMark{14, 1};           // always 1
inline constexpr std::uint8_t kMarkValue = 1;
inline constexpr Field kAccount{16, 16};
inline constexpr Field kPassword{32, 240};     // to the end of the block
inline constexpr Field kEchoToken{260, 2};     // reconnect request only
inline constexpr Field kReconnectId{268, 4};   // reconnect request only
inline constexpr std::uint32_t kDefaultDialect = 10;
}  // namespace login

// KeepAliveMsg (24): only the header.
namespace keepalive {
inline constexpr Field kSeat{6, 1};
}  // namespace keepalive

// ChatMsg (19), both directions.
namespace chat {
inline constexpr Field kSeat{6, 1};          // the speaker; from the server 0 is a system line
inline constexpr Field kPhraseList{9, 1};    // 1 or 2 a quick phrase list, 0 typed text
inline constexpr Field kTarget{11, 1};       // addressee's seat bit, 0 everyone
inline constexpr Field kList2Mark{13, 1};    // 97 in a list-2 quick phrase
inline constexpr std::uint8_t kList2MarkValue = 97;
inline constexpr Field kPhraseNo{15, 1};     // from 1
inline constexpr Field kText{16, 200};       // GBK, at most 100 characters
inline constexpr Field kDialectMark{16, 1};  // 2 in a dialect announcement (overlays the text)
inline constexpr std::uint8_t kDialectMarkValue = 2;
inline constexpr Field kDialectCodeBe{17, 4};
inline constexpr Field kSubtypeBe{236, 4};
inline constexpr std::uint32_t kSubtypeChat = 0;
inline constexpr std::uint32_t kSubtypeDialect = 2305;
inline constexpr std::uint32_t kSubtypePropFrame1 = 260;  // chat frames of the props plug-in
inline constexpr std::uint32_t kSubtypePropFrame2 = 272;
inline constexpr std::size_t kMaxTextChars = 100;
}  // namespace chat

// PlayMsg (7): a play or a pass.
namespace play {
inline constexpr Field kSeat{6, 1};
inline constexpr Field kKind{15, 1};
inline constexpr std::uint8_t kKindPass = 1;
inline constexpr std::uint8_t kKindPlay = 2;
inline constexpr Field kWildCount{16, 1};
inline constexpr Field kCount{17, 1};
inline constexpr Field kComboType{18, 1};
inline constexpr Field kCardIds{20, 20};       // one card id a byte, in the reading's order
inline constexpr Field kWildEntries{40, 16};   // four card codes, stood-for rank in byte 0's top
inline constexpr std::size_t kWildEntrySize = 4;
inline constexpr std::size_t kMaxCards = 20;
inline constexpr std::size_t kMaxWild = 4;
}  // namespace play

// ---- Server to client ----

// DealMsg (1).
namespace deal {
inline constexpr Field kSeat{6, 1};           // read, not used
inline constexpr Field kWildCardBe{8, 4};     // id, wild flag, rank, suit bit
inline constexpr Field kSecondValueBe{12, 4}; // kept beside the wild card, used nowhere
inline constexpr Field kCards{16, 68};        // 17 card codes
inline constexpr std::size_t kCardCount = 17;
inline constexpr Field kWildCount{96, 1};     // 0 to 4
inline constexpr Field kWildCards{100, 16};   // up to 4 card codes
inline constexpr std::size_t kMaxWild = 4;
inline constexpr Field kFeePlain{116, 1};     // 1: the fee label alone
inline constexpr Field kFeeText{117, 20};     // GBK
inline constexpr Field kReconnectId{268, 4};
}  // namespace deal

// BidStateMsg (4): a bid (kind 0), the landlord (kind 1) or the first bidder (kind 2).
namespace bidstate {
inline constexpr Field kSeat{6, 1};
inline constexpr Field kBid{11, 1};
inline constexpr Field kKind{15, 1};
inline constexpr std::uint8_t kKindBid = 0;
inline constexpr std::uint8_t kKindLandlord = 1;
inline constexpr std::uint8_t kKindFirstBidder = 2;
inline constexpr Field kHoleCards{16, 12};    // landlord only: three card codes
inline constexpr std::size_t kHoleCardCount = 3;
inline constexpr Field kHoleTask{32, 1};      // landlord only
inline constexpr Field kLastPlayTask{36, 1};  // landlord only
inline constexpr Field kTaskRank{40, 1};      // landlord only
}  // namespace bidstate

// DoubleStateMsg (5).
namespace doublestate {
inline constexpr Field kSeat{6, 1};
inline constexpr Field kDecision{11, 1};  // 0 no double
inline constexpr Field kNextSeat{15, 1};  // 0 nobody
}  // namespace doublestate

// PlayStateMsg (6).
namespace playstate {
inline constexpr Field kSeat{6, 1};
inline constexpr Field kNextSeat{11, 1};
inline constexpr Field kTrickOver{15, 1};  // 1: the next seat leads a new trick
inline constexpr Field kCount{17, 1};      // 0 a pass
inline constexpr Field kComboType{18, 1};
inline constexpr Field kCards{20, 80};     // up to 20 card codes
inline constexpr std::size_t kMaxCards = 20;
inline constexpr Field kFirstRank{21, 1};  // the first card's rank, inside kCards
inline constexpr Field kTurnSecs{255, 1};
}  // namespace playstate

// HandOverMsg (9): the settlement; three result entries, each naming a seat.
namespace handover {
inline constexpr Field kStakeBe{8, 4};
inline constexpr Field kUnit{15, 1};           // 1 coins, else gold bars
inline constexpr Field kHand1{16, 80};         // 20 card codes
inline constexpr Field kHand2{96, 80};
inline constexpr std::size_t kHandCards = 20;
inline constexpr Field kHand1Seat{176, 1};
inline constexpr Field kHand2Seat{177, 1};
inline constexpr Field kFlags{180, 2};         // read, no effect
inline constexpr Field kSpring{182, 1};
inline constexpr Field kReverseSpring{183, 1};
inline constexpr Field kEntrySeats{184, 3};
inline constexpr Field kScoreSigns{188, 3};    // 0 negative
inline constexpr Field kScores{192, 24};       // three 64-bit magnitudes
inline constexpr Field kFinalSigns{216, 3};
inline constexpr Field kFinals{220, 24};
inline constexpr Field kLevels{244, 3};        // 1 to 40
inline constexpr Field kSingleThree{248, 1};   // 1: the single-three task was met
inline constexpr Field kPigeonFactor{249, 1};  // 0 none
inline constexpr Field kCapped{250, 3};
inline constexpr Field kTaxRate{253, 1};       // percent
inline constexpr Field kDoubles{254, 1};       // bit i: entry i declared a double
inline constexpr std::size_t kEntries = 3;
inline constexpr std::size_t kMagnitudeSize = 8;
}  // namespace handover

// TableStateMsg (16): game start (kind 0) or seats short of coins (kind other than 0, 1, 2).
namespace tablestate {
inline constexpr Field kShortSeats{6, 1};    // low nibble, coins-short form
inline constexpr Field kShuffle{11, 1};      // start: 1 shuffle on; short: seat bits
inline constexpr Field kShowShuffle{13, 1};  // start: 1 show it now
inline constexpr Field kKind{15, 1};
inline constexpr std::uint8_t kKindStart = 0;
inline constexpr Field kWealth{16, 4};       // start: the table's wealth multiple
}  // namespace tablestate

// LoginReplyMsg (18).
namespace loginreply {
inline constexpr Field kTurnSecs{11, 1};
inline constexpr Field kResult{15, 1};
inline constexpr std::uint8_t kAccepted = 1;
inline constexpr std::uint8_t kStartFailed = 2;  // any other value: verification failed
inline constexpr Field kInfoUrl{16, 100};        // one byte a character
}  // namespace loginreply

// PlayerInfoMsg (20).
namespace playerinfo {
inline constexpr Field kOwnSeat{6, 1};        // low nibble: the receiver's own seat bit
inline constexpr Field kNick{16, 32};         // GBK
inline constexpr Field kFigure{48, 16};       // one byte a character
inline constexpr Field kSex{64, 1};
inline constexpr Field kLocation{72, 8};      // double-byte characters
inline constexpr Field kPoints{80, 8};
inline constexpr Field kCredit{88, 8};
inline constexpr Field kCoins{96, 8};
inline constexpr Field kTitle{112, 16};       // double-byte characters
inline constexpr Field kLogins{152, 4};
inline constexpr Field kDrops{156, 4};
inline constexpr Field kWins{160, 4};
inline constexpr Field kLosses{164, 4};
inline constexpr Field kAccount{168, 16};     // one byte a character
inline constexpr Field kRemark{184, 24};      // double-byte characters
inline constexpr Field kReady{208, 1};        // 1: declared ready
inline constexpr Field kDialectText{210, 8};  // one byte a character
inline constexpr Field kDialectCodeBe{214, 4};
inline constexpr Field kDescribedSeat{226, 1};  // low nibble
inline constexpr Field kWealth{234, 4};
inline constexpr Field kPropsOff{255, 1};
}  // namespace playerinfo

// PlayerLeftMsg (21).
namespace playerleft {
inline constexpr Field kAntiCheat{8, 1};   // 1: the name's first byte is its code plus 1
inline constexpr Field kShortClock{11, 1}; // 1: a 10-second ready clock, else 15
inline constexpr Field kName{16, 16};      // one byte a character; byte 16 always counts
}  // namespace playerleft

// KickMsg (22).
namespace kick {
inline constexpr Field kText{16, 200};  // GBK
}  // namespace kick

// ReadyMsg (23).
namespace ready {
inline constexpr Field kReady{15, 1};  // 1 ready
inline constexpr Field kName{16, 16};  // one byte a character
}  // namespace ready

// ReconnectReplyMsg (29).
namespace reconnectreply {
inline constexpr Field kResult{15, 1};
inline constexpr std::uint8_t kAccepted = 1;
}  // namespace reconnectreply

}  // namespace pelmark::protocol
