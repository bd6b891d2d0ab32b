// The command line, the fatal road's reports and exit code, the record
// guards and the callers log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include <stdexcept>
#include <string>

#include "platform/dos_names.h"
#include "platform/fs.h"
#include "session/fatal.h"
#include "session/log.h"
#include "session/external.h"
#include "session/start.h"
#include "support/errout.h"
#include "support/fatal.h"
#include "support/files.h"
#include "terminal/console.h"
#include "testlib/fake_console.h"
#include "testlib/pty_driver.h"
#include "terminal/output_fixture.h"
#include "testlib/settings.h"
#include "wiring.h"

namespace {

using ::testing::ExitedWithCode;

// The second argument is taken as the system directory even when it is LOCAL, which then also
// makes the session local. The third gives the mode by its first letter, case kept, and a G as its
// second and last character turns the More prompts off: "NG" does, "-GX" does not. LOCAL counts
// only in capitals, so "local" is just mode l. The bare root "C:\" loses its backslash, while
// "C:\PCB\" keeps it.
TEST(StoreArguments, CommandLineForms) {
  struct Case {
    std::vector<std::string> args;
    const char* system_dir;
    char mode;
    bool more_off;
    bool local;
  };
  const Case cases[] = {
      {{"DOOR.CNF", "C:\\PCB\\"}, "C:\\PCB\\", '-', false, false},
      {{"DOOR.CNF", "C:\\"}, "C:", '-', false, false},
      {{"DOOR.CNF", "LOCAL"}, "LOCAL", '-', false, true},
      {{"DOOR.CNF", "C:\\PCB", "local"}, "C:\\PCB", 'l', false, false},
      {{"DOOR.CNF", "C:\\PCB", "-G"}, "C:\\PCB", '-', true, false},
      {{"DOOR.CNF", "C:\\PCB", "NG"}, "C:\\PCB", 'N', true, false},
      {{"DOOR.CNF", "C:\\PCB", "-GX"}, "C:\\PCB", '-', false, false},
      {{"DOOR.CNF", "C:\\PCB", "R", "LOCAL"}, "C:\\PCB", 'R', false, true},
  };
  for (const auto& c : cases) {
    // The state is global, so without this a flag set by one case would still be on in the next.
    support::reset_session_state_for_tests();
    session::store_arguments(c.args);
    const auto& s = support::session_state();
    std::string what = c.args.back();
    EXPECT_EQ(s.system_dir, c.system_dir) << what;
    EXPECT_EQ(s.door_mode_letter, c.mode) << what;
    EXPECT_EQ(s.more_prompts_off, c.more_off) << what;
    EXPECT_EQ(s.local_session, c.local) << what;
  }
}

// The address is one 32-bit value shown in two halves: the high 16 bits before the colon, the low
// 16 after it, both in hex.
TEST(RuntimeErrorText, CodeAndAddress) {
  EXPECT_EQ(session::runtime_error_text(200, 0x1234ABCDul), "Runtime error: 200 PC=1234:ABCD");
}

// Each test runs in its own directory, so "$door.err" and the record files
// are the test's own.
class FatalTest : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    dir_ = testlib::make_temp_dir("fatal");
    ASSERT_FALSE(dir_.empty());
    old_ = platform::fs_current_dir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    testlib::reset_dos_names();  // the test's own directory is the current one
    GTEST_FLAG_SET(death_test_style, "fast");
  }
  void TearDown() override {
    if (chdir(old_.c_str()) != 0) ADD_FAILURE();
    testlib::reset_dos_names();
    testlib::remove_tree(dir_);
    OutputFixture::TearDown();
  }
  std::string file(const std::string& name) { return testlib::read_file_bytes(dir_ + "/" + name); }
  void make_records(const std::string& name, int count, int size) {
    testlib::write_file_bytes(dir_ + "/" + name, std::string(static_cast<std::size_t>(count * size), 'r'));
  }
  std::string dir_, old_;
};

TEST_F(FatalTest, ReportGoesToErrorLogAndExits99) {
  auto& s = support::session_state();
  s.program_name = "Vardelo";
  hostfiles::current_user().full_name = "NORA NOVAK";
  hostfiles::system_config().node_number = "3";
  // fatal_error() puts "Error: " before its text, while fatal_report() below writes the text as
  // given. Both end the process with 99, so each needs a child of its own.
  EXPECT_EXIT(session::fatal_error("Disk trouble"), ExitedWithCode(99), "");
  EXPECT_EQ(file("$door.err"),
            "03-07-26 14:05 (3) NORA NOVAK in Vardelo 3.44 of 06-30-92\r\n Error: Disk trouble\r\n");
  // A second report is appended.
  EXPECT_EXIT(session::fatal_report("again"), ExitedWithCode(99), "");
  EXPECT_NE(file("$door.err").find("\r\n again\r\n"), std::string::npos);
}

