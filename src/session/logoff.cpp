// First form of the logoff: the host does the logoff itself under PCB-G;
// otherwise the logoff is marked done so the carrier watch stays quiet.
#include "session/logoff.h"

#include "platform/fs.h"
#include "session/state.h"

namespace session {

void logoff() {
  if (platform::fs_env("PCB-G")) return;
  session_state().exit_state = -85;
}

}  // namespace session
