// The More prompt: the line counter with its states (stopped, redraw, abort,
// non-stop), the "More:" question, the "Press (Enter) to continue:" pause and
// the wipe of a prompt line.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace terminal {

// line_count states beside the lines of the page.
constexpr std::int16_t kLinesStopped = 1000;     // 1000..1999: the caller answered N
constexpr std::int16_t kLinesRedraw = 2000;      // 2000..8000: the next prompt redraws
constexpr std::int16_t kLinesAborted = 9000;     // above 8000: Ctrl-K abort pending
constexpr std::int16_t kLinesNonStop = -30000;
constexpr std::int16_t kLinesLogoff = -10000;   // non-stop while the door logs the caller off

// The logoff's own output: its count starts at kLinesLogoff and climbs by one
// a line, and an ending session does not stop it.
constexpr bool is_logoff_output(std::int16_t line_count) {
  return line_count >= kLinesLogoff && line_count < kLinesLogoff / 2;
}

struct MoreState {
  std::int16_t line_count = 0;   // lines on this page, or a state above
};
MoreState& more_state();

// Upper layers: the help file shown for "?" and the command translation of
// a prompt's answer (table name given).  Empty: nothing shown, line kept.
struct MoreHooks {
  std::function<void(std::string_view name)> show_help;
  std::function<void(std::string_view table)> translate;
};
MoreHooks& more_hooks();
void reset_more_for_tests();

// The caller's page length (USERS record); 5 or less means no More prompt.
int page_length();
// True when output should stop: the session is ending, the caller said N, or
// output was interrupted.  Asks "More:" when a page is full.
bool more_check();
// show_prompt, read_command_line with the prompt wiped, translation, count 1.
void more_prompt_line(std::string_view prompt, std::string_view suffix);
// "Press (Enter) to continue:" (nothing while output is captured).
void more_pause();
// more_pause for a caller not in expert mode, with something on the page.
void pause_if_novice();
// @MORE@: the prompt is due at the next check.
void force_more();
// Wipes the prompt line (CR and spaces, or CR ESC[K with graphics).
void erase_prompt_line(int extra);

}  // namespace terminal
