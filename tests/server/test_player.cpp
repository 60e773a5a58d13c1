/*
 * Implements the headless player behind the test header. Handle records each server block, keeps
 * the echo token, updates the player's seat, hand, wild card, multiple and the play to beat, notes
 * inconsistencies in problems, and returns the answers to send. It produces a bid, double or play
 * only when the message names this player's seat, and PlayTurn removes the played cards from the
 * hand and remembers their ids so the echo can be checked. A deal resets all per-hand state, so a
 * hand's other messages must come after its deal.
 */
#include "test_player.h"

#include <algorithm>

#include "cards.h"
#include "common/card.h"
#include "protocol/message_layout.h"

namespace pelmark::server::testing {

namespace {

int IndexOf(std::uint8_t bit) { return BitIndex(static_cast<std::int16_t>(bit & 7u)); }
// Turns a seat index back into its bit: 0 gives 1, 1 gives 2, 2 gives 4.
std::uint8_t BitOf(int index) { return static_cast<std::uint8_t>(1u << index); }

}  // namespace

TestPlayer::TestPlayer(std::string acc, std::string pw)
    : account(std::move(acc)), password(std::move(pw)) {}

protocol::MessageBlock TestPlayer::Login() const {
  protocol::LoginMsg l;
  l.account = account;
  l.password = password;
  return l.Build();
}

protocol::MessageBlock TestPlayer::Reconnect() const {
  protocol::MessageBlock m = Login();
  // The reconnect request is the login block with the last echo token and the deal's reconnect id
  // added.
  protocol::MakeReconnectRequest(m, echoToken, reconnectId);
  return m;
}

protocol::MessageBlock TestPlayer::Ready() const {
  protocol::SeatMsg s;
  s.seatBit = seatBit;
  s.ready = true;
  return s.Build();
}

std::vector<protocol::MessageBlock> TestPlayer::Handle(const protocol::MessageBlock& m) {
  namespace t = protocol::msgtype;
  all.push_back(m);
  std::vector<protocol::MessageBlock> out;
  // Every block except a reconnect reply renews the echo token that a later reconnect sends back.
  if (m.Type() != t::kReconnectReplyMsg) echoToken = m.EchoToken();
  // Compares only the low three bits, and an unknown seat (0) never matches, so nothing counts as
  // this player's turn before its seat is known.
  auto me = [&](std::uint8_t bit) { return seatBit != 0 && (bit & 7u) == seatBit; };
  switch (m.Type()) {
    case t::kLoginReplyMsg: {
      auto r = protocol::LoginReplyMsg::Read(m);
      loginResult = r.result;
      loggedIn = r.result == protocol::loginreply::kAccepted;
      break;
    }
    case t::kReconnectReplyMsg:
      reconnectResult = protocol::ReconnectReplyMsg::Read(m).result;
      break;
    case t::kPlayerInfoMsg: {
      auto info = protocol::PlayerInfoMsg::Read(m);
      // The first player info fixes the seat, and any later one that names another seat is
      // reported.
      if (seatBit == 0) seatBit = info.ownSeat & 0x0F;
      if ((info.ownSeat & 0x0F) != seatBit) problems.push_back("player info for another seat");
      break;
    }
    case t::kTableStateMsg:
      if (protocol::TableStateMsg::Read(m).kind == protocol::tablestate::kKindStart) {
        out.push_back(Ready());
      }
      break;
    case t::kDealMsg: {
      auto d = protocol::DealMsg::Read(m);
      ++deals;
      hand.assign(d.cards.begin(), d.cards.end());
      wildCount = d.wildCount;
      wildCard = d.wildCard;
      reconnectId = d.reconnectId;
      // A new deal starts the hand's counting afresh: no landlord, multiple 1, no play to beat, no
      // bids.
      landlord = false;
      landlordSeat = 0;
      multiple = 1;
      baseScore = 0;
      lastPlayTask = 0;
      lastType_ = 0;
      lastRanks_.clear();
      highestBid_ = 0;
      for (std::uint32_t c : hand) {
        if (IsWild(static_cast<CardCode>(c)) &&
            CardRank(static_cast<CardCode>(c)) != CardRank(static_cast<CardCode>(wildCard))) {
          problems.push_back("a wild card not of the wild rank");
        }
      }
      break;
    }
    case t::kBidStateMsg: {
      auto b = protocol::BidStateMsg::Read(m);
      bool myTurn = false;
      // The base score follows the highest bid seen in every bid state except the first-bidder
      // notice.
      if (b.kind != protocol::bidstate::kKindFirstBidder) baseScore = std::max<int>(baseScore, b.bid);
      if (b.kind == protocol::bidstate::kKindFirstBidder) {
        myTurn = me(b.seatBit);
      } else if (b.kind == protocol::bidstate::kKindBid) {
        highestBid_ = std::max<int>(highestBid_, b.bid);
        // The turn passes to the seat two indices on, modulo 3: a bid from index 1 makes index 0
        // bid next. This holds only while no landlord has been named.
        myTurn = landlordSeat == 0 && BitOf((IndexOf(b.seatBit) + 2) % 3) == seatBit;
      } else if (b.kind == protocol::bidstate::kKindLandlord) {
        landlordSeat = b.seatBit & 7;
        static constexpr int kWildFactor[] = {1, 4, 4, 6, 8, 2, 1, 1, 1, 1};
        static constexpr int kClassicFactor[] = {1, 2, 4, 4, 8, 8, 1, 1, 1, 1};
        if (b.holeTask > 9) problems.push_back("a hole-card task out of range");
        // The clamp keeps the lookup inside the ten-entry tables: a hole task of 12 is reported
        // and then read as 9, factor 1.
        int task = std::min<int>(b.holeTask, 9);
        multiple = wildCount > 0 ? kWildFactor[task] : kClassicFactor[task];
        lastPlayTask = b.lastPlayTask;
        if (me(b.seatBit)) {
          landlord = true;
          hand.insert(hand.end(), b.holeCards.begin(), b.holeCards.end());
        }
      }
      if (myTurn) {
        protocol::BidMsg bid;
        bid.seatBit = seatBit;
        // Bids its fixed value only if it beats the highest bid so far, and passes with 0
        // otherwise: with bidWith 2 against a highest bid of 2, it passes.
        bid.decision = static_cast<std::uint8_t>(bidWith > highestBid_ ? bidWith : 0);
        out.push_back(bid.Build());
      }
      break;
    }
    case t::kDoubleStateMsg: {
      auto d = protocol::DoubleStateMsg::Read(m);
      if (d.decision != 0) multiple *= 2;
      if (d.nextSeat != 0 && me(d.nextSeat)) {
        protocol::BidMsg bid;
        bid.seatBit = seatBit;
        bid.decision = doubles ? 1 : 0;
        out.push_back(bid.Build());
      }
      break;
    }
    case t::kPlayStateMsg: {
      auto p = protocol::PlayStateMsg::Read(m);
      turns.push_back(p);
      if (p.comboType == kSoftBomb) multiple *= 2;
      // A hard bomb or rocket multiplies by 4 with wild cards in play and by 2 without them.
      if (p.comboType == kHardBomb || p.comboType == kRocket) multiple *= wildCount > 0 ? 4 : 2;
      // A pass, with a count of 0, leaves the play to beat as it was.
      if (p.count > 0) {
        lastType_ = p.comboType;
        lastRanks_.clear();
        for (std::size_t k = 0; k < p.count; ++k) {
          CardCode c = static_cast<CardCode>(p.cards[k]);
          // Wild cards count at the rank they stand for.
          lastRanks_.push_back(IsWild(c) ? StoodForRank(c) : CardRank(c));
          if (me(p.seatBit) && std::find(sentIds_.begin(), sentIds_.end(), CardId(c)) == sentIds_.end()) {
            problems.push_back("the echo of my play holds a card I did not play");
          }
        }
      }
      // When the trick is over, the next play is a lead.
      if (p.trickOver == 1) lastType_ = 0;
      if (p.nextSeat == seatBit && !hand.empty()) {
        out = PlayTurn(lastType_ == 0);
      }
      break;
    }
    case t::kHandOverMsg:
      settlements.push_back(protocol::HandOverMsg::Read(m));
      if (readyAfterSettlement) out.push_back(Ready());
      break;
    default:
      break;
  }
  // With answer off, the state is still updated but nothing is sent.
  if (!answer) out.clear();
  return out;
}

std::vector<protocol::MessageBlock> TestPlayer::PlayTurn(bool lead) {
  protocol::PlayMsg pm = protocol::PlayMsg::Pass(seatBit);
  std::vector<std::uint32_t> cards;
  std::vector<int> ranks;
  int type = 0;
  RulesContext ctx{wildCard, wildCount};
  if (lead && !hand.empty()) {
    // Wild cards sort after every natural card, so a wild is led only when the hand holds nothing
    // else.
    auto lowest = std::min_element(hand.begin(), hand.end(), [](std::uint32_t a, std::uint32_t b) {
      bool wa = IsWild(static_cast<CardCode>(a)), wb = IsWild(static_cast<CardCode>(b));
      if (wa != wb) return !wa;
      return CardRank(static_cast<CardCode>(a)) < CardRank(static_cast<CardCode>(b));
    });
    type = kSingle;
    cards = {*lowest};
    ranks = {CardRank(static_cast<CardCode>(*lowest))};
  } else if (!lead) {
    // When following, FirstHint fills in the combination. If it finds none, cards stays empty and
    // the player passes.
    FirstHint(ctx, hand, lastType_, lastRanks_, type, cards, ranks);
  }
  if (!cards.empty()) {
    pm.kind = protocol::play::kKindPlay;
    pm.count = static_cast<std::uint8_t>(cards.size());
    pm.comboType = static_cast<std::uint8_t>(type);
    for (std::size_t k = 0; k < cards.size(); ++k) {
      CardCode c = static_cast<CardCode>(cards[k]);
      pm.cardIds[k] = static_cast<std::uint8_t>(CardId(c));
      if (IsWild(c)) {
        // Each wild card is sent with the rank it is played as.
        pm.wildEntries[pm.wildCount++] =
            protocol::PlayMsg::WildEntry(cards[k], static_cast<std::uint8_t>(ranks[k]));
      }
    }
    // Like the client, the player lays its cards out at once; the echo only confirms them.
    sentIds_.clear();
    for (std::uint32_t code : cards) {
      sentIds_.push_back(CardId(static_cast<CardCode>(code)));
      // Every code came from the hand, so find locates it, and each copy is erased once.
      hand.erase(std::find(hand.begin(), hand.end(), code));
    }
    ++plays;
  } else {
    ++passes;
  }
  // Always exactly one answer: the play, or a pass when no cards were chosen.
  return {pm.Build()};
}

}  // namespace pelmark::server::testing
