#include "session/stand_ins.h"
#include "sound/sound.h"

namespace pelmark::session::later {

namespace {

void Record(Client& c, std::string what) { c.session.StandInCalls.push_back(std::move(what)); }

}  // namespace

void StartSound(Client& c) {
  Record(c, "sound: start");
  sound::StartSound(c);
}
void StopSound(Client& c) {
  Record(c, "sound: stop");
  sound::StopSound(c);
}

}  // namespace pelmark::session::later
