// Per-call file names and the command file.
#include <cstdlib>

#include "fixture.h"
#include "testlib/settings.h"

namespace hosttest {
namespace {

using namespace hostfiles;

class CallFilesTest : public HostFilesTest {};

TEST_F(CallFilesTest, NamesFromTheUserAndTheConfiguration) {
  // A CAPFILE left in the environment would take the place of the DEBUG3.OUT name checked below.
  testlib::unset_setting("CAPFILE");
  current_user().record.set_u8(user::archive_number, 7);
  system_config().archive_ext = ".arc";
  system_config().multi_node = true;
  system_config().node_number = "3";
  set_door_file_names("C:\\PCB");
  // The second half reads through this same reference, so set_door_file_names must refill the one
  // object.
  const DoorFileNames& f = door_files();
  EXPECT_EQ(f.user_number, "7");
  // Archive number 7 and ".arc" give "7.ARC": the extension is upper-cased.
  EXPECT_EQ(f.scratch_archive, "7.ARC");
  EXPECT_EQ(f.mail_archive, "7.ARC");
  EXPECT_EQ(f.capture_file, "\\7.TXT");
  EXPECT_EQ(f.result_file, "\\$DOOR.RES");
  EXPECT_EQ(f.command_file, "C:\\PCB\\$DOOR.CMD");
  EXPECT_EQ(f.debug_file, "DEBUG3.OUT");

  system_config().archive_ext = "ARC";  // used as read: no dot added
  system_config().multi_node = false;
  testlib::set_setting("CAPFILE", "C:\\LOGS\\NODE1.LOG");
  set_door_file_names("C:\\PCB");
  // The names were worked out in the call above, so clearing the setting here keeps it from later
  // tests without changing debug_file.
  testlib::unset_setting("CAPFILE");
  EXPECT_EQ(f.scratch_archive, "7ARC");
  EXPECT_EQ(f.debug_file, "C:\\LOGS\\NODE1.LOG");
}

TEST_F(CallFilesTest, CommandFileIsTakenOnceAndDeleted) {
  write_file(path("$DOOR.CMD"), "Y;S\r\nsecond line\r\n");
  // Only the first line comes back, without its CR LF; the second is lost with the file.
  EXPECT_EQ(read_door_command(sysdir()), "Y;S");
  EXPECT_FALSE(fs::exists(path("$DOOR.CMD")));

  EXPECT_EQ(read_door_command(sysdir()), "");  // no command file

  write_file(path("$DOOR.CMD"), "");
  EXPECT_EQ(read_door_command(sysdir()), "");  // an empty file is no command
  EXPECT_FALSE(fs::exists(path("$DOOR.CMD")));
}

}  // namespace
}  // namespace hosttest
