#include "session/stand_ins.h"
#include "sound/sound.h"

namespace pelmark::session::later {

namespace {

void Record(Client& c, std::string what) { c.session.StandInCalls.push_back(std::move(what)); }

}  // namespace

void OnPlayState(Client& c, const protocol::MessageBlock&) { Record(c, "play state"); }
void OnPlayerLeft(Client& c, const protocol::MessageBlock&) { Record(c, "player left"); }

void ShowLocalVideo(Client& c, bool) { Record(c, "video: own view"); }
void StartLocalVideo(Client& c) { Record(c, "video: start"); }
void StopVideoLinks(Client& c) { Record(c, "video: stop links"); }
void CloseVideo(Client& c) { Record(c, "video: close"); }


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
