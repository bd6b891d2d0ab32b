// The door's hooks, filled in from the layers that own what they do.
#include "wiring.h"

#include <cstdlib>
#include <string_view>

#include "display/display_file.h"
#include "hostfiles/readbas.h"
#include "mailentry/base_reports.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "msgbase/hooks.h"
#include "session/access.h"
#include "session/fatal.h"
#include "session/hooks.h"
#include "session/log.h"
#include "session/token_values.h"
#include "support/caller_gone.h"
#include "support/errout.h"
#include "support/fatal.h"
#include "support/hooks.h"
#include "support/runtime.h"
#include "support/session_state.h"
#include "sysop/chat.h"
#include "sysop/keys.h"
#include "sysop/status.h"
#include "sysop/translate.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/log_sink.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "terminal/tokens.h"
#include "terminal/watchdogs.h"

namespace wiring {

void install_callers_log() {
  terminal::set_show_and_log([](std::string_view text, bool show) { session::show_and_log(text, show); });
}

void install_token_values() {
  for (const auto& v : session::token_values())
    if (!terminal::set_token_value(v.name, v.value)) std::abort();  // a name the table does not have
  terminal::token_sources() = {.member_of = session::caller_member_of,
                               .other_language = session::caller_reads_other_language};
}

void install_fatal_road() { support::set_fatal_reporter(&session::report_failure); }

void install_runtime_error_road() {
  platform::set_fault_handler(&session::report_fault);
  support::set_runtime_error_handler(&session::report_runtime_error);
}

void install_file_reports() {
  // Standard output until the console starts: it may be the caller's line
  // afterwards, and the console's diagnostic channel knows where the sysop
  // reads.
  support::set_file_error_output([](std::string_view line) {
    if (terminal::console_started()) terminal::diagnostic_line(line);
    else support::standard_file_error_output(line);
  });
  // The report is the sysop's; the caller, who would see only a pause, is
  // told of each 3-second wait.
  support::support_hooks().file_retry_wait = [] {
    if (terminal::console_started() && !support::caller_gone())
      terminal::display_macros_line("Network Delay - File Busy");
  };
}

void install_line_flush() {
  // Output queued in the ring goes out before the door waits.
  platform::set_before_wait([] {
    if (terminal::com_is_open()) terminal::com_flush();
  });
}

void install_host_file_warnings() {
  hostfiles::set_readbas_warning([](std::string_view text) { session::show_and_log(text, true); });
}

void install_session_hooks() {
  session::SessionHooks& h = session::session_hooks();
  h.start_status_area = [] { sysop::init_status_area(); };
  h.clear_status_area = [] { sysop::clear_status_area(); };
  h.redraw_status = [] {
    if (sysop::status_area_up()) sysop::draw_status(sysop::status_state().status_view);
  };
  h.show_transfer_list = [] { display::show_transfer_list(); };
  h.show_logoff_screen = [](std::string_view name) { display::show_display_file(name, display::kKindLogoff); };
}

void install_sysop_hooks() {
  // The sysop's keys, status redraws and chat take part in the call from the
  // moment the status area is up; before it the slots act as empty ones.
  // The 0 of an extended key has been read; its scan code is next (0xFF when
  // it never came, which no key uses).
  terminal::set_sysop_key_handler([] {
    if (sysop::status_area_up()) sysop::sysop_key(terminal::local_read_key());
    else if (terminal::local_key_waiting()) terminal::local_read_key();  // the scan code, unused
  });
  terminal::InputHooks& input = terminal::input_hooks();
  input.draw_status = [](int view) {
    if (sysop::status_area_up()) sysop::draw_status(view);
  };
  // The key wait keeps a chat from timing out; the time limit waits for its end.
  input.chat_active = [] { return sysop::status_area_up() && sysop::chat_active(); };
  input.show_chat_requests = [] {
    if (sysop::status_area_up()) sysop::check_chat_requests();
  };
}

void install_display_hooks() {
  terminal::more_hooks().show_help = [](std::string_view name) { display::show_help(name); };
}

void install_translate_hooks() {
  terminal::more_hooks().translate = [](std::string_view table) { sysop::translate_command(table); };
  display::display_hooks().download_allowed = session::download_allowed;
}

void install_msgbase_hooks() {
  msgbase::msgbase_hooks() = {
      .new_messages = &mailentry::say_new_messages,
      .index_mismatch = &mailentry::say_index_mismatch,
      .base_busy = &mailentry::say_base_busy,
      .lock_taken_over = &mailentry::say_lock_taken_over,
      .without_macros = [](std::string_view line) { return terminal::remove_macros(line); },
      .sysop_command_allowed = [] { return terminal::command_allowed('='); },
  };
}

void install_caller_gone_query() {
  support::set_caller_gone_query([] {
    // The carrier test sees every way a line ends (a carrier drop, an end of
    // input, a closed socket or pseudo-terminal) and the host's signals.
    const bool gone = terminal::com_hangup_signalled() ||
                      (!support::session_state().local_caller && !terminal::com_carrier());
    // The session ends as the carrier check ends it, with its log line; not
    // once the port is closed (the fatal road, or the end of the call).
    if (gone && terminal::com_is_open()) terminal::carrier_lost_check();
    return gone;
  });
}

void install_door_hooks() {
  install_fatal_road();
  install_runtime_error_road();
  install_file_reports();
  install_line_flush();
  install_caller_gone_query();
  install_host_file_warnings();
  install_token_values();
  install_callers_log();
  install_msgbase_hooks();
  install_display_hooks();
  install_translate_hooks();
  install_session_hooks();
  install_sysop_hooks();
}

}  // namespace wiring
