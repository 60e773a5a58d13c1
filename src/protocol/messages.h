// Typed messages of the game protocol: one struct per message type with Read (from a block) and
// Build (to a fresh zeroed block), so the client and the stand-in server speak the same layouts.
// Fields keep their wire values (seat bytes unmasked, flags as bytes) unless a comment says how
// they are decoded; the handlers apply the masks each message type asks for. Card codes are
// the 32-bit codes as they travel. Text fields are UTF-8.
//
// Read does every check the client needs before it may use a message: a count beyond its list,
// a card rank the table has no picture for. It throws FatalError there, and the dispatcher
// turns that into its failure path (the hall restored, the program ended); the handlers take
// what Read returns as safe to use.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/message.h"
#include "protocol/message_layout.h"

namespace pelmark::protocol {

// ---- Client to server ----

// BidMsg (3): a bid of 1-3 points, 0 no bid; in the doubling 1 double or counter-double, 0 not.
struct BidMsg {
  std::uint8_t seatBit = 0;
  std::uint8_t decision = 0;
  static BidMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// SeatMsg (16): ready (queued) or leave (written straight to the socket).
struct SeatMsg {
  std::uint8_t seatBit = 0;
  bool ready = false;  // byte 15: 1 ready, 0 leave
  static SeatMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// KeepAliveMsg (24).
struct KeepAliveMsg {
  std::uint8_t seatBit = 0;
  static KeepAliveMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// LoginMsg (18) / ReconnectMsg (28): the one login buffer `check`.
struct LoginMsg {
  bool reconnect = false;  // type 28 instead of 18
  std::uint32_t dialect = login::kDefaultDialect;
  std::string account;     // at most 16 single-byte characters
  std::string password;    // single-byte characters, to the end of the block
  std::array<std::uint8_t, 2> echoToken{};  // reconnect request only
  std::uint32_t reconnectId = 0;            // reconnect request only

  static LoginMsg Read(const MessageBlock& m);
  // Throws FatalError when the account takes more than 16 bytes, when the password runs past
  // the block, or when a character of either does not fit one byte: start-up fails on it.
  MessageBlock Build() const;
};

// Turns the login buffer into the reconnect request, with the echo token of the last message
// and the reconnect id of the last deal; every other byte stays.
void MakeReconnectRequest(MessageBlock& check, const std::array<std::uint8_t, 2>& echoToken,
                          std::uint32_t reconnectId);
// Sets the login buffer's dialect number (refreshed before every direct login).
void SetLoginDialect(MessageBlock& check, std::uint32_t dialect);

// PropFrameMsg (44, 45, 46 and every type without a layout here, from the server): a frame of
// the props plug-in. The client reads nothing of it but its type and passes the block on whole.
struct PropFrameMsg {
  MessageBlock block;
  std::uint8_t Type() const { return block.Type(); }
  static PropFrameMsg Read(const MessageBlock& m) { return PropFrameMsg{m}; }
  MessageBlock Build() const { return block; }
};

// ChatMsg (19), both directions. Build writes `text` (at most 100 characters) from byte 16
// unless it is a dialect announcement; the client's chat writers leave `text` empty and let
// SendMsg write ChatText instead.
struct ChatMsg {
  std::uint8_t seatBit = 0;     // from the server: the speaker, 0 a system line
  std::uint8_t phraseList = 0;  // 1 or 2 a quick phrase, 0 typed text
  std::uint8_t target = 0;      // addressee's seat bit, 0 everyone
  std::uint8_t list2Mark = 0;   // 97 in a list-2 quick phrase
  std::uint8_t phraseNo = 0;
  std::string text;             // read to the first zero byte or byte 215
  std::uint32_t subtype = chat::kSubtypeChat;
  std::uint32_t dialectCode = 0;  // bytes 17-20 of a dialect announcement
  // A plug-in frame (subtype 260 or 272) as it came, for the plug-in; Read fills it for those
  // only, Build ignores it.
  PropFrameMsg frame;

