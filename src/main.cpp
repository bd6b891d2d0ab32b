// Vardelo: the door's entry.  One process per caller visit: greet, show the
// opening screen, pause, optionally take a comment to the sysop, and end.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_file.h"
#include "hostfiles/conferences.h"
#include "hostfiles/users.h"
#include "mailentry/mail_entry.h"
#include "session/door_config.h"
#include "session/door_exit.h"
#include "session/host_files.h"
#include "session/setup_check.h"
#include "session/start.h"
#include "session/write_checks.h"
#include "support/session_state.h"
#include "support/runtime.h"
#include "support/settings.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "wiring.h"

namespace {

// Runs one door visit from the command line to door_exit. A lone help or version option is
// answered before anything is set up; otherwise the console, the modules and the hooks are
// prepared in that order and the session starts. The configuration file then supplies the opening
// screen and an action string, which decides whether the mail entry runs and whether the mode
// letter becomes G before the exit.
constexpr const char* kBanner = "Vardelo 1.2 (4-14-92)";
#ifndef VARDELO_VERSION
#define VARDELO_VERSION "1.2.0"
#endif

constexpr const char* kHelp =
    "\n"
    "The host BBS runs the door for a caller after writing PCBOARD.SYS in\n"
    "SYSTEM_DIR; the door shows the opening screen, may take one comment to the\n"
    "sysop, writes PCBOARD.SYS back and ends.\n"
    "\n"
    "  CONFIG_FILE  the door's three-line configuration file (a Linux path or a\n"
    "               DOS name; NONE skips the driver line)\n"
    "  SYSTEM_DIR   the host's directory of PCBOARD.SYS and PCBOARD.DAT\n"
    "  mode         the host's mode letter; two characters ending in G turn the\n"
    "               More prompts off\n"
    "  LOCAL        a run for the sysop at the console, without PCBOARD.SYS\n"
    "\n"
    "Environment: KELCOMM (the caller's line: a device, stdio or fd:N; without it\n"
    "the device of the port in PCBOARD.DAT, /dev/ttyS0 for COM1), KELDRIVES (DOS\n"
    "drive letters, C=/srv/pcb;D=/mnt/cd), KELCONSOLE=none (no sysop console),\n"
    "and the host's PCB, PCB-G, NOCD, EXTUSER, CONFINFO, KELDEBUG, KELPRN, ...\n"
    "\n"
    "Exit status 0, or 99 after a fatal error; the report is also appended to\n"
    "$door.err in the current directory.  The manual page vardelo(1) says more.\n"
    "\n"
    "  -h, -?, --help  this text\n"
    "  --version       the version\n"
    "  --check [--build-confinfo] CONFIG_FILE SYSTEM_DIR\n"
    "                  reads every file a call reads, asks whether what a call\n"
    "                  writes can be written, and prints one line each (exit 0\n"
    "                  when a call would work); --build-confinfo also builds a\n"
    "                  missing CONFINFO, so the first caller does not wait\n";

// --help and --version answer on standard output and end at once: no
// console, no session, no fatal pause.  False for a door run.
bool answered_option(const std::vector<std::string>& args) {
  // An option counts only as the sole argument; with anything beside it the run is treated as a
  // door run.
  if (args.size() != 1) return false;
  std::string_view a = args[0];
  if (a == "--help" || a == "-h" || a == "-?") {
    std::printf("%s\n%s\n%s", session::kUsageLine, session::kExampleLine, kHelp);
  } else if (a == "--version") {
    std::printf("vardelo %s\n%s, door toolkit %s\n", VARDELO_VERSION, kBanner,
                support::session_state().toolkit_version.c_str());
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}

// The three lines of the door configuration file; a file that cannot be
// opened is a run-time I/O error.
session::DoorConfig read_door_config() {
  session::DoorConfig c;
  if (int err = session::read_door_config(c); err != 0) support::runtime_error(err, "door configuration file");
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  // The environment is read here once; the door reads its settings from this value.
  support::read_settings_from_environment();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (answered_option(args)) return 0;
  if (!args.empty() && args[0] == "--check") return session::run_setup_check({args.begin() + 1, args.end()});
  terminal::console_init();
  session::init_modules(args);
  wiring::install_door_hooks();

  session::start_session();
  auto& s = support::session_state();
  s.program_name = support::kProgramName;

  terminal::new_line();
  terminal::display_line(kBanner);
  terminal::new_line();

  session::DoorConfig cfg = read_door_config();
  // Before the caller is shown anything: what this call will write must be writable.
  session::check_call_writes(cfg.comment());
  display::show_file(cfg.opening_screen);
  terminal::more_pause();
  terminal::new_line();

  support::Str255 action = cfg.start_action;
  const bool mail = !action.empty() && action[0] == 'M';
  if (mail) action = action.view().substr(1);
  // A caller gone at the pause needs only the logoff: no table, base or capture work.
  if (mail && !s.session_ending) {
    hostfiles::open_conference_table(session::conference_table_events());
    hostfiles::load_conference(0);
    hostfiles::current_user().conference = 0;
    terminal::cmd_line() = "C";
    mailentry::mail_entry();
  }
  if (action == "G") {
    support::end_session();
    s.door_mode_letter = 'G';
  }
  session::door_exit();
}
