// The callers log and show_and_log.
#include "session/log.h"

#include <string>

#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "support/session_state.h"
#include "support/errout.h"
#include "support/files.h"
#include "support/textfile.h"
#include "terminal/output.h"
#include "terminal/printer.h"

namespace session {

void log_line(std::string_view text, const support::Placeholders& ph) {
  support::Str255 t = terminal::expand_macros(text, ph);
  if (hostfiles::host_record().u8(hostfiles::host::printer) == '-') {
    std::string p(t.view());
    p += "\r\n";
    terminal::print_text(p);
  }
  const std::string& log = hostfiles::system_config().callers_log;
  if (log.empty() || support::session_state().refused_log == log) return;
  support::TextFile f;
  support::assign_text(f, log);
  // A log the door may not write (read-only, a directory) stays that way
  // for the call: said once, then no more attempts or waits.
  if (support::text_open_append_once(f) != 0) {
    support::session_state().refused_log = log;
    // With its Linux path and why, as every refused file is said (a device
    // or a directory where the log belongs, a permission).
    support::file_error_output(" Callers log [" + log + "] cannot be written (" + support::describe_file_failure() +
                               "): nothing more is logged");
    return;
  }
  std::string line(t.view());
  line.resize(62, ' ');
  support::text_write_line(f, line);
  support::text_close(f);
}

void show_and_log(std::string_view text, bool show, const support::Placeholders& ph) {
  text = text.substr(0, 128);
  if (show) {
    std::string s = "$WHITE$";
    s += text;
    terminal::display_macros_line(s, ph);
  }
  std::string l = "      ";
  l += text;
  log_line(l, ph);
}

}  // namespace session
