// The callers log's sink for the terminal and display layers.
#include "terminal/log_sink.h"

namespace terminal {

namespace {
ShowAndLog g_sink = nullptr;
}  // namespace

void set_show_and_log(ShowAndLog sink) { g_sink = sink; }

void show_and_log(std::string_view text, bool show) {
  if (g_sink) g_sink(text, show);
}

}  // namespace terminal
