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

namespace {
const char* BoardName(Board b) { return b == Board::kScore ? "Score" : "Hero"; }
}  // namespace

bool BoardVisible(Client&, Board) { return false; }
void HideBoard(Client& c, Board b) { Record(c, std::string(BoardName(b)) + ": hide"); }
void ShowBoardCentred(Client& c, Board b) { Record(c, std::string(BoardName(b)) + ": show"); }
void LoadScoreBoard(Client& c, int n) { Record(c, "LoadScoreBoard " + std::to_string(n)); }
int HeroGameCount(Client&) { return 0; }

void PropSetBankState(Client& c, int state) { Record(c, "props: setbankstate " + std::to_string(state)); }
void PropSetKeyDown(Client& c, int& keyCode) { Record(c, "props: SetKeyDown " + std::to_string(keyCode)); }
void PropUpdataMyProp(Client& c, bool value) {
  Record(c, std::string("props: UpdataMyProp ") + (value ? "true" : "false"));
}

void HideChuPai(Client& c) { Record(c, "ChuPai: hide"); }
void UnloadReadingChooser(Client& c) { Record(c, "frmSelect: unload"); }

}  // namespace pelmark::hand::later
