// What a call will write is checked before the caller sees the opening
// screen: a file the door cannot write (here read-only by a bind mount in a
// private mount namespace, which holds when the suite runs as root) ends the
// call at once with the report of the write it would have failed, naming the
// Linux path and why, and nothing the host wrote is changed.  A symbolic
// link whose target is still to be made is a file the call can write.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <string>
#include <utility>
#include <vector>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

class WriteChecksE2E : public testlib::SampleSystemTest {
 protected:
  WriteChecksE2E() : SampleSystemTest("writes", true) {}

  // The door with `rel` (below the system) read-only for it alone.
  void start_with_read_only(testlib::PtyChannel& caller, testlib::PtyProcess& door, const std::string& rel,
                            const std::string& third_line) {
    put("DOOR/TEST.CFG", "I\r\nC:\\GEN\\WELCOME\r\n" + third_line + "\r\n");
    ASSERT_TRUE(caller.open());
    std::vector<std::string> argv = {
        "/usr/bin/unshare", "-m", "/bin/sh", "-c",
        "mount --make-rprivate / && mount --bind -o ro \"$1\" \"$1\" && shift && exec \"$0\" \"$@\"",
        testlib::vardelo_path(), dir_ + "/" + rel, "TEST.CFG", dir_};
    ASSERT_TRUE(door.start(argv, testlib::door_env(dir_, caller.slave_path()), dir_ + "/DOOR"));
  }
};

TEST_F(WriteChecksE2E, AFileTheCallCannotWriteIsReportedBeforeTheOpeningScreen) {
  if (::geteuid() != 0) GTEST_SKIP() << "a read-only bind mount needs root";
  struct Case {
    std::string rel, third_line, report;
  };
  const Case cases[] = {
      {"MAIN/USERS", "M", "Error: [9,998] Can't write: C:\\MAIN\\USERS"},
      {"MAIN/MSGS", "M", "Error: [202] Can't write: C:\\MAIN\\MSGS"},
      {"MAIN/MSGS.NDX", "M", "Error: [201] Can't write: C:\\MAIN\\MSGS.NDX"},
      {"PCBOARD.SYS", "", "Error: [112] Can't write: " + dir_ + "/PCBOARD.SYS"},
      // The whole tree: the first file the call writes is named.
      {"", "M", "Error: [9,998] Can't write: C:\\MAIN\\USERS"},
  };
  const std::string sys_before = file("PCBOARD.SYS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    testlib::PtyChannel caller_;
    testlib::PtyProcess door_;
    start_with_read_only(caller_, door_, c.rel, c.third_line);
    ASSERT_TRUE(door_.expect(c.report, 20000)) << door_.output() << caller_.output();
    EXPECT_TRUE(door_.expect("Read-only")) << door_.output();  // the console cuts the line at 80
    ASSERT_TRUE(door_.expect("(15 second delay) Press (Enter): ")) << door_.output();
    door_.send("\r");
    EXPECT_EQ(door_.wait_exit(10000), 99);
    if (!c.rel.empty()) {
      EXPECT_NE(std::string::npos, file("DOOR/$door.err").find(": Read-only file system"));
    }
    EXPECT_EQ(std::string::npos, caller_.output().find("Press (Enter) to continue")) << caller_.output();
    EXPECT_EQ(sys_before, file("PCBOARD.SYS"));
  }

  // A base the call does not write is not asked for; a node status file
  // that cannot be written is a warning, and the call goes on.
  for (const auto& [rel, warning] : {std::pair<std::string, std::string>{"MAIN/MSGS", ""},
                                     {"MAIN/USERNET.DAT", "Warning: C:\\MAIN\\USERNET.DAT cannot be written"}}) {
    SCOPED_TRACE(rel);
    testlib::PtyChannel caller_;
    testlib::PtyProcess door_;
    if (file(rel).empty()) put(rel, std::string(128, ' '));  // the node file of an earlier call
    start_with_read_only(caller_, door_, rel, "");
    if (!warning.empty()) {
      EXPECT_TRUE(door_.expect(warning)) << door_.output();
    }
    ASSERT_TRUE(caller_.expect("Press (Enter) to continue:")) << caller_.output() << door_.output();
    caller_.send("\r");
    EXPECT_EQ(door_.wait_exit(10000), 0) << door_.output();
  }
}

// CONFINFO and EXTUSER kept in a shared directory, linked from the system
// before either is there: the call builds both through the links.
TEST_F(WriteChecksE2E, LinksToFilesNotYetMadeAreWrittenThrough) {
  namespace fs = std::filesystem;
  fs::create_directory(dir_ + "/shared");
  for (const char* name : {"CONFINFO", "EXTUSER"}) {
    fs::remove(dir_ + "/MAIN/" + name);
    fs::create_symlink(std::string("../shared/") + name, dir_ + "/MAIN/" + name);
  }
  testlib::PtyProcess person;
  ASSERT_TRUE(testlib::start_call(person, dir_));
  ASSERT_TRUE(testlib::answer(person, "Press (Enter) to continue", "\r"));
  // No table yet: the door first waits ten seconds for another node to build it.
  ASSERT_TRUE(testlib::answer(person, "Subject:", "through links\r", 40000));
  ASSERT_TRUE(testlib::answer(person, "Use Visual Editor:?", "n\r"));
  ASSERT_TRUE(testlib::answer(person, "1: ", "made where the links lead\r"));
  ASSERT_TRUE(testlib::answer(person, "2: ", "\r"));
  ASSERT_TRUE(testlib::answer(person, "Message Entry Command? ", "S\r"));
  ASSERT_TRUE(person.expect("Comment Left: ")) << person.unmatched();
  ASSERT_EQ(person.wait_exit(20000), 0) << person.output();
  for (const char* name : {"CONFINFO", "EXTUSER"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_symlink(dir_ + "/MAIN/" + name));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ + "/shared/" + name)));
  }
  EXPECT_EQ(3u * 473u, fs::file_size(dir_ + "/shared/CONFINFO"));
}

}  // namespace
