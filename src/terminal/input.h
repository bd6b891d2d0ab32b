// Key input: the one key wait of the door (sysop type-ahead, the sysop's input
// file, the local keyboard and the caller's line, with the watchdogs), line
// editing, the prompt family and command stacking on the shared command line.
// Four files hold them: key_wait, line_input, prompts and command_words.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "support/shortstr.h"

namespace terminal {

constexpr std::uint8_t KEY_CARRIER_LOST = 0xE3;
constexpr std::uint8_t KEY_NONE = 0xFF;
constexpr std::uint8_t KEY_CTRL_K = 0x0B;

// Keys the sysop typed ahead for the caller (a function-key macro, a key
// typed during output) wait here to be read before any other.
constexpr std::size_t kTypeaheadMax = 128;

// Command letters "0" (48) to "[" (91) each carry a minimum security level.
constexpr int kFirstCommandLetter = '0';
constexpr int kLastCommandLetter = '[';

struct InputState {
  support::Str255 cmd_line;        // last typed line, upper-cased, minus the words taken
  support::Str255 cmd_word;        // the word most recently taken (NUL right after it)
  std::int16_t cmd_value = 0;      // digits of cmd_word as a number
  support::ShortStr<kTypeaheadMax> typeahead;
  bool input_from_file = false;    // keys come from the sysop's input file
  bool sysop_keys_enabled = true;
  bool key_from_remote = false;
  // The caller's terminal has sent 8 during the call: its Backspace is 8,
  // and a DEL (127) from it is its Delete key.
  bool remote_sent_backspace_8 = false;
  // The caller's Ctrl-K has emptied both rings during this key wait: the
  // wait answers Ctrl-K at once, and the flush_io that answers it keeps
  // what the caller typed after it.
  bool line_flushed = false;
  std::int16_t input_errors = 0;
  char command_letter = '0';
  std::array<std::int16_t, kLastCommandLetter - kFirstCommandLetter + 1> command_levels{};
  // The open input file (a file-layer handle, -1 none) and its read-ahead.
  int input_file = -1;
};
InputState& input_state();
bool caller_backspace_is_8();
void reset_input_for_tests();

// Short access to the command-line state.
inline support::Str255& cmd_line() { return input_state().cmd_line; }
inline support::Str255& cmd_word() { return input_state().cmd_word; }
inline std::int16_t cmd_value() { return input_state().cmd_value; }

// Hooks the upper layers (sysop status area, chat) install; empty ones do
// nothing (no chat: never active).
struct InputHooks {
  std::function<void(int view)> draw_status;      // refresh the sysop status area
  std::function<bool()> chat_active;              // the sysop chat runs
  std::function<void()> show_chat_requests;       // pending requests from other nodes
};
InputHooks& input_hooks();

// Appends a local key typed during output (full: dropped).
void add_typeahead(char c);
// Replaces the keys typed ahead (cut at kTypeaheadMax), or drops them all.
void set_typeahead(std::string_view keys);
void clear_typeahead();

// The last key read came from the caller's line.
bool key_from_remote();
// Keys come from the sysop's input file.
bool reading_input_file();
// The sysop's function keys act on a key wait (the visual editor turns them
// off while it edits; the chat turns them on).
bool sysop_keys_enabled();
void set_sysop_keys_enabled(bool on);
// The command letter of the prompt now waiting (the status area shows it).
char command_letter();
// Ctrl-K from either side: empties the rings, typeahead and cmd_line and marks
// output cancelled (line_count 9000).
void flush_io();
// The caller's Ctrl-K as the ring driver takes it from the line, from the
// first byte (the opening screen included), not only while a key is awaited:
// the rest of flush_io once the driver has emptied both rings (it does not
// touch the port).
void caller_ctrl_k();

// The sysop's input file: keys are read from it until its end.  False when it
// cannot be opened.
bool open_input_file(std::string_view name);
void close_input_file();

// Waits for one key from every source with every watchdog; KEY_CARRIER_LOST
// once the session is ending, KEY_NONE for a key that was not the caller's.
std::uint8_t get_key();
// get_key when a key arrives within ms milliseconds, else KEY_NONE.
std::uint8_t get_key_timed(int ms);
// A key is waiting (never blocks).
bool key_waiting();

// True when line input keeps the character (the configuration may allow all).
bool filter_input_char(std::uint8_t c);

// Edits text on the current line.  The 0xE3 text means "leave at once".
void line_input(support::Str255& text, int max_len, bool echo, bool auto_enter);
template <std::size_t N>
void line_input(support::ShortStr<N>& text, int max_len, bool echo, bool auto_enter) {
  support::Str255 t = text;
  line_input(t, max_len < static_cast<int>(N) ? max_len : static_cast<int>(N), echo, auto_enter);
  text = t;
}
void input_text(support::Str255& text, int max_len);
template <std::size_t N>
void input_text(support::ShortStr<N>& text, int max_len) {
  text.clear();
  line_input(text, max_len, true, false);
}

// A fresh cmd_line: read, upper-cased, the " NS"/";NS" ending taken off.
// erase <= 0 starts a new line, above 0 wipes the prompt line.
void read_command_line(std::int16_t erase);

void show_prompt(std::string_view prompt, std::string_view suffix);
void prompt_line(std::string_view prompt, std::string_view suffix);
void prompt_optional(std::string_view prompt, std::string_view suffix = {});
void prompt_number(std::string_view prompt, std::int16_t& value);
void prompt_small_number(std::string_view prompt, std::uint8_t& value);
// 'Y', 'N' or 'Q' (the first letter of cmd_word); KEY_CARRIER_LOST when the
// session ended at the question.
char ask_yes_no(std::string_view prompt, int default_answer);
void ask_flag(std::string_view prompt, std::uint8_t& flags, std::uint8_t mask);

// Command stacking.
support::ShortStr<128> next_word(support::Str255& line);
void take_word();
void push_back_word();

bool command_allowed(char letter);
void set_command_letter(char letter);
void count_input_error(std::int16_t limit);
// "($3$) not understood.  Type [(X) for menu, ](?) for help." for cmd_word,
// and the command line emptied.
void not_understood();

}  // namespace terminal