  bool IsPropFrame() const {
    return subtype == chat::kSubtypePropFrame1 || subtype == chat::kSubtypePropFrame2;
  }
  bool IsDialectAnnouncement() const { return subtype == chat::kSubtypeDialect; }
  static ChatMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// The first `maxChars` characters of UTF-8 text, as a chat text is cut to 100 (a character is
// a code point; a stray continuation byte counts as one).
std::string FirstChars(std::string_view utf8, std::size_t maxChars);

// The chat subtype of a type-19 block (bytes 236-239, big-endian).
std::uint32_t ChatSubtype(const MessageBlock& m);

// PlayMsg (7): a play or a pass.
struct PlayMsg {
  std::uint8_t seatBit = 0;
  std::uint8_t kind = play::kKindPlay;  // 2 play, 1 pass
  std::uint8_t wildCount = 0;
  std::uint8_t count = 0;
  std::uint8_t comboType = 0;
  std::array<std::uint8_t, play::kMaxCards> cardIds{};   // the first `count` are sent
  std::array<std::uint32_t, play::kMaxWild> wildEntries{};  // the first `wildCount` are sent

  // A wild card's entry: its code with the rank it stands for in the top nibble of byte 0.
  static std::uint32_t WildEntry(std::uint32_t code, std::uint8_t standsForRank);
  static PlayMsg Pass(std::uint8_t seatBit);

  // Throws FatalError when count is above 20 or wildCount above 4.
  static PlayMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// ---- Server to client ----

// A 32-bit wire number that the client keeps as a signed 32-bit number (the table's wealth
// multiple in the table state). From 2^31 up (a top byte of 0x80 or more) it does not fit, and
// wrapped it would be a negative multiple: FatalError naming `what`, which the dispatcher turns
// into its failure path. A handler calls it where it takes the value, since some messages carry
// such a field that is read only in some states.
std::int32_t FitSigned32(std::uint32_t value, std::string_view what);

// DealMsg (1).
struct DealMsg {
  std::uint8_t seatBit = 0;
  std::uint32_t wildCard = 0;     // big-endian on the wire
  std::uint32_t secondValue = 0;  // big-endian on the wire
  std::array<std::uint32_t, deal::kCardCount> cards{};
  std::uint8_t wildCount = 0;     // 0 to 4
  std::array<std::uint32_t, deal::kMaxWild> wildCards{};
  std::uint8_t feePlain = 0;      // 1: the fee label alone
  std::string feeText;
  std::uint32_t reconnectId = 0;

  // Throws FatalError when wildCount is above 4, when one of the 17 cards or of the first
  // wildCount wild cards has a rank outside 3 to 17, or, in a hand with wild cards, when the
  // wild card's rank is outside 3 to 15 (it stands for a rank up to the two).
  static DealMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// BidStateMsg (4). The hole cards and tasks are meaningful with kind 1 only.
struct BidStateMsg {
  std::uint8_t seatBit = 0;
  std::uint8_t bid = 0;
  std::uint8_t kind = bidstate::kKindBid;
  std::array<std::uint32_t, bidstate::kHoleCardCount> holeCards{};
  std::uint8_t holeTask = 0;
  std::uint8_t lastPlayTask = 0;
  std::uint8_t taskRank = 0;
  static BidStateMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// DoubleStateMsg (5).
struct DoubleStateMsg {
  std::uint8_t seatBit = 0;
  std::uint8_t decision = 0;
  std::uint8_t nextSeat = 0;
  static DoubleStateMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// PlayStateMsg (6).
struct PlayStateMsg {
  std::uint8_t seatBit = 0;    // low nibble: who played or passed
  std::uint8_t nextSeat = 0;   // compared whole with the local seat bit
  std::uint8_t trickOver = 0;  // 1: the next seat leads
  std::uint8_t count = 0;      // 0 a pass
  std::uint8_t comboType = 0;
  std::array<std::uint32_t, playstate::kMaxCards> cards{};  // the first `count` are sent
  std::uint8_t turnSecs = 0;

