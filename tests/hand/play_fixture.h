// A laid-out table in the local player's turn with a small hand built card by card, and helpers
// that play the server's part of a play.
#pragma once

#include <vector>

#include "flow_fixture.h"
#include "hand/play_forms.h"
#include "sound/sound.h"

namespace pelmark::hand::testing {

inline CardCode Card(int rank, int suitBit, int id, bool wild = false) { return MakeCard(rank, suitBit, wild, id); }

struct PlayTable : FlowClient {
  explicit PlayTable(bool reduced = false) : FlowClient(reduced) {
    sound::StartSound(c);
    c.audio.VoiceOn = true;
    c.audio.SysSoundOn = true;
    t->sound->starts.clear();
    client::SetPhase(c, client::Phase::Playing);
    // As the deal gives them: each side slot shows the picture of its own number.
    for (int p = 1; p <= 2; ++p) {
      for (int m = 0; m < kMaxHandCards; ++m) c.custom[p].Cards[m].ImageIndex = static_cast<std::int16_t>(m);
    }
  }

  // The own hand: slot k shows picture k, in a row on the baseline.
  void Hand(const std::vector<CardCode>& cards) {
    SeatRec& own = c.custom[0];
    own.CardCount = static_cast<std::int16_t>(cards.size());
    for (std::size_t k = 0; k < cards.size(); ++k) {
      own.Cards[k] = {cards[k], static_cast<std::int16_t>(k)};
      toolkit::Image& img = f().cardImage0[static_cast<int>(k)];
      img.Move(300 + 19.8 * static_cast<double>(k), c.table.HandTop, 90, 120);
      img.SetVisible(true);
    }
    c.table.HandCenterX = static_cast<std::int16_t>(300 + 19.8 * 8);
  }
  void Raise(std::initializer_list<int> slots) {
    for (int s : slots) f().cardImage0[s].SetTop(c.table.HandTop - 24);
  }
  bool Raised(int slot) { return f().cardImage0[slot].Top() < c.table.HandTop - 5; }

  // The turn comes to the local player: a lead, or a follow of `lastType` with these ranks.
  void OwnTurn(std::int16_t lastType = kFreeLead, std::vector<std::int16_t> ranks = {}) {
    c.hand.MyTurn = true;
    c.session.PlayAllowed = true;
    c.rules.LastType = lastType;
    c.rules.LastCount = static_cast<std::int16_t>(ranks.size());
    for (std::size_t k = 0; k < ranks.size(); ++k) c.rules.LastRanks[k] = ranks[k];
    c.rules.HintsReady = false;
    c.rules.HintIndex = 0;
  }

  void Wild(int rank, int count) {
    c.hand.WildCard = Card(rank, 1, 0);
    c.hand.WildCount = static_cast<std::int16_t>(count);
  }

  // The server's play message: `seatBit` played `cards` (none: a pass), `next` acts.
  void Arrive(std::uint8_t seatBit, std::uint8_t type, const std::vector<CardCode>& cards, std::uint8_t next,
              std::uint8_t trickOver = 0, std::uint8_t secs = 20) {
    protocol::PlayStateMsg m;
    m.seatBit = seatBit;
    m.nextSeat = next;
    m.trickOver = trickOver;
    m.count = static_cast<std::uint8_t>(cards.size());
    m.comboType = type;
    for (std::size_t k = 0; k < cards.size(); ++k) m.cards[k] = static_cast<std::uint32_t>(cards[k]);
    m.turnSecs = secs;
    OnPlayState(c, m);
  }

  // Paths below ../common/ of every sound started since the last call, with its voice.
  std::vector<std::pair<int, std::string>> Sounds() {
    const std::string common = c.home->Path() + "/../common/";
    std::vector<std::pair<int, std::string>> out;
    for (const auto& s : t->sound->starts) {
      std::string p = s.path;
      if (p.rfind(common, 0) == 0) p = p.substr(common.size());
      out.emplace_back(s.target, p);
    }
    t->sound->starts.clear();
    return out;
  }
  bool Played(const std::string& path) {
    for (const auto& s : Sounds()) {
      if (s.second == path) return true;
    }
    return false;
  }
};

}  // namespace pelmark::hand::testing
