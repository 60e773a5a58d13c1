// The treasure-chest phase between the plug-in's results and the settlement display.
#include "props/internal.h"
#include "props/props.h"
#include "table/main_form.h"

namespace pelmark::props {

void PlayBaoXiang(Client& c) {
  Settle(c, c.props.SettleMsg);
  if (Running(c)) c.PropPlugin->InitShowNext(false);
}

void ChestCountdown(Client& c) { c.props.ChestChoosing = false; }

void ChestClick(Client&, int) {}

void AwardTick(Client& c) { c.props.AwardRunning = false; }

}  // namespace pelmark::props
