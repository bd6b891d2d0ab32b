// door_exit: the one ordinary way out of the door.
#include "session/door_exit.h"

#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/signals.h"
#include "session/hooks.h"
#include "session/host_files.h"
#include "session/logoff.h"
#include "support/session_state.h"
#include "terminal/console.h"
#include "terminal/debug_file.h"
#include "terminal/printer.h"
#include "terminal/serial.h"
#include "terminal/watchdogs.h"

namespace session {

// Logs an ending remote session off while its line is still open, then saves the records logoff()
// changed, and only then closes the port and console and exits.
void door_exit() {
  auto& s = support::session_state();
  if (!s.local_session && s.session_ending) {
    logoff();
    terminal::drop_carrier();
    // logoff() sets event_ran, so this test must follow it.
    if (s.event_ran || hostfiles::system_config().offhook_after_call) terminal::go_off_hook();
  }
  // Must precede save_host_record(), since it rewrites the minutes left in the host record.
  save_caller();
  if (s.local_session) {
    if (auto& clear = session_hooks().clear_status_area) clear();
  }
  else save_host_record(s.session_ending);
  terminal::com_close();
  terminal::close_debug_file();
  terminal::printer_close();
  terminal::console_shutdown();
  platform::exit_now(0);
}

}  // namespace session
