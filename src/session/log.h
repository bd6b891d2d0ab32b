// The callers log (fixed 62-character lines), its printer copy, and the
// show-and-log form used for messages both people should see.
#pragma once

#include <string_view>

#include "support/placeholders.h"

namespace session {

// Expands tokens; prints when the host's printer flag is on; appends the
// text cut or padded to 62 characters plus CR LF to the callers log.
void log_line(std::string_view text, const support::Placeholders& ph = {});
// show: display_macros_line("$WHITE$" + text); then log_line("      " + text).
void show_and_log(std::string_view text, bool show, const support::Placeholders& ph = {});

}  // namespace session
