// What the session asks of the layers above it at its fixed points: the
// sysop's status area, and the display files of the logoff and of the return
// from a program.  The wiring fills them in; one left empty is skipped.
#pragma once

#include <functional>
#include <string_view>

namespace session {

struct SessionHooks {
  // Once the console and the caller's line are up at start-up.
  std::function<void()> start_status_area;
  // At the end of a local session.
  std::function<void()> clear_status_area;
  // After a program ran: the status area again, in the view it showed.
  std::function<void()> redraw_status;
  // After a program ran: the files it left for the caller.
  std::function<void()> show_transfer_list;
  // The logoff screen named in the host's configuration.
  std::function<void(std::string_view name)> show_logoff_screen;
};
SessionHooks& session_hooks();

}  // namespace session
