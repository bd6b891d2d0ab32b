// The callers log and show_and_log.
#include "session/log.h"

#include <string>

#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "support/textfile.h"
#include "terminal/output.h"
#include "terminal/printer.h"

namespace session {

void log_line(std::string_view text) {
  support::Str255 t = terminal::expand_macros(text);
  if (hostfiles::host_record().u8(hostfiles::host::printer) == '-') {
    std::string p(t.view());
    p += "\r\n";
    terminal::print_text(p);
  }
  const std::string& log = hostfiles::system_config().callers_log;
  if (log.empty()) return;
  support::TextFile f;
  support::assign_text(f, log);
  if (support::text_open_append(f) != 0) return;
  std::string line(t.view());
  line.resize(62, ' ');
  support::text_write_line(f, line);
  support::text_close(f);
}

void show_and_log(std::string_view text, bool show) {
  text = text.substr(0, 128);
  if (show) {
    std::string s = "$WHITE$";
    s += text;
    terminal::display_macros_line(s);
  }
  std::string l = "      ";
  l += text;
  log_line(l);
}

}  // namespace session
