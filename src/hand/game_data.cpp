#include "client/phase.h"
#include "hand/hand.h"

namespace pelmark::hand {

void ClearGameData(Client& c) {
  for (int p = 0; p < kSeats; ++p) {
    SeatRec& seat = c.custom[p];
    seat.LastScore = 0;
    seat.Landlord = false;
    for (CardSlot& slot : seat.Cards) slot.ImageIndex = -1;
    seat.CardCount = 0;
    c.hand.FinalScore[p] = 0;
  }
  c.hand.InfoMsgCount = 0;
  c.hand.WildCard = -1;
  c.hand.FirstOut = -1;
  client::EndHand(c);
}

void InitGameData(Client& c) { ClearGameData(c); }

void ResetHand(Client& c) {
  HandState& h = c.hand;
  // The hand ends here: a handler still waiting in it ends with its wait.
  h.Life.Renew();
  h.TableShown = {};
  h.PriorShown = {};
  h.FormerShown = {};
  h.WildFrames = {};
  h.BombList[0] = 0;
  h.BaseScore = 0;
  // A reading chooser left open would keep the table disabled into the next hand.
  ClosePlayWindows(c);
  if (c.table.GameCount == 0) ClearHeroTotals(c);
}

}  // namespace pelmark::hand
