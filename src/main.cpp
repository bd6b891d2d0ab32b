// Vardelo: the door's entry.  One process per caller visit: greet, show the
// opening screen, pause, optionally take a comment to the sysop, and end.
#include <string>
#include <vector>

#include "display/display_file.h"
#include "hostfiles/conferences.h"
#include "hostfiles/users.h"
#include "mailentry/mail_entry.h"
#include "session/door_exit.h"
#include "session/start.h"
#include "session/state.h"
#include "support/runtime.h"
#include "support/textfile.h"
#include "sysop/translate.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"

namespace {

constexpr const char* kBanner = "Vardelo 1.2 (4-14-92)";

struct DoorConfig {
  support::ShortStr<64> driver;
  support::ShortStr<64> opening_screen;
  support::Str255 start_action;
};

// The three lines of the door configuration file.  Missing lines read as
// empty; a file that cannot be opened is a run-time I/O error.
DoorConfig read_door_config() {
  DoorConfig c;
  support::TextFile f;
  support::assign_text(f, session::session_state().config_file_name.view());
  int err = support::text_open_input(f);
  if (err != 0) support::runtime_error(err, "door configuration file");
  support::Str255 line;
  if (support::read_line(f, line)) c.driver = line.view();
  if (support::read_line(f, line)) c.opening_screen = line.view();
  if (support::read_line(f, line)) c.start_action = line.view();
  support::text_close(f);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  terminal::console_init();
  session::init_modules(args);
  display::install_display_hooks();
  sysop::install_translate_hooks();

  session::start_session();
  auto& s = session::session_state();
  s.program_name = "Vardelo";

  terminal::new_line();
  terminal::display_line(kBanner);
  terminal::new_line();

  DoorConfig cfg = read_door_config();
  display::show_file(cfg.opening_screen.view().substr(0, 50));
  terminal::more_pause();
  terminal::new_line();

  support::Str255 action = cfg.start_action;
  if (!action.empty() && action[0] == 'M') {
    action = action.view().substr(1);
    hostfiles::open_conference_table();
    hostfiles::load_conference(0);
    hostfiles::current_user().conference = 0;
    terminal::input_state().cmd_line = "C";
    mailentry::mail_entry();
  }
  if (action == "G") {
    session::end_session();
    s.door_mode_letter = 'G';
  }
  session::door_exit();
}
