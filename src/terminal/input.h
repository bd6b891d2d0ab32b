// Key input: the one key wait of the door (local keys, sysop type-ahead and
// the caller's line) and the shared command-line state.
#pragma once

#include <cstdint>

#include "support/shortstr.h"

namespace terminal {

constexpr std::uint8_t KEY_CARRIER_LOST = 0xE3;
constexpr std::uint8_t KEY_NONE = 0xFF;

struct InputState {
  support::Str255 cmd_line;
  support::Str255 cmd_word;
  std::int16_t cmd_value = 0;
  support::ShortStr<128> typeahead;
  bool sysop_keys_enabled = true;
  bool key_from_remote = false;
  std::int16_t input_errors = 0;
  char command_letter = '0';
};
InputState& input_state();
void reset_input_for_tests();

// Appends a local key typed during output (full: dropped).
void add_typeahead(char c);
// The input layer's answer to Ctrl-K: empty the rings and the type-ahead and
// mark output aborted (line_count 9000).
void flush_io();

// Waits for one key from every source; KEY_CARRIER_LOST once the session is
// ending or the carrier is gone.
std::uint8_t get_key();
std::uint8_t get_key_timed(int ms);
bool key_waiting();

}  // namespace terminal
