#include "session/stand_ins.h"
#include "sound/sound.h"

namespace pelmark::session::later {

namespace {

void Record(Client& c, std::string what) { c.session.StandInCalls.push_back(std::move(what)); }

}  // namespace

void OnHandOver(Client& c, const protocol::MessageBlock&) { Record(c, "settlement"); }
void OnPlayerLeft(Client& c, const protocol::MessageBlock&) { Record(c, "player left"); }
void PropRecMsg(Client& c, const protocol::MessageBlock&) { Record(c, "props frame"); }

bool PumpPropPlugin(Client&) { return true; }


void PropConnectionState(Client& c, bool connected) {
  Record(c, connected ? "props: connected" : "props: disconnected");
}

// There is no plug-in yet: a start finds none, which switches props off for the run.
void InitPropPlugin(Client& c) {
  c.session.Prop_GameDllState = kPropsOff;
  Record(c, "props: start");
}

void ExitPropPlugin(Client& c, int code) {
  if (c.session.Prop_GameDllState <= 0) return;
  c.session.Prop_GameDllState = kPropsNotStarted;
  c.session.PropPoll = false;
  Record(c, "props: exit " + std::to_string(code));
}

void ShowLocalVideo(Client& c, bool) { Record(c, "video: own view"); }
void StartLocalVideo(Client& c) { Record(c, "video: start"); }
void StopVideoLinks(Client& c) { Record(c, "video: stop links"); }
void CloseVideo(Client& c) { Record(c, "video: close"); }

void ShowHeroBoard(Client& c) { Record(c, "hero board"); }
void ShowScoreBoard(Client& c) { Record(c, "score board"); }
void ShowOnBoards(Client&, int, int) {}
void ClearBoards(Client& c) { Record(c, "boards cleared"); }

void HideBubblesAndVideoWindows(Client&) {}

void StartSound(Client& c) {
  Record(c, "sound: start");
  sound::StartSound(c);
}
void StopSound(Client& c) {
  Record(c, "sound: stop");
  sound::StopSound(c);
}

}  // namespace pelmark::session::later
