// The per-call file names and the command file left by an external program.
#include "hostfiles/call_files.h"

#include <cstdlib>
#include <string>

#include "hostfiles/readbas.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/settings.h"

namespace hostfiles {

namespace {
DoorFileNames g_files;
}  // namespace

DoorFileNames& door_files() { return g_files; }
void reset_door_files() { g_files = DoorFileNames{}; }

void set_door_file_names(std::string_view system_dir) {
  DoorFileNames& f = g_files;
  const SystemConfig& c = system_config();
  f.user_number = std::to_string(current_user().record.u8(user::archive_number));
  f.scratch_archive = support::path_concat("", f.user_number.view(), c.archive_ext.view());
  // An empty directory joined gives the root of the current drive.
  f.result_file = support::path_join("", "$DOOR.RES");
  f.mail_archive = support::path_concat("", f.user_number.view(), c.archive_ext.view());
  f.capture_file = support::path_join("", support::cat({f.user_number.view(), ".TXT"}).view());
  f.command_file = support::in_dir(system_dir, "$DOOR.CMD");
  const auto& capfile = support::setting(support::Setting::capfile);
  if (capfile && !capfile->empty()) {
    f.debug_file = *capfile;
  } else {
    f.debug_file = support::path_concat("DEBUG", c.multi_node ? std::string_view(c.node_number) : "", ".OUT").str();
  }
}

support::Str255 read_door_command(std::string_view system_dir) {
  support::Str255 line;
  auto name = support::in_dir(system_dir, "$DOOR.CMD");
  if (!support::file_exists(name)) return line;
  readbas_open(name);
  line = readbas_line(255);
  readbas_close();
  support::file_delete(name);
  // An empty file reads as the end-of-file marker: no command, not a Ctrl-Z typed.
  if (line == kReadbasEof) line.clear();
  return line;
}

}  // namespace hostfiles