TEST_F(FatalTest, RemoteCallerIsToldLocalCallerIsNot) {
  // The child's channels go to files, so the parent can read what each side got.
  auto to_file = [this](const std::string& name) {
    return [path = dir_ + "/" + name](std::string_view t) {
      testlib::write_file_bytes(path, testlib::read_file_bytes(path) + std::string(t));
    };
  };
  terminal::set_serial_sink(to_file("line.out"));
  terminal::set_local_screen_sink(to_file("screen.out"));
  remote_caller(false);
  // Without a console nobody reads the report there: no pause.
  EXPECT_EXIT(session::fatal_error("x"), ExitedWithCode(99), "");
  EXPECT_NE(file("line.out").find("Fatal Error!  Returning to system...\r\n"), std::string::npos);
  EXPECT_EQ(file("screen.out").find("(15 second delay)"), std::string::npos);
  // With one the sysop gets the pause (it runs on the fake clock, so the
  // child ends at once).
  testlib::write_file_bytes(dir_ + "/screen.out", "");
  terminal::console_init_with(std::make_unique<testlib::FakeConsoleDevice>(), true);
  EXPECT_EXIT(session::fatal_error("x"), ExitedWithCode(99), "");
  EXPECT_NE(file("screen.out").find("(15 second delay) Press (Enter): \a\a"), std::string::npos);
  EXPECT_EQ(file("screen.out").substr(0, 4), "\a\a\r\n");

  // A capture that fails on a full disk: the report still reaches the caller
  // and the error log, not the capture.
  testlib::write_file_bytes(dir_ + "/line.out", "");
  terminal::output_state().capture_active = true;
  terminal::output_state().capture_write = [](std::string_view) { return false; };
  EXPECT_EXIT(terminal::emit("captured text"), ExitedWithCode(99), "");
  terminal::output_state().capture_active = false;
  EXPECT_NE(file("line.out").find("Fatal Error!  Returning to system...\r\n"), std::string::npos);
  EXPECT_NE(file("$door.err").find(" Error: Disk Full! Writing DIVE capture..."), std::string::npos);

  support::session_state().local_caller = true;
  testlib::write_file_bytes(dir_ + "/line.out", "");
  EXPECT_EXIT(session::fatal_error("x"), ExitedWithCode(99), "");
  EXPECT_EQ(file("line.out"), "");
}

TEST_F(FatalTest, CodeIsShownWithSeparators) {
  // This open fails in the parent, and the name it leaves behind is the one the child's report
  // shows, as fatal_error_code() is given only a number.
  support::file_open("MISSING.DAT", support::kModeRead);
  EXPECT_EXIT(support::fatal_error_code(10000), ExitedWithCode(99), "");
  EXPECT_NE(file("$door.err").find(" Error: [10,000] Can't open: MISSING.DAT"), std::string::npos);
  EXPECT_EXIT(support::open_or_fail("NOPE", support::kModeRead, 103), ExitedWithCode(99), "");
  EXPECT_NE(file("$door.err").find(" Error: [103] Can't open: NOPE"), std::string::npos);
}

TEST_F(FatalTest, RecordReadGuards) {
  // Ten records of 400 bytes make 4,000, and indexes run from 0 to 9.
  make_records("USERS", 10, 400);
  char buf[400];
  support::read_record_or_fail("USERS", 9, buf, 400);  // the last record reads
  EXPECT_EQ(buf[0], 'r');
  // Index 10 equals the record count, so it passes the bounds check, and the read at byte 4,000
  // then gets N=0 bytes. Index 11 is past the count and is refused before that, which is why the
  // two reports differ.
  EXPECT_EXIT(support::read_record_or_fail("USERS", 10, buf, 400), ExitedWithCode(99), "");
  EXPECT_NE(file("$door.err").find(" Error: READ FAILURE, FN=USERS B=400 N=0 P=4,000"), std::string::npos)
      << file("$door.err");
  EXPECT_EXIT(support::read_record_or_fail("USERS", 11, buf, 400), ExitedWithCode(99), "");
  EXPECT_NE(file("$door.err").find(" Error: ATTEMPTED READ BEYOND EOF, FN=USERS N=11 EOF=10"),
            std::string::npos);
  EXPECT_EXIT(support::read_record_or_fail("NOFILE", 0, buf, 400), ExitedWithCode(99), "");
  EXPECT_NE(file("$door.err").find("[9,999] Can't open: NOFILE"), std::string::npos);
}

