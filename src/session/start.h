// start_session: the command line becomes a running session (host record or
// the local defaults, system configuration, caller, console and port).
#pragma once

#include <string>
#include <vector>

namespace session {

// The module start-up the main program runs before start_session: the debug
// switch, the file layer, the session records, the stored arguments.
void init_modules(const std::vector<std::string>& args);
// The two lines of the usage text: the command line and an example.
inline constexpr const char* kUsageLine = "Usage:   vardelo CONFIG_FILE SYSTEM_DIR [mode] [LOCAL]";
inline constexpr const char* kExampleLine = "Example: vardelo /srv/pcb/DOOR/VARDELO.CFG /srv/pcb LOCAL";
// Stores the command-line arguments (argv[1..]) into the session state: the
// config file name, the system directory (a drive root loses its backslash),
// the mode letter, more_prompts_off and local_session.
void store_arguments(const std::vector<std::string>& args);
void start_session();
// The local run's defaults in the host record and the session (no files read).
void apply_local_defaults();
// The first line of the door configuration file selects the serial driver.
void driver_test();

}  // namespace session
