// Fresh module state for the unit-test fixtures.
#include "testlib/door_state.h"

#include "display/display_file.h"
#include "editor/capture.h"
#include "editor/entry.h"
#include "editor/hooks.h"
#include "editor/visual.h"
#include "hostfiles/call_files.h"
#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/extuser.h"
#include "hostfiles/readbas.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "mailentry/conference_select.h"
#include "msgbase/reader.h"
#include "platform/dos_names.h"
#include "platform/fs.h"
#include "platform/hooks.h"
#include "platform/signals.h"
#include "session/access.h"
#include "session/fatal.h"
#include "support/session_state.h"
#include "support/bfile.h"
#include "support/files.h"
#include "support/hooks.h"
#include "support/runtime.h"
#include "support/settings.h"
#include "sysop/chat.h"
#include "sysop/node_status.h"
#include "sysop/status.h"
#include "terminal/console.h"
#include "terminal/debug_file.h"
#include "terminal/hooks.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/printer.h"
#include "terminal/serial.h"
#include "terminal/watchdogs.h"
#include "testlib/fake_clock.h"
#include "testlib/settings.h"
#include "wiring.h"

namespace testlib {

namespace {

void reset_every_module() {
  support::install_settings({});
  support::reset_session_state_for_tests();
  hostfiles::reset_door_record();
  hostfiles::reset_users();
  hostfiles::reset_system_config();
  hostfiles::reset_extuser();
  hostfiles::reset_conferences_for_tests();
  hostfiles::reset_door_files();
  terminal::reset_console_for_tests();
  terminal::serial_reset_for_tests();
  terminal::reset_output_for_tests();
  terminal::reset_more_for_tests();
  terminal::reset_input_for_tests();
  terminal::reset_colours_for_tests();
  terminal::reset_watchdogs_for_tests();
  sysop::reset_status_for_tests();
  msgbase::reset_msgbase_for_tests();
  editor::reset_editor_for_tests();
  editor::reset_visual_for_tests();
  editor::reset_capture_for_tests();
  mailentry::reset_mail_for_tests();
  sysop::reset_node_status_for_tests();
  sysop::reset_chat_for_tests();
  display::reset_display_for_tests();
  hostfiles::readbas_reset_for_tests();
  support::reset_file_layer_for_tests();
  reset_dos_names();  // the current directory as it is now
  platform::platform_hooks() = platform::PlatformHooks{};
  support::reset_bfile_status();
  platform::clear_hangup_for_tests();
  session::access_settings() = session::AccessSettings{};
  session::reset_fatal_road_for_tests();
  support::reset_runtime_error_for_tests();
  terminal::close_debug_file();
  terminal::printer_close();
  // A sink left by an earlier test would point into a fixture that is gone.
  terminal::reset_terminal_hooks();
  editor::editor_hooks() = editor::EditorHooks{};
  // The callers log of the lower layers and the session's calls into the
  // status area and the display files, as the door has them.
  wiring::install_callers_log();
  wiring::install_session_hooks();
  wiring::install_sysop_hooks();
  wiring::install_line_flush();
  wiring::install_token_values();
  // The door's own roads for failures and warnings, as its start-up sets them.
  support::support_hooks() = support::SupportHooks{};
  wiring::install_fatal_road();
  wiring::install_file_reports();
  wiring::install_host_file_warnings();
  wiring::install_msgbase_hooks();
  wiring::install_caller_gone_query();
}

}  // namespace

void fresh_door_state(FakeClock& clock) {
  platform::LocalTime t;
  t.year = 2026; t.month = 3; t.day = 7; t.hour = 14; t.minute = 5; t.weekday = 6;
  clock.set(t);
  platform::set_clock(&clock);
  reset_every_module();
}

void fresh_door_state() {
  platform::set_clock(nullptr);
  reset_every_module();
}

}  // namespace testlib
