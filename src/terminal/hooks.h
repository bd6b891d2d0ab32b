// The terminal layer's hook slots, in one place: what the layers above have
// the terminal call (the wiring fills them; a test may point the output
// sinks at its own buffers).
#pragma once

#include <functional>
#include <string_view>

#include "terminal/input.h"
#include "terminal/log_sink.h"
#include "terminal/more.h"
#include "terminal/tokens.h"

namespace terminal {

// Where output goes instead of the console and the port (set_local_screen_sink,
// set_serial_sink), and the sysop's extended key (set_sysop_key_handler).
struct OutputHooks {
  std::function<void(std::string_view)> local_screen;
  std::function<void(std::string_view)> serial;
  std::function<void()> sysop_key;
};

struct TerminalHooks {
  ShowAndLog show_and_log = nullptr;  // set_show_and_log
  OutputHooks output;
  InputHooks input;                   // input_hooks()
  MoreHooks more;                     // more_hooks()
  TokenSources tokens;                // token_sources()
};

TerminalHooks& terminal_hooks();
// Every slot empty.
void reset_terminal_hooks();

}  // namespace terminal
