/*
 * Appends a text line naming each requested call to c.hand.LaterCalls and does nothing else;
 * Web2Failed always reports false, and the bool argument to ShowLocalVideo is ignored.
 */
#include "hand/later.h"

namespace pelmark::hand::later {

namespace {

void Record(Client& c, std::string what) { c.hand.LaterCalls.push_back(std::move(what)); }

}  // namespace

void RequestVideo(Client& c) { Record(c, "video: request"); }
void LoginVideoServer(Client& c) { Record(c, "video: log in"); }
void ShowLocalVideo(Client& c, bool) { Record(c, "video: own view"); }

void BossKey(Client& c) { Record(c, "F1"); }
void UnloadExitDialog(Client& c) { Record(c, "frmExit: unload"); }
bool Web2Failed(Client&) { return false; }

void HideChuPai(Client& c) { Record(c, "ChuPai: hide"); }
void UnloadReadingChooser(Client& c) { Record(c, "frmSelect: unload"); }

}  // namespace pelmark::hand::later
