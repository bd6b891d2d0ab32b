// The door configuration file's three lines.
#include "session/door_config.h"

#include "support/session_state.h"
#include "support/textfile.h"

namespace session {

int read_door_config(DoorConfig& c) {
  support::TextFile f;
  support::assign_text(f, support::session_state().config_file_name);
  if (int err = support::text_open_input(f); err != 0) return err;
  std::string line;
  if (support::read_line(f, line)) c.driver = line;
  if (support::read_line(f, line)) c.opening_screen = line;
  if (support::read_line(f, line)) c.start_action = line;
  support::text_close(f);
  return 0;
}

}  // namespace session
