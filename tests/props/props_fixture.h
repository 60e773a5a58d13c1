// A table with the props plug-in's fake: logged in, props allowed by the hall, the table window
// loaded and props' handlers wired.
#pragma once

#include <string>

#include "client/phase.h"
#include "chat/chat.h"
#include "pictures/tables.h"
#include "props/props.h"
#include "session/table_view.h"
#include "support/test_client.h"
#include "table/main_form.h"
#include "table/table.h"

namespace pelmark::props::testing {

// A 1 x 1 GIF, for the chest and award pictures.
inline const std::string kTinyGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
    "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
    43);

inline platform::PropChestLayout GoodLayout() {
  platform::PropChestLayout l;
  for (int k = 0; k < 10; ++k) l.chestSlots.push_back({100 + 60 * (k % 5), 200 + 100 * (k / 5)});
  l.centre = {400, 300};
  l.seats = {{{400, 600}, {50, 200}, {750, 200}}};
  l.labelAnchor = {400, 150};
  l.timing = {100, 5};
  l.chestPicture = kTinyGif;
  l.chestSize = {50, 40};
  l.awardPicture = kTinyGif;
  l.awardSize = {30, 30};
  return l;
}

struct PropsTable {
  PropsTable() : c(t.c), fake(*t.props) {
    c.MainForm = c.MakeForm<table::MainForm>(c);
    c.MainForm->LoadForm();
    table::FitWindowToScreen(c);
    pictures::InitResourceTables(c.pictures, c.table.ScaleX);
    table::InitSeatLayout(c);
    table::InitCardLayout(c);
    session::view::ResetTableView(c);
    props::Wire(c);
    client::SetPhase(c, client::Phase::LoggedIn);
    c.session.Line.Prop_swicth = 1;
    c.session.Line.Account = "alice";
    c.props.PropPass = "s3cret";
    c.session.Line.PropArg = 7;
    fake.load = platform::PropLoad::kLoaded;
  }
  // Starts the plug-in as a player information for position 0 would.
  void Start(bool chests = false) {
    if (chests) {
      fake.baoResult = true;
      fake.layout = GoodLayout();
    }
    c.PlayerInfo[0].Coins = 100;
    props::AfterPlayerInfo(c, 0, false);
  }
  // Each settlement shown counts one more hand on the boards.
  bool Settled() const { return Settlements() > 0; }
  int Settlements() const { return c.table.GameCount; }
  // A plug-in frame of the given type, as the dispatcher reads it.
  protocol::PropFrameMsg Frame(std::uint8_t type) {
    protocol::MessageBlock m;
    m.SetType(type);
    return protocol::PropFrameMsg::Read(m);
  }
  // The settlement message as the props part takes it: after the hand's own steps moved the
  // table to Settling.
  void Settlement() {
    client::SetPhase(c, client::Phase::Settling);
    props::OnHandOver(c, protocol::HandOverMsg::Read(Frame(protocol::msgtype::kHandOverMsg).block));
  }
  support::TestClient t;
  Client& c;
  support::FakePropsPlugin& fake;
};

}  // namespace pelmark::props::testing