TEST_F(FatalTest, RecordWriteGuards) {
  make_records("CONF", 3, 10);
  support::write_record_or_fail("CONF", 1, "0123456789", 10);
  // An index equal to the record count is allowed and adds a record, so the file now holds four.
  // Index 5 would leave a gap after them and is refused, with the size still 4 * 10 = 40 bytes.
  support::write_record_or_fail("CONF", 3, "abcdefghij", 10);  // appends
  EXPECT_EQ(file("CONF"), std::string(10, 'r') + "0123456789" + std::string(10, 'r') + "abcdefghij");
  EXPECT_EXIT(support::write_record_or_fail("CONF", 5, "abcdefghij", 10), ExitedWithCode(99), "");
  EXPECT_NE(file("$door.err").find(" Error: ATTEMPTED WRITE BEYOND EOF, FN=CONF N=5 EOF=4"),
            std::string::npos);
  EXPECT_EQ(file("CONF").size(), 40u);
}

// A record write that fails (a full disk) never leaves half a record: an
// existing record keeps its old bytes, an added one is cut off again.
TEST_F(FatalTest, FailedRecordWritesLeaveNoHalfRecord) {
  // With three records, index 1 overwrites an existing one and index 3 adds one, so both ways of
  // undoing a failed write are covered.
  for (unsigned index : {1u, 3u}) {
    make_records("CONF", 3, 10);
    const std::string before = file("CONF");
    // The hook is set in the child, so the parent needs no clean-up. It fails just the first
    // write, with disk full; later ones go through, so that old bytes can be put back.
    EXPECT_EXIT(
        {
          platform::set_fs_fault_hook([n = 0](std::string_view op, const std::string&) mutable {
            return op == "write" && ++n == 1 ? platform::dos_error_from_errno(ENOSPC) : 0;
          });
          support::write_record_or_fail("CONF", index, "0123456789", 10);
        },
        ExitedWithCode(99), "");
    EXPECT_EQ(before, file("CONF")) << index;
    EXPECT_NE(file("$door.err").find(" Error: WRITE FAILURE, FN=CONF"), std::string::npos) << index;
  }
}

