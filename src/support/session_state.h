// The door session's own state: names, command-line results and the flags
// that say how the session runs and how it is ending.  One caller per process,
// so there is one instance, owned here; every layer may read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/shortstr.h"

namespace support {

// The program's own name, as the main program sets program_name and as the
// fatal report names the program whatever argument 1 was.
inline constexpr const char* kProgramName = "Vardelo";

struct SessionState {
  ShortStr<20> program_name = "Tarnvik";
  ShortStr<37> toolkit_version = "3.44 of 06-30-92";
  // The command line's host paths are kept whole (a Linux tree's paths run
  // longer than DOS names); names the door builds from them follow DOS rules.
  std::string config_file_name;
  std::string system_dir;
  char door_mode_letter = '-';
  bool more_prompts_off = false;     // two-character mode argument ending in "G"
  bool local_session = false;        // last argument is "LOCAL"
  bool local_caller = true;          // the caller sits at the console
  bool use_bios_serial = true;       // polled driver; false = ring (UART) driver
  bool session_ending = false;       // one-way: the session is over
  std::int16_t exit_state = -99;     // -85 once the logoff bookkeeping ran
  std::string home_dir;              // where the door was started
  bool debug_copy = false;           // KELDEBUG=ON armed the debug copy
  bool event_ran = false;            // the logoff moved EVENT.SYS to EVENT.BAT

  std::vector<std::string> args;     // argv[1..] as given
  ShortStr<255> pcb_env;    // environment variable PCB, upper-cased
  std::string refused_log;           // a callers log that could not be opened: not tried again
  // The door configuration file's first three lines, once the start has read
  // them (the file is opened once a call).
  bool door_config_read = false;
  std::vector<std::string> door_config_lines;
};

SessionState& session_state();
// Back to the start-up values (tests).
void reset_session_state_for_tests();


// Sets session_ending (never cleared).
void end_session();

}  // namespace support
