// The door configuration file's three lines.
#include "session/door_config.h"

#include "support/session_state.h"
#include "support/textfile.h"

namespace session {

int read_door_config(DoorConfig& c) {
  auto& s = support::session_state();
  if (!s.door_config_read) {
    support::TextFile f;
    support::assign_text(f, s.config_file_name);
    // A failed open leaves the flag unset and c untouched, so the next call tries the file again.
    if (int err = support::text_open_input(f); err != 0) return err;
    s.door_config_lines.clear();
    std::string line;
    while (s.door_config_lines.size() < 3 && support::read_line(f, line)) s.door_config_lines.push_back(line);
    support::text_close(f);
    s.door_config_read = true;
  }
  const auto& lines = s.door_config_lines;
  // A field whose line is missing keeps what c already held: a two-line file leaves start_action
  // alone, so it is empty only in a fresh DoorConfig.
  if (lines.size() > 0) c.driver = lines[0];
  if (lines.size() > 1) c.opening_screen = lines[1];
  if (lines.size() > 2) c.start_action = lines[2];
  return 0;
}

}  // namespace session
