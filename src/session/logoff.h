// The logoff of a caller by the door (first form: the bookkeeping mark only).
#pragma once

namespace session {

// Run by door_exit when the session is ending and the run is not local.
void logoff();

}  // namespace session
