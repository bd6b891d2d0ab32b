// First form of the display-file reader.
#include "display/display_file.h"

#include <string>

#include "support/files.h"
#include "support/shortstr.h"
#include "support/textfile.h"
#include "terminal/more.h"
#include "terminal/output.h"

namespace display {

void show_display_file(std::string_view name_in, int kind) {
  support::ShortStr<50> name = name_in;
  if (name.empty() || terminal::more_check()) return;
  std::string chosen;
  if (terminal::output_state().graphics) {
    std::string g = name.str() + "G";
    if (support::file_exists(g)) chosen = g;
  }
  if (chosen.empty() && support::file_exists(name.view())) chosen = name.str();
  if (chosen.empty()) return;
  support::TextFile f;
  support::assign_text(f, chosen);
  if (support::text_open_input(f) != 0) return;
  support::Str255 line;
  while (support::read_line(f, line)) {
    if (terminal::more_check()) break;
    if (kind == 2 && !line.empty() && line[0] == ';') line[0] = ' ';
    terminal::emit(terminal::expand_macros(line.view()).view());
    terminal::new_line();
  }
  support::text_close(f);
}

void show_file(std::string_view name) { show_display_file(name, 1); }
void show_help(std::string_view name) { show_display_file(name, 4); }

}  // namespace display
