#include "hand/later.h"

namespace pelmark::hand::later {

namespace {

void Record(Client& c, std::string what) { c.hand.LaterCalls.push_back(std::move(what)); }

}  // namespace

void PlayDealSound(Client& c) { Record(c, "sound: deal"); }
void PlayClockWarning(Client& c) { Record(c, "sound: clock warning"); }
void PlayVoice(Client& c, const std::string& file, int channel) {
  Record(c, "sound: voice " + file + " on " + std::to_string(channel));
}

void RequestVideo(Client& c) { Record(c, "video: request"); }
void LoginVideoServer(Client& c) { Record(c, "video: log in"); }
void ShowLocalVideo(Client& c, bool) { Record(c, "video: own view"); }

void ResetProps(Client& c) { Record(c, "props: reset"); }

void BossKey(Client& c) { Record(c, "F1"); }
void UnloadExitDialog(Client& c) { Record(c, "frmExit: unload"); }
bool Web2Failed(Client&) { return false; }

}  // namespace pelmark::hand::later
