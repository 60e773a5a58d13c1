// The received-message dispatcher: one case per message type, which reads the message once and
// hands the typed message to the handling of each subsystem that takes it. Read does every check
// (messages.h); a message the client cannot take (a value that would index or size something
// out of its range) throws there, and the dispatcher restores the hall and ends the program.
#include "chat/chat.h"
#include "base/fatal_error.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "props/props.h"
#include "session/session.h"
#include "video/video.h"

namespace pelmark::session {

using namespace protocol;

void HandleRecvMessage(Client& c, const MessageBlock& m) {
  try {
    connection::KeepEchoToken(c.conn, m);
    switch (m.Type()) {
      case msgtype::kDealMsg: hand::OnDeal(c, DealMsg::Read(m)); break;
      case msgtype::kBidStateMsg: hand::OnBidState(c, BidStateMsg::Read(m)); break;
      case msgtype::kDoubleStateMsg: hand::OnDoubleState(c, DoubleStateMsg::Read(m)); break;
      case msgtype::kPlayStateMsg: hand::OnPlayState(c, PlayStateMsg::Read(m)); break;
      case msgtype::kHandOverMsg: {
        const HandOverMsg msg = HandOverMsg::Read(m);
        hand::OnHandOver(c, msg);
        props::OnHandOver(c, msg);
        video::OnHandOver(c, msg);
        break;
      }
      case msgtype::kTableStateMsg: OnTableState(c, TableStateMsg::Read(m)); break;
      case msgtype::kLoginReplyMsg: OnLoginReply(c, LoginReplyMsg::Read(m)); break;
      case msgtype::kChatMsg: {
        const ChatMsg msg = ChatMsg::Read(m);
        pelmark::chat::OnChat(c, msg);
        props::OnChat(c, msg);
        break;
      }
      case msgtype::kPlayerInfoMsg: OnPlayerInfo(c, PlayerInfoMsg::Read(m)); break;
      case msgtype::kPlayerLeftMsg: {
        const PlayerLeftMsg msg = PlayerLeftMsg::Read(m);
        video::OnPlayerLeft(c, msg);
        OnPlayerLeft(c, msg);
        break;
      }
      case msgtype::kKickMsg: OnKick(c, KickMsg::Read(m)); break;
      case msgtype::kReadyMsg: OnReady(c, ReadyMsg::Read(m)); break;
      case msgtype::kReconnectReplyMsg: OnReconnectReply(c, ReconnectReplyMsg::Read(m)); break;
      default: props::OnPropFrame(c, PropFrameMsg::Read(m)); break;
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
