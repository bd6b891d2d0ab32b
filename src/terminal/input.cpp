// The key wait (type-ahead, the sysop's input file, the local keyboard and the
// caller's line, with the time-limit, keyboard and carrier watchdogs), line
// editing, the prompt family and command stacking.  Idle waits give the
// processor away through the clock, which blocks in poll.
#include "terminal/input.h"

#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/clock.h"
#include "session/log.h"
#include "session/state.h"
#include "support/files.h"
#include "support/numbers.h"
#include "support/strings.h"
#include "terminal/console.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "terminal/watchdogs.h"

namespace terminal {

namespace {
// One object holds all the input state: the key wait, line editing, prompts and command stacking
// read and change it here, and other code reaches it through input_state(). A prompt asked inside
// another one therefore overwrites the same cmd_line and cmd_word.
InputState g_in;
InputHooks g_hooks;

// The caller's Ctrl-K, acted on by the ring driver after it emptied both
// rings: the rest of flush_io (it must not touch the port).
void ctrl_k_from_line() {
  g_in.typeahead.clear();
  g_in.cmd_line.clear();
  // 9000 is above both limits tested later: at 2000 or more get_key returns KEY_CTRL_K and the
  // line_input loop redraws, and above 3000 line_input redraws as it starts.
  more_state().line_count = 9000;
}

// The value falls back to 0 at midnight, so a difference of two readings can be negative; get_key
// allows for that.
int seconds_of_day() {
  auto t = platform::clock().now();
  return t.hour * 3600 + t.minute * 60 + t.second;
}

// The key wait's sleep, after it has read every source: until input comes,
// the next whole second (its per-second checks) or a key the console is
// still decoding times out.  Input that came after the reads wakes it at once.
void wait_for_key_or_tick() {
  // At 37 hundredths this leaves 630 ms to the next whole second. A shorter console hint wins, and
  // the wait is at least 1 ms.
  int ms = 1000 - platform::clock().now().hundredths * 10;
  int hint = local_key_wait_hint_ms();
  if (hint >= 0 && hint < ms) ms = hint;
  platform::clock().wait_input(ms < 1 ? 1 : ms);
}

// Type-ahead must not be empty here; both calls in get_key test that first.
std::uint8_t take_typeahead() {
  auto k = static_cast<std::uint8_t>(g_in.typeahead[0]);
  g_in.typeahead = g_in.typeahead.view().substr(1);
  return k;
}

// Puts command_letter back on every way out of get_key.
struct LetterGuard {
  char letter;
  ~LetterGuard() {
    if (g_in.command_letter != letter) set_command_letter(letter);
  }
};

}  // namespace

InputState& input_state() { return g_in; }
InputHooks& input_hooks() { return g_hooks; }

void reset_input_for_tests() {
  // The handle must be closed before the state is replaced, or its number would be lost with the
  // file still open.
  if (g_in.input_file >= 0) support::file_close(g_in.input_file);
  g_in = InputState{};
  g_hooks = InputHooks{};
}

void add_typeahead(char c) {
  if (!g_in.typeahead.full()) g_in.typeahead += c;
}

void flush_io() {
  if (com_is_open()) com_flush_io();
  ctrl_k_from_line();
}

void watch_caller_ctrl_k() { set_ctrl_k_hook(&ctrl_k_from_line); }

bool open_input_file(std::string_view name) {
  // Closing first keeps at most one input file open, and leaves file input off when the new file
  // fails to open.
  close_input_file();
  int h = support::file_open(name, support::kModeRead);
  if (h < 0) return false;
  g_in.input_file = h;
  g_in.input_from_file = true;
  return true;
}

void close_input_file() {
  if (g_in.input_file >= 0) support::file_close(g_in.input_file);
  g_in.input_file = -1;
  g_in.input_from_file = false;
}

bool key_waiting() {
  if (!g_in.typeahead.empty() || local_key_waiting()) return true;
  if (session::session_state().local_caller) return false;
  // A lost carrier counts as a waiting key, so get_key_timed goes into get_key and learns of the
  // loss at once instead of waiting out its time.
  return com_byte_waiting() || !com_carrier();
}

std::uint8_t get_key() {
  LetterGuard guard{g_in.command_letter};
  auto& s = session::session_state();
  if (s.session_ending) return KEY_CARRIER_LOST;
  if (!g_in.typeahead.empty()) return take_typeahead();
  if (g_in.input_from_file) {
    std::uint8_t b = 0;
    // At the end of the file, or on a failed read, the file is closed and the same call goes on to
    // the keyboard and the line.
    if (g_in.input_file >= 0 && support::file_read(g_in.input_file, &b, 1) == 1) {
      g_in.key_from_remote = false;
      return b;
    }
    close_input_file();
  }
  if (com_is_open()) {
    watch_caller_ctrl_k();
    com_drain();
    com_set_waiting_for_key(true);
  }
  // Clears the waiting mark on every return below. The port is tested again because it may have
  // been closed during the wait.
  struct XoffGuard {
    ~XoffGuard() {
      if (com_is_open()) com_set_waiting_for_key(false);
    }
  } xoff_guard;

  // The configured minutes in seconds; 0 or less turns the keyboard timeout off.
  const int limit = 60 * hostfiles::system_config().kbd_timeout_minutes;
  int start = seconds_of_day();
  // No elapsed time equals -1, so the first pass runs the per-second checks before it sleeps.
  int last = -1;
  for (;;) {
    check_time_limit();
    if (s.session_ending) return KEY_CARRIER_LOST;
    // Type-ahead put there during the wait (a macro key, a test) is read first too.
    if (!g_in.typeahead.empty()) return take_typeahead();
    if (local_key_waiting()) {
      g_in.key_from_remote = false;
      std::uint8_t k = local_read_key();
      // A 0 from the console announces a sysop key. It is handled here and the caller gets
      // KEY_NONE, which line_input ignores; with sysop keys off, the 0 is returned like another
      // key.
      if (k == 0 && g_in.sysop_keys_enabled) {
        handle_sysop_key();
        return KEY_NONE;
      }
      // A local 0xE3 would look like a lost carrier to the caller, so it becomes KEY_NONE. The
      // same byte from the line is dropped below and the wait goes on.
      if (k == KEY_CARRIER_LOST) return KEY_NONE;
      return k;
    }
    // Cancelled output ends the wait without a key. The count stays high until someone resets it,
    // as line_input does in redraw.
    if (more_state().line_count >= 2000) return KEY_CTRL_K;
    if (!s.local_caller) {
      g_in.key_from_remote = true;
      if (!com_carrier()) {
        // The carrier is tested again after the check, so one that has come back lets the wait
        // continue.
        carrier_lost_check();
        if (!com_carrier()) return KEY_CARRIER_LOST;
      }
      int b = com_get();
      if (b >= 0 && b != KEY_CARRIER_LOST) return static_cast<std::uint8_t>(b);
    } else if (com_hangup_signalled()) {
      carrier_lost_check();
      return KEY_CARRIER_LOST;
    }
    int now = seconds_of_day();
    int elapsed = now - start;
    // Past midnight a start of 86390 and a now of 5 give -86385, so the idle time starts again
    // from 0. It also restarts after 9999 seconds.
    if (elapsed < 0 || elapsed > 9999) {
      elapsed = 0;
      start = now;
    }
    // Nothing new this second: sleep, then read every source again. The checks below thus run at
    // most once for each elapsed second.
    if (elapsed == last) {
      wait_for_key_or_tick();
      continue;
    }
    last = elapsed;
    if (limit > 0 && elapsed >= limit) {
      keyboard_expired();
      return KEY_CARRIER_LOST;
    }
    int m = elapsed % 60;
    if (m == 2 || m == 30 || m == 55 || m == 58) {
      if (g_hooks.draw_status) g_hooks.draw_status(0);
      // While the chat runs, idle time starts over from here, which keeps the keyboard timeout
      // from building up.
      if (elapsed >= 55 && g_hooks.chat_active && g_hooks.chat_active()) start = now;
      // With a limit of 300 seconds the first beep comes at 235: at 210 exactly 90 seconds remain,
      // which is not below 90.
      if (limit > 0 && limit - elapsed < 90) emit("\x07");
    }
  }
}

std::uint8_t get_key_timed(int ms) {
  if (session::session_state().session_ending) return KEY_CARRIER_LOST;
  const std::int64_t start = platform::clock().elapsed_ms();
  for (;;) {
    // The input file is tested separately because key_waiting does not count it.
    if (g_in.input_from_file || key_waiting()) return get_key();
    std::int64_t waited = platform::clock().elapsed_ms() - start;
    // With ms at 0 or below, the sources are looked at once and nothing is waited for.
    if (waited >= ms) return KEY_NONE;
    int step = static_cast<int>(ms - waited);
    int hint = local_key_wait_hint_ms();
    if (hint >= 0 && hint < step) step = hint;
    platform::clock().wait_input(step < 1 ? 1 : step);
  }
}

bool filter_input_char(std::uint8_t c) {
  if (hostfiles::system_config().allow_all_chars) return true;
  // Of the control characters, 8, 9, 13, 27 to 29 and 31 pass. Escape has to pass, as line_input
  // can store it as text.
  if (c <= 0x07 || (c >= 0x0A && c <= 0x0C) || (c >= 0x0E && c <= 0x1A) || c == 0x1E) return false;
  if ((c >= 0x80 && c <= 0xA8) || (c >= 0xE0 && c <= 0xF6) || c >= 0xFB) return false;
  return true;
}

namespace {

// Shows the saved prompt again after output cancelled or printed over it.
void redraw(const support::Str255& prompt) {
  // Keys typed ahead are dropped with the cancelled output, and the count goes back to 1 so that
  // the loop in line_input does not redraw again.
  g_in.typeahead.clear();
  emit_char('\r');
  emit(prompt.view());
  more_state().line_count = 1;
}

void erase_last(support::Str255& text) {
  // Text must not be empty, or size() - 1 would wrap round; both callers test it.
  text.truncate(text.size() - 1);
  emit("\b \b");
}

// Adds one typed character; true when auto-enter ends the input.
bool add_char(support::Str255& text, std::uint8_t c, int max_len, bool echo, bool auto_enter) {
  if (!filter_input_char(c)) return false;
  // A full line beeps, shows a mark and wipes it again; the text stays as it was.
  if (static_cast<int>(text.size()) >= max_len) {
    emit("\x07\x18\x08\x20\x08");
    return false;
  }
  if (where_x() >= 80) new_line();
  text += static_cast<char>(c);
  if (echo) emit_char(c);
  else emit_char('.');
  // With max_len 1 and auto_enter, the first accepted key ends the input without Enter.
  return auto_enter && static_cast<int>(text.size()) >= max_len;
}

}  // namespace

void line_input(support::Str255& text, int max_len, bool echo, bool auto_enter) {
  if (max_len > 255) max_len = 255;
  if (max_len < 0) max_len = 0;
  // Saved before anything is printed, for redraws and for rebuilding current_line at the end.
  support::Str255 prompt = output_state().current_line;
  auto& more = more_state();
  auto& s = session::session_state();
  if (more.line_count > 3000) redraw(prompt);
  // This also ends the -30000 that read_command_line sets for an " NS" ending, so that lasts only
  // until the next line is read.
  more.line_count = 1;
  clear_screen_moved();
  default_colour();
  // Text passed in is shown and can be edited; input_text clears it first to start empty.
  emit(text.view());
  if (g_hooks.show_chat_requests) g_hooks.show_chat_requests();

  while (!s.session_ending) {
    disconnect_warning();
    if (more.line_count >= 2000) {
      redraw(prompt);
      default_colour();
      emit(text.view());
    }
    std::uint8_t k = get_key();
    default_colour();
    bool done = false;
    switch (k) {
      case '\r':
        done = true;
        break;
      // A line feed is ignored, so a terminal that sends CR LF does not end the next input with
      // it.
      case '\n':
      case KEY_NONE:
        break;
      case 8:
      case 127:
        if (!text.empty()) erase_last(text);
        break;
      case 9:
        // Tab types at least one space and goes on to a multiple of 4: 5 characters become 8, and
        // 4 also become 8. It stops early at max_len.
        do {
          done = add_char(text, ' ', max_len, echo, auto_enter);
        } while (!done && text.size() % 4 != 0 && static_cast<int>(text.size()) < max_len);
        break;
      case 27:
        // Escape is kept as a character only when the setting and auto_enter are both on;
        // otherwise it wipes the whole text.
        if (hostfiles::system_config().esc_in_fixed_input && auto_enter) {
          done = add_char(text, 27, max_len, echo, auto_enter);
        } else {
          while (!text.empty()) erase_last(text);
        }
        break;
      case KEY_CTRL_K:
        // The count of 9000 makes the next round redraw the prompt and text. When
        // read_command_line is the caller, text is cmd_line itself, so what was typed is emptied
        // too.
        flush_io();
        break;
      case KEY_CARRIER_LOST:
        carrier_lost_check();
        text = "\xE3";
        return;
      default:
        // Other control keys flash three marks and never enter the text, even when the
        // configuration allows all characters.
        if (k < 32) {
          emit(std::string_view("\x18\x18\x18\x08\x08\x08\x20\x20\x20\x08\x08\x08", 12));
        } else {
          done = add_char(text, k, max_len, echo, auto_enter);
        }
        break;
    }
    if (done) break;
  }
  // Rebuilt from the saved prompt and the final text, so echoed dots, erased characters and
  // redraws leave no trace in it.
  output_state().current_line = prompt;
  output_state().current_line += text.view();
}

void input_text(support::Str255& text, int max_len) {
  text.clear();
  line_input(text, max_len, true, false);
}

void read_command_line(std::int16_t erase) {
  auto& line = g_in.cmd_line;
  input_text(line, 255);
  support::upcase_str(line);
  // The wipe needs the length as typed, so it comes before the ending is cut off.
  if (erase <= 0) new_line();
  else erase_prompt_line(static_cast<int>(line.size()));
  std::size_t pos = line.view().find(" NS");
  if (pos == std::string_view::npos) pos = line.view().find(";NS");
  // The ending must close the line: "R 5 NS" becomes "R 5", while "R NSX" stays whole.
  if (pos != std::string_view::npos && pos + 3 == line.size()) {
    line.truncate(pos);
    more_state().line_count = -30000;
  }
}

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

void prompt_number(std::string_view prompt, std::int16_t& value) {
  // A stacked word answers without a question: with "5" left on the line, no prompt is shown.
  if (g_in.cmd_line.empty()) {
    if (value != 0) {
      prompt_line(prompt, support::cat({"(0)=none, (Enter)='", support::int_str(value).view(), "'? "}).view());
    } else {
      prompt_line(prompt, "(Enter)=none? ");
    }
  }
  take_word();
  // Enter alone or a word that does not start with a digit keeps the old value; a typed 0 replaces
  // it. The word is used up either way.
  if (!g_in.cmd_word.empty() && g_in.cmd_word[0] >= '0' && g_in.cmd_word[0] <= '9') value = g_in.cmd_value;
}

void prompt_small_number(std::string_view prompt, std::uint8_t& value) {
  std::int16_t v = value;
  prompt_number(prompt, v);
  value = static_cast<std::uint8_t>(v & 0xFF);
}

char ask_yes_no(std::string_view prompt, int default_answer) {
  static constexpr std::string_view kSuffix[2] = {"(Enter)=no? ", "(Enter)=yes? "};
  auto& s = session::session_state();
  // The count is set aside so that this question has its own ten tries and earlier errors are
  // neither added nor lost.
  std::int16_t saved = g_in.input_errors;
  g_in.input_errors = 0;
  int d = default_answer ? 1 : 0;
  for (;;) {
    show_prompt(prompt, kSuffix[d]);
    // A new line is read each time, so words stacked before the question do not answer it.
    read_command_line(0);
    // Enter alone becomes the default letter, which also gives cmd_line[0] below a character to
    // read.
    if (g_in.cmd_line.empty()) g_in.cmd_line = d ? "Y" : "N";
    support::upcase_str(g_in.cmd_line);
    if (s.session_ending) break;
    char c = g_in.cmd_line[0];
    if (c == 'Y' || c == 'N' || c == 'Q') break;
    // Only an unusable answer counts: a valid answer never ends the session.
    count_input_error(10);
    if (s.session_ending) break;
  }
  g_in.input_errors = saved;
  // Only the answer is taken: after "Y 5" the "5" stays on cmd_line for the next prompt.
  take_word();
  if (s.session_ending) return static_cast<char>(KEY_CARRIER_LOST);
  return g_in.cmd_word[0];
}

void ask_flag(std::string_view prompt, std::uint8_t& flags, std::uint8_t mask) {
  // The bit's present state is the default, so Enter leaves it unchanged, as do 'Q' and a session
  // that ended.
  char a = ask_yes_no(prompt, (flags & mask) ? 1 : 0);
  if (a == 'Y') flags = static_cast<std::uint8_t>(flags | mask);
  else if (a == 'N') flags = static_cast<std::uint8_t>(flags & ~mask);
}

// Cuts the first word off line at a blank, ';' or ','. "R 5;Q" gives "R" and leaves "5;Q"; a
// separator in front, as in ",5", gives an empty word and leaves "5".
support::ShortStr<128> next_word(support::Str255& line) {
  std::string_view v = line.view();
  std::size_t b = 0, e = v.size();
  while (b < e && static_cast<std::uint8_t>(v[b]) <= 0x20) ++b;
  while (e > b && static_cast<std::uint8_t>(v[e - 1]) <= 0x20) --e;
  v = v.substr(b, e - b);
  std::size_t n = 0;
  while (n < v.size() && static_cast<std::uint8_t>(v[n]) > 0x20 && v[n] != ';' && v[n] != ',') ++n;
  // The word is copied before line is assigned, because v still looks into line.
  support::ShortStr<128> word = v.substr(0, n);
  std::size_t rest = n < v.size() ? n + 1 : n;
  line = v.substr(rest);
  return word;
}

void take_word() {
  auto& lc = more_state().line_count;
  // Only 1000 to 1999 is reset; a cancelled output (2000 and up) and the negative count of " NS"
  // stay in force.
  if (lc >= 1000 && lc < 2000) lc = 1;
  g_in.cmd_word.clear();
  g_in.cmd_word = next_word(g_in.cmd_line);
  g_in.cmd_value = support::digits_int(g_in.cmd_word.view());
}

void push_back_word() {
  if (g_in.cmd_word.empty()) return;
  // The separator comes back as a space: "R" taken from "R;5" returns as "R 5". cmd_word keeps its
  // value, so a second call would put the word in twice.
  support::Str255 joined = support::cat({g_in.cmd_word.view(), " ", g_in.cmd_line.view()});
  support::trim_right(joined);
  g_in.cmd_line = joined;
}

bool command_allowed(char letter) {
  int security = g_hooks.caller_security ? g_hooks.caller_security()
                                         : hostfiles::current_user().security;
  int level = 0;
  auto u = static_cast<unsigned char>(letter);
  // Characters outside the table keep level 0.
  if (u >= kFirstCommandLetter && u <= kLastCommandLetter) level = g_in.command_levels[u - kFirstCommandLetter];
  if (security < level) return false;
  // Only an allowed command changes the letter; a refused one leaves it as it was.
  set_command_letter(letter);
  return true;
}

void set_command_letter(char letter) {
  if (letter == g_in.command_letter) return;
  // Stored before the hook runs, so the status area can draw the new letter.
  g_in.command_letter = letter;
  if (g_hooks.draw_status) g_hooks.draw_status(0);
}

void count_input_error(std::int16_t limit) {
  if (limit < 1) {
    g_in.input_errors = 0;
    return;
  }
  ++g_in.input_errors;
  // With a limit of 10 the tenth error ends the session. This still returns, so callers must test
  // session_ending afterwards, as ask_yes_no does.
  if (g_in.input_errors >= limit) {
    new_line();
    session::show_and_log("Excessive Input Errors!", true);
    session::end_session();
  }
}

}  // namespace terminal
