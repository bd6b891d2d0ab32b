// The callers log's sink for the terminal and display layers.
#include "terminal/log_sink.h"

#include "terminal/hooks.h"

namespace terminal {

void set_show_and_log(ShowAndLog sink) { terminal_hooks().show_and_log = sink; }

void show_and_log(std::string_view text, bool show) {
  if (ShowAndLog sink = terminal_hooks().show_and_log) sink(text, show);
}

}  // namespace terminal
