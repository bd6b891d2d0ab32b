// A call's end writes back only what changed: a call that leaves PCBOARD.SYS
// and the caller's USERS record as the host wrote them leaves both files as
// they are (same inode, same stamp, same bytes), while a call that changes
// them (a hang-up, whose logoff blanks the caller and counts the minutes)
// writes them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

// What a write would change besides the bytes.
struct Stamp {
  std::uint64_t inode = 0;
  std::int64_t seconds = 0, nanoseconds = 0;
  bool operator==(const Stamp&) const = default;
};

class WriteBackE2E : public testlib::SampleSystemTest {
 protected:
  WriteBackE2E() : SampleSystemTest("writeback", true) {}
  void SetUp() override {
    if (!testlib::door_programs_built()) GTEST_SKIP() << "the door or pcbhost is not built";
    SampleSystemTest::SetUp();
    if (HasFatalFailure()) return;
    put("DOOR/TEST.CFG", "I\r\nC:\\GEN\\WELCOME\r\n\r\n");  // back to the host after the pause
  }

  // The file's inode and stamp, after its stamp was set to a day long past,
  // so that any write, however soon, shows in the stamp.
  Stamp aged(const std::string& rel) const {
    const std::string path = dir_ + "/" + rel;
    const struct timespec long_ago[2] = {{1577836800, 0}, {1577836800, 0}};
    EXPECT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), long_ago, 0)) << path;
    return stamp(rel);
  }
  Stamp stamp(const std::string& rel) const {
    struct stat st {};
    EXPECT_EQ(0, ::stat((dir_ + "/" + rel).c_str(), &st)) << rel;
    return {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  }

  // A short call: the opening screen, then Enter at the pause or a hang-up.
  void call(bool hang_up) {
    testlib::PtyChannel caller;
    ASSERT_TRUE(caller.open());
    testlib::PtyProcess door;
    ASSERT_TRUE(door.start({testlib::vardelo_path(), "TEST.CFG", dir_}, testlib::door_env(dir_, caller.slave_path()),
                           dir_ + "/DOOR"));
    ASSERT_TRUE(caller.expect("Press (Enter) to continue:", 10000)) << caller.output();
    if (hang_up) caller.close();
    else caller.send("\r");
    EXPECT_EQ(door.wait_exit(30000), 0) << door.output();
  }
};

TEST_F(WriteBackE2E, UnchangedRecordsStayAsTheyAreChangedOnesAreWritten) {
  const std::string sys = file("PCBOARD.SYS"), users = file("MAIN/USERS");
  const Stamp sys_stamp = aged("PCBOARD.SYS"), users_stamp = aged("MAIN/USERS");
  call(false);
  EXPECT_EQ(sys, file("PCBOARD.SYS"));
  EXPECT_EQ(users, file("MAIN/USERS"));
  EXPECT_TRUE(sys_stamp == stamp("PCBOARD.SYS")) << "PCBOARD.SYS was written although nothing changed";
  EXPECT_TRUE(users_stamp == stamp("MAIN/USERS")) << "USERS was written although nothing changed";

  // The hang-up's logoff changes both records: both are written.
  const Stamp sys_aged = aged("PCBOARD.SYS"), users_aged = aged("MAIN/USERS");
  call(true);
  EXPECT_NE(sys, file("PCBOARD.SYS"));
  EXPECT_NE(users, file("MAIN/USERS"));
  EXPECT_FALSE(sys_aged == stamp("PCBOARD.SYS"));
  EXPECT_NE(users_aged.seconds, stamp("MAIN/USERS").seconds);
  EXPECT_EQ(users_aged.inode, stamp("MAIN/USERS").inode);  // a record is written in place
}

}  // namespace