  // Throws FatalError when count is above 20 or one of the first `count` cards has a rank
  // outside 3 to 17.
  static PlayStateMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// HandOverMsg (9): the settlement.
struct HandOverMsg {
  struct Entry {
    std::uint8_t seatBit = 0;
    std::uint8_t scoreSign = 0;  // 0 negative, else positive
    std::uint64_t scoreMagnitude = 0;
    std::uint8_t finalSign = 0;
    std::uint64_t finalMagnitude = 0;
    std::uint8_t level = 0;      // 1 to 40; anything else changes nothing
    std::uint8_t capped = 0;
    // The signed values as the settlement reads them (64-bit floating point).
    double Score() const;
    double Final() const;
  };
  std::uint32_t stake = 0;  // big-endian on the wire
  std::uint8_t unit = 0;    // 1 coins, else gold bars
  std::array<std::uint32_t, handover::kHandCards> hand1{};
  std::array<std::uint32_t, handover::kHandCards> hand2{};
  std::uint8_t hand1Seat = 0;
  std::uint8_t hand2Seat = 0;
  std::array<std::uint8_t, 2> flags{};
  std::uint8_t spring = 0;
  std::uint8_t reverseSpring = 0;
  std::array<Entry, handover::kEntries> entries{};
  std::uint8_t singleThree = 0;
  std::uint8_t pigeonFactor = 0;
  std::uint8_t taxRate = 0;
  std::uint8_t doubles = 0;  // bit i: entry i declared a double
  static HandOverMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// TableStateMsg (16 from the server).
struct TableStateMsg {
  std::uint8_t shortSeats = 0;   // byte 6: seats short of coins (low nibble)
  std::uint8_t shuffle = 0;      // byte 11: start: 1 shuffle on; short: seat bits
  std::uint8_t showShuffle = 0;  // byte 13
  std::uint8_t kind = tablestate::kKindStart;
  std::uint32_t wealth = 0;      // start only
  static TableStateMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// LoginReplyMsg (18 from the server).
struct LoginReplyMsg {
  std::uint8_t turnSecs = 0;
  std::uint8_t result = 0;  // 1 accepted, 2 start failed, else verification failed
  std::string infoUrl;
  static LoginReplyMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// ReconnectReplyMsg (29).
struct ReconnectReplyMsg {
  std::uint8_t result = 0;  // 1 accepted
  static ReconnectReplyMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// PlayerInfoMsg (20): one player's description. Numbers stay as they travel; the record the
// client keeps is built from this by ReadUserInfo (player_info.h).
struct PlayerInfoMsg {
  std::uint8_t ownSeat = 0;        // byte 6: the receiver's own seat bit (low nibble)
  std::string nick;                // GBK; a lead byte in the last byte stands alone
  std::string figure;              // avatar code
  std::uint8_t sex = 0;
  std::string location;            // double-byte characters
  std::uint64_t points = 0;
  std::uint64_t credit = 0;
  std::uint64_t coins = 0;
  std::string title;
  std::int32_t logins = 0;
  std::int32_t drops = 0;
  std::int32_t wins = 0;
  std::int32_t losses = 0;
  std::string account;
  std::string remark;
  std::uint8_t ready = 0;          // 1: declared ready
  std::string dialectText;         // bytes 210-217 as text
  std::uint32_t dialectCode = 0;   // bytes 214-217 big-endian
  std::uint8_t describedSeat = 0;  // byte 226: the described player's seat bit (low nibble)
  std::int32_t wealth = 0;         // the table's wealth multiple, 0 none
  std::uint8_t propsOff = 0;

  // The signed 32-bit fields (logins, drops, wins, losses, wealth) read as two's complement: a
  // top byte of 0x80 or more reads as a negative value, which the handling refuses.
  static PlayerInfoMsg Read(const MessageBlock& m);
  // Writes the dialect text over bytes 210-217 first and the code into 214-217 after it,
  // as the two overlap.
  MessageBlock Build() const;
};

// PlayerLeftMsg (21).
struct PlayerLeftMsg {
  std::uint8_t antiCheat = 0;   // 1: byte 16 carries the first character's code plus 1
  std::uint8_t shortClock = 0;  // 1: a 10-second ready clock
  std::string name;             // decoded: the anti-cheat shift undone
  // An anti-cheat name whose first byte is 0 carries no character code: it reads as empty.
  static PlayerLeftMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// KickMsg (22).
struct KickMsg {
  std::string text;
  static KickMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

// ReadyMsg (23).
struct ReadyMsg {
  std::uint8_t ready = 0;  // 1 ready
  std::string name;
  static ReadyMsg Read(const MessageBlock& m);
  MessageBlock Build() const;
};

}  // namespace pelmark::protocol
