// The hall window: found by its caption, restored and minimised by the system command; the
// client does not outlive it.
#include "connection/connection.h"

namespace pelmark::connection {

bool RestoreHall(Client& c) {
  if (c.hall->Restore()) return true;
  c.End(client::kExitHallGone);
  return false;
}

bool MinimizeHall(Client& c) {
  if (c.hall->Minimize()) return true;
  c.End(client::kExitHallGone);
  return false;
}

void PostToHall(Client& c, std::uint32_t message) { c.hall->Post(message); }

}  // namespace pelmark::connection
