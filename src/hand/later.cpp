#include "hand/later.h"

namespace pelmark::hand::later {

namespace {

void Record(Client& c, std::string what) { c.hand.LaterCalls.push_back(std::move(what)); }

}  // namespace

void RequestVideo(Client& c) {
  if (c.hand.videoHooks.request) c.hand.videoHooks.request();
}
void LoginVideoServer(Client& c) {
  if (c.hand.videoHooks.login) c.hand.videoHooks.login();
}
void ShowLocalVideo(Client& c, bool capturing) {
  if (c.hand.videoHooks.showOwn) c.hand.videoHooks.showOwn(capturing);
}

void HideChuPai(Client& c) { Record(c, "ChuPai: hide"); }
void UnloadReadingChooser(Client& c) { Record(c, "frmSelect: unload"); }

}  // namespace pelmark::hand::later
