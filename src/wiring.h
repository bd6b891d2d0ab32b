// Where the door's layers are joined: every hook a layer offers to the
// layers above it is filled in here, so no layer has to include one above.
#pragma once

namespace wiring {

// Everything the door installs before start_session (main runs it once).
void install_door_hooks();

// The callers log of the terminal and display layers: the session's.
void install_callers_log();

// What the session asks of the sysop's status area and the display files.
void install_session_hooks();

}  // namespace wiring
