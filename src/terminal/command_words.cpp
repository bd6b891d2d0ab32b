// Command words: stacked commands taken word by word from the shared command
// line, the minimum security of each command letter, and the count of
// unusable answers that ends the session.
#include "hostfiles/users.h"
#include "support/session_state.h"
#include "support/numbers.h"
#include "support/strings.h"
#include "terminal/input.h"
#include "terminal/log_sink.h"
#include "terminal/more.h"
#include "terminal/output.h"

namespace terminal {

// Trims blanks and control bytes at both ends, then cuts at the first blank, ';' or ','. Just one
// separator is taken with the word, so "a;;b" yields "a", then an empty word, then "b".
support::ShortStr<128> next_word(support::Str255& line) {
  std::string_view v = line.view();
  std::size_t b = 0, e = v.size();
  while (b < e && static_cast<std::uint8_t>(v[b]) <= 0x20) ++b;
  while (e > b && static_cast<std::uint8_t>(v[e - 1]) <= 0x20) --e;
  v = v.substr(b, e - b);
  std::size_t n = 0;
  while (n < v.size() && static_cast<std::uint8_t>(v[n]) > 0x20 && v[n] != ';' && v[n] != ',') ++n;
  support::ShortStr<128> word = v.substr(0, n);
  std::size_t rest = n < v.size() ? n + 1 : n;
  line = v.substr(rest);
  return word;
}

void take_word() {
  auto& lc = more_state().line_count;
  if (lc >= 1000 && lc < 2000) lc = 1;
  input_state().cmd_word.clear();
  input_state().cmd_word = next_word(input_state().cmd_line);
  input_state().cmd_value = support::digits_int(input_state().cmd_word.view());
}

// Undoes take_word for a word meant for a later prompt: "5" with "R;Q" left becomes "5 R;Q".
// cmd_word itself is kept, so a second call would put it in front again.
void push_back_word() {
  if (input_state().cmd_word.empty()) return;
  support::Str255 joined = support::cat({input_state().cmd_word.view(), " ", input_state().cmd_line.view()});
  support::trim_right(joined);
  input_state().cmd_line = joined;
}

// More than a test: a pass also records the letter through set_command_letter, which may redraw
// the status. A refusal leaves the current letter alone.
bool command_allowed(char letter) {
  int security = hostfiles::current_user().security;
  int level = 0;
  auto u = static_cast<unsigned char>(letter);
  // The range check guards the index; a letter outside the table keeps level 0.
  if (u >= kFirstCommandLetter && u <= kLastCommandLetter) level = input_state().command_levels[u - kFirstCommandLetter];
  if (security < level) return false;
  set_command_letter(letter);
  return true;
}

void set_command_letter(char letter) {
  if (letter == input_state().command_letter) return;
  input_state().command_letter = letter;
  if (input_hooks().draw_status) input_hooks().draw_status(0);
}

// A limit below 1 resets the count. With limit 3, the third call since the reset ends the session.
void count_input_error(std::int16_t limit) {
  if (limit < 1) {
    input_state().input_errors = 0;
    return;
  }
  ++input_state().input_errors;
  if (input_state().input_errors >= limit) {
    new_line();
    show_and_log("Excessive Input Errors!", true);
    support::end_session();
  }
}

void not_understood() {
  auto& in = input_state();
  new_line();
  display_macros("($3$) not understood.  Type ", {.text3 = in.cmd_word.view()});
  if (hostfiles::current_user().record.u8(hostfiles::user::expert) == 'Y') display_macros("(X) for menu, ");
  display_macros_line("(?) for help.");
  // Commands stacked behind the unknown word are dropped, so they cannot answer later prompts.
  in.cmd_line.clear();
}

}  // namespace terminal
