#include "hand/later.h"

namespace pelmark::hand::later {

void RequestVideo(Client& c) {
  if (c.hand.videoHooks.request) c.hand.videoHooks.request();
}
void LoginVideoServer(Client& c) {
  if (c.hand.videoHooks.login) c.hand.videoHooks.login();
}
void ShowLocalVideo(Client& c, bool capturing) {
  if (c.hand.videoHooks.showOwn) c.hand.videoHooks.showOwn(capturing);
}

}  // namespace pelmark::hand::later
