// The received-message dispatcher: one line per message type, calling the handling of the
// subsystem that owns it. A message the client cannot take (a value that would index or size
// something out of its range) restores the hall and ends the program.
#include "chat/chat.h"
#include "base/fatal_error.h"
#include "common/card.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "props/props.h"
#include "session/session.h"
#include "video/video.h"

namespace pelmark::session {

namespace {

using namespace protocol;

constexpr int kLowestRank = 3;
constexpr int kHighestRank = 17;  // the big joker
constexpr int kHighestWildRank = 15;  // a wild card stands for 3 to the two

int RankOf(std::uint32_t code) { return static_cast<int>((code >> 8) & 0xFF); }

void CheckRank(std::uint32_t code, const char* what) {
  const int rank = RankOf(code);
  if (rank < kLowestRank || rank > kHighestRank) {
    throw FatalError(std::string(what) + ": a card of rank " + std::to_string(rank));
  }
}

// The deal's cards and wild card must be cards the table can show.
const MessageBlock& CheckDeal(const MessageBlock& m) {
  const DealMsg d = DealMsg::Read(m);  // the wild count is checked here
  for (std::uint32_t code : d.cards) CheckRank(code, "deal");
  if (d.wildCount > 0) {
    const int wildRank = RankOf(d.wildCard);
    if (wildRank < kLowestRank || wildRank > kHighestWildRank) {
      throw FatalError("deal: wild rank " + std::to_string(wildRank));
    }
  }
  for (int i = 0; i < d.wildCount; ++i) CheckRank(d.wildCards[static_cast<std::size_t>(i)], "deal");
  return m;
}

const MessageBlock& CheckPlay(const MessageBlock& m) {
  const PlayStateMsg p = PlayStateMsg::Read(m);  // the card count is checked here
  for (int i = 0; i < p.count; ++i) CheckRank(p.cards[static_cast<std::size_t>(i)], "play");
  return m;
}

// Chat: the props plug-in's own frames go to it (while it runs), every other line to the chat.
void RouteChat(Client& c, const MessageBlock& m) {
  const std::uint32_t subtype = ChatSubtype(m);
  if (subtype != protocol::chat::kSubtypePropFrame1 && subtype != protocol::chat::kSubtypePropFrame2) {
    pelmark::chat::ShowChat(c, m);
  } else {
    props::PassFrame(c, m);
  }
}

// The video's share of a player leaving: his view and links go (the own name ends the client
// in the leave's own handling).
void OnPlayerLeftVideo(Client& c, const MessageBlock& m) {
  video::OnPlayerLeft(c, PlayerLeftMsg::Read(m).name);
}

}  // namespace

void HandleRecvMessage(Client& c, const MessageBlock& m) {
  try {
    connection::KeepEchoToken(c.conn, m);
    switch (m.Type()) {
      case msgtype::kDealMsg: hand::OnDeal(c, CheckDeal(m)); break;
      case msgtype::kBidStateMsg: hand::OnBidState(c, m); break;
      case msgtype::kDoubleStateMsg: hand::OnDoubleState(c, m); break;
      case msgtype::kPlayStateMsg: hand::OnPlayState(c, CheckPlay(m)); break;
      case msgtype::kHandOverMsg:
        if (hand::OnHandOver(c)) props::OnSettlement(c, m);
        video::CloseVideo(c);
        break;
      case msgtype::kTableStateMsg: OnTableState(c, TableStateMsg::Read(m)); break;
      case msgtype::kLoginReplyMsg: OnLoginReply(c, LoginReplyMsg::Read(m)); break;
      case msgtype::kChatMsg: RouteChat(c, m); break;
      case msgtype::kPlayerInfoMsg: OnPlayerInfo(c, m); break;
      case msgtype::kPlayerLeftMsg: OnPlayerLeftVideo(c, m); OnPlayerLeft(c, PlayerLeftMsg::Read(m)); break;
      case msgtype::kKickMsg: OnKick(c, KickMsg::Read(m)); break;
      case msgtype::kReadyMsg: OnReady(c, ReadyMsg::Read(m)); break;
      case msgtype::kReconnectReplyMsg: OnReconnectReply(c, ReconnectReplyMsg::Read(m)); break;
      default: props::PassFrame(c, m); break;
    }
  } catch (const FatalError&) {
    if (c.Ended()) return;
    connection::RestoreHall(c);
    c.End(client::kExitFailure);
  }
}

int RelativePosition(const Client& c, std::uint8_t seatBit) {
  const int own = BitIndex(c.custom[0].SeatBit);
  return ((BitIndex(seatBit) - own) % 3 + 3) % 3;
}

}  // namespace pelmark::session