// A callers log the door may not write is tried once a call and said once,
// without the retries and their waits, with its Linux path and why.  A
// device or a directory in its place is refused, never written to.
TEST_F(FatalTest, UnwritableCallersLogIsTriedOnce) {
  ASSERT_EQ(0, mkdir((dir_ + "/LOGDIR").c_str(), 0700));
  ASSERT_EQ(0, mkfifo((dir_ + "/LOGFIFO").c_str(), 0600));
  std::vector<std::string> logs = {"LOGDIR", "LOGFIFO"};
  // A character device (root only can make one): /dev/zero would take every byte.
  if (mknod((dir_ + "/LOGDEV").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) logs.push_back("LOGDEV");
  for (const std::string& log : logs) {
    SCOPED_TRACE(log);
    support::session_state().refused_log.clear();
    hostfiles::system_config().callers_log = log;
    std::vector<std::string> said;
    support::set_file_error_output([&](std::string_view l) { said.emplace_back(l); });
    int opens = 0;
    platform::set_fs_fault_hook([&](std::string_view op, const std::string&) { opens += op == "open"; return 0; });
    session::log_line("one");
    session::log_line("two");
    platform::set_fs_fault_hook({});
    support::set_file_error_output({});
    EXPECT_EQ(1, opens);
    ASSERT_EQ(1u, said.size());
    EXPECT_NE(std::string::npos, said[0].find("Callers log [" + log + "] cannot be written (" + log + " = " + dir_ +
                                              "/" + log + ": not a regular file): nothing more is logged"))
        << said[0];
  }
}

// A short write (the disk full, here the file size limit) reports the bytes
// that write wrote, whatever error the session met before it.
void append_past_the_size_limit() {
  support::file_open("NODIR\\X.DAT", support::kModeRead);  // path not found, long before
  // By default this signal would kill the process at the size limit. Ignored, it lets the write
  // return, so that the door's own handling is what gets tested.
  signal(SIGXFSZ, SIG_IGN);
  rlimit lim{};
  // BASE holds 100 * 10 = 1,000 bytes, so a limit of 1,004 lets through 4 of the 10 bytes of the
  // next record. That is the AX=4 CX=10 in the report.
  lim.rlim_cur = lim.rlim_max = 1004;
  setrlimit(RLIMIT_FSIZE, &lim);
  support::write_record_or_fail("BASE", 100, "abcdefghij", 10);
  // Reached only if the write did not end the process; exit code 0 then fails the test.
  std::exit(0);
}

TEST_F(FatalTest, ShortWriteReportsItsOwnByteCount) {
  make_records("BASE", 100, 10);
  EXPECT_EXIT(append_past_the_size_limit(), ExitedWithCode(99), "");
  EXPECT_NE(file("$door.err").find(" Error: WRITE FAILURE, FN=BASE AX=4 CX=10"), std::string::npos)
      << file("$door.err");
  EXPECT_EQ(file("BASE").size(), 1000u);  // the part-written record cut off again
}

// A real hardware division fault, not the sanitizer's report of it.
__attribute__((noinline, no_sanitize("undefined"))) int divide(int a, int b) { return a / b; }

TEST_F(FatalTest, DivisionByZeroTakesTheRuntimeRoad) {
  EXPECT_EXIT(
      {
        wiring::install_runtime_error_road();
        session::trap_runtime_error();
        volatile int zero = 0;
        volatile int r = divide(10, zero);
        (void)r;
      },
      ExitedWithCode(99), "");
  EXPECT_NE(file("$door.err").find(" Runtime error: 200 PC="), std::string::npos) << file("$door.err");
}

__attribute__((noinline)) void thrower() { throw std::logic_error("nobody catches this"); }
// An exception that tries to leave a noexcept function calls std::terminate, so no handler further
// out, such as the test framework's, can catch it first.
void throws_through_noexcept() noexcept { thrower(); }

TEST_F(FatalTest, UncaughtExceptionTakesTheRuntimeRoad) {
  EXPECT_EXIT(
      {
        wiring::install_runtime_error_road();
        session::trap_runtime_error();
        throws_through_noexcept();
      },
      ExitedWithCode(99), "");
  EXPECT_NE(file("$door.err").find(" Runtime error: 217 PC=0000:0000"), std::string::npos) << file("$door.err");
}

TEST_F(FatalTest, CallersLogLinesAreExactly62) {
  hostfiles::system_config().callers_log = "CALLER";
  // Seventy characters are cut to 62, and shorter lines are filled with spaces to the same width;
  // the CR LF comes on top of that.
  session::log_line(std::string(70, 'L'));
  // No name is set yet, so @USER@ becomes nothing and the line is "short" and 57 spaces.
  session::log_line("short @USER@");
  hostfiles::current_user().full_name = "NORA";
  // show_and_log() indents by six spaces in the log: 6 + 5 + 51 = 62. With false the text is
  // logged but stays off the screen.
  session::show_and_log("shown", false);
  std::string want = std::string(62, 'L') + "\r\n" + "short" + std::string(57, ' ') + "\r\n" +
                     "      shown" + std::string(51, ' ') + "\r\n";
  EXPECT_EQ(file("CALLER"), want);
  EXPECT_EQ(screen, "");  // not shown
}

TEST_F(FatalTest, ShowAndLogShowsInWhite) {
  terminal::output_state().graphics = true;
  session::show_and_log("Hello", true);
  // The sequence resets the attributes, then sets bold and white. The text goes out without the
  // indent that the log gets.
  EXPECT_EQ(screen, "\x1b[0;1;37mHello\r\n");
}

TEST_F(FatalTest, CommandLineTooLong) {
  // The limit is 125 characters. One more and the whole line is emptied, not cut short, so that no
  // half command is left to run.
  support::Str255 l = std::string(126, 'c');
  session::check_command_length(l);
  EXPECT_TRUE(l.empty());
  EXPECT_NE(screen.find("WARNING: COMMAND LINE TOO LONG!"), std::string::npos);
  support::Str255 ok = std::string(125, 'c');
  session::check_command_length(ok);
  EXPECT_EQ(ok.size(), 125u);
}

}  // namespace
