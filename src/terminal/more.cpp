// The More prompt and its answers, the pause and the prompt-line wipe.
#include "terminal/more.h"

#include "hostfiles/users.h"
#include "support/session_state.h"
#include "terminal/console.h"
#include "terminal/hooks.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/printer.h"
#include "terminal/watchdogs.h"

namespace terminal {

namespace {
MoreState g_more;
}  // namespace

MoreState& more_state() { return g_more; }
void reset_more_for_tests() { g_more = MoreState{}; }

int page_length() { return hostfiles::current_user().record.u8(hostfiles::user::page_length); }

// Each part is cut to 80 characters, so the sum passed on is at most 80 + 80 + 12 = 172. The count
// is set last, whatever the reading and the hook did to it.
void more_prompt_line(std::string_view prompt, std::string_view suffix) {
  prompt = prompt.substr(0, 80);
  suffix = suffix.substr(0, 80);
  show_prompt(prompt, suffix);
  read_command_line(static_cast<std::int16_t>(prompt.size() + suffix.size() + 12));
  if (auto& translate = more_hooks().translate) translate("KELXMORE");
  g_more.line_count = 1;
}

bool more_check() {
  check_time_limit();
  auto& s = support::session_state();
  auto& lc = g_more.line_count;
  // An ending session stops output, except the logoff's own: it runs with
  // the session ending by nature, and its screen must still reach the caller.
  const bool logoff_output = is_logoff_output(lc);
  if ((s.session_ending && !logoff_output) || lc >= kLinesStopped) return true;
  if (lc > 1 && lc < 100 && screen_moved()) {
    // After the sysop's console drew something the count follows the screen.
    int r = where_y();
    if (r > 1 && r < status_top()) lc = static_cast<std::int16_t>(r);
  }
  int page = page_length();
  // With a page length of 23 a count of 23 passes and 24 asks. The negative non-stop and logoff
  // states pass too, as counts below the page.
  if (s.more_prompts_off || lc <= page || page <= 5) return false;

  // The prompt reads into the same line and word as the commands, so both are put back after the
  // answer.
  auto& in = input_state();
  support::Str255 saved_line = in.cmd_line;
  support::Str255 saved_word = in.cmd_word;
  auto saved_colour = output_state().current_colour;
  std::int16_t saved_errors = in.input_errors;
  count_input_error(0);

  bool stop = false;
  for (;;) {
    count_input_error(20);
    lc = 1;
    if (s.door_mode_letter != 'K') time_prefix(false);
    more_prompt_line("More:", "(Enter) or (Y)es, (N)o, (NS)non-stop? ");
    lc = 1;
    take_word();
    support::Str255 word = in.cmd_word;
    char c = word.at1(1);
    // Once the session is ending, even Enter or Y does not go on: such an answer falls through and
    // is turned into NO.
    if (!s.session_ending && (word.empty() || c == 'Y')) break;
    if (c != 'N' && c != 'F' && c != '?') {
      // Anything else stops the listing and stays as the next prompt's answer.
      push_back_word();
      word = "NO";
      c = 'N';
    }
    if (c == 'N' || s.session_ending) {
      // NS sets the count to -30000; at one a line it needs 30,024 lines to reach 24 again.
      if (word.at1(2) == 'S') {
        lc = kLinesNonStop;
      } else {
        // What is left on the line after the answer, or was pushed back above, replaces the saved
        // line; otherwise the restore below would wipe it out.
        if (!in.cmd_line.empty()) saved_line = in.cmd_line;
        lc = kLinesStopped;
        stop = true;
      }
      break;
    }
    if (word == "?") {
      if (auto& show_help = more_hooks().show_help) show_help("KELMORE");
    } else if (c == 'F') {
      in.cmd_line.clear();
    }
  }

  in.input_errors = saved_errors;
  in.cmd_line = saved_line;
  in.cmd_word = saved_word;
  output_state().current_colour = saved_colour;
  emit(saved_colour.view());
  clear_screen_moved();
  return stop;
}

void more_pause() {
  new_line();
  auto& in = input_state();
  // Text typed ahead is dropped so that it cannot answer the pause, during a capture too.
  in.cmd_word.clear();
  in.cmd_line.clear();
  if (output_state().capture_active) return;
  more_prompt_line("Press (Enter) to continue:", "");
}

void pause_if_novice() {
  const auto& rec = hostfiles::current_user().record;
  // Counts of 2 to 999 pause; the stopped states and the negative non-stop and logoff states do
  // not.
  int lc = g_more.line_count;
  if (rec.u8(hostfiles::user::expert) != 'Y' && lc > 1 && lc < kLinesStopped &&
      !support::session_state().more_prompts_off) {
    more_pause();
  }
}

void force_more() {
  // Otherwise more_check could replace the forced count with the cursor's row.
  clear_screen_moved();
  g_more.line_count = static_cast<std::int16_t>(page_length() + 1);
}

void erase_prompt_line(int extra) {
  auto& out = output_state();
  if (out.printer_echo) print_text("\n");
  if (out.graphics) {
    display("\r\x1b[K");
  } else {
    // Measured before the CR, which empties current_line.
    int count = (extra + static_cast<int>(out.current_line.size())) % 256;
    emit_char('\r');
    emit_spaces(count);
    // The CR empties current_line again, so the spaces do not stay in it.
    emit_char('\r');
  }
  default_colour();
}

}  // namespace terminal
