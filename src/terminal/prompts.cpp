// The prompt family: a coloured prompt with its suffix, the optional and
// numeric prompts, and the yes/no questions.
#include "support/session_state.h"
#include "support/numbers.h"
#include "support/strings.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace terminal {

// Each part is cut to 80 characters before joining, and the colour macros are added afterwards, so
// they don't count towards the limit.
void show_prompt(std::string_view prompt, std::string_view suffix) {
  display_macros(support::cat({"$YELLOW$", prompt.substr(0, 80), " $GREEN$", suffix.substr(0, 80)}).view());
}

void prompt_line(std::string_view prompt, std::string_view suffix) {
  show_prompt(prompt, suffix);
  read_command_line(0);
}

void prompt_optional(std::string_view prompt, std::string_view suffix) {
  support::ShortStr<80> full = suffix;
  full += "(Enter)=none? ";
  prompt_line(prompt, full.view());
}

// Asks only when cmd_line is empty: words left over from an earlier line answer this prompt
// without it being shown. The old value survives unless the word taken is a number.
void prompt_number(std::string_view prompt, std::int16_t& value) {
  if (input_state().cmd_line.empty()) {
    if (value != 0) {
      prompt_line(prompt, support::cat({"(0)=none, (Enter)='", support::int_str(value).view(), "'? "}).view());
    } else {
      prompt_line(prompt, "(Enter)=none? ");
    }
  }
  take_word();
  // Only the first character is tested, so "-5" or a letter leaves value alone; the empty test has
  // to come before the indexing.
  if (!input_state().cmd_word.empty() && input_state().cmd_word[0] >= '0' && input_state().cmd_word[0] <= '9') value = input_state().cmd_value;
}

// Only the low byte of the answer is kept: 300 is stored as 44, and 256 as 0.
void prompt_small_number(std::string_view prompt, std::uint8_t& value) {
  std::int16_t v = value;
  prompt_number(prompt, v);
  value = static_cast<std::uint8_t>(v & 0xFF);
}

// Counts bad answers from zero for this question alone, then puts the earlier count back. Returns
// Y, N or Q, or KEY_CARRIER_LOST once the session is ending.
char ask_yes_no(std::string_view prompt, int default_answer) {
  static constexpr std::string_view kSuffix[2] = {"(Enter)=no? ", "(Enter)=yes? "};
  auto& s = support::session_state();
  std::int16_t saved = input_state().input_errors;
  input_state().input_errors = 0;
  int d = default_answer ? 1 : 0;
  for (;;) {
    show_prompt(prompt, kSuffix[d]);
    read_command_line(0);
    // Enter becomes the default's letter, which also gives the index below a character to read.
    if (input_state().cmd_line.empty()) input_state().cmd_line = d ? "Y" : "N";
    support::upcase_str(input_state().cmd_line);
    if (s.session_ending) break;
    char c = input_state().cmd_line[0];
    if (c == 'Y' || c == 'N' || c == 'Q') break;
    // Only an unusable answer counts: a valid answer never ends the session.
    count_input_error(10);
    if (s.session_ending) break;
  }
  input_state().input_errors = saved;
  take_word();
  if (s.session_ending) return static_cast<char>(KEY_CARRIER_LOST);
  return input_state().cmd_word[0];
}

// Q or a lost carrier leaves flags untouched. With flags 5 and mask 4 the default is yes, and N
// gives 1.
void ask_flag(std::string_view prompt, std::uint8_t& flags, std::uint8_t mask) {
  char a = ask_yes_no(prompt, (flags & mask) ? 1 : 0);
  if (a == 'Y') flags = static_cast<std::uint8_t>(flags | mask);
  else if (a == 'N') flags = static_cast<std::uint8_t>(flags & ~mask);
}

}  // namespace terminal
