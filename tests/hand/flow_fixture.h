// A client with its table window laid out and reset for a hand, logged in at seat bit 1, with
// helpers that play the server's part and read what the client queued.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/phase.h"
#include "connection/connection.h"
#include "hand/hand.h"
#include "pictures/loader.h"
#include "pictures/tables.h"
#include "protocol/message_layout.h"
#include "protocol/messages.h"
#include "sound/sound.h"
#include "support/table_window.h"
#include "support/test_client.h"
#include "table/table.h"

namespace pelmark::hand::testing {

struct FlowClient {
  explicit FlowClient(bool reduced = false) : FlowClient(support::ScreenOfScale(reduced)) {}
  explicit FlowClient(const support::TestClientOptions& screen)
      : t(std::make_unique<support::TestClient>(screen)), c(t->c) {
    support::LayOutTableWindow(c);
    sound::InitSoundFiles(c);
    sound::InitSound(c);
    WireEvents(c);
    c.custom[0].SeatBit = 1;
    client::SetPhase(c, client::Phase::LoggedIn);
    c.session.TurnSecs = 20;
    t->socket->FinishConnect(true);
    // The main loop's clock step, every 50 ms as the tick runs it.
    tick = std::make_unique<toolkit::Timer>(*c.MainForm);
    tick->SetInterval(50);
    tick->OnTimer = [this] { ClockStep(c); };
    tick->SetEnabled(true);
    // The hand resets the table through this hook: the recorder counts the resets and lets
    // each one run.
    c.hooks.resetTableView = [count = resets, reset = c.hooks.resetTableView] {
      ++*count;
      reset();
    };
  }

  table::MainForm& f() { return *c.MainForm; }
  // The table resets since the client was laid out.
  int Resets() const { return *resets; }

  // The sounds started so far whose path ends with `tail`.
  long Played(const std::string& tail) const {
    return std::count_if(t->sound->starts.begin(), t->sound->starts.end(), [&](const auto& s) {
      return s.path.size() >= tail.size() && s.path.compare(s.path.size() - tail.size(), tail.size(), tail) == 0;
    });
  }

  // Every message the client queued since the last call.
  std::vector<protocol::MessageBlock> Sent() {
    std::vector<protocol::MessageBlock> out;
    while (auto m = connection::TakeSendMessage(c.conn)) out.push_back(*m);
    return out;
  }

  void Bid(std::uint8_t seatBit, std::uint8_t bid, std::uint8_t kind = protocol::bidstate::kKindBid) {
    protocol::BidStateMsg b;
    b.seatBit = seatBit;
    b.bid = bid;
    b.kind = kind;
    OnBidState(c, b);
  }
  void Double(std::uint8_t seatBit, std::uint8_t decision, std::uint8_t next) {
    protocol::DoubleStateMsg d;
    d.seatBit = seatBit;
    d.decision = decision;
    d.nextSeat = next;
    OnDoubleState(c, d);
  }

  std::unique_ptr<support::TestClient> t;
  Client& c;
  std::unique_ptr<toolkit::Timer> tick;
  std::shared_ptr<int> resets = std::make_shared<int>(0);
};

// The picture a stored picture number gives, to compare an image's picture with.
inline toolkit::Picture Pic(int number) {
  return pictures::DecodeStillGif(pictures::LoadResData(number, "GIF"));
}

inline bool Shows(const toolkit::Image& img, int number) {
  const toolkit::Picture want = Pic(number);
  return img.GetPicture() && want && img.GetPicture()->Pixels == want->Pixels;
}

}  // namespace pelmark::hand::testing
