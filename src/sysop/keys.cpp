// The sysop key handler: switches in the host record, time changes, the
// shell, disconnect and lock-out, chat, input from a file, macros, and the
// status area's views.
#include "sysop/keys.h"

#include <cstdio>
#include <string>

#include "display/display_file.h"
#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/fs.h"
#include "platform/shell.h"
#include "session/log.h"
#include "support/session_state.h"
#include "support/files.h"
#include "support/settings.h"
#include "sysop/chat.h"
#include "sysop/status.h"
#include "terminal/console.h"
#include "terminal/debug_file.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "terminal/watchdogs.h"

namespace sysop {

namespace {

namespace h = hostfiles::host;

// The keys whose action waits for the sysop or the caller (shell, chat, file
// prompt, listing) and is running now.  The same key pressed inside its own
// action (the action's output polls the keyboard) is ignored instead of
// nesting; the other keys act, so the sysop can list the nodes or feed a file
// in the middle of a chat.
struct KeysState {
  std::uint8_t long_running = 0;  // a bit per key whose action is under way
};
KeysState g_keys;

std::uint8_t long_bit(std::uint8_t scan_code) {
  switch (scan_code) {
    case scan::F5: return 1;
    case scan::F10: return 2;
    case scan::AltI: return 4;
    case scan::AltM: return 8;
    default: return 0;
  }
}

struct LongAction {
  explicit LongAction(std::uint8_t scan_code) : bit(long_bit(scan_code)) { g_keys.long_running |= bit; }
  ~LongAction() { g_keys.long_running = static_cast<std::uint8_t>(g_keys.long_running & ~bit); }
  std::uint8_t bit;
};

void toggle_switch(std::size_t offset) {
  auto& rec = hostfiles::host_record();
  bool on = rec.u8(offset) == '-';
  rec.set_u8(offset, on ? ' ' : '-');
  rec.set_u8(offset + 1, on ? '0' : '1');
}

void toggle_sysop_next(char letter) {
  auto& rec = hostfiles::host_record();
  rec.set_u8(h::sysop_next, rec.u8(h::sysop_next) == static_cast<std::uint8_t>(letter) ? ' ' : letter);
}

// After a key that printed over a prompt: the prompt is drawn again.
void prompt_redraw() {
  terminal::clear_typeahead();
  terminal::more_state().line_count = 2000;
}

void lock_out() {
  if (support::session_state().local_caller) return;
  auto& user = hostfiles::current_user();
  user.record.set_u8(hostfiles::user::security, 0);
  user.security = 0;
  session::show_and_log("Automatic Lock-Out completed!", true);
  support::end_session();
}

void disconnect() {
  session::show_and_log("Automatic Disconnect Completed!", false);
  display::show_file("KELDUMP");
  support::end_session();
}

void take_time() {
  std::int16_t left = hostfiles::host_record().i16(h::minutes_left);
  terminal::add_time_credit(left >= 5 ? -300 : -60);
}

void debug_switch() {
  auto& s = support::session_state();
  if (s.debug_copy) {
    terminal::close_debug_file();
  } else {
    s.debug_copy = true;
    terminal::open_debug_file();  // a failure switches it off again
  }
}

void printer_switch() {
  auto& out = terminal::output_state();
  out.printer_echo = !out.printer_echo;
  if (out.printer_echo) {
    out.graphics = false;
    hostfiles::door_record().graphics = false;
    hostfiles::host_record().set_u8(h::graphics, 'N');
  }
}

void input_from_file() {
  if (terminal::reading_input_file()) {
    terminal::close_input_file();
    return;
  }
  // The question reads a fresh command line; the caller's stacked commands
  // are kept for the prompt this key interrupted.
  support::Str255 kept_line = terminal::cmd_line();
  support::Str255 kept_word = terminal::cmd_word();
  terminal::new_line();
  terminal::more_prompt_line("Input from what file:", "(Enter)=none? ");
  std::string name(terminal::cmd_line().view());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  terminal::cmd_line() = kept_line;
  terminal::cmd_word() = kept_word;
  if (!name.empty() && !support::session_state().session_ending && support::file_exists(name))
    terminal::open_input_file(name);
  prompt_redraw();
}

void memory_line() {
  std::string line = memory_report();
  line += "\r\n";
  terminal::console_write(line);
  prompt_redraw();
}

std::string shell_program() {
  for (support::Setting var : {support::Setting::comspec, support::Setting::shell}) {
    const auto& v = support::setting(var);
    if (v && !v->empty()) return *v;
  }
  return "/bin/sh";
}

void dos_shell() {
  auto& s = support::session_state();
  terminal::full_window();
  terminal::clear_screen();
  terminal::scroll_window();
  terminal::goto_xy(1, 1);
  terminal::new_line();
  terminal::new_line();
  session::show_and_log("Sysop exited to DOS at @SYSTIME@", true);
  if (terminal::com_is_open()) terminal::com_drain();
  std::string notice = "\r\nType EXIT to return to ";
  notice += s.program_name.view();
  notice += "\r\n";
  terminal::console_write(notice);
  terminal::console_suspend();
  platform::run_interactive_shell(shell_program());
  terminal::console_resume();
  platform::change_dir(s.home_dir);
  terminal::full_window();
  terminal::clear_screen();
  terminal::scroll_window();
  terminal::goto_xy(1, 1);
  terminal::more_state().line_count = 1;
  terminal::new_line();
  terminal::new_line();
  session::show_and_log("Sysop back from DOS at @SYSTIME@", true);
  terminal::new_line();
  prompt_redraw();
}

void macro_key(std::uint8_t scan_code) {
  const auto& text = hostfiles::system_config().fkey_macros[scan_code - scan::ShiftF1];
  // The carriage return always fits: the macro gives way to it.
  std::string typed = text.substr(0, terminal::kTypeaheadMax - 1);
  typed += '\r';
  terminal::set_typeahead(typed);
}

}  // namespace

std::string memory_report() {
  platform::MemoryFigures m = platform::memory_figures();
  char text[200];
  // No overlay manager: its two counters stay 0.
  std::snprintf(text, sizeof text, "[A%llu/B%llu/R%llu/T%u/L%u]%llu/%llu",
                static_cast<unsigned long long>(m.available), static_cast<unsigned long long>(m.resident),
                static_cast<unsigned long long>(m.virtual_size), 0u, 0u,
                static_cast<unsigned long long>(m.stack_used), static_cast<unsigned long long>(m.heap_free));
  return text;
}

void sysop_key(std::uint8_t scan_code) {
  terminal::count_input_error(0);
  if ((g_keys.long_running & long_bit(scan_code)) != 0) return;
  switch (scan_code) {
    case scan::F2: lock_out(); break;
    case scan::F3: toggle_switch(h::printer); break;
    case scan::F4: toggle_switch(h::page_bell); break;
    case scan::F5: { LongAction busy(scan_code); dos_shell(); break; }
    case scan::F7: toggle_switch(h::caller_alarm); break;
    case scan::F8: disconnect(); break;
    case scan::F9: toggle_switch(h::display); break;
    case scan::F10: {
      LongAction busy(scan_code);
      sysop_chat();
      prompt_redraw();
      break;
    }
    case scan::Up: terminal::add_time_credit(300); break;
    case scan::Down: take_time(); break;
    case scan::AltB: memory_line(); break;
    case scan::AltF: debug_switch(); break;
    case scan::AltI: { LongAction busy(scan_code); input_from_file(); break; }
    case scan::AltM: {
      LongAction busy(scan_code);
      list_nodes();
      prompt_redraw();
      break;
    }
    case scan::AltN: toggle_sysop_next('N'); break;
    case scan::AltP: printer_switch(); break;
    case scan::AltX: toggle_sysop_next('X'); break;
    default:
      if (scan_code >= scan::ShiftF1 && scan_code <= scan::ShiftF10) macro_key(scan_code);
      break;
  }
  int view = kViewNormal;
  if (scan_code == scan::PgUp) { page_status_map(); view = kViewMap; }
  else if (scan_code == scan::PgDn) view = kViewCaller;
  else if (scan_code == scan::Home) view = kViewHelp;
  draw_status(view);
}

}  // namespace sysop
