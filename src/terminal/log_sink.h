// The callers log as the terminal and display layers reach it: the session
// keeps the log, and the wiring points this sink at its show-and-log, so a
// watchdog or a display file can log without calling upward.
#pragma once

#include <string_view>

namespace terminal {

using ShowAndLog = void (*)(std::string_view text, bool show);
// nullptr: nothing is shown or logged.
void set_show_and_log(ShowAndLog sink);

// The text in white on both screens when `show`, and in the callers log.
void show_and_log(std::string_view text, bool show);

}  // namespace terminal
